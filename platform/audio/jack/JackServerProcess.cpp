#include "platform/audio/jack/JackServerProcess.h"

#include "platform/audio/jack/JackServerSocket.h"

#include <dirent.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>

namespace {

struct DirCloser {
    void operator()(DIR* d) const { closedir(d); }
};
using Dir = std::unique_ptr<DIR, DirCloser>;

bool HoldsSocket(const std::string& pid, const std::string& link)
{
    const std::string folder = "/proc/" + pid + "/fd";
    const Dir fds(opendir(folder.c_str()));
    if (!fds)
        return false;
    char target[64];
    while (const dirent* e = readdir(fds.get())) {
        const std::string path = folder + "/" + e->d_name;
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, static_cast<std::size_t>(n)) == link)
            return true;
    }
    return false;
}

// The process that holds socket `inode`; 0 when none is found.
long OwnerOf(unsigned long inode)
{
    const std::string link = "socket:[" + std::to_string(inode) + "]";
    const Dir proc(opendir("/proc"));
    if (!proc)
        return 0;
    while (const dirent* e = readdir(proc.get())) {
        const std::string pid = e->d_name;
        if (pid.empty() || pid.find_first_not_of("0123456789") != std::string::npos)
            continue;
        if (HoldsSocket(pid, link))
            return std::strtol(pid.c_str(), nullptr, 10);
    }
    return 0;
}

// 'T' (stopped) or 't' (traced) in the process's stat line; false when it cannot be read.
bool ProcessStopped(long pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return false;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size())
        return false;
    const char state = line[close + 2];
    return state == 'T' || state == 't';
}

// The owner found last for each socket inode: the scan of every process is made once per server
// start, not at every open.
std::mutex g_ownersMutex;
std::map<unsigned long, long> g_owners;

}  // namespace

bool JackServerProcessStopped(const std::string& server)
{
    const unsigned long inode = JackServerSocketInode(server);
    if (inode == 0)
        return false;
    long pid = 0;
    {
        const std::lock_guard lock(g_ownersMutex);
        if (const auto it = g_owners.find(inode); it != g_owners.end())
            pid = it->second;
    }
    if (pid == 0 || !HoldsSocket(std::to_string(pid), "socket:[" + std::to_string(inode) + "]")) {
        pid = OwnerOf(inode);
        const std::lock_guard lock(g_ownersMutex);
        g_owners[inode] = pid;
    }
    return pid != 0 && ProcessStopped(pid);
}
