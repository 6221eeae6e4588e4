#include "engine/files/FileIo.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <utility>

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
    if (this != &other) {
        Reset();
        fd_ = other.Release();
    }
    return *this;
}

int UniqueFd::Release() { return std::exchange(fd_, -1); }

bool UniqueFd::Reset() {
    if (fd_ < 0) return true;
    // After close the descriptor is gone even when it reports an error (also EINTR on Linux).
    return ::close(std::exchange(fd_, -1)) == 0;
}

UniqueFd OpenRegularFileForReading(const char* path, std::uint64_t& fileSize, OpenFailure& failure) {
    return UniqueFd(OpenRegularFile(path, fileSize, failure));
}

long long ReadAt(int fd, std::uint64_t offset, void* buffer, std::size_t n) {
    auto* out = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t got = ::pread(fd, out + done, n - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return static_cast<long long>(done);
}

namespace {

bool WriteAllAt(int fd, std::uint64_t offset, const void* data, std::size_t n) {
    const auto* in = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const ssize_t put = ::pwrite(fd, in + done, n - done, static_cast<off_t>(offset + done));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        done += static_cast<std::size_t>(put);
    }
    return true;
}

// "<folder>/.<name>.<pid>-<serial>.tmp": hidden, in the target's folder so the rename stays on
// one file system.
std::string TemporaryNameFor(const std::string& target, unsigned serial) {
    const auto slash = target.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    return folder + "." + name + "." + std::to_string(::getpid()) + "-" + std::to_string(serial) +
           ".tmp";
}

std::atomic<unsigned> temporarySerial{0};

}  // namespace

namespace {

// The file a path names: symbolic links followed (also one whose target does not exist yet), so
// that saving over a link replaces the file it points to and keeps the link.
std::string FollowLinks(std::string path) {
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
        std::string link(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) return path;
        link.resize(static_cast<std::size_t>(n));
        const auto slash = path.find_last_of('/');
        path = link.front() == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return path;
}

}  // namespace

bool ReplacingFile::Open(const std::string& target) {
    Discard();
    if (target.empty() || target.back() == '/') return false;
    const std::string file = FollowLinks(target);
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if (exists) {
        // An existing target must be a file we may write, as when writing it in place.
        if (S_ISDIR(st.st_mode) || ::access(file.c_str(), W_OK) != 0) return false;
        if (!S_ISREG(st.st_mode)) {
            // A device or a pipe holds no file to keep: written in place, never replaced.
            fd_ = UniqueFd(::open(file.c_str(), O_WRONLY | O_CLOEXEC));
            position_ = 0;
            return fd_.valid();
        }
    }
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name = TemporaryNameFor(file, temporarySerial++);
        UniqueFd fd(::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
        if (fd.valid()) {
            // A replaced file keeps its permissions (a new one gets the umask's).
            if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0) {
                ::unlink(name.c_str());
                return false;
            }
            fd_ = std::move(fd);
            target_ = file;
            temporary_ = std::move(name);
            position_ = 0;
            return true;
        }
        if (errno != EEXIST) return false;
    }
    return false;
}

bool ReplacingFile::Write(const void* data, std::size_t n) {
    if (!IsOpen() || !WriteAllAt(fd_.get(), position_, data, n)) return false;
    position_ += n;
    return true;
}

bool ReplacingFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    return IsOpen() && WriteAllAt(fd_.get(), offset, data, n);
}

bool ReplacingFile::Commit() {
    if (!IsOpen()) return false;
    if (temporary_.empty()) return fd_.Reset();  // written in place
    if (!fd_.Reset() || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Discard();
        return false;
    }
    temporary_.clear();
    return true;
}

void ReplacingFile::Discard() {
    fd_.Reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}
