#pragma once
// What the readers and the writer of results and microphone files share.
#include <cstdint>
#include <string>

#include "engine/files/FileIo.h"
#include "engine/slots/ResultsFile.h"

// Shows language entry `entry` as a warning (caption entry 302).
void WarnAboutFile(int entry);
// Shows text (a formatted entry) the same way.
void WarnAboutFile(const std::string& text);

// Empties results, then opens path for reading; invalid (and entry `entry` shown) when it
// cannot be opened, or (the not-a-regular-file entry shown) when it names a folder, a pipe or
// a device. fileSize receives its size in bytes.
UniqueFd OpenInputFile(const char* path, ResultArray& results, std::uint64_t& fileSize, int entry);
