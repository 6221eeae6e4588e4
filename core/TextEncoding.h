#pragma once
// Text encodings of files written elsewhere. The program keeps all text in UTF-8; text read from
// a file that is not valid UTF-8 is taken as Windows-1251 (the Cyrillic ANSI code page of the
// files this program's older versions wrote) and converted.
#include <cstddef>
#include <string>
#include <string_view>

// Whether text is well-formed UTF-8: shortest forms only, no surrogates, nothing above U+10FFFF.
bool IsValidUtf8(std::string_view text);

// Windows-1251 bytes as UTF-8. The one byte the code page leaves unassigned (0x98) becomes
// U+FFFD.
std::string Cp1251ToUtf8(std::string_view text);

// text as it stands when it is valid UTF-8, else converted from Windows-1251.
std::string TextFromOutside(std::string_view text);

// The longest prefix of UTF-8 text of at most maxBytes bytes that ends on a character boundary.
std::string_view CutUtf8(std::string_view text, std::size_t maxBytes);
