#include "engine/files/FileIo.h"

#include "platform/sys/FileReplace.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

// True when the last part of path is longer than its folder takes (or the path itself is too
// long): the rename would fail, which must not be told as a full disk.
bool NameTooLong(const std::string& path)
{
    const std::string folder = FolderPartOf(path);
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return path.size() - folder.size() > static_cast<std::size_t>(limit > 0 ? limit : NAME_MAX);
}

}  // namespace

bool ReplacingFile::Open(const std::string& target) {
    Discard();
    failure_ = OpenFailure::kCannotOpen;
    if (target.empty() || target.back() == '/') return false;
    const std::string file = FollowLinks(target);
    struct stat st {};
    const bool exists = ::stat(file.c_str(), &st) == 0;
    if ((!exists && errno == ENAMETOOLONG) || NameTooLong(file)) {
        failure_ = OpenFailure::kNameTooLong;
        return false;
    }
    if (exists) {
        // Only a regular file is replaced; the target itself is never opened.
        if (!S_ISREG(st.st_mode)) {
            failure_ = OpenFailure::kNotRegularFile;
            return false;
        }
        // An existing target must be a file we may write, as when writing it in place.
        if (::access(file.c_str(), W_OK) != 0) return false;
    }
    const std::string folder = FolderPartOf(file);
    RemoveDeadSaveLeftovers(folder);
    std::string name;
    UniqueFd fd(CreateHeldTemporaryFile(folder, 0666, name, hold_));
    if (!fd.valid()) {
        if (errno == ENAMETOOLONG) failure_ = OpenFailure::kNameTooLong;
        return false;
    }
    // A replaced file keeps its owner where we may give it (the group, or any as root) and its
    // permissions (a new one gets the umask's); the owner first, as a change of owner clears the
    // set-id bits.
    if (exists && ::fchown(fd.get(), st.st_uid, st.st_gid) != 0 &&
        ::fchown(fd.get(), static_cast<uid_t>(-1), st.st_gid) != 0) {
        // Neither is allowed: the file gets our owner, as a new file would.
    }
    if (exists && ::fchmod(fd.get(), st.st_mode & 07777) != 0) {
        ::unlink(name.c_str());
        hold_.Release();
        return false;
    }
    fd_ = std::move(fd);
    target_ = file;
    temporary_ = std::move(name);
    position_ = 0;
    failure_ = OpenFailure::kNone;
    return true;
}

bool ReplacingFile::Write(const void* data, std::size_t n) {
    if (!IsOpen() || !WriteAllAt(fd_.get(), position_, data, n)) return false;
    position_ += n;
    return true;
}

bool ReplacingFile::WriteAt(std::uint64_t offset, const void* data, std::size_t n) {
    return IsOpen() && WriteAllAt(fd_.get(), offset, data, n);
}

bool ReplacingFile::Identity(FileIdentity& identity) const { return IsOpen() && IdentityOf(fd_.get(), identity); }

bool ReplacingFile::Commit() {
    if (!IsOpen()) return false;
    // Held through the rename, so that no clean-up takes the closed file for a dead save's.
    if (!SyncFile(fd_.get()) || !fd_.Reset() || ::rename(temporary_.c_str(), target_.c_str()) != 0) {
        Discard();
        return false;
    }
    temporary_.clear();
    hold_.Release();
    SyncFolder(FolderPartOf(target_));
    return true;
}

void ReplacingFile::Discard() {
    fd_.Reset();
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
    hold_.Release();
}
