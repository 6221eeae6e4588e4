#pragma once
// A JACK server's request socket (/dev/shm/jack_<name>_<uid>_0), seen from outside libjack.
// libjack lets one client open or close at a time in a process and waits for the server's reply
// without a bound: a call left waiting on a server that does not answer holds every other open
// and close, of every server, for as long as that server stays so. The server's request thread
// both takes new connections and answers the requests, so one that hangs does neither.
#include <sys/types.h>

#include <string>

std::string JackServerSocketPath(const std::string& server);

// The inode of the socket listening at the server's path; 0 when there is none.
unsigned long JackServerSocketInode(const std::string& server);

// Connects to the server's request socket, as libjack's own check whether a server runs does
// (sending nothing), and returns once the server has taken that connection, or at once when
// nothing listens there (an open then fails without waiting). Waits for as long as the server
// takes none (its request thread hangs, or its process is stopped); returns when it goes away.
// Any thread.
void WaitUntilJackServerTakesConnections(const std::string& server);

// Thread `thread` of this process waits in a system call on a connection to the server's request
// socket (a libjack call waiting for the server's reply): shuts the reading side of that
// connection, so that the call gets end-of-file at once and fails. Nothing when the thread waits
// on anything else. Writing on the connection stays possible (no SIGPIPE). Any thread.
void CutJackServerCall(const std::string& server, pid_t thread);
