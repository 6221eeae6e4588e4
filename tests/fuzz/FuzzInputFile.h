#pragma once
// A file that holds exactly a fuzz input, for readers that take a path.
#include <cstddef>
#include <cstdint>
#include <string>

// The path of a file holding the size bytes of data: an anonymous memory file reached through
// /proc (one per tag, reused by later calls), or a file in the temporary folder where memory
// files are not available. Traps when the file cannot be written.
std::string FuzzInputPath(const char* tag, const std::uint8_t* data, std::size_t size);
