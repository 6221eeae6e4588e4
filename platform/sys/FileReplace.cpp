#include "platform/sys/FileReplace.h"

#include <cerrno>
#include <csignal>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

constexpr std::string_view kFilePrefix = ".quon6-";
constexpr std::string_view kFolderPrefix = ".graphs.";
constexpr std::string_view kSuffix = ".tmp";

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

// The process id in a name made by NameWithPid with that prefix; 0 when the name is not one.
pid_t PidOfName(std::string_view name, std::string_view prefix)
{
    constexpr std::size_t kNumbers = 17;  // "%08x-%08x"
    if (name.size() != prefix.size() + kNumbers + kSuffix.size() || !name.starts_with(prefix) ||
        !name.ends_with(kSuffix) || name[prefix.size() + 8] != '-')
        return 0;
    unsigned long pid = 0;
    for (std::size_t i = 0; i < kNumbers; ++i) {
        const char c = name[prefix.size() + i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (i == 8)
            continue;
        if (!hex)
            return 0;
        if (i < 8)
            pid = pid * 16 + static_cast<unsigned long>(c <= '9' ? c - '0' : c - 'a' + 10);
    }
    return static_cast<pid_t>(pid);
}

// The process id in "<prefix><pid>-<serial>.tmp" with both numbers in decimal, as staging
// folders were named by earlier versions; 0 when the name is not one.
pid_t PidOfDecimalName(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix) || !name.ends_with(kSuffix))
        return 0;
    const std::string_view numbers = name.substr(prefix.size(), name.size() - prefix.size() - kSuffix.size());
    const auto dash = numbers.find('-');
    const auto decimal = [](std::string_view digits) {
        return !digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (dash == std::string_view::npos || !decimal(numbers.substr(0, dash)) || !decimal(numbers.substr(dash + 1)))
        return 0;
    const unsigned long pid = std::stoul(std::string(numbers.substr(0, dash)));
    return pid <= 0x7fffffffUL ? static_cast<pid_t>(pid) : 0;
}

// The first line of a small file under /proc; empty when it cannot be read.
std::string ReadLine(const std::string& path)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return {};
    char buffer[64];
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    ::close(fd);
    std::string line(buffer, n > 0 ? static_cast<std::size_t>(n) : 0);
    if (const auto end = line.find('\n'); end != std::string::npos)
        line.resize(end);
    return line;
}

}  // namespace

std::string TemporaryFileName(const std::string& folder)
{
    return folder + NameWithPid(kFilePrefix);
}

std::string StagingFolderName(const std::string& folder)
{
    return folder + "/" + NameWithPid(kFolderPrefix);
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

bool IsLiveProcessOfThisProgram(pid_t pid)
{
    if (pid <= 0 || pid == ::getpid())
        return true;
    if (::kill(pid, 0) != 0 && errno == ESRCH)
        return false;
    static const std::string self = ReadLine("/proc/self/comm");
    const std::string other = ReadLine("/proc/" + std::to_string(pid) + "/comm");
    // A process whose name cannot be read may be ours: kept.
    return self.empty() || other.empty() || other == self;
}

void RemoveDeadSaveLeftovers(const std::string& folder)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr)
        return;
    const std::string prefix = folder.empty() || folder.back() == '/' ? folder : folder + "/";
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        const pid_t filePid = PidOfName(name, kFilePrefix);
        pid_t folderPid = PidOfName(name, kFolderPrefix);
        if (folderPid == 0)
            folderPid = PidOfDecimalName(name, kFolderPrefix);
        const pid_t pid = filePid != 0 ? filePid : folderPid;
        if (pid == 0 || IsLiveProcessOfThisProgram(pid))
            continue;
        const std::string path = prefix + std::string(name);
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0)
            continue;
        if (filePid != 0 && S_ISREG(st.st_mode)) {
            ::unlink(path.c_str());
        } else if (folderPid != 0 && S_ISDIR(st.st_mode)) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    ::closedir(dir);
}
