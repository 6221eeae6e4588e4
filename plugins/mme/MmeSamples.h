#pragma once
// Sample layouts of the general-purpose wave devices: the interleaved byte buffers MmeLink plays
// and records, and where the signal sits in a frame.
#include <cstddef>
#include <cstdint>
#include <utility>

// Frame offsets (left, right) of the signal for output channel pair channelPair (0 = 1-2 ...
// 3 = 7-8, -1 = 1-2) in frames of `width` channels. Systems of major version 5 or lower always
// use (0, 1); so does a pair that is unknown or does not fit in the frame.
std::pair<int, int> PlayChannelOffsets(int systemMajorVersion, int channelPair, int width);

// Whether bytesPerSample is the width of formatCode (8, 16, 24, 32 integer, 33 float).
bool IsPlayableFormat(int formatCode, int bytesPerSample);

// Writes `count` frames of `width` channels into out (count x width x bytesPerSample bytes): the
// two channels at their offsets, converted by formatCode (rounded to nearest, saturated; 8-bit
// offset binary), every other channel silent (0, or 128 for 8-bit). The format must be playable.
void EncodePlayFrames(const float* left, const float* right, std::size_t count, int formatCode,
                      int bytesPerSample, int width, std::pair<int, int> offsets, std::uint8_t* out);

// One recorded sample as a float of full scale +-1.0, by bytesPerSample (and formatCode for 4
// bytes): 8-bit (b - 127.5) / 128 - 0.001, kept for compatibility with earlier recordings;
// 16, 24, 32-bit integers divided by 2^(bits-1); code 33 the float's bits as they are.
float DecodeRecordedSample(const std::uint8_t* p, int bytesPerSample, int formatCode);

// Splits `frames` frames of `width` channels into left (channel 0) and right (channel 1; channel
// 0 again for a one-channel frame).
void DecodeRecordedFrames(const std::uint8_t* bytes, std::size_t frames, int width, int bytesPerSample,
                          int formatCode, float* left, float* right);
