#include "platform/profile/Profile.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileText.h"

#include <sys/stat.h>
#include <time.h>

#include <cassert>
#include <cstdlib>
#include <mutex>
#include <optional>

namespace {

std::mutex g_mutex;
std::string g_program;                 // empty: no profile yet
std::filesystem::path g_folderOverride;  // empty: the default folder

// The batch in progress: its depth, and from its first write on the profile it will write.
int g_batchDepth = 0;
unsigned g_resetCount = 0;  // a batch opened before the latest reset no longer counts
std::optional<profile::Sections> g_batch;
std::filesystem::path g_batchPath;
bool g_batchDirty = false;

// What identifies one state of the file on disk: a read profile is kept until it changes.
struct FileStamp {
    bool exists = false;
    bool regular = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    bool operator==(const FileStamp& o) const
    {
        return exists == o.exists && regular == o.regular && device == o.device && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
    }
};

// The profile as last read or written, parsed once and kept while the file stays the same.
struct CachedProfile {
    std::filesystem::path path;
    FileStamp stamp;
    profile::Sections sections;
};
std::optional<CachedProfile> g_cache;
std::uint64_t g_fileReads = 0;

// Problems not yet taken by TakeProfileProblems, and those already told (each once a process).
unsigned g_problems = 0;
unsigned g_told = 0;

FileStamp StampOf(const std::filesystem::path& path)
{
    struct stat st {};
    FileStamp stamp;
    if (::stat(path.c_str(), &st) != 0)
        return stamp;
    stamp.exists = true;
    stamp.regular = S_ISREG(st.st_mode);
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = st.st_size;
    stamp.modified = st.st_mtim;
    stamp.changed = st.st_ctim;
    return stamp;
}

// File times advance in clock ticks of some milliseconds: a file changed within the last tick
// may change again without a new time, so only an older one is trusted to be the same.
bool Settled(const FileStamp& stamp)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    const auto ms = [](const timespec& t) { return std::int64_t{t.tv_sec} * 1000 + t.tv_nsec / 1000000; };
    return ms(now) - ms(stamp.modified) > 100;
}

void NoteProblem(unsigned problem)
{
    if (!(g_told & problem))
        g_problems |= problem;
}

// $XDG_CONFIG_HOME when it is an absolute path, else $HOME/.config; empty when neither is known.
std::filesystem::path ConfigHome()
{
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/')
        return xdg;
    if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        return std::filesystem::path(home) / ".config";
    return {};
}

std::filesystem::path PathLocked()
{
    if (g_program.empty())
        return {};
    std::filesystem::path folder = g_folderOverride;
    if (folder.empty()) {
        const std::filesystem::path home = ConfigHome();
        if (home.empty())
            return {};
        folder = home / "Corvatone";
    }
    return folder / (g_program + ".ini");
}

// The profile as the file holds it now (empty when it cannot be read, which is noted as a
// problem when a file is there); read and parsed only when the file changed since the last time.
const profile::Sections& ViewLocked(const std::filesystem::path& path)
{
    static const profile::Sections kNone;
    if (path.empty())
        return kNone;
    if (g_batch && path == g_batchPath)
        return *g_batch;
    const FileStamp stamp = StampOf(path);
    if (g_cache && g_cache->path == path && g_cache->stamp == stamp && Settled(stamp))
        return g_cache->sections;
    g_cache = CachedProfile{path, stamp, {}};
    if (!stamp.exists)
        return g_cache->sections;
    if (!stamp.regular) {
        // A folder, a pipe or a device in the file's place is never opened.
        NoteProblem(kProfileNotRegularFile);
        return g_cache->sections;
    }
    ++g_fileReads;
    const auto text = profile::ReadFileBounded(path, kMaxProfileBytes);
    auto sections = text ? profile::ParseProfileText(*text) : std::nullopt;
    if (sections)
        g_cache->sections = std::move(*sections);
    else
        NoteProblem(kProfileUnreadable);
    return g_cache->sections;
}

profile::Sections LoadLocked(const std::filesystem::path& path) { return ViewLocked(path); }

// Replaces the file by `sections`; on success they are what the next read sees.
bool WriteLocked(const std::filesystem::path& path, profile::Sections sections)
{
    const profile::ReplaceResult result = profile::ReplaceFileAtomically(path, profile::FormatProfileText(sections));
    if (result != profile::ReplaceResult::kWritten) {
        // A name taken by something else is one problem, told once, not also a failed write.
        NoteProblem(result == profile::ReplaceResult::kRefused ? kProfileNotRegularFile : kProfileUnwritable);
        return false;
    }
    g_cache = CachedProfile{path, StampOf(path), std::move(sections)};
    return true;
}

std::optional<std::string> FindLocked(std::string_view section, std::string_view key)
{
    const profile::Sections& sections = ViewLocked(PathLocked());
    const auto s = sections.find(section);
    if (s == sections.end())
        return std::nullopt;
    const auto k = s->second.find(key);
    if (k == s->second.end())
        return std::nullopt;
    return k->second;
}

// Writes the batch's profile when it has changes, and forgets it.
bool FlushBatchLocked()
{
    const bool ok = !g_batchDirty || WriteLocked(g_batchPath, std::move(*g_batch));
    g_batch.reset();
    g_batchPath.clear();
    g_batchDirty = false;
    return ok;
}

// Sets the value in `sections`; false when it held that value already.
bool Change(profile::Sections& sections, std::string_view section, std::string_view key,
            std::string_view value)
{
    auto& keys = sections[std::string(section)];
    const auto k = keys.find(key);
    if (k != keys.end() && k->second == value)
        return false;
    keys.insert_or_assign(std::string(key), std::string(value));
    return true;
}

bool StoreLocked(std::string_view section, std::string_view key, std::string_view value)
{
    const std::filesystem::path path = PathLocked();
    if (path.empty() || section.empty() || key.empty())
        return false;
    if (g_batchDepth > 0) {
        if (g_batch && g_batchPath != path)
            FlushBatchLocked();  // the profile was moved inside the batch (tests only)
        if (!g_batch) {
            g_batch = LoadLocked(path);
            g_batchPath = path;
        }
        g_batchDirty = Change(*g_batch, section, key, value) || g_batchDirty;
        return true;
    }
    profile::Sections sections = LoadLocked(path);
    if (!Change(sections, section, key, value))
        return true;
    return WriteLocked(path, std::move(sections));
}

}  // namespace

void SetProfileProgram(std::string_view programName)
{
    assert(programName.find('/') == std::string_view::npos);
    std::lock_guard lock(g_mutex);
    g_program = programName.find('/') == std::string_view::npos ? std::string(programName) : "";
}

void SetProfileFolder(const std::filesystem::path& folder)
{
    std::lock_guard lock(g_mutex);
    g_folderOverride = folder;
}

std::filesystem::path ProfilePath()
{
    std::lock_guard lock(g_mutex);
    return PathLocked();
}

std::int32_t GetProfileInt(std::string_view section, std::string_view key, std::int32_t defaultValue)
{
    std::lock_guard lock(g_mutex);
    const auto text = FindLocked(section, key);
    const auto value = text ? profile::ParseProfileInt(*text) : std::nullopt;
    return value.value_or(defaultValue);
}

std::string GetProfileString(std::string_view section, std::string_view key,
                             std::string_view defaultValue)
{
    std::lock_guard lock(g_mutex);
    auto text = FindLocked(section, key);
    return text ? std::move(*text) : std::string(defaultValue);
}

bool WriteProfileInt(std::string_view section, std::string_view key, std::int32_t value)
{
    std::lock_guard lock(g_mutex);
    return StoreLocked(section, key, std::to_string(value));
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value)
{
    std::lock_guard lock(g_mutex);
    return StoreLocked(section, key, value);
}

ProfileWriteBatch::ProfileWriteBatch()
{
    std::lock_guard lock(g_mutex);
    ++g_batchDepth;
    resetCount_ = g_resetCount;
}

ProfileWriteBatch::~ProfileWriteBatch()
{
    if (open_)
        Commit();
}

bool ProfileWriteBatch::Commit()
{
    if (!open_)
        return true;
    open_ = false;
    std::lock_guard lock(g_mutex);
    if (resetCount_ != g_resetCount)
        return false;
    return --g_batchDepth > 0 || FlushBatchLocked();
}

void ResetProfile()
{
    std::lock_guard lock(g_mutex);
    g_program.clear();
    g_folderOverride.clear();
    g_batchDepth = 0;
    ++g_resetCount;
    g_batch.reset();
    g_batchPath.clear();
    g_batchDirty = false;
    g_cache.reset();
    g_fileReads = 0;
    g_problems = 0;
    g_told = 0;
}

unsigned TakeProfileProblems()
{
    std::lock_guard lock(g_mutex);
    const unsigned problems = g_problems;
    g_told |= problems;
    g_problems = 0;
    return problems;
}

std::uint64_t ProfileFileReads()
{
    std::lock_guard lock(g_mutex);
    return g_fileReads;
}
