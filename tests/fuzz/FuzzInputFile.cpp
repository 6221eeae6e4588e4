/*
 * Puts a fuzz input behind a path by rewriting one file per tag. The descriptors stay in a static
 * map, so a later call with the same tag replaces what an earlier path shows.
 */
#include "tests/fuzz/FuzzInputFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>
#include <map>

namespace {

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

// One descriptor per tag for the life of the process (-1 where memory files are unavailable).
int MemoryFile(const std::string& tag)
{
    static std::map<std::string, int> files;
    const auto found = files.find(tag);
    if (found != files.end())
        return found->second;
    const int fd = memfd_create(("quon-fuzz-" + tag).c_str(), MFD_CLOEXEC);
    files[tag] = fd;
    return fd;
}

}  // namespace

std::string FuzzInputPath(const char* tag, const std::uint8_t* data, std::size_t size)
{
    const int memoryFile = MemoryFile(tag);
    std::string path;
    int fd = memoryFile;
    if (fd >= 0) {
        path = "/proc/self/fd/" + std::to_string(fd);
    } else {
        const char* tmp = std::getenv("TMPDIR");
        path = std::string(tmp && *tmp ? tmp : "/tmp") + "/quon-fuzz-" + tag + "-" + std::to_string(getpid());
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT, 0600);
        Check(fd >= 0);
    }
    // Drops the tail of a longer earlier input: 10 bytes after 100 would otherwise leave 90 old
    // ones.
    Check(ftruncate(fd, 0) == 0);
    std::size_t done = 0;
    while (done < size) {
        // One call may store only part, so the loop continues from the offset reached.
        const ssize_t put = pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        Check(put > 0);
        done += static_cast<std::size_t>(put);
    }
    // The memory file must stay open because its path names the descriptor.
    if (fd != memoryFile)
        close(fd);
    return path;
}
