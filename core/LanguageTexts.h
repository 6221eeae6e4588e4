#pragma once
// The numbered user texts of the program, loaded from a language file "<name>.lng" in the
// folder "Language". Process-wide state, used on the UI thread only.
//
// File structure: the strings in double quotes are the entries, in order (the k-th string is
// entry k). Text outside strings is ignored; "//" starts a comment up to the end of the line (LF
// or CR LF) and "/*" one up to "*/". There is no escape character: a string runs to the next
// double quote and keeps every byte in between, line ends included. "" gives a null entry.
#include <string>
#include <vector>

// Entries 0-372 are the design's; from 373 on, texts of this build (device interfaces, reports,
// messages of its own), reserved in blocks marked "(not used)" until a window takes them.
constexpr int kLanguageTextCount = 640;

// The entry that tells a name chosen for reading is not a regular file (a folder, a pipe, a
// device); every reader of outside files shows it.
constexpr int kNotRegularFileEntry = 523;
// The same for a name chosen for writing; every writer of the user's files shows it.
constexpr int kNotRegularTargetEntry = 595;
// The name chosen for a file to write is longer than its folder takes.
constexpr int kNameTooLongEntry = 581;

// Entry n of the loaded language file, or null (shown as an empty text). All null until the
// first successful LoadLanguage; the texts point into a buffer owned by this module.
extern const char* LanguageTexts[kLanguageTextCount];

// Entry n, or "" when the entry is null or n is out of range.
const char* Text(int n);
// Entry n, or fallback when the entry is null, empty or out of range (before any language is
// loaded): for texts that are also data, such as a name or a mode, and must never read empty.
const char* TextOr(int n, const char* fallback);
// Line `line` (from 0) of entry n, for entries that list several short texts one a line (the
// items of a list, the names of a window's parts); fallback when the entry has no such line or
// it is empty.
std::string TextLine(int n, int line, const char* fallback);

// Names of the language files found by EnumerateLanguages (the file name up to its last '.'),
// LanguageCount of them sorted by name, and the absolute folder they were found in.
extern char** LanguageNames;
extern int LanguageCount;
extern std::string LanguageFolder;

// Lists the "*.lng" files of the folder (taken relative to the current directory; when it is
// not a readable folder, the current directory itself is searched). False when there is none
// or memory runs out. Replaces an earlier list.
bool EnumerateLanguages(const char* folder);

// Loads the file of LanguageNames[index] from LanguageFolder into LanguageTexts. Entries the
// file lacks or leaves empty take the text of "English.lng" in the same folder (null when that
// has none either); a file that does not reach the last entry is loaded and noted as incomplete
// (entry 524). False, with the texts in use unchanged, when the index is outside the list, or
// (noted) when the name is not a regular file, the file cannot be read (entry 291) or it holds
// no entry at all or a zero byte (empty, binary: entry 525). Each note is one message for
// TakeLanguageProblems, worded in the texts in use (in English before any language is loaded).
bool LoadLanguage(int index);

// The messages noted by LoadLanguage since the last call, oldest first; the caller shows each
// once as a warning (caption entry 302). LoadLanguage runs before any window can own a message
// box, so it never shows them itself.
std::vector<std::string> TakeLanguageProblems();

// The index in LanguageNames of the language loaded last, -1 when none is loaded (or the list
// was made again since).
int LoadedLanguage();

// Frees the texts and the name list; every entry becomes null and LanguageCount 0.
void FreeLanguages();

// For tests: FreeLanguages and forget the folder, the state of a fresh process.
void ResetLanguages();

// Parses the size bytes of a language file in place and sets the kLanguageTextCount pointers of
// table: each a zero-terminated text inside buffer, or null. Reads and writes only the size
// bytes (the texts are moved towards the start, so each terminator lands on a byte already read).
// Returns how many strings were closed (the entries the file reaches).
int ParseLanguageBuffer(char* buffer, long size, const char** table);

// Formats a language entry used as a printf-style format, safely whatever the file holds.
// `conversions` lists the arguments the caller passes, in order, as printf conversions without
// flags, width or precision: "%d%s", "%f%d", "%ld". Supported: d i o u x X with the length
// modifiers hh h l ll z j t; e E f F g G a A, also with L; c; s; p.
// A conversion of the entry is formatted when it reads the same kind of argument as the next
// expected one (same length modifier; d/i, o/u/x/X, the floating letters and c, s, p each count
// as one kind); it may carry its own flags, width and precision (at most three digits each).
// Every other conversion, "%n", a '*' width, and any conversion after the expected ones are
// used up, is written literally; "%%" writes a percent sign. Only the expected arguments are
// ever read, and a null text argument prints as empty.
std::string FormatText(int entry, const char* conversions, ...);
std::string FormatTextFrom(const char* format, const char* conversions, ...);
