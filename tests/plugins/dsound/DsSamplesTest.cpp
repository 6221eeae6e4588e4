// The bytes the sound-server plug-in plays, computed by hand: 8-bit (x + 0.001) x 128 + 127.5,
// integers limited to +-0.9999 before scaling, both rounded half away from zero; left at offset
// 0 of a frame, right at bytesPerSample, further channels silent.
#include "plugins/dsound/DsSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

std::vector<std::uint8_t> Encode(int code, float x)
{
    std::vector<std::uint8_t> out(static_cast<std::size_t>(DsBytesPerSample(code)));
    EncodeDsSample(code, x, out.data());
    return out;
}

using Bytes = std::vector<std::uint8_t>;

TEST(DsSamplesTest, EveryFormatCodeGivesTheHandComputedBytes)
{
    struct Case {
        int code;
        float x;
        Bytes bytes;
    };
    const float halfStep16 = 2.5f / 32768;  // 2.5 steps: half away from zero gives 3, not 2
    const Case cases[] = {
        // 8 bits: 0.0 -> 127.628 -> 128; -1.0 -> -0.372 -> 0; +1.0 -> 255.628 -> limited to 255.
        {8, 0.0f, {128}}, {8, -1.0f, {0}}, {8, 1.0f, {255}}, {8, 0.5f, {192}}, {8, -0.5f, {64}},
        // 16 bits: +1.0 -> 0.9999 x 32768 = 32764.72 -> 32765.
        {16, 1.0f, {0xFD, 0x7F}}, {16, -1.0f, {0x03, 0x80}}, {16, 0.5f, {0x00, 0x40}}, {16, 0.0f, {0x00, 0x00}},
        {16, halfStep16, {0x03, 0x00}}, {16, -halfStep16, {0xFD, 0xFF}},
        // 24 bits: 0.9999 x 2^23 = 8387769 (0x7FFCB9).
        {24, 1.0f, {0xB9, 0xFC, 0x7F}}, {24, -1.0f, {0x47, 0x03, 0x80}}, {24, -0.25f, {0x00, 0x00, 0xE0}},
        // 32 bits: 0.9999 x 2^31 = 2147268864 (0x7FFCB900).
        {32, 1.0f, {0x00, 0xB9, 0xFC, 0x7F}}, {32, -1.0f, {0x00, 0x47, 0x03, 0x80}}, {32, 0.5f, {0x00, 0x00, 0x00, 0x40}},
        // The float itself.
        {33, 0.5f, {0x00, 0x00, 0x00, 0x3F}}, {33, -2.0f, {0x00, 0x00, 0x00, 0xC0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.code << " " << c.x);
        EXPECT_EQ(Encode(c.code, c.x), c.bytes);
    }
    EXPECT_EQ(DsBytesPerSample(12), 0);
}

TEST(DsSamplesTest, FramesPutLeftThenRightAndSilenceBeyond)
{
    const float left[] = {1.0f, 0.0f};
    const float right[] = {-1.0f, 0.5f};
    for (const int channels : {2, 3}) {
        SCOPED_TRACE(channels);
        Bytes eight(2 * static_cast<std::size_t>(channels), 0x55);
        EncodeDsFrames(left, right, 2, 8, channels, eight.data());
        const Bytes expected8 = channels == 2 ? Bytes{255, 0, 128, 192} : Bytes{255, 0, 128, 128, 192, 128};
        EXPECT_EQ(eight, expected8);
        Bytes sixteen(4 * static_cast<std::size_t>(channels), 0x55);
        EncodeDsFrames(left, right, 2, 16, channels, sixteen.data());
        const Bytes expected16 = channels == 2 ? Bytes{0xFD, 0x7F, 0x03, 0x80, 0x00, 0x00, 0x00, 0x40}
                                               : Bytes{0xFD, 0x7F, 0x03, 0x80, 0x00, 0x00,
                                                       0x00, 0x00, 0x00, 0x40, 0x00, 0x00};
        EXPECT_EQ(sixteen, expected16);
    }
}

}  // namespace
