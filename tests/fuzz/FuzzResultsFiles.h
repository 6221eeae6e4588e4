#pragma once
// Fuzz entries of the results-file reader and the microphone-file reader
// (FuzzResultsFiles.cpp): each reads the bytes as its file and traps when a read result breaks
// an invariant. Replayed by a GoogleTest program under any compiler; with clang each is also
// built as a libFuzzer program (QUON_FUZZ_SAV or QUON_FUZZ_MDF picks the entry that becomes
// LLVMFuzzerTestOneInput).
#include <cstddef>
#include <cstdint>

int FuzzReadSavFile(const std::uint8_t* data, std::size_t size);
int FuzzLoadMicrophoneData(const std::uint8_t* data, std::size_t size);

// How many inputs each reader has accepted so far (to see that both paths were exercised).
long SavFileFuzzAccepted();
long MicrophoneFileFuzzAccepted();
