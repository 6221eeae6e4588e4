// The bytes exclusive playback writes, computed by hand: x x 2^(bits-1) rounded to nearest and
// saturated, 8-bit as offset binary; the signal's channel pair in a wider frame, every other
// channel silent.
#include "plugins/wasapi/WaSamples.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

TEST(WaSamplesTest, ChannelPairsPlaceTheSignalOrFallBackToTheFirstPair)
{
    struct Case {
        int pair, width, left, right;
    };
    for (const Case& c : {Case{0, 8, 0, 1}, Case{1, 8, 2, 3}, Case{2, 8, 4, 5}, Case{3, 8, 6, 7}, Case{-1, 8, 0, 1},
                          Case{4, 8, 0, 1}, Case{2, 2, 0, 1}, Case{1, 4, 2, 3}, Case{2, 4, 0, 1}, Case{3, 7, 0, 1}}) {
        SCOPED_TRACE(::testing::Message() << c.pair << " in " << c.width);
        EXPECT_EQ(ExclusiveChannelOffsets(c.pair, c.width), std::make_pair(c.left, c.right));
    }
}

TEST(WaSamplesTest, OnlyTheIntegerWidthsHaveAKind)
{
    SampleKind kind{};
    EXPECT_TRUE(ExclusiveSampleKind(8, &kind));
    EXPECT_EQ(kind, SampleKind::U8);
    EXPECT_TRUE(ExclusiveSampleKind(24, &kind));
    EXPECT_EQ(kind, SampleKind::S24);
    EXPECT_FALSE(ExclusiveSampleKind(33, &kind));
    EXPECT_FALSE(ExclusiveSampleKind(12, &kind));
    EXPECT_EQ(SilenceByte(SampleKind::U8), 128);
    EXPECT_EQ(SilenceByte(SampleKind::S16), 0);
}

// Samples +1.0, -1.0, 0.5, -0.25, 0.0 and 1.5 steps of 16 bits (rounded to 2 steps at 16 bits,
// exact at 24 and 32), on the left; the right carries them negated.
TEST(WaSamplesTest, EveryWidthGivesTheHandComputedBytes)
{
    const std::vector<float> left = {1.0f, -1.0f, 0.5f, -0.25f, 0.0f, 1.5f / 32768};
    std::vector<float> right;
    for (float x : left)
        right.push_back(-x);
    struct Case {
        SampleKind kind;
        std::vector<std::uint8_t> leftBytes;   // the six left samples
        std::vector<std::uint8_t> rightBytes;  // the six right samples
    };
    const Case cases[] = {
        {SampleKind::U8, {0xFF, 0x00, 0xC0, 0x60, 0x80, 0x80}, {0x00, 0xFF, 0x40, 0xA0, 0x80, 0x80}},
        {SampleKind::S16,
         {0xFF, 0x7F, 0x00, 0x80, 0x00, 0x40, 0x00, 0xE0, 0x00, 0x00, 0x02, 0x00},
         {0x00, 0x80, 0xFF, 0x7F, 0x00, 0xC0, 0x00, 0x20, 0x00, 0x00, 0xFE, 0xFF}},
        {SampleKind::S24,
         {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x80, 0x00, 0x00, 0x40, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00},
         {0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xC0, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x80, 0xFE, 0xFF}},
        {SampleKind::S32,
         {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0x80, 0x00, 0x00, 0x00, 0x40,
          0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0x01, 0x00},
         {0x00, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0xC0,
          0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFE, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.kind));
        const int bps = SampleBytes(c.kind);
        // Four channels, the signal on pair 1 (channels 3 and 4): channels 1 and 2 silent.
        constexpr int kWidth = 4;
        std::vector<std::uint8_t> out(left.size() * kWidth * static_cast<std::size_t>(bps), 0x55);
        const auto offsets = ExclusiveChannelOffsets(1, kWidth);
        EncodeInterleavedFrames(left.data(), right.data(), left.size(), c.kind, kWidth, offsets.first, offsets.second,
                                out.data());
        for (std::size_t k = 0; k < left.size(); ++k) {
            const std::uint8_t* frame = out.data() + k * kWidth * static_cast<std::size_t>(bps);
            for (int b = 0; b < bps; ++b) {
                const std::size_t at = k * static_cast<std::size_t>(bps) + static_cast<std::size_t>(b);
                EXPECT_EQ(frame[b], SilenceByte(c.kind)) << k;
                EXPECT_EQ(frame[bps + b], SilenceByte(c.kind)) << k;
                EXPECT_EQ(frame[2 * bps + b], c.leftBytes[at]) << k << " byte " << b;
                EXPECT_EQ(frame[3 * bps + b], c.rightBytes[at]) << k << " byte " << b;
            }
        }
    }
}

}  // namespace
