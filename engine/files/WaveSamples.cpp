/*
 * Turns packed sample bytes into two float arrays and back. DecodeFrames and EncodeFrames switch
 * on the layout's code, choose a routine for one sample and hand it to Deinterleave or Interleave,
 * which step through the frames. Decoding sends integers of each width through the caller's
 * PcmCoder, while encoding uses it for 8 bits only and scales wider ones in PutInteger. Nothing is
 * kept between calls, and the caller sizes the buffers for n frames.
 */
#include "engine/files/WaveSamples.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

std::int32_t Signed16(const std::uint8_t* p) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(p[0] | (p[1] << 8)));
}

std::int32_t Signed24(const std::uint8_t* p) {
    const std::int32_t v = p[0] | (p[1] << 8) | (p[2] << 16);
    // Flips bit 23 and subtracts its weight, which extends the sign without a branch: 0xFFFFFF
    // becomes 0x7FFFFF and then -1, while 0x000001 becomes 0x800001 and then 1.
    return (v ^ 0x800000) - 0x800000;
}

std::uint32_t Unsigned32(const std::uint8_t* p) {
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Reads one sample at p as float.
template <class ReadSample>
void Deinterleave(const std::uint8_t* in, std::size_t n, int channels, int width, float* left,
                  float* right, ReadSample read) {
    const std::size_t stride = static_cast<std::size_t>(channels * width);
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* frame = in + i * stride;
        left[i] = read(frame);
        right[i] = channels >= 2 ? read(frame + width) : left[i];
    }
}

// x * scale rounded to nearest (halfway to even) and saturated to [lo, hi]; NaN gives 0.
// Clamping first keeps the value small enough for the rounding constant (exact below 2^51).
std::int64_t RoundSaturate(float x, double scale, double lo, double hi) {
    if (std::isnan(x)) return 0;
    const double v = std::clamp(static_cast<double>(x) * scale, lo, hi);
    constexpr double kRound = 6755399441055744.0;  // 1.5 * 2^52
    // Near 1.5 * 2^52 neighbouring doubles are 1 apart, so the addition itself rounds the fraction
    // away and the subtraction brings the whole number back: 2.5 gives 2, 3.5 gives 4. A fast-math
    // build could cancel the two steps.
    return static_cast<std::int64_t>((v + kRound) - kRound);
}

// Writes the code of one sample at p.
template <class WriteSample>
void Interleave(const float* left, const float* right, std::size_t n, int channels, int width,
                std::uint8_t* out, WriteSample write) {
    const std::size_t stride = static_cast<std::size_t>(channels * width);
    // Only two channels are written below, so the rest must be cleared first: with six 16-bit
    // channels the stride is 12, bytes 0 to 3 are written and 8 stay zero.
    std::memset(out, 0, n * stride);
    for (std::size_t i = 0; i < n; ++i) {
        std::uint8_t* frame = out + i * stride;
        if (channels >= 1) write(frame, left[i]);
        if (channels >= 2) write(frame + width, right[i]);
    }
}

void PutLe(std::uint8_t* p, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

// One signed integer sample of Bits (16, 24 or 32), little-endian.
template <int Bits>
void PutInteger(std::uint8_t* p, float x) {
    constexpr double kScale = static_cast<double>(std::int64_t{1} << (Bits - 1));
    // Full scale has no positive code: at 16 bits 1.0 scales to 32768 and is held at 32767, while
    // -1.0 gives -32768, stored as 00 80. The unsigned cast keeps the two's complement bits.
    PutLe(p, static_cast<std::uint32_t>(RoundSaturate(x, kScale, -kScale, kScale - 1)), Bits / 8);
}

}  // namespace

int SampleBytes(int code) { return code == 33 ? 4 : code / 8; }

void DecodeFrames(const std::uint8_t* in, std::size_t n, const SampleLayout& layout,
                  const PcmCoder& coder, float* left, float* right) {
    const int channels = layout.channels;
    const int width = SampleBytes(layout.code);
    switch (layout.code) {
    case 8:
        Deinterleave(in, n, channels, width, left, right, [&](const std::uint8_t* p) { return coder.Decode(p[0]); });
        break;
    case 16:
        Deinterleave(in, n, channels, width, left, right,
                     [&](const std::uint8_t* p) { return coder.Decode(Signed16(p)); });
        break;
    case 24:
        Deinterleave(in, n, channels, width, left, right,
                     [&](const std::uint8_t* p) { return coder.Decode(Signed24(p)); });
        break;
    case 32:
        Deinterleave(in, n, channels, width, left, right, [&](const std::uint8_t* p) {
            return coder.Decode(static_cast<std::int32_t>(Unsigned32(p)));
        });
        break;
    case 33:
        // Copies the bits without the coder or a range check, so NaN and infinity reach the
        // arrays; AllFinite detects them.
        Deinterleave(in, n, channels, width, left, right,
                     [](const std::uint8_t* p) { return std::bit_cast<float>(Unsigned32(p)); });
        break;
    default:
        std::fill_n(left, n, 0.0f);
        std::fill_n(right, n, 0.0f);
    }
}

bool AllFinite(const float* left, const float* right, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i)
        if (!std::isfinite(left[i]) || !std::isfinite(right[i])) return false;
    return true;
}

void EncodeFrames(const float* left, const float* right, std::size_t n, const SampleLayout& layout,
                  const PcmCoder& coder, std::uint8_t* out) {
    const int channels = layout.channels;
    const int width = SampleBytes(layout.code);
    switch (layout.code) {
    case 8:
        Interleave(left, right, n, channels, width, out, [&](std::uint8_t* p, float x) {
            p[0] = static_cast<std::uint8_t>(coder.Encode(x));
        });
        break;
    case 16:
        Interleave(left, right, n, channels, width, out, PutInteger<16>);
        break;
    case 24:
        Interleave(left, right, n, channels, width, out, PutInteger<24>);
        break;
    case 32:
        Interleave(left, right, n, channels, width, out, PutInteger<32>);
        break;
    case 33:
        Interleave(left, right, n, channels, width, out,
                   [](std::uint8_t* p, float x) { PutLe(p, std::bit_cast<std::uint32_t>(x), 4); });
        break;
    default:
        // The size still follows code / 8: code 12 gives one zero byte per sample, and code 4
        // writes nothing.
        std::memset(out, 0, n * static_cast<std::size_t>(channels * width));
    }
}
