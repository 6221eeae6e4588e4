#include "platform/profile/Profile.h"

#include "platform/profile/ProfileFile.h"
#include "platform/profile/ProfileText.h"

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

// The profile as the file holds it now; empty when it cannot be read.
profile::Sections LoadLocked(const std::filesystem::path& path)
{
    if (path.empty())
        return {};
    if (g_batch && path == g_batchPath)
        return *g_batch;
    const auto text = profile::ReadFileBounded(path, kMaxProfileBytes);
    if (!text)
        return {};
    auto sections = profile::ParseProfileText(*text);
    return sections ? std::move(*sections) : profile::Sections{};
}

std::optional<std::string> FindLocked(std::string_view section, std::string_view key)
{
    const profile::Sections sections = LoadLocked(PathLocked());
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
    const bool ok = !g_batchDirty ||
                    profile::ReplaceFileAtomically(g_batchPath, profile::FormatProfileText(*g_batch));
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
    return profile::ReplaceFileAtomically(path, profile::FormatProfileText(sections));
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
}
