// Format records and sample layouts of the wave layer.
#include "platform/audio/wave/WaveFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace {

// Exercises the wave layer's format code from both sides: records built from a channel count and
// format code, records parsed into a StreamFormat, and single samples turned into bytes and back.
// Plain makes the simple records for the parsing tests, while BuildWaveFormatExtensible supplies
// the extended ones, so the builder's output is also checked as parser input. Encoded wraps
// EncodeSample so that results compare as byte vectors. The tests share no state and can run in
// any order.
TEST(WaveFormatTest, ExtensibleRecordByChannelCount)
{
    // Indexed by channel count. From 1 to 8 the number of set bits equals the count, for example
    // 0x33 has four bits for four speakers; 0 and 9 channels have no speaker layout and get an
    // empty mask.
    const std::uint32_t masks[] = {0x0, 0x4, 0x3, 0x7, 0x33, 0x37, 0x3F, 0x23F, 0x63F, 0x0};
    for (int c = 0; c <= 9; ++c) {
        const WaveFormatExtensible f = BuildWaveFormatExtensible(c, 24, 96000);
        EXPECT_EQ(f.channelMask, masks[c]) << c;
        // A 24-bit sample takes 3 bytes, so six channels give 18 bytes a frame and 96000 * 18 =
        // 1728000 bytes a second.
        EXPECT_EQ(f.format.blockAlign, 3 * c) << c;
        EXPECT_EQ(f.format.avgBytesPerSec, 96000u * 3u * static_cast<unsigned>(c)) << c;
    }
}

TEST(WaveFormatTest, ExtensibleRecordByFormatCode)
{
    struct Case {
        int code;
        std::uint16_t bits;
        std::uint16_t blockAlign;  // two channels
        const WaveGuid* subFormat;
    };
    // Codes 32 and 33 both give 32-bit samples and 8-byte frames; only the sub-format tells
    // integer from float.
    const Case cases[] = {
        {8, 8, 2, &kSubtypePcm},   {16, 16, 4, &kSubtypePcm}, {24, 24, 6, &kSubtypePcm},
        {32, 32, 8, &kSubtypePcm}, {33, 32, 8, &kSubtypeIeeeFloat},
    };
    for (const Case& c : cases) {
        const WaveFormatExtensible f = BuildWaveFormatExtensible(2, c.code, 44100);
        EXPECT_EQ(f.format.formatTag, 0xFFFE);
        EXPECT_EQ(f.format.channels, 2);
        EXPECT_EQ(f.format.samplesPerSec, 44100u);
        EXPECT_EQ(f.format.bitsPerSample, c.bits) << c.code;
        EXPECT_EQ(f.validBitsPerSample, c.bits) << c.code;
        EXPECT_EQ(f.format.blockAlign, c.blockAlign) << c.code;
        // Counts the bytes that follow the basic record: 2 for the valid bits, 4 for the channel
        // mask and 16 for the sub-format.
        EXPECT_EQ(f.format.cbSize, 22);
        EXPECT_TRUE(f.subFormat == *c.subFormat) << c.code;
    }
    // The standard sub-format identifiers, as they appear in WAV files.
    EXPECT_EQ(kSubtypePcm.data1, 1u);
    // The first field of each identifier repeats the plain format tag: 1 for PCM, 3 for float.
    EXPECT_EQ(kSubtypeIeeeFloat.data1, 3u);
    EXPECT_EQ(kSubtypePcm.data4[7], 0x71);
}

WaveFormatEx Plain(std::uint16_t tag, std::uint16_t channels, std::uint32_t rate, std::uint16_t bits)
{
    WaveFormatEx f;
    f.formatTag = tag;
    f.channels = channels;
    f.samplesPerSec = rate;
    f.bitsPerSample = bits;
    // The product is taken before the division, so two channels of 12 bits give 24 / 8 = 3 bytes.
    f.blockAlign = static_cast<std::uint16_t>(channels * bits / 8);
    f.avgBytesPerSec = f.blockAlign * rate;
    return f;
}

TEST(WaveFormatTest, ParsesWhatCanBePlayed)
{
    struct Case {
        WaveFormatEx format;
        SampleKind kind;
        int bytes;
    };
    const Case cases[] = {
        {Plain(1, 2, 44100, 8), SampleKind::U8, 1},   {Plain(1, 1, 48000, 16), SampleKind::S16, 2},
        {Plain(1, 6, 96000, 24), SampleKind::S24, 3}, {Plain(1, 2, 8000, 32), SampleKind::S32, 4},
        {Plain(3, 2, 384000, 32), SampleKind::F32, 4},
    };
    for (const Case& c : cases) {
        StreamFormat f;
        ASSERT_TRUE(ParseWaveFormat(&c.format, &f)) << c.format.bitsPerSample;
        EXPECT_EQ(f.kind, c.kind);
        EXPECT_EQ(f.bytesPerSample, c.bytes);
        EXPECT_EQ(f.channels, c.format.channels);
        EXPECT_EQ(f.sampleRate, static_cast<int>(c.format.samplesPerSec));
        EXPECT_EQ(f.blockAlign, c.bytes * c.format.channels);
    }
    for (const int code : {8, 16, 24, 32, 33}) {
        const WaveFormatExtensible ext = BuildWaveFormatExtensible(4, code, 48000);
        StreamFormat f;
        // Only the leading basic record is passed, yet the sub-format behind it decides between
        // S32 and F32. The pointer must therefore lead into a complete extensible record whenever
        // the tag is 0xFFFE.
        ASSERT_TRUE(ParseWaveFormat(&ext.format, &f)) << code;
        EXPECT_EQ(f.kind == SampleKind::F32, code == 33);
        EXPECT_EQ(f.channels, 4);
    }
}

TEST(WaveFormatTest, RefusesWhatCannotBePlayed)
{
    std::vector<WaveFormatEx> bad = {
        Plain(2, 2, 44100, 16),  // unknown tag
        Plain(1, 2, 44100, 12),  // odd width
        Plain(3, 2, 44100, 16),  // 16-bit float
        Plain(3, 2, 44100, 64),  // double
        Plain(1, 0, 44100, 16),  // no channels
        Plain(1, 2, 0, 16),      // no rate
    };
    WaveFormatEx misaligned = Plain(1, 2, 44100, 16);
    // Two 16-bit channels need 4 bytes a frame; everything else in the record stays valid, so the
    // frame size alone must cause the refusal.
    misaligned.blockAlign = 3;
    bad.push_back(misaligned);
    for (const WaveFormatEx& f : bad) {
        StreamFormat out;
        EXPECT_FALSE(ParseWaveFormat(&f, &out)) << f.formatTag << " " << f.bitsPerSample;
    }
    WaveFormatExtensible shortExtra = BuildWaveFormatExtensible(2, 16, 44100);
    // One byte short of the 22 the extension needs.
    shortExtra.format.cbSize = 21;
    WaveFormatExtensible otherSub = BuildWaveFormatExtensible(2, 16, 44100);
    // Neither 1 (PCM) nor 3 (float), while the outer record stays well formed.
    otherSub.subFormat.data1 = 2;
    WaveFormatExtensible tooManyValid = BuildWaveFormatExtensible(2, 16, 44100);
    // More valid bits than the 16-bit container holds.
    tooManyValid.validBitsPerSample = 17;
    for (const WaveFormatExtensible* f : {&shortExtra, &otherSub, &tooManyValid}) {
        StreamFormat out;
        EXPECT_FALSE(ParseWaveFormat(&f->format, &out));
    }
    StreamFormat out;
    EXPECT_FALSE(ParseWaveFormat(nullptr, &out));
}

// EncodeSample gets no buffer size, so `bytes` must be at least the width of `kind`.
std::vector<std::uint8_t> Encoded(SampleKind kind, double x, int bytes)
{
    std::vector<std::uint8_t> b(static_cast<std::size_t>(bytes));
    EncodeSample(kind, x, b.data());
    return b;
}

TEST(WaveFormatTest, EncodesRoundedAndSaturated)
{
    struct Case {
        SampleKind kind;
        double x;
        std::vector<std::uint8_t> bytes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Integer kinds scale by half their range and store the low byte first: 0.5 in S16 is 16384,
    // or 0x4000, stored as 00 40. Results beyond the range stick at its ends, and NaN becomes the
    // U8 midpoint. F32 is not limited, so -2.0 keeps its value.
    const std::vector<Case> cases = {
        {SampleKind::U8, 0.0, {128}},
        {SampleKind::U8, -1.0, {0}},
        {SampleKind::U8, 1.0, {255}},               // 128 saturates at 127
        {SampleKind::U8, 0.5 / 128, {128}},         // half a step rounds to even
        {SampleKind::U8, 1.5 / 128, {130}},
        {SampleKind::U8, nan, {128}},
        {SampleKind::S16, 0.5, {0x00, 0x40}},
        {SampleKind::S16, -1.0, {0x00, 0x80}},
        {SampleKind::S16, 1.0, {0xFF, 0x7F}},
        {SampleKind::S16, -1.0 / 32768, {0xFF, 0xFF}},
        {SampleKind::S16, 2.4 / 32768, {0x02, 0x00}},
        {SampleKind::S24, -1.0 / 8388608, {0xFF, 0xFF, 0xFF}},
        {SampleKind::S24, 1.0, {0xFF, 0xFF, 0x7F}},
        {SampleKind::S24, 0.25, {0x00, 0x00, 0x20}},
        {SampleKind::S32, 1.0, {0xFF, 0xFF, 0xFF, 0x7F}},
        {SampleKind::S32, -1.0, {0x00, 0x00, 0x00, 0x80}},
        {SampleKind::S32, -3.0, {0x00, 0x00, 0x00, 0x80}},
        {SampleKind::S32, 1.0 / 2147483648.0, {0x01, 0x00, 0x00, 0x00}},
        {SampleKind::F32, 1.0, {0x00, 0x00, 0x80, 0x3F}},
        {SampleKind::F32, -2.0, {0x00, 0x00, 0x00, 0xC0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Encoded(c.kind, c.x, static_cast<int>(c.bytes.size())), c.bytes)
            << static_cast<int>(c.kind) << " " << c.x;
}

TEST(WaveFormatTest, DecodesEveryCodeAndRoundTripsExactly)
{
    const std::uint8_t u8[] = {0};
    // U8 is centred on 128, so code 0 is (0 - 128) / 128 = -1.
    EXPECT_EQ(DecodeSample(SampleKind::U8, u8), -1.0);
    const std::uint8_t s24[] = {0x00, 0x00, 0x80};
    // The top bit of the third byte is the sign: 0x800000 stands for -8388608, which has to be
    // extended to a full negative integer before scaling.
    EXPECT_EQ(DecodeSample(SampleKind::S24, s24), -1.0);
    const std::uint8_t s32[] = {0xFF, 0xFF, 0xFF, 0x7F};
    // Exact comparison is sound here: 31 bits fit a double's mantissa and the divisor is a power
    // of two, so nothing is rounded.
    EXPECT_EQ(DecodeSample(SampleKind::S32, s32), 2147483647.0 / 2147483648.0);
    // Every code of the narrow widths comes back unchanged.
    for (int v = 0; v < 256; ++v) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(v)};
        EXPECT_EQ(Encoded(SampleKind::U8, DecodeSample(SampleKind::U8, b), 1)[0], v);
    }
    // Visits every seventh code, from -32768 up to 32766.
    for (int v = -32768; v < 32768; v += 7) {
        const auto u = static_cast<std::uint16_t>(v);
        const std::uint8_t b[] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8)};
        EXPECT_EQ(Encoded(SampleKind::S16, DecodeSample(SampleKind::S16, b), 2),
                  std::vector<std::uint8_t>(b, b + 2));
    }
    // Picks the extremes, a neighbour of the lowest code, -1 and a mixed pattern. Passing through
    // a float would fail here, since its 24-bit mantissa turns 0x80000001 into 0x80000000.
    for (const std::uint32_t u : {0x80000000u, 0x80000001u, 0xFFFFFFFFu, 0x12345678u, 0x7FFFFFFFu}) {
        const std::uint8_t b[] = {static_cast<std::uint8_t>(u), static_cast<std::uint8_t>(u >> 8),
                                  static_cast<std::uint8_t>(u >> 16), static_cast<std::uint8_t>(u >> 24)};
        EXPECT_EQ(Encoded(SampleKind::S32, DecodeSample(SampleKind::S32, b), 4),
                  std::vector<std::uint8_t>(b, b + 4));
    }
}

}  // namespace
