/*
 * Converts between the host's two float channels and the interleaved byte frames of a wave device.
 * For playing, the format code is turned into a sample kind and the frames are encoded in one
 * call, at offsets chosen beforehand. For recording, each sample is decoded by its byte width, and
 * the format code matters only at four bytes. The functions keep no state.
 */
#include "plugins/mme/MmeSamples.h"

#include "platform/audio/wave/WaveFormat.h"

#include <cstring>

namespace {

constexpr int kFloatCode = 33;

// Code 16 and unknown codes both end in S16, so IsPlayableFormat has to reject unknown codes
// first.
SampleKind KindOf(int formatCode)
{
    switch (formatCode) {
    case 8: return SampleKind::U8;
    case 24: return SampleKind::S24;
    case 32: return SampleKind::S32;
    case kFloatCode: return SampleKind::F32;
    default: return SampleKind::S16;
    }
}

}  // namespace

std::pair<int, int> PlayChannelOffsets(int systemMajorVersion, int channelPair, int width)
{
    if (systemMajorVersion <= 5 || channelPair < 0 || channelPair > 3)
        return {0, 1};
    const int left = 2 * channelPair;
    // Pair 3 in 8 channels gives left 6, right 7; in 6 channels 7 does not fit, so (0, 1).
    if (left + 1 >= width)
        return {0, 1};
    return {left, left + 1};
}

bool IsPlayableFormat(int formatCode, int bytesPerSample)
{
    switch (formatCode) {
    case 8: case 16: case 24: case 32: return bytesPerSample == formatCode / 8;
    case kFloatCode: return bytesPerSample == 4;
    default: return false;
    }
}

void EncodePlayFrames(const float* left, const float* right, std::size_t count, int formatCode,
                      int /*bytesPerSample*/, int width, std::pair<int, int> offsets, std::uint8_t* out)
{
    EncodeInterleavedFrames(left, right, count, KindOf(formatCode), width, offsets.first, offsets.second, out);
}

float DecodeRecordedSample(const std::uint8_t* p, int bytesPerSample, int formatCode)
{
    switch (bytesPerSample) {
    case 1: {
        // 0.0078125 is 1/128: byte 128 gives 0.5/128 - 0.001, about 0.0029.
        const auto scaled = static_cast<float>((p[0] - 127.5) * 0.0078125);
        return static_cast<float>(static_cast<double>(scaled) - 0.001);
    }
    case 2: return static_cast<float>(DecodeSample(SampleKind::S16, p));
    case 3: return static_cast<float>(DecodeSample(SampleKind::S24, p));
    case 4:
        return static_cast<float>(DecodeSample(formatCode == kFloatCode ? SampleKind::F32 : SampleKind::S32, p));
    default: return 0.0f;
    }
}

void DecodeRecordedFrames(const std::uint8_t* bytes, std::size_t frames, int width, int bytesPerSample,
                          int formatCode, float* left, float* right)
{
    const auto bps = static_cast<std::size_t>(bytesPerSample);
    const std::size_t frameBytes = static_cast<std::size_t>(width) * bps;
    // Offset 0 makes a one-channel frame fill both outputs with the same sample.
    const std::size_t rightOffset = width > 1 ? bps : 0;
    for (std::size_t k = 0; k < frames; ++k) {
        const std::uint8_t* frame = bytes + k * frameBytes;
        left[k] = DecodeRecordedSample(frame, bytesPerSample, formatCode);
        right[k] = DecodeRecordedSample(frame + rightOffset, bytesPerSample, formatCode);
    }
}
