#pragma once
// Whether a JACK server's process is stopped (SIGSTOP, a debugger), read from /proc without
// asking the server. libjack lets one client open at a time in a process: an open left waiting on
// a server that does not answer holds every other open, of every server, until it is back. A
// server seen stopped is therefore not asked at all, and told at once; one hung some other way is
// asked only once it takes a connection (see JackServerSocket.h).
#include <string>

// The server's listening socket (/dev/shm/jack_<name>_<uid>_0) belongs to a process whose state
// is stopped or traced. False when that cannot be told (no such socket, no access to /proc).
// Any thread.
bool JackServerProcessStopped(const std::string& server);
