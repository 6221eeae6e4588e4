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

// Replaces `path` by a file holding `data`: written to a temporary file in the same folder
// (created when missing), flushed to disk, then renamed over `path`. A `path` that is a symbolic
// link is followed: the file it points to is replaced and the link stays. On failure the
// temporary file is removed, `path` is left as it was and false is returned.
bool ReplaceFileAtomically(const std::filesystem::path& path, std::string_view data);

}  // namespace profile
