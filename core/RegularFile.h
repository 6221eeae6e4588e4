#pragma once
// Opening an outside file for reading without ever waiting on it.
#include <cstdint>

// Why OpenRegularFile (or a writer's open) gave no descriptor. kNameTooLong: a name in the path
// is longer than its folder allows (writers only).
enum class OpenFailure { kNone, kCannotOpen, kNotRegularFile, kNameTooLong };

// Opens an existing regular file for reading (close-on-exec, reads block as usual); -1 when it
// cannot be opened or is not a regular file (a folder, a pipe, a device), which failure tells
// apart. Never waits: a pipe is refused without waiting for a writer. fileSize receives the
// size in bytes. The caller owns and closes the descriptor.
int OpenRegularFile(const char* path, std::uint64_t& fileSize, OpenFailure& failure);
