#include "platform/audio/jack/JackServerSocket.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

namespace {

// /proc/net/unix: the listening flag (__SO_ACCEPTCON) and the state of a connection that waits
// in a listening socket's queue, not yet taken by the server (SS_CONNECTING).
constexpr unsigned long kListening = 0x10000;
constexpr unsigned kNotYetTaken = 2;

struct UnixSocketRow {
    unsigned long flags = 0;
    unsigned state = 0;
    unsigned long inode = 0;
};

bool EndsWith(const std::string& line, const std::string& tail)
{
    return line.size() >= tail.size() && line.compare(line.size() - tail.size(), tail.size(), tail) == 0;
}

// The sockets of the system that carry `path`: the one listening there, the connections it has
// taken, and those waiting in its queue.
std::vector<UnixSocketRow> SocketsAt(const std::string& path)
{
    std::vector<UnixSocketRow> rows;
    std::ifstream table("/proc/net/unix");
    std::string line;
    std::getline(table, line);  // the heading
    while (std::getline(table, line)) {
        if (!EndsWith(line, path))
            continue;
        std::istringstream fields(line);
        std::string num, refs, protocol, name;
        unsigned type = 0;
        UnixSocketRow row;
        fields >> num >> refs >> protocol >> std::hex >> row.flags >> type >> row.state >> std::dec >> row.inode >> name;
        if (fields && name == path)
            rows.push_back(row);
    }
    return rows;
}

// Something listens at `path`, and a connection waits in its queue.
bool ConnectionWaits(const std::string& path)
{
    const std::vector<UnixSocketRow> rows = SocketsAt(path);
    const auto listening = [](const UnixSocketRow& r) { return (r.flags & kListening) != 0; };
    const auto waiting = [](const UnixSocketRow& r) { return r.state == kNotYetTaken; };
    return std::any_of(rows.begin(), rows.end(), listening) && std::any_of(rows.begin(), rows.end(), waiting);
}

// Closes the descriptor it holds.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

bool IsSocket(long fd)
{
    char target[32];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    return n > 0 && std::string(target, static_cast<std::size_t>(n)).rfind("socket:", 0) == 0;
}

// The first argument of the system call that `thread` waits in (for a read, its descriptor); -1
// when it waits in none (running, or gone).
long FirstCallArgument(pid_t thread)
{
    std::ifstream call("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    std::string first;
    if (!(call >> number >> first) || number < 0)
        return -1;
    return std::strtol(first.c_str(), nullptr, 16);
}

bool ConnectedTo(int fd, const std::string& path)
{
    sockaddr_un peer{};
    socklen_t size = sizeof peer;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0 || peer.sun_family != AF_UNIX ||
        size <= offsetof(sockaddr_un, sun_path))
        return false;
    const std::size_t length = size - offsetof(sockaddr_un, sun_path);
    return path == std::string(peer.sun_path, strnlen(peer.sun_path, length));
}

}  // namespace

// As libjack names it: slashes in the name become underscores, and a server shared between
// users (JACK_PROMISCUOUS_SERVER) leaves the user out.
std::string JackServerSocketPath(const std::string& server)
{
    std::string name = server;
    std::replace(name.begin(), name.end(), '/', '_');
    std::replace(name.begin(), name.end(), '\\', '_');
    const std::string user = std::getenv("JACK_PROMISCUOUS_SERVER") ? "" : std::to_string(getuid()) + "_";
    return "/dev/shm/jack_" + name + "_" + user + "0";
}

unsigned long JackServerSocketInode(const std::string& server)
{
    for (const UnixSocketRow& row : SocketsAt(JackServerSocketPath(server)))
        if ((row.flags & kListening) != 0)
            return row.inode;
    return 0;
}

void WaitUntilJackServerTakesConnections(const std::string& server)
{
    const std::string path = JackServerSocketPath(server);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.size() >= sizeof address.sun_path)
        return;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const Descriptor probe(socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
    if (probe.Get() < 0)
        return;
    // A full queue (EAGAIN) is waited out as our own connection would be.
    if (connect(probe.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 && errno != EAGAIN)
        return;
    // A live server takes it within a millisecond or so; one that stays away is looked at less
    // and less often, at least every 100 ms.
    std::chrono::milliseconds pause{1};
    while (ConnectionWaits(path)) {
        std::this_thread::sleep_for(pause);
        pause = std::min(pause * 2, std::chrono::milliseconds(100));
    }
}

void CutJackServerCall(const std::string& server, pid_t thread)
{
    const long fd = FirstCallArgument(thread);
    // Only a socket is copied (closing a copy of a file would drop the process's locks on it);
    // the copy makes sure that the socket checked is the one cut, should the descriptor be closed
    // and its number taken again meanwhile.
    if (fd < 0 || fd > INT_MAX || !IsSocket(fd))
        return;
    const Descriptor copy(fcntl(static_cast<int>(fd), F_DUPFD_CLOEXEC, 0));
    if (copy.Get() >= 0 && ConnectedTo(copy.Get(), JackServerSocketPath(server)))
        shutdown(copy.Get(), SHUT_RD);
}
