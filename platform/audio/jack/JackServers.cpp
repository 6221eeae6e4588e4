/*
 * Splits a comma-separated environment value into trimmed names, in the order given and with
 * duplicates kept, and falls back to a single name, so the result is never empty.
 */
#include "platform/audio/jack/JackServers.h"

#include <cstdlib>

namespace {

std::string Trimmed(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // A non-blank character exists by now, so this search succeeds: " a b " gives first 1 and last
    // 3, and length 3 keeps the inner blank.
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

}  // namespace

std::vector<std::string> JackServerNamesFrom(const char* servers, const char* defaultServer)
{
    std::vector<std::string> names;
    if (servers) {
        const std::string list(servers);
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = list.find(',', start);
            // "a, ,b" has commas at 1 and 3, giving "a", a blank piece that is dropped, and "b".
            std::string name = Trimmed(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (!name.empty())
                names.push_back(std::move(name));
            if (comma == std::string::npos)
                break;
            start = comma + 1;
        }
    }
    if (names.empty()) {
        // A default of only blanks counts as unset.
        const std::string fallback = defaultServer ? Trimmed(defaultServer) : std::string();
        names.push_back(fallback.empty() ? "default" : fallback);
    }
    return names;
}

std::vector<std::string> JackServerNames()
{
    return JackServerNamesFrom(std::getenv("QUON6_JACK_SERVERS"), std::getenv("JACK_DEFAULT_SERVER"));
}
