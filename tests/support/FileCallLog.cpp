/*
 * Keeps one process-wide journal of file calls, which the fsync and rename definitions at the end
 * fill from whatever thread calls them. A FileCallLog object holds no data itself: it switches the
 * journal on and off, sets the hooks and hands out copies. A rename is recorded first, may then be
 * refused by the before hook, else goes to the kernel and is followed by the after hook. With no
 * log alive, both functions just make the system call.
 */
#include "tests/support/FileCallLog.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <mutex>

namespace testsupport {
namespace {

// Guards the four variables below. It is not recursive, so no hook may run while it is held.
std::mutex g_mutex;
bool g_recording = false;
std::vector<FileCall> g_calls;
std::function<int(const std::string&, const std::string&)> g_hook;
std::function<void(const std::string&, const std::string&)> g_afterHook;

std::string PathOfDescriptor(int fd)
{
    char link[4096];
    // readlink adds no terminating zero, so the string is built from the returned length.
    const ssize_t n = ::readlink(("/proc/self/fd/" + std::to_string(fd)).c_str(), link, sizeof link - 1);
    return n > 0 ? std::string(link, static_cast<std::size_t>(n)) : std::string();
}

void RecordSync(int fd)
{
    const std::lock_guard lock(g_mutex);
    if (!g_recording)
        return;
    struct stat st {};
    ::fstat(fd, &st);
    FileCall call{FileCall::kSync, PathOfDescriptor(fd), {}, S_ISDIR(st.st_mode), -1};
    // A folder keeps size -1, so it cannot pass for a file of an expected size.
    if (!call.folder)
        call.size = st.st_size;
    g_calls.push_back(std::move(call));
}

// 0 to go on with the rename, else the errno value it fails with.
int RecordRename(const char* from, const char* to)
{
    std::function<int(const std::string&, const std::string&)> hook;
    {
        const std::lock_guard lock(g_mutex);
        if (!g_recording)
            return 0;
        g_calls.push_back({FileCall::kRename, CanonicalPath(from), CanonicalPath(to), false, -1});
        // The hook is copied under the lock and called after its release: a hook that renames,
        // syncs or asks for Calls() would otherwise lock the mutex twice and hang.
        hook = g_hook;
    }
    return hook ? hook(from, to) : 0;
}

void RunAfterRename(const char* from, const char* to)
{
    std::function<void(const std::string&, const std::string&)> hook;
    {
        const std::lock_guard lock(g_mutex);
        if (!g_recording)
            return;
        hook = g_afterHook;
    }
    if (hook)
        hook(from, to);
}

}  // namespace

std::string CanonicalPath(const std::string& path)
{
    const std::filesystem::path p(path);
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::weakly_canonical(
        p.parent_path().empty() ? std::filesystem::current_path() : p.parent_path(), error);
    // The last part is not resolved, because rename replaces a symbolic link itself and not its
    // target.
    return (folder / p.filename()).string();
}

FileCallLog::FileCallLog()
{
    const std::lock_guard lock(g_mutex);
    g_recording = true;
    g_calls.clear();
    g_hook = nullptr;
    g_afterHook = nullptr;
}

FileCallLog::~FileCallLog()
{
    const std::lock_guard lock(g_mutex);
    g_recording = false;
    g_calls.clear();
    g_hook = nullptr;
    g_afterHook = nullptr;
}

std::vector<FileCall> FileCallLog::Calls() const
{
    const std::lock_guard lock(g_mutex);
    return g_calls;
}

void FileCallLog::BeforeRename(std::function<int(const std::string& from, const std::string& to)> hook)
{
    const std::lock_guard lock(g_mutex);
    g_hook = std::move(hook);
}

void FileCallLog::AfterRename(std::function<void(const std::string& from, const std::string& to)> hook)
{
    const std::lock_guard lock(g_mutex);
    g_afterHook = std::move(hook);
}

void ExpectDurableReplace(const std::vector<FileCall>& calls, const std::string& target, long long size)
{
    const std::string name = CanonicalPath(target);
    const std::string folder = std::filesystem::path(name).parent_path().string();
    // The size of the list stands for "not found"; of several renames over the target, the last
    // one counts.
    std::size_t rename = calls.size();
    for (std::size_t i = 0; i < calls.size(); ++i)
        if (calls[i].kind == FileCall::kRename && calls[i].to == name)
            rename = i;
    // ASSERT_LT leaves the function on failure, so calls[rename] below is in range. For file sync,
    // rename, folder sync, rename is 1: the file sync is looked for at index 0 and the folder sync
    // at index 2.
    ASSERT_LT(rename, calls.size()) << "no rename over " << name;
    bool fileSynced = false;
    for (std::size_t i = 0; i < rename; ++i)
        fileSynced = fileSynced || (calls[i].kind == FileCall::kSync && calls[i].path == calls[rename].path &&
                                    calls[i].size == size);
    EXPECT_TRUE(fileSynced) << "the " << size << " bytes renamed over " << name << " were not synced before";
    bool folderSynced = false;
    for (std::size_t i = rename + 1; i < calls.size(); ++i)
        folderSynced = folderSynced || (calls[i].kind == FileCall::kSync && calls[i].folder && calls[i].path == folder);
    EXPECT_TRUE(folderSynced) << "the folder " << folder << " was not synced after the rename";
}

}  // namespace testsupport

// The program's own fsync and rename: every caller in the test program, the C++ library's
// included, reaches these; they record and then make the system call.
extern "C" int fsync(int fd)
{
    testsupport::RecordSync(fd);
    // A direct system call, since calling fsync here would come back to this function without end.
    return static_cast<int>(::syscall(SYS_fsync, fd));
}

extern "C" int rename(const char* from, const char* to) noexcept
{
    if (const int error = testsupport::RecordRename(from, to)) {
        errno = error;
        return -1;
    }
    const int result = static_cast<int>(::syscall(SYS_renameat, AT_FDCWD, from, AT_FDCWD, to));
    // The after hook may change errno, so the value left by the rename is put back for the caller.
    const int error = errno;
    testsupport::RunAfterRename(from, to);
    errno = error;
    return result;
}
