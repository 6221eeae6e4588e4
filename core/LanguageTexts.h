#pragma once
// The numbered user texts of the program, loaded from a language file "<name>.lng" in the
// folder "Language". Process-wide state, used on the UI thread only.
#include <string>

constexpr int kLanguageTextCount = 373;

// Entry n of the loaded language file, or null (shown as an empty text). All null until the
// first successful LoadLanguage.
extern const char* LanguageTexts[kLanguageTextCount];

// Entry n, or "" when the entry is null or n is out of range.
const char* Text(int n);

// Names of the language files found by EnumerateLanguages (the file name up to its last '.'),
// LanguageCount of them, and the folder they were found in.
extern char** LanguageNames;
extern int LanguageCount;
extern std::string LanguageFolder;

// Lists the "*.lng" files of the folder (relative to the current directory). False when there is
// none or memory runs out.
bool EnumerateLanguages(const char* folder);

// Loads the file of LanguageNames[index] from LanguageFolder into LanguageTexts. False (and
// nothing changed) when the file cannot be read.
bool LoadLanguage(int index);

// Frees the texts and the name list; LanguageCount becomes 0.
void FreeLanguages();

// Parses the bytes of a language file in place (see the .cpp for the grammar) and sets the
// entries of table (kLanguageTextCount pointers into buffer, or null).
void ParseLanguageBuffer(char* buffer, long size, const char** table);

// Formats a language entry used as a printf-style format. `conversions` lists the conversions
// the caller passes, in order, as in "%d%s" (d, i, u, x, X, c, s, f, g, e and their long forms
// such as "%ld" or "%.1f" precision/width are accepted in the entry). A conversion of the entry
// that does not match the next expected one, and anything after the expected ones are used up,
// is written literally, so a faulty language file cannot read arguments it was not given.
std::string FormatText(int entry, const char* conversions, ...);
std::string FormatTextFrom(const char* format, const char* conversions, ...);
