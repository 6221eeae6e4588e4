#pragma once
// The byte layout DsLink plays: the left sample at offset 0 of a frame, the right one at offset
// bytesPerSample, frames channels x bytesPerSample bytes apart, further channels silent.
#include <cstddef>
#include <cstdint>

// One sample x of format code formatCode (8, 16, 24, 32 integer, 33 float) written at p:
// - 33: the float itself;
// - 8: (x + 0.001) x 128 + 127.5 rounded half away from zero, limited to 0..255;
// - 16, 24, 32: x limited to -0.9999..+0.9999, times 2^(bits-1), rounded half away from zero,
//   little-endian in formatCode / 8 bytes.
// The offsets and the limit keep the values earlier versions wrote (+1.0 gives 32765 at 16 bits).
void EncodeDsSample(int formatCode, float x, std::uint8_t* p);

// count frames of `channels` channels (at least 2) of formatCode into out (count x channels x
// bytesPerSample bytes); channels beyond the first two silent (128 for 8-bit, else 0).
void EncodeDsFrames(const float* left, const float* right, std::size_t count, int formatCode, int channels,
                    std::uint8_t* out);

// Bytes per sample of a format code (4 for the float code), 0 for an unknown code.
int DsBytesPerSample(int formatCode);
