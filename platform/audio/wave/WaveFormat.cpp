/*
 * Translates between wave format records and the sample layout the streams use, and converts
 * samples between their bytes and values of full scale 1.0. Building a record starts from a
 * channel count, format code and rate; parsing goes the other way and refuses records whose fields
 * disagree. Decoding and encoding share one scale per integer width, and the frame writer lays two
 * channels into wider frames through the single-sample encoder. Nothing here keeps state between
 * calls.
 */
#include "platform/audio/wave/WaveFormat.h"

#include <algorithm>
#include <cmath>
#include <cstring>

// The two sub-formats differ only in data1, which holds the same number as the matching plain
// format tag (1 and 3).
const WaveGuid kSubtypePcm{0x00000001, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};
const WaveGuid kSubtypeIeeeFloat{0x00000003, 0x0000, 0x0010,
                                 {0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71}};

bool operator==(const WaveGuid& a, const WaveGuid& b)
{
    return a.data1 == b.data1 && a.data2 == b.data2 && a.data3 == b.data3 &&
           std::memcmp(a.data4, b.data4, sizeof a.data4) == 0;
}

namespace {

constexpr int kFloatCode = 33;

// Indexed by channel count; each entry has as many bits set as it has channels, so 0x33 serves 4
// and 0x63F serves 8. Other counts give 0, which names no positions.
std::uint32_t SpeakerMask(int channels)
{
    static constexpr std::uint32_t kMasks[] = {0x0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x23F, 0x63F};
    return channels >= 0 && channels <= 8 ? kMasks[channels] : 0;
}

// For float, kind is written even when the width is refused, so a caller may use it only after
// true.
bool KindForBits(int bits, bool isFloat, SampleKind* kind)
{
    if (isFloat) {
        *kind = SampleKind::F32;
        return bits == 32;
    }
    switch (bits) {
    case 8: *kind = SampleKind::U8; return true;
    case 16: *kind = SampleKind::S16; return true;
    case 24: *kind = SampleKind::S24; return true;
    case 32: *kind = SampleKind::S32; return true;
    default: return false;
    }
}

// Takes 1 to 4 bytes, lowest first; 0 would make the shift below 32, which is undefined.
std::int32_t ReadInt(const std::uint8_t* p, int bytes)
{
    std::uint32_t u = 0;
    for (int i = 0; i < bytes; ++i)
        u |= static_cast<std::uint32_t>(p[i]) << (8 * i);
    // The three bytes FF FF FF give 0x00FFFFFF; shifted up by 8 and arithmetically back down, that
    // becomes -1.
    const int shift = 32 - 8 * bytes;  // sign-extend through the top bit
    return static_cast<std::int32_t>(u << shift) >> shift;
}

void WriteInt(std::int64_t v, int bytes, std::uint8_t* p)
{
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// x times 2^(bits-1), rounded to nearest and limited to the signed range of bits.
std::int64_t Quantise(double x, int bits)
{
    // Must come before the clamp, which lets NaN through, and converting NaN to an integer is
    // undefined.
    if (std::isnan(x))
        return 0;
    const double scale = std::ldexp(1.0, bits - 1);
    // The positive end is one step short of full scale: at 16 bits 1.0 scales to 32768 and is
    // limited to 32767, while -1.0 gives exactly -32768.
    const double v = std::clamp(std::nearbyint(x * scale), -scale, scale - 1.0);
    return static_cast<std::int64_t>(v);
}

}  // namespace

WaveFormatExtensible BuildWaveFormatExtensible(int channels, int formatCode, int sampleRate)
{
    const bool isFloat = formatCode == kFloatCode;
    const int bits = isFloat ? 32 : formatCode;
    WaveFormatExtensible f;
    f.format.formatTag = kWaveFormatExtensible;
    f.format.channels = static_cast<std::uint16_t>(channels);
    f.format.samplesPerSec = static_cast<std::uint32_t>(sampleRate);
    f.format.blockAlign = static_cast<std::uint16_t>(channels * (isFloat ? 4 : formatCode / 8));
    // Uses the block align set just above: 2 channels of 24 bits at 48000 Hz give 6 bytes per
    // frame and 288000 bytes per second.
    f.format.avgBytesPerSec = static_cast<std::uint32_t>(sampleRate) * f.format.blockAlign;
    f.format.bitsPerSample = static_cast<std::uint16_t>(bits);
    f.format.cbSize = kWaveFormatExtensibleExtra;
    f.validBitsPerSample = static_cast<std::uint16_t>(bits);
    f.channelMask = SpeakerMask(channels);
    f.subFormat = isFloat ? kSubtypeIeeeFloat : kSubtypePcm;
    return f;
}

bool ParseWaveFormat(const WaveFormatEx* format, StreamFormat* out)
{
    if (!format || !out)
        return false;
    bool isFloat = false;
    switch (format->formatTag) {
    case kWaveFormatPcm: break;
    case kWaveFormatIeeeFloat: isFloat = true; break;
    case kWaveFormatExtensible: {
        // The size is checked before the cast, because the fields after the plain record may be
        // read only if the caller says they are there.
        if (format->cbSize < kWaveFormatExtensibleExtra)
            return false;
        const auto* ext = reinterpret_cast<const WaveFormatExtensible*>(format);
        if (ext->subFormat == kSubtypeIeeeFloat)
            isFloat = true;
        else if (!(ext->subFormat == kSubtypePcm))
            return false;
        // Fewer valid bits than the container are accepted but not passed on: 24 valid bits in 32
        // are handled as S32.
        if (ext->validBitsPerSample == 0 || ext->validBitsPerSample > format->bitsPerSample)
            return false;
        break;
    }
    default: return false;
    }
    StreamFormat f;
    if (!KindForBits(format->bitsPerSample, isFloat, &f.kind))
        return false;
    f.channels = format->channels;
    f.sampleRate = static_cast<int>(format->samplesPerSec);
    f.bytesPerSample = format->bitsPerSample / 8;
    f.blockAlign = f.channels * f.bytesPerSample;
    // A rate too large for int turns negative and is refused with zero. Passing this test means
    // blockAlign is at least 1, which the streams rely on when they divide by it.
    if (f.channels == 0 || f.sampleRate <= 0 || format->blockAlign != f.blockAlign)
        return false;
    *out = f;
    return true;
}

double DecodeSample(SampleKind kind, const std::uint8_t* p)
{
    switch (kind) {
    case SampleKind::U8: return (static_cast<int>(p[0]) - 128) / 128.0;
    case SampleKind::S16: return ReadInt(p, 2) / 32768.0;
    case SampleKind::S24: return ReadInt(p, 3) / 8388608.0;
    case SampleKind::S32: return ReadInt(p, 4) / 2147483648.0;
    case SampleKind::F32: {
        float f;
        // Copied rather than read through a float pointer, since p need not be aligned.
        std::memcpy(&f, p, sizeof f);
        return f;
    }
    }
    return 0.0;
}

void EncodeSample(SampleKind kind, double x, std::uint8_t* p)
{
    switch (kind) {
    // Adding 128 moves the signed range -128 to 127 onto 0 to 255, the reverse of the subtraction
    // in DecodeSample.
    case SampleKind::U8: p[0] = static_cast<std::uint8_t>(Quantise(x, 8) + 128); return;
    case SampleKind::S16: WriteInt(Quantise(x, 16), 2, p); return;
    case SampleKind::S24: WriteInt(Quantise(x, 24), 3, p); return;
    case SampleKind::S32: WriteInt(Quantise(x, 32), 4, p); return;
    case SampleKind::F32: {
        const float f = static_cast<float>(x);
        std::memcpy(p, &f, sizeof f);
        return;
    }
    }
}

int SampleBytes(SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8: return 1;
    case SampleKind::S16: return 2;
    case SampleKind::S24: return 3;
    case SampleKind::S32:
    case SampleKind::F32: return 4;
    }
    return 0;
}

void EncodeInterleavedFrames(const float* left, const float* right, std::size_t count, SampleKind kind, int width,
                             int leftChannel, int rightChannel, std::uint8_t* out)
{
    const auto bps = static_cast<std::size_t>(SampleBytes(kind));
    const std::size_t frameBytes = static_cast<std::size_t>(width) * bps;
    // Silence goes in first for whole frames, then the two samples overwrite their places. Both
    // channel indexes must be below width; if they are equal, the right sample is the one that
    // stays.
    std::memset(out, kind == SampleKind::U8 ? 128 : 0, count * frameBytes);
    const std::size_t l = static_cast<std::size_t>(leftChannel) * bps;
    const std::size_t r = static_cast<std::size_t>(rightChannel) * bps;
    for (std::size_t k = 0; k < count; ++k) {
        std::uint8_t* frame = out + k * frameBytes;
        EncodeSample(kind, left[k], frame + l);
        EncodeSample(kind, right[k], frame + r);
    }
}
