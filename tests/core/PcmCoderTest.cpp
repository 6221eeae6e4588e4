/*
 * Checks the conversion between float samples and integer PCM codes at 8, 16, 24 and 32 bits. Each
 * coder gets its width, and with it its scale, from Init before use. A table of fixed values pins
 * the clamps, the rounding and the 8-bit offset. Sweeps then run Decode into Encode to get the
 * same code back, and Encode into Decode to bound the error of a float.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/PcmCoder.h"

namespace {

PcmCoder Coder(int bits)
{
    PcmCoder coder;
    coder.Init(bits);
    return coder;
}

TEST(PcmCoder, EdgeValuesOfEachWidth)
{
    struct Case {
        int bits;
        float x;
        int code;
    } cases[] = {
        {8, 0.0f, 128},   // 127.628
        {8, -1.0f, 0},    // -0.372
        {8, 1.0f, 255},   // 255.628, clamped
        {8, 0.5f, 192},   // 191.628
        {8, -5.0f, 0},
        {16, 1.0f, 32765},  // 0.9999 * 32768 = 32764.72
        {16, 1.5f, 32765},
        {16, -1.0f, -32765},
        {16, 0.5f, 16384},
        {16, 0.5f / 32768, 1},   // half a step rounds away from zero
        {16, -0.5f / 32768, -1},
        {24, 1.0f, 8387769},
        {32, 1.0f, 2147268864},
        {32, -1.0f, -2147268864},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Coder(c.bits).Encode(c.x), c.code) << c.bits << " bits, " << c.x;
        if (c.bits != 8) {
            EXPECT_EQ(Coder(c.bits).FloatToInt(c.x), c.code) << c.bits << " bits, " << c.x;
        }
    }
}

TEST(PcmCoder, EightBitDecodeCarriesTheOffset)
{
    const PcmCoder coder = Coder(8);
    // The offset is taken off before scaling: (128 - 127.628) / 128 = 0.00290625, so silence does
    // not decode to exactly zero.
    EXPECT_FLOAT_EQ(coder.Decode(128), 0.00290625f);
    EXPECT_FLOAT_EQ(coder.Decode(0), -0.99709375f);
    EXPECT_FLOAT_EQ(coder.Decode(255), 0.99509375f);
    for (int v = 0; v < 256; ++v)
        EXPECT_EQ(coder.Encode(coder.Decode(v)), v);
}

TEST(PcmCoder, InitKeepsTheWidthForUnsupportedValues)
{
    PcmCoder coder = Coder(24);
    EXPECT_EQ(coder.bits, 24);
    EXPECT_EQ(coder.scale, 1 << 23);
    coder.Init(12);
    EXPECT_EQ(coder.bits, 24);
    coder.Init(32);
    EXPECT_EQ(coder.bits, 32);
    EXPECT_EQ(coder.scale, std::int64_t{1} << 31);
}

TEST(PcmCoder, IntegerCodesRoundTrip)
{
    for (int bits : {16, 24, 32}) {
        const PcmCoder coder = Coder(bits);
        const double scale = std::ldexp(1.0, bits - 1);
        // One code below the clamped full scale: 0.9999 * 32768 = 32764.72 rounds to 32765, so the
        // 16-bit sweep ends at 32764.
        const int limit = static_cast<int>(std::lround(0.9999 * scale)) - 1;
        // Codes a float holds exactly (all of them up to 24 bits, multiples of 256 for 32).
        const int step = bits == 32 ? 256 * 1009 : (bits == 24 ? 37 : 1);
        // At 32 bits the last v is 2147035101, and the final step of 258304 gives 2147293405,
        // which still fits an int. Recheck this when changing step or limit.
        for (int v = -limit; v <= limit; v += step) {
            const int code = bits == 32 ? v / 256 * 256 : v;
            ASSERT_EQ(coder.Encode(coder.Decode(code)), code) << bits << " bits";
        }
    }
}

TEST(PcmCoder, FloatsRoundTripWithinHalfAStep)
{
    for (int bits : {16, 24, 32}) {
        const PcmCoder coder = Coder(bits);
        const double halfStep = std::ldexp(0.5, -(bits - 1));
        for (int i = -1000; i <= 1000; ++i) {
            // The peak, 0.9998 plus the small offset, stays under the clamp at 0.9999; clamping
            // would add more than half a step of error.
            const float x = 0.9998f * static_cast<float>(i) / 1000.0f + 1.234e-6f;
            const float back = coder.Decode(coder.Encode(x));
            // 32-bit codes do not fit a float: allow the float's own rounding there.
            const double tolerance = halfStep + std::fabs(x) * std::ldexp(1.0, -24);
            ASSERT_LE(std::fabs(back - x), tolerance) << bits << " bits, " << x;
        }
    }
}

}  // namespace
