#pragma once
// The built-in texts of the HTML report of one slot, English and Russian, UTF-8. They are part
// of the report's format rather than user-interface texts, so they do not come from the language
// files. Entries 19..24 are the rating words of ratings 0..5; entry 63 stands for a missing value
// (raw HTML in the Russian table: an em dash reference).
#include <string>

constexpr int kReportTextCount = 65;
constexpr int kReportLanguageCount = 2;

namespace reporttext {
constexpr int kLanguageCode = 0;
constexpr int kTitlePrefix = 1;
constexpr int kReportTitle = 2;
constexpr int kFirstRatingWord = 19;
constexpr int kNotAvailable = 63;
constexpr int kDecibel = 64;
}  // namespace reporttext

// Entry 0..64 of the table of language 0 (English) or 1 (Russian); other languages use English,
// other entries give "".
const char* ReportText(int language, int entry);

// The text with each "%d" replaced, in order, by the next number; nothing else in the text is
// interpreted (a lone "%" stays as it is). Numbers beyond the "%d"s are ignored, "%d"s beyond
// the numbers stay as they are.
std::string FillWholeNumbers(const char* text, std::initializer_list<int> numbers);
