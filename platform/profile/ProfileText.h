#pragma once
// The text form of the profile file: an INI file of UTF-8 lines.
//
//   [Section name]
//   Key=Value
//
// Names and values are escaped so that any byte string round-trips: a backslash starts an escape
// (\\ \n \r \t \xHH, or a backslash before an ASCII punctuation character or a space for that
// character). Written files escape control characters, bytes that are not valid UTF-8, leading
// and trailing spaces, and in names also '=', '[', ']', ';' and '#'. Valid UTF-8 is written as is.
//
// Reading is lenient line by line: blank lines and lines starting with ';' or '#' are comments;
// a line that is neither a section header nor Key=Value, a key outside any section, a name or
// value with a broken escape, and every key after the first of the same name are skipped. Text
// with a NUL byte is not a profile at all.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace profile {

// Section name -> key -> value, all unescaped. Sorted, so the written file does not depend on
// the order in which values were set.
using Keys = std::map<std::string, std::string, std::less<>>;
using Sections = std::map<std::string, Keys, std::less<>>;

// The sections of a profile file's text; nullopt for text that is not a profile.
std::optional<Sections> ParseProfileText(std::string_view text);

// The file text of `sections` (sections without keys are left out).
std::string FormatProfileText(const Sections& sections);

// One name (section or key) or value in its escaped file form, and back. Unescaping gives nullopt
// for a broken escape.
std::string EscapeName(std::string_view name);
std::string EscapeValue(std::string_view value);
std::optional<std::string> Unescape(std::string_view text);

// A stored integer: optional sign and decimal digits only, within -2^31 .. 2^32-1 (the upper half
// as its 32-bit pattern). nullopt for anything else.
std::optional<std::int32_t> ParseProfileInt(std::string_view text);

}  // namespace profile
