#pragma once
// Reads the messages a run shows: their lines, and the after-run explanation that the recording
// stopped (entry 544) or had a dropout (entry 547).
#include <cstdlib>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "core/LanguageTexts.h"

namespace testsupport {

// The non-empty lines of a message.
inline std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

// The seconds of the explanation of language entry `entry` (a "%f%s" format: seconds, then a
// results-window row name) in `text` that names `rowName`; nullopt when there is none.
inline std::optional<double> SecondsIn(const std::string& text, int entry, const std::string& rowName)
{
    const std::string zero = FormatText(entry, "%f%s", 0.0, rowName.c_str());
    const std::size_t number = zero.find("0.0");
    if (number == std::string::npos)
        return std::nullopt;
    const std::string prefix = zero.substr(0, number);
    const std::string suffix = zero.substr(number + 3);
    const std::size_t at = text.find(prefix);
    if (at == std::string::npos)
        return std::nullopt;
    const char* begin = text.c_str() + at + prefix.size();
    char* end = nullptr;
    const double seconds = std::strtod(begin, &end);
    if (end == begin || text.compare(static_cast<std::size_t>(end - text.c_str()), suffix.size(), suffix) != 0)
        return std::nullopt;
    return seconds;
}

// The seconds of the explanation that the recording stopped (entry 544) naming `rowName`.
inline std::optional<double> StoppedSeconds(const std::string& text, const std::string& rowName)
{
    return SecondsIn(text, 544, rowName);
}

}  // namespace testsupport
