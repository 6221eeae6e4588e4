#pragma once
// The program's profile: small named settings kept between runs, in sections of keys.
//
// The profile of program P lives in one INI file, $XDG_CONFIG_HOME/Corvatone/P.ini (with
// ~/.config when XDG_CONFIG_HOME is unset or not absolute). Sections and keys are used exactly as
// given, letter case included. Every value is stored as text; integers as signed decimal.
//
// Reads never fail: a missing file, section or key, a value that is not a number (for the integer
// reader), a malformed line, a file with NUL bytes or one larger than kMaxProfileBytes all give
// the caller's default. Each read sees the file as it is now (or the batch in progress), but the
// file is read and parsed only when it has changed on disk since it was last read or written
// (its identity, size and times), so a large profile costs one parse, not one per value.
//
// Each write that changes a value rewrites the whole file at once (a temporary file in the same
// folder, then a rename), so the file on disk is always either the old or the new profile and
// nothing written is lost when the program ends abruptly; a ProfileWriteBatch gathers many writes
// into one such rewrite. A write that stores the value the file already holds does not touch the
// file. A profile that could not be read (corrupted, binary, oversized) is replaced by the first
// write.
//
// Thread-safe (one lock around every call); in practice only the user-interface thread calls.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

// Files larger than this are not read: the profile counts as empty.
constexpr std::size_t kMaxProfileBytes = 4u << 20;

// Names the profile after the program (its file name without extension, e.g. "Quon6"). Called
// once at start-up, before any other profile call. Until then reads give the defaults and writes
// store nothing. The name must not contain '/'.
void SetProfileProgram(std::string_view programName);

// Puts the profile file into `folder` instead of $XDG_CONFIG_HOME/Corvatone (for tests); an empty
// path returns to the default.
void SetProfileFolder(const std::filesystem::path& folder);

// The file the profile is read from and written to; empty while no program is named.
std::filesystem::path ProfilePath();

// The stored integer, or `defaultValue`. Accepts decimal numbers from -2147483648 to 4294967295;
// those above 2147483647 are taken as their 32-bit pattern (0xFFFFFFFF reads as -1).
std::int32_t GetProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue);

// The stored text (UTF-8, any bytes), or `defaultValue`.
std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue);

// Store a value; true when the file holds it afterwards. Empty section or key names are refused.
bool WriteProfileInt(std::string_view section, std::string_view key, std::int32_t value);
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value);

// Gathers the writes made while it lives (from any thread) into one file replace when the
// outermost batch ends, since each replace waits for the disk (some ten milliseconds) and closing
// the main window writes about ninety values. Reads see the values written in the batch. Inside a
// batch a write returns true once the batch holds the value; whether the file got them is the
// result of Commit. Batches nest; only the outermost one writes.
class ProfileWriteBatch {
public:
    ProfileWriteBatch();
    ~ProfileWriteBatch();  // commits when Commit was not called
    ProfileWriteBatch(const ProfileWriteBatch&) = delete;
    ProfileWriteBatch& operator=(const ProfileWriteBatch&) = delete;

    // Ends the batch; true when the file holds every value written in it (also when there was
    // nothing to write or an outer batch still runs).
    bool Commit();

private:
    bool open_ = true;
    unsigned resetCount_ = 0;
};

// Problems with the profile file, for telling the user once: a file that is there but could not
// be read (damaged, binary, oversized), a name taken by something that is not a regular file
// (never opened), and a write that failed (a read-only folder, a folder in the file's place).
constexpr unsigned kProfileUnreadable = 1;
constexpr unsigned kProfileUnwritable = 2;
// The file's name is taken by something that is not a regular file (a folder, a pipe, a device).
constexpr unsigned kProfileNotRegularFile = 4;
// The problems met since the last call that were not taken before; each kind is returned once a
// process (until ResetProfile), however often it happens again.
unsigned TakeProfileProblems();

// For tests: how many times the file was read and parsed.
std::uint64_t ProfileFileReads();

// For tests: forgets the program name, the folder override, any batch in progress, the profile
// read last and the problems met.
void ResetProfile();
