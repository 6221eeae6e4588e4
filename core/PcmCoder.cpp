#include "core/PcmCoder.h"

#include <algorithm>
#include <cmath>

void PcmCoder::Init(int newBits)
{
    if (newBits == 8 || (newBits >= 16 && newBits <= 32))
        bits = static_cast<std::uint8_t>(newBits);
    // The shift count wraps as the processor's 32-bit shift does.
    scale = std::int64_t{1} << ((newBits - 1) & 31);
}

int PcmCoder::FloatToInt(float x) const
{
    constexpr float kLimit = 0.9999f;
    if (std::isnan(x))
        return 0;
    const float clamped = std::clamp(x, -kLimit, kLimit);
    // scale is a power of two, so the product is exact in float.
    return static_cast<int>(std::lround(clamped * static_cast<float>(scale)));
}

int PcmCoder::Encode(float x) const
{
    if (bits != 8)
        return FloatToInt(x);
    const double v = (static_cast<double>(x) + 0.001) * 128.0 + 127.5;
    if (!(v > 0.0))  // also NaN
        return 0;
    return static_cast<int>(std::min(std::round(v), 255.0));
}

float PcmCoder::Decode(int v) const
{
    if (bits == 8)
        return static_cast<float>((v - 127.5) * (1.0 / 128.0) - 0.001);
    return static_cast<float>(static_cast<double>(v) / static_cast<double>(scale));
}
