#include "platform/sys/FileReplace.h"

#include "platform/sys/StagedMoves.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <utility>

namespace {

constexpr std::string_view kFilePrefix = ".quon6-";
constexpr std::string_view kFolderPrefix = ".graphs.";
constexpr std::string_view kSuffix = ".tmp";
constexpr int kNameAttempts = 100;

std::atomic<unsigned> nameSerial{0};

std::string NameWithPid(std::string_view prefix)
{
    char numbers[24];
    std::snprintf(numbers, sizeof numbers, "%08x-%08x", static_cast<unsigned>(::getpid()), nameSerial++);
    std::string name(prefix);
    name += numbers;
    name += kSuffix;
    return name;
}

// True for a name made by NameWithPid with that prefix.
bool IsHexName(std::string_view name, std::string_view prefix)
{
    constexpr std::size_t kNumbers = 17;  // "%08x-%08x"
    if (name.size() != prefix.size() + kNumbers + kSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSuffix) || name[prefix.size() + 8] != '-')
        return false;
    for (std::size_t i = 0; i < kNumbers; ++i) {
        const char c = name[prefix.size() + i];
        if (i != 8 && !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}

// True for "<prefix><pid>-<serial>.tmp" with both numbers in decimal, as staging folders were
// named by earlier versions.
bool IsDecimalName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix))
        return false;
    const std::string_view numbers = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const auto dash = numbers.find('-');
    const auto decimal = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && decimal(numbers.substr(0, dash)) && decimal(numbers.substr(dash + 1));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// A descriptor of the leftover path names, to test its hold with: never follows a link, never
// waits on a pipe. A file only its writer may write is opened for writing. -1 when it cannot be
// opened: it is then left alone.
int OpenLeftover(const std::string& path, bool folder)
{
    constexpr int kFlags = O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path.c_str(), O_RDONLY | kFlags | (folder ? O_DIRECTORY : 0));
    if (fd < 0 && errno == EACCES && !folder)
        fd = ::open(path.c_str(), O_WRONLY | kFlags);
    return fd;
}

// Removes the leftover at path when no live save holds it and it is what its name says (a
// regular file, or a folder). While it is removed this process holds it, so that no save can
// take it meanwhile.
void RemoveWhenNotHeld(const std::string& folder, const std::string& path, bool isFolder)
{
    const int fd = OpenLeftover(path, isFolder);
    if (fd < 0)
        return;
    struct stat opened {};
    struct stat named {};
    const bool free = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (free && ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
        if (!isFolder && S_ISREG(named.st_mode)) {
            ::unlink(path.c_str());
        } else if (isFolder && S_ISDIR(named.st_mode) && UndoStagedMoves(path, folder)) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    ::close(fd);
}

}  // namespace

SaveHold::SaveHold(SaveHold&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

SaveHold& SaveHold::operator=(SaveHold&& other) noexcept
{
    if (this != &other) {
        Release();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

bool SaveHold::Take(int fd, const std::string& path)
{
    Release();
    // A descriptor of its own, so that the hold outlives the writer's descriptor (closed before
    // the rename) and ends with this object or with the process.
    const int held = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (held < 0)
        return false;
    if (::flock(held, LOCK_EX | LOCK_NB) != 0) {
        // EWOULDBLOCK: a clean-up judged the new file dead before the hold was taken.
        const bool lost = errno == EWOULDBLOCK;
        ::close(held);
        errno = EAGAIN;
        return !lost;
    }
    // A clean-up that held it first may have removed the name before letting go.
    struct stat made {};
    struct stat named {};
    if (::fstat(held, &made) != 0 || ::lstat(path.c_str(), &named) != 0 || !SameFile(made, named)) {
        ::close(held);
        errno = EAGAIN;
        return false;
    }
    fd_ = held;
    return true;
}

void SaveHold::Release()
{
    if (fd_ >= 0)
        ::close(std::exchange(fd_, -1));
}

std::string TemporaryFileName(const std::string& folder)
{
    return folder + NameWithPid(kFilePrefix);
}

std::string StagingFolderName(const std::string& folder)
{
    return folder + "/" + NameWithPid(kFolderPrefix);
}

int CreateHeldTemporaryFile(const std::string& folder, mode_t mode, std::string& name, SaveHold& hold)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        name = TemporaryFileName(folder);
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return -1;
        }
        if (hold.Take(fd, name))
            return fd;
        // EAGAIN: a clean-up took the name; anything else (no descriptor left) fails the save.
        const int error = errno;
        ::close(fd);
        // The name is this process's: no other save makes it, so it is safe to remove.
        ::unlink(name.c_str());
        if (error != EAGAIN) {
            errno = error;
            return -1;
        }
    }
    errno = EEXIST;
    return -1;
}

std::string CreateHeldStagingFolder(const std::string& folder, SaveHold& hold)
{
    for (int attempt = 0; attempt < kNameAttempts; ++attempt) {
        std::string path = StagingFolderName(folder);
        if (::mkdir(path.c_str(), 0777) != 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        const int fd = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        const bool held = fd >= 0 && hold.Take(fd, path);
        if (fd >= 0)
            ::close(fd);
        if (held)
            return path;
        ::rmdir(path.c_str());
    }
    return {};
}

bool SyncFile(int fd)
{
    return ::fsync(fd) == 0;
}

void SyncFolder(const std::string& folder)
{
    const int fd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

std::string FolderPartOf(const std::string& path)
{
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

void RemoveDeadSaveLeftovers(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    // The folder itself, as the moves of a staging folder name it: no trailing '/' but the root's.
    std::string parent = prefix.size() > 1 ? prefix.substr(0, prefix.size() - 1) : prefix;
    if (parent.empty())
        parent = ".";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const bool file = IsHexName(name, kFilePrefix);
        const bool stagingFolder = IsHexName(name, kFolderPrefix) || IsDecimalName(name, kFolderPrefix);
        if (file || stagingFolder)
            RemoveWhenNotHeld(parent, prefix + std::string(name), stagingFolder);
    }
    ::closedir(dir);
}
