// Byte layouts of MmeLink's play and record buffers.
#include "plugins/mme/MmeSamples.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Pair p plays on offsets 2p and 2p+1, and every case that doesn't qualify falls back to the first
// two channels rather than failing.
TEST(MmeSamplesTest, ChannelPairOffsets)
{
    struct Case {
        int version;
        int pair;
        int width;
        std::pair<int, int> offsets;
    };
    // Pair 1 needs four channels, so widths 2 and 3 fall back, as width 7 does for pair 3. Pair 4
    // falls back even though ten channels would hold it, negative pairs do too, and versions 5 and
    // 4 ignore a pair that would fit.
    const Case cases[] = {
        {6, 0, 2, {0, 1}}, {6, 1, 4, {2, 3}},  {6, 2, 6, {4, 5}},  {6, 3, 8, {6, 7}},
        {6, -1, 8, {0, 1}}, {6, 1, 2, {0, 1}}, {6, 1, 3, {0, 1}},  {6, 3, 7, {0, 1}},
        {6, 4, 10, {0, 1}}, {6, -2, 8, {0, 1}}, {5, 1, 4, {0, 1}}, {4, 3, 8, {0, 1}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlayChannelOffsets(c.version, c.pair, c.width), c.offsets)
            << c.version << " " << c.pair << " " << c.width;
}

TEST(MmeSamplesTest, PlayableFormats)
{
    EXPECT_TRUE(IsPlayableFormat(8, 1));
    EXPECT_TRUE(IsPlayableFormat(16, 2));
    EXPECT_TRUE(IsPlayableFormat(24, 3));
    EXPECT_TRUE(IsPlayableFormat(32, 4));
    // Code 33 is 32-bit float, so it goes with four bytes; the integer codes need exactly code / 8
    // bytes, which is why 24 bits in four bytes is refused below.
    EXPECT_TRUE(IsPlayableFormat(33, 4));
    EXPECT_FALSE(IsPlayableFormat(24, 4));
    EXPECT_FALSE(IsPlayableFormat(16, 3));
    EXPECT_FALSE(IsPlayableFormat(12, 2));
    EXPECT_FALSE(IsPlayableFormat(0, 0));
}

// A four-channel frame with the pair on channels 3 and 4: silence on 1 and 2.
TEST(MmeSamplesTest, SignalGoesToItsPairAndSilenceElsewhere)
{
    const float left[] = {0.5f, -1.0f};
    const float right[] = {0.25f, 1.0f};
    // The 0xEE fill shows up in the comparison if the encoder leaves a silent channel unwritten
    // instead of zeroing it.
    std::vector<std::uint8_t> out(2 * 4 * 2, 0xEE);
    EncodePlayFrames(left, right, 2, 16, 2, 4, {2, 3}, out.data());
    const std::vector<std::uint8_t> expected = {
        0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x20,   // 0, 0, 16384, 8192
        0x00, 0x00, 0x00, 0x00, 0x00, 0x80, 0xFF, 0x7F};  // 0, 0, -32768, 32767 (saturated)
    EXPECT_EQ(out, expected);

    std::vector<std::uint8_t> eight(2 * 3);
    EncodePlayFrames(left, right, 2, 8, 1, 3, {0, 1}, eight.data());
    // Eight-bit samples are offset by 128: 0.5 gives 64 + 128 = 192, -1 gives 0, and 1.0 would
    // give 256 and saturates to 255. Silence on the third channel is therefore 128, not 0.
    EXPECT_EQ(eight, (std::vector<std::uint8_t>{192, 160, 128, 0, 255, 128}));

    std::vector<std::uint8_t> packed(2 * 2 * 3);
    EncodePlayFrames(left, right, 2, 24, 3, 2, {0, 1}, packed.data());
    EXPECT_EQ(packed, (std::vector<std::uint8_t>{0x00, 0x00, 0x40, 0x00, 0x00, 0x20, 0x00, 0x00, 0x80, 0xFF, 0xFF, 0x7F}));

    std::vector<std::uint8_t> floats(2 * 2 * 4);
    EncodePlayFrames(left, right, 2, 33, 4, 2, {0, 1}, floats.data());
    float back[4];
    std::memcpy(back, floats.data(), sizeof back);
    EXPECT_EQ(back[0], 0.5f);
    // Float keeps full scale exactly, where the integer formats clip 1.0 to one step below it.
    EXPECT_EQ(back[3], 1.0f);
}

TEST(MmeSamplesTest, RecordedSamplesDecodeByWidth)
{
    const std::uint8_t zero8[] = {128};
    // Both 8-bit expectations follow (byte - 127.5) / 128 - 0.001, so the middle byte 128 decodes
    // to about 0.0029 and not to zero.
    EXPECT_EQ(DecodeRecordedSample(zero8, 1, 8), static_cast<float>(0.5 / 128 - 0.001));
    const std::uint8_t low8[] = {0};
    EXPECT_EQ(DecodeRecordedSample(low8, 1, 8), static_cast<float>(-127.5 / 128 - 0.001));
    const std::uint8_t s16[] = {0x00, 0x80};
    EXPECT_EQ(DecodeRecordedSample(s16, 2, 16), -1.0f);
    const std::uint8_t s24[] = {0x00, 0x00, 0xC0};
    // The top byte carries the sign: 0xC00000 is -4194304, divided by 8388608.
    EXPECT_EQ(DecodeRecordedSample(s24, 3, 24), -0.5f);
    const std::uint8_t s32[] = {0x00, 0x00, 0x00, 0x40};
    EXPECT_EQ(DecodeRecordedSample(s32, 4, 32), 0.5f);
    // Code 33 keeps the bits, whatever they are.
    const std::uint32_t nanBits = 0x7FC12345;
    std::uint8_t f32[4];
    std::memcpy(f32, &nanBits, 4);
    const float nan = DecodeRecordedSample(f32, 4, 33);
    std::uint32_t back;
    std::memcpy(&back, &nan, 4);
    // Compared as bits because a NaN never equals itself as a float.
    EXPECT_EQ(back, nanBits);
}

TEST(MmeSamplesTest, RecordedFramesSplitIntoLeftAndRight)
{
    const std::int16_t frames[] = {100, 200, 300, 400, 500, 600, 700, 800};  // two frames of four
    float left[2];
    float right[2];
    DecodeRecordedFrames(reinterpret_cast<const std::uint8_t*>(frames), 2, 4, 2, 16, left, right);
    // The second frame starts at sample 4; its channels 3 and 4 (700, 800) are skipped.
    EXPECT_EQ(left[1], 500 / 32768.0f);
    EXPECT_EQ(right[1], 600 / 32768.0f);
    // A one-channel frame gives the same sample on both sides (nothing is read past the frame).
    DecodeRecordedFrames(reinterpret_cast<const std::uint8_t*>(frames), 2, 1, 2, 16, left, right);
    EXPECT_EQ(left[1], 200 / 32768.0f);
    EXPECT_EQ(right[1], 200 / 32768.0f);
}

}  // namespace
