#pragma once
// Fuzz entries of the language-file reader and the profile reader (FuzzTextFiles.cpp): each reads
// the bytes as its file and traps when a result breaks an invariant. Replayed by a GoogleTest
// program under any compiler; with clang each is also built as a libFuzzer program (QUON_FUZZ_LNG
// or QUON_FUZZ_INI picks the entry that becomes LLVMFuzzerTestOneInput).
#include <cstddef>
#include <cstdint>

int FuzzLoadLanguage(const std::uint8_t* data, std::size_t size);
int FuzzReadProfile(const std::uint8_t* data, std::size_t size);

// How many inputs each reader has accepted so far (to see that both paths were exercised).
long LanguageFileFuzzAccepted();
long ProfileFileFuzzAccepted();
