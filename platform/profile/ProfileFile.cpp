#include "platform/profile/ProfileFile.h"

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

// ".NAME.XXXXXX" beside target: the pattern of its temporary file. Appended piece by piece (one
// concatenation expression trips a false -Wrestrict of GCC 12 in release builds).
std::string TemporaryPattern(const std::filesystem::path& target)
{
    std::string name = ".";
    name += target.filename().string();
    name += ".XXXXXX";
    return (target.parent_path() / name).string();
}

// The temporary file of a replace: removed with the object unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(const std::filesystem::path& target)
        : name_(TemporaryPattern(target)),
          fd_(::mkostemp(name_.data(), O_CLOEXEC)), created_(fd_.valid())
    {
    }
    ~TemporaryFile()
    {
        fd_.Close();
        if (created_ && !renamed_)
            ::unlink(name_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    bool valid() const { return fd_.valid(); }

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

    bool SyncAndClose() { return ::fsync(fd_.get()) == 0 && fd_.Close(); }

    bool RenameTo(const std::filesystem::path& target)
    {
        renamed_ = ::rename(name_.c_str(), target.c_str()) == 0;
        return renamed_;
    }

private:
    std::string name_;
    FileDescriptor fd_;
    bool created_;
    bool renamed_ = false;
};

// Makes a finished rename durable; failure only weakens durability, so it is not reported.
void SyncFolder(const std::filesystem::path& folder)
{
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid())
        ::fsync(dir.get());
}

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

bool ReplaceFileAtomically(const std::filesystem::path& target, std::string_view data)
{
    const std::filesystem::path path = FileBehindLinks(target);
    const std::filesystem::path folder = path.parent_path().empty() ? "." : path.parent_path();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    TemporaryFile temp(folder / path.filename());
    if (!temp.valid() || !temp.Write(data) || !temp.SyncAndClose() || !temp.RenameTo(path))
        return false;
    SyncFolder(folder);
    return true;
}

}  // namespace profile
