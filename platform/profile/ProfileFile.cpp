#include "platform/profile/ProfileFile.h"

#include "platform/sys/FileReplace.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace profile {

namespace {

// A file descriptor closed with the object.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Closes now; false when the close reported an error (a delayed write failure).
    bool Close()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd < 0 || ::close(fd) == 0;
    }

private:
    int fd_;
};

// The temporary file of a replace (TemporaryFileName in the target's folder): removed with the
// object unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::string& folder)
        : fd_(CreateHeldTemporaryFile(folder, 0600, name_, hold_)), created_(fd_.valid())
    {
    }
    ~TemporaryFile()
    {
        fd_.Close();
        if (created_ && !renamed_)
            ::unlink(name_.c_str());
        hold_.Release();
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_.valid(); }

    // Gives the file the owner (where allowed: the group, or any as root) and the permissions of
    // the file it replaces; the owner first, as a change of owner clears the set-id bits.
    bool TakeOwnerAndMode(const struct stat& of)
    {
        if (::fchown(fd_.get(), of.st_uid, of.st_gid) != 0 &&
            ::fchown(fd_.get(), static_cast<uid_t>(-1), of.st_gid) != 0) {
            // Neither is allowed: the file keeps our owner, as a new profile would.
        }
        return ::fchmod(fd_.get(), of.st_mode & 07777) == 0;
    }

    bool Write(std::string_view data)
    {
        while (!data.empty()) {
            const ssize_t n = ::write(fd_.get(), data.data(), data.size());
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data.remove_prefix(static_cast<std::size_t>(n));
        }
        return true;
    }

    bool SyncAndClose() { return SyncFile(fd_.get()) && fd_.Close(); }

    bool RenameTo(const std::filesystem::path& target)
    {
        renamed_ = ::rename(name_.c_str(), target.c_str()) == 0;
        return renamed_;
    }

private:
    // Declared first: the file is made (only its owner may read it until TakeOwnerAndMode) and
    // held before fd_ is initialised.
    std::string name_;
    SaveHold hold_;
    FileDescriptor fd_;
    bool created_;
    bool renamed_ = false;
};

// The file path names, symbolic links followed (a relative link from the link's own folder),
// also when the last link points to a file not yet made: a profile kept as a link (to a file
// under version control, say) is written where the link points, and the link stays.
std::filesystem::path FileBehindLinks(std::filesystem::path path)
{
    for (int hop = 0; hop < 40; ++hop) {
        std::error_code ec;
        if (!std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec)))
            return path;
        const std::filesystem::path link = std::filesystem::read_symlink(path, ec);
        if (ec)
            return path;
        path = link.is_absolute() ? link : path.parent_path() / link;
    }
    return path;
}

}  // namespace

std::optional<std::string> ReadFileBounded(const std::filesystem::path& path, std::size_t limit)
{
    // Non-blocking open: a pipe in the file's place must not hang the program.
    FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    if (!file.valid() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uintmax_t>(info.st_size) > limit)
        return std::nullopt;
    // The file may grow between fstat and read: read at most one byte beyond the limit to see it.
    std::string data(static_cast<std::size_t>(info.st_size) + 1, '\0');
    std::size_t used = 0;
    for (;;) {
        if (used == data.size()) {
            if (data.size() > limit)
                return std::nullopt;
            data.resize(std::min(limit + 1, data.size() * 2));
        }
        const ssize_t n = ::read(file.get(), data.data() + used, data.size() - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return std::nullopt;
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    if (used > limit)
        return std::nullopt;
    data.resize(used);
    return data;
}

ReplaceResult ReplaceFileAtomically(const std::filesystem::path& target, std::string_view data)
{
    const std::filesystem::path path = FileBehindLinks(target);
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    struct stat earlier {};
    const bool exists = ::stat(path.c_str(), &earlier) == 0;
    // A folder, a pipe or a device (also behind a link) is never replaced by a file.
    if (exists && !S_ISREG(earlier.st_mode))
        return ReplaceResult::kRefused;
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string folderName = folder.string() + "/";
    RemoveDeadSaveLeftovers(folderName);
    TemporaryFile temp(folderName);
    if (!temp.valid() || (exists && !temp.TakeOwnerAndMode(earlier)) || !temp.Write(data) ||
        !temp.SyncAndClose() || !temp.RenameTo(path))
        return ReplaceResult::kFailed;
    SyncFolder(folderName);
    return ReplaceResult::kWritten;
}

}  // namespace profile
