#pragma once
// Fuzz entry of the WAV reader (FuzzWaveFile.cpp): reads the bytes as a WAV file and traps when
// a read result breaks an invariant. Also replayed by a GoogleTest program under any compiler.
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// How many inputs the reader has accepted so far (to see that both paths were exercised).
long WaveFileFuzzAccepted();
