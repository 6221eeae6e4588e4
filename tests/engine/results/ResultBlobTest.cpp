/*
 * Pins down how measurement values are packed into 16-bit codes and how whole records are laid out
 * in a byte block. The code tables fix rounding, clamping and wrapping, the writer test fixes
 * exact bytes, and the reader tests take blocks apart again. A writer collects values in call
 * order until Finish hands over the block with its size. The bytes carry no field names, so a
 * reader has to make the matching calls in the same order, and once one read fails the later ones
 * fail too.
 */
#include "engine/results/ResultBlob.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// NaN compares false with every limit, so a clamp made of plain comparisons could let it through
// to the integer conversion. The tables below expect code 0 for it.
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// The code is (dB + 200) * 65000 / 300, rounded to the nearest integer: 0 dB gives 43333.33,
// stored as 43333. 65000 stands for 100 dB, and the codes left above it reach to about 102.46 dB.
TEST(LevelCodes, CurveCodeCoversMinus200ToPlus102dB) {
    const struct {
        float dB;
        std::uint16_t code;
    } cases[] = {
        {-200.0f, 0},      {0.0f, 43333},     {100.0f, 65000},
        {-100.0f, 21667},  // 100 * 65000 / 300 = 21666.67
        {102.46f, 65533},  // top of the range
        {-250.0f, 0},      // below the range: clamped
        {-400.0f, 0},      // "no value": clamped
        {103.0f, 65535},   // above the range: clamped, not wrapped
        {1e30f, 65535},    {kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(CurveLevelCode(c.dB), c.code) << c.dB;
}

// Same scheme with a lower start and a wider span, (dB + 300) * 65000 / 350. The two kinds of
// level therefore have different codes for the same dB, 43333 against 55714 at 0 dB, and must be
// decoded with their own function.
TEST(LevelCodes, SpectrumCodeCoversMinus300ToPlus52dB) {
    const struct {
        float dB;
        std::uint16_t code;
    } cases[] = {
        {-300.0f, 0},     {0.0f, 55714},  // 300 * 65000 / 350 = 55714.29
        {-150.0f, 27857},                 // 27857.14
        {52.88f, 65535},                  // 65534.4 + 0.5
        {-400.0f, 0},     {60.0f, 65535}, {kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SpectrumLevelCode(c.dB), c.code) << c.dB;
}

TEST(LevelCodes, DecodingReturnsWithinHalfAStep) {
    // One code step is about 0.0046 dB for curves and 0.0054 dB for spectra. Rounding to the
    // nearest code errs by at most half a step; the extra 1e-4 leaves room for float arithmetic.
    const double curveStep = 300.0 / 65000.0;
    const double spectrumStep = 350.0 / 65000.0;
    // Both loops stay inside the coded range, because a clamped level would not come back.
    for (float dB = -199.0f; dB < 102.0f; dB += 0.37f)
        EXPECT_NEAR(CurveLevelFromCode(CurveLevelCode(dB)), dB, curveStep / 2 + 1e-4) << dB;
    for (float dB = -299.0f; dB < 52.0f; dB += 0.41f)
        EXPECT_NEAR(SpectrumLevelFromCode(SpectrumLevelCode(dB)), dB, spectrumStep / 2 + 1e-4) << dB;
    // Codes 0 and 65000 are the two ends of each scale, so they decode to whole decibels.
    EXPECT_FLOAT_EQ(CurveLevelFromCode(0), -200.0f);
    EXPECT_FLOAT_EQ(CurveLevelFromCode(65000), 100.0f);
    EXPECT_FLOAT_EQ(SpectrumLevelFromCode(0), -300.0f);
    EXPECT_FLOAT_EQ(SpectrumLevelFromCode(65000), 50.0f);
}

// Unlike levels, frequencies above 65535 Hz wrap modulo 65536 instead of being clamped: 176400 - 2
// * 65536 = 45328. Negative values and NaN still give 0.
TEST(LevelCodes, FrequencyCodeIsWholeHertzInSixteenBits) {
    const struct {
        float hz;
        std::uint16_t code;
    } cases[] = {
        {999.4f, 999},     {999.5f, 1000},    {20.0f, 20},     {65535.0f, 65535},
        {65536.0f, 0},     // one wrap
        {70000.0f, 4464},  // 70000 - 65536
        {176400.0f, 45328}, {-3.0f, 0},       {kNaN, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(FrequencyCode(c.hz), c.code) << c.hz;
}

TEST(BlobWriter, WritesLittleEndianWords) {
    BlobWriter w;
    w.PutFloat(1.0f);  // 0x3F800000
    w.PutInt32(-2);
    w.PutReserved();
    w.PutUInt16(0x1234);
    // A format takes five 32-bit words, 20 bytes, in the order of its initialisers. With the other
    // values the block comes to 4 + 4 + 4 + 2 + 20 + 4 = 38 bytes.
    w.PutFormat(AudioFormat{48000, 24, 2, 3, 1});
    const float levels[2] = {0.0f, -200.0f};
    w.PutCurveLevels(levels, 2);
    std::int32_t size = -1;
    const ResultBlob blob = w.Finish(size);

    std::vector<std::uint8_t> expected = {0x00, 0x00, 0x80, 0x3F, 0xFE, 0xFF, 0xFF, 0xFF,
                                          0, 0, 0, 0, 0x34, 0x12,
                                          0x80, 0xBB, 0, 0,  // 48000
                                          24, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 1, 0, 0, 0,
                                          0x45, 0xA9,  // 43333
                                          0, 0};
    // Fatal on mismatch, because the next comparison reads size bytes from the block.
    ASSERT_EQ(size, static_cast<std::int32_t>(expected.size()));
    EXPECT_EQ(std::vector<std::uint8_t>(blob.get(), blob.get() + size), expected);
    // Finish leaves the writer empty.
    EXPECT_EQ(w.Size(), 0u);
}

TEST(BlobReader, ReadsBackWhatTheWriterWrote) {
    BlobWriter w;
    const float values[3] = {-1.5f, 0.25f, 1e-30f};
    const float hz[3] = {20.0f, 1000.0f, 20000.0f};
    const float spectrum[3] = {-120.0f, -3.0f, 0.0f};
    w.PutFloats(values, 3);
    w.PutReserved();
    w.PutFormat(AudioFormat{96000, 33, 2, 4, 7});
    w.PutInt32(3);
    w.PutFrequencies(hz, 3);
    w.PutSpectrumLevels(spectrum, 3);
    std::int32_t size = 0;
    const ResultBlob blob = w.Finish(size);

    BlobReader r(blob.get(), size);
    float v[3];
    AudioFormat f;
    std::int32_t count = 0;
    float freqs[3], levels[3];
    EXPECT_TRUE(r.GetFloats(v, 3));
    EXPECT_TRUE(r.Skip(4));
    EXPECT_TRUE(r.GetFormat(f));
    EXPECT_TRUE(r.GetInt32(count));
    EXPECT_TRUE(r.GetFrequencies(freqs, 3));
    EXPECT_TRUE(r.GetSpectrumLevels(levels, 3));
    EXPECT_TRUE(r.ok());
    // The reads add up to 12 + 4 + 20 + 4 + 6 + 6 = 52 bytes, the whole block.
    EXPECT_EQ(r.Remaining(), 0u);
    for (int i = 0; i < 3; ++i) {
        // Floats are stored bit for bit and whole hertz below 65536 are exact, so both compare
        // equal; levels only return within half a spectrum step, 0.0027 dB.
        EXPECT_EQ(v[i], values[i]);
        EXPECT_EQ(freqs[i], hz[i]);
        EXPECT_NEAR(levels[i], spectrum[i], 0.003);
    }
    EXPECT_EQ(f.sampleRate, 96000);
    EXPECT_EQ(f.formatCode, 33);
    EXPECT_EQ(f.deviceListIndex, 7);
    EXPECT_EQ(count, 3);
}

TEST(BlobReader, ReadsPastTheEndFailCleanly) {
    const std::uint8_t bytes[6] = {1, 0, 0, 0, 0xFF, 0xFF};
    BlobReader r(bytes, 6);
    std::int32_t a = 0, b = 77;
    EXPECT_TRUE(r.GetInt32(a));
    EXPECT_EQ(a, 1);
    EXPECT_FALSE(r.GetInt32(b));  // only two bytes left
    // A failed read overwrites the output with zero, so the earlier 77 cannot pass for data, and
    // it leaves the position where it was.
    EXPECT_EQ(b, 0);
    EXPECT_FALSE(r.ok());
    EXPECT_EQ(r.Position(), 4u);
    std::uint16_t c = 5;
    EXPECT_FALSE(r.GetUInt16(c));  // the reader stays failed
    EXPECT_EQ(c, 0);

    BlobReader r2(bytes, 6);
    float out[4] = {9, 9, 9, 9};
    EXPECT_FALSE(r2.GetCurveLevels(out, 4));  // 8 bytes wanted, 6 present
    EXPECT_EQ(out[0], 0.0f);
    EXPECT_EQ(out[3], 0.0f);
    AudioFormat f{1, 2, 3, 4, 5};
    EXPECT_FALSE(r2.GetFormat(f));
    EXPECT_EQ(f.sampleRate, 0);
}

TEST(BlobReader, HugeCountsAreRefusedWithoutReading) {
    const std::uint8_t bytes[8] = {};
    BlobReader r(bytes, 8);
    EXPECT_TRUE(r.Has(8));
    EXPECT_FALSE(r.Has(9));
    // Added to an address, the largest size_t would wrap round to just below it and seem to fit.
    // The count has to be compared with what remains.
    EXPECT_FALSE(r.Has(std::numeric_limits<std::size_t>::max()));
    EXPECT_FALSE(r.Skip(std::numeric_limits<std::size_t>::max()));
    EXPECT_FALSE(r.ok());
}

TEST(BlobReader, NullOrNegativeSizeReadsAsEmpty) {
    const std::uint8_t bytes[4] = {1, 2, 3, 4};
    BlobReader negative(bytes, -5);
    EXPECT_EQ(negative.Remaining(), 0u);
    BlobReader null(nullptr, 100);
    std::int32_t v = 3;
    EXPECT_FALSE(null.GetInt32(v));
    EXPECT_EQ(v, 0);
}

// The word after a result's values: 0 for a run on both inputs (as every block has held), the
// tagged mask of the one input that recorded nothing otherwise; anything else another writer may
// have left there reads as both inputs.
TEST(BlobReader, TheReservedWordNamesAnInputWithoutSignalOnlyWhenTagged) {
    struct Case {
        std::uint32_t word;
        std::uint8_t mask;
    };
    // Only 0x4E49 in the upper half with 1 or 2 in the lower half names an input. A wrong tag, a
    // missing tag, or a tagged 0 or 3 reads as mask 0.
    for (const Case c : {Case{0u, 0}, Case{0x4E490001u, 1}, Case{0x4E490002u, 2}, Case{0x4E490003u, 0},
                         Case{0x4E490000u, 0}, Case{0x00000002u, 0}, Case{0xCDCDCDCDu, 0}, Case{0x4E480002u, 0}}) {
        const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(c.word), static_cast<std::uint8_t>(c.word >> 8),
                                       static_cast<std::uint8_t>(c.word >> 16), static_cast<std::uint8_t>(c.word >> 24)};
        BlobReader r(bytes, 4);
        std::uint8_t mask = 9;
        EXPECT_TRUE(r.GetInputsWithoutSignal(mask));
        EXPECT_EQ(mask, c.mask) << std::hex << c.word;
    }
    for (const std::uint8_t mask : {0, 1, 2}) {
        BlobWriter w;
        w.PutInputsWithoutSignal(mask);
        std::int32_t size = 0;
        const ResultBlob block = w.Finish(size);
        ASSERT_EQ(size, 4);
        BlobReader r(block.get(), size);
        std::uint32_t word = 7;
        r.GetUInt32(word);
        // Mask 0 is written as a plain zero word without the tag, while mask 2 becomes 0x4E490002.
        EXPECT_EQ(word, mask == 0 ? 0u : 0x4E490000u | mask);
    }
}

}  // namespace
