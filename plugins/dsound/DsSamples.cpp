/*
 * Turns float samples into the bytes a DsLink stream plays. EncodeDsFrames first fills the output
 * with silence, then writes left and right of a frame through EncodeDsSample, spaced by
 * DsBytesPerSample.
 */
#include "plugins/dsound/DsSamples.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr int kFloatCode = 33;
constexpr double kLimit = 0.9999;

void WriteLittleEndian(std::int64_t v, int bytes, std::uint8_t* p)
{
    // Shifting an unsigned copy gives the two's complement bytes of a negative value: -2 in two
    // bytes becomes FE FF.
    const auto u = static_cast<std::uint64_t>(v);
    for (int i = 0; i < bytes; ++i)
        p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

}  // namespace

int DsBytesPerSample(int formatCode)
{
    switch (formatCode) {
    case 8: case 16: case 24: case 32: return formatCode / 8;
    case kFloatCode: return 4;
    default: return 0;
    }
}

void EncodeDsSample(int formatCode, float x, std::uint8_t* p)
{
    if (formatCode == kFloatCode) {
        std::memcpy(p, &x, sizeof x);
        return;
    }
    // A NaN would pass through the clamp, and converting it to an integer is undefined, so it
    // becomes silence.
    const double v = std::isnan(x) ? 0.0 : static_cast<double>(x);
    if (formatCode == 8) {
        // 0.0 gives 127.628, rounded to 128, the same silence the fill uses; 1.0 gives 255.628,
        // rounded to 256 and limited to 255.
        const double b = std::round((v + 0.001) * 128.0 + 127.5);
        p[0] = static_cast<std::uint8_t>(std::clamp(b, 0.0, 255.0));
        return;
    }
    // The product is a float product, as the limit is a float: 0.9999f x 32768 = 32764.72.
    const float limited = static_cast<float>(std::clamp(v, -kLimit, kLimit));
    const double scale = formatCode == 32 ? 2147483648.0 : std::ldexp(1.0, formatCode - 1);
    WriteLittleEndian(static_cast<std::int64_t>(std::round(static_cast<double>(limited) * scale)), formatCode / 8, p);
}

void EncodeDsFrames(const float* left, const float* right, std::size_t count, int formatCode, int channels,
                    std::uint8_t* out)
{
    const auto bps = static_cast<std::size_t>(DsBytesPerSample(formatCode));
    const std::size_t frameBytes = bps * static_cast<std::size_t>(channels);
    std::memset(out, formatCode == 8 ? 128 : 0, count * frameBytes);
    for (std::size_t k = 0; k < count; ++k) {
        EncodeDsSample(formatCode, left[k], out + k * frameBytes);
        EncodeDsSample(formatCode, right[k], out + k * frameBytes + bps);
    }
}
