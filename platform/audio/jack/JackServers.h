#pragma once
// The JACK servers offered as drivers: the names in QUON6_JACK_SERVERS (comma-separated, blanks
// around a name ignored), else the default server (JACK_DEFAULT_SERVER, else "default"). A server
// is listed whether it runs or not; opening one that does not run fails cleanly.
#include <string>
#include <vector>

std::vector<std::string> JackServerNames();

// The same rule over given variable values (null: unset); for tests.
std::vector<std::string> JackServerNamesFrom(const char* servers, const char* defaultServer);
