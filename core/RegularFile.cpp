#include "core/RegularFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int OpenRegularFile(const char* path, std::uint64_t& fileSize, OpenFailure& failure)
{
    fileSize = 0;
    failure = OpenFailure::kCannotOpen;
    // The type is looked at before opening, so that opening a device has no side effect, and
    // again on the open file, which may have been replaced in between. O_NONBLOCK keeps open
    // from waiting for the writer of a pipe.
    struct stat st {};
    if (path == nullptr || ::stat(path, &st) != 0)
        return -1;
    if (!S_ISREG(st.st_mode)) {
        failure = OpenFailure::kNotRegularFile;
        return -1;
    }
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return -1;
    if (::fstat(fd, &st) != 0) {
        ::close(fd);
        return -1;
    }
    if (!S_ISREG(st.st_mode)) {
        failure = OpenFailure::kNotRegularFile;
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    fileSize = static_cast<std::uint64_t>(st.st_size);
    failure = OpenFailure::kNone;
    return fd;
}
