#pragma once
// Conversion of interleaved WAV sample bytes to and from the two float channels of a waveform.
// Format codes as in core/AudioFormat.h. Integer samples are little-endian; 8-bit samples are
// unsigned offset binary.
#include <cstddef>
#include <cstdint>

#include "core/PcmCoder.h"

struct SampleLayout {
    int code = 0;      // 8, 16, 24, 32 or 33 (float); any other code has code/8 zero bytes
    int channels = 0;  // samples per frame
};

// Bytes of one sample of the code (4 for float).
int SampleBytes(int code);

// n frames of `in` into left[n] and right[n]. 8 to 32 bits through coder.Decode (24 bits
// sign-extended from bit 23), floats copied. A mono frame gives right = left; channels after the
// second are skipped. coder must be initialised for the bits of the code.
void DecodeFrames(const std::uint8_t* in, std::size_t n, const SampleLayout& layout,
                  const PcmCoder& coder, float* left, float* right);

// True when every one of left[n] and right[n] is a finite number (no NaN, no infinity).
bool AllFinite(const float* left, const float* right, std::size_t n);

// n frames of left and right into out (n * channels * SampleBytes bytes, all written). 8 bits
// through coder.Encode; 16, 24 and 32 bits scaled by 2^(bits-1), rounded to nearest (halfway to
// even) and saturated; floats copied. A mono frame takes left; channels after the second and
// codes without a coding are 0.
void EncodeFrames(const float* left, const float* right, std::size_t n, const SampleLayout& layout,
                  const PcmCoder& coder, std::uint8_t* out);
