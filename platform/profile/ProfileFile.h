#pragma once
// File access of the profile: a bounded read and an atomic replace.
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace profile {

// The whole content of a regular file of at most `limit` bytes; nullopt when the file is missing,
// is not a regular file (a folder, a pipe), cannot be read or is larger than `limit`.
std::optional<std::string> ReadFileBounded(const std::filesystem::path& path, std::size_t limit);

// What ReplaceFileAtomically did: kRefused when `path` (behind any links) is a folder, a pipe or a
// device, which is left untouched.
enum class ReplaceResult { kWritten, kFailed, kRefused };

// Replaces `path` by a file holding `data`: written to a temporary file in the same folder
// (created when missing), flushed to disk, renamed over `path`, and the folder flushed. A `path`
// that is a symbolic link is followed: the file it points to is replaced and the link stays. The
// new file keeps the permissions and, where allowed, the owner of the file it replaces. Leftovers
// of writers killed earlier in that folder are removed first (RemoveDeadSaveLeftovers). On
// failure the temporary file is removed and `path` is left as it was.
ReplaceResult ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace profile
