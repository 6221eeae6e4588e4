// The swept-sine and set-of-tones results: their shared block layout byte for byte, reading
// damaged blocks, summaries and ratings at their bounds, copies, and what they hand to the graph
// and statistics windows.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "engine/slots/ResultClasses.h"
#include "engine/slots/ResultCopy.h"
#include "engine/slots/ResultsFile.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "tests/support/RecordingGraphWindow.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using testsupport::GraphRecord;
using testsupport::RecordingGraphWindows;

// Writes the lowest byte first and drops whatever does not fit: 192000 (0x2EE00) in 4 bytes
// becomes 00 EE 02 00, and with bytes = 2 just the low 16 bits remain. v holds 32 bits, so bytes
// must not exceed 4.
void AppendLe(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Stores the float's bit pattern, not a rounded value, so leading values can be compared for exact
// equality after a round trip. -1.5f is 0xBFC00000 and is written 00 00 C0 BF.
void AppendFloat(Bytes& out, float v) { AppendLe(out, std::bit_cast<std::uint32_t>(v), 4); }

// Gives each test the built-in options and records statistics requests in place of opening
// windows. Graph windows are not covered here: a test that shows or saves a graph creates its own
// RecordingGraphWindows first.
class SweptResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // g_options is shared by the whole test program, so values set by an earlier test must be
        // cleared before this one relies on the built-in ones.
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetStatisticsWindowOpener();
        // The opener captures this fixture, so it must not outlive it; TearDown takes it out again
        // before the two vectors are destroyed.
        SetStatisticsWindowOpener([this](CWnd* parent, const StatisticsTexts& t) {
            statisticsParents.push_back(parent);
            statistics.push_back(t);
        });
    }
    void TearDown() override
    {
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }

    // Filled together with statistics, one entry per opened window. A test that clears just one of
    // the two can no longer match them by index and has to look at back().
    std::vector<CWnd*> statisticsParents;
    std::vector<StatisticsTexts> statistics;
};

// Curves of n points from 20 Hz up by 5 % steps: curve 0 `response` + 0.01 i, curve 1 `thd` - 0.1 i.
std::unique_ptr<FRData> MakeCurves(int n, float rate, float response, float thd)
{
    auto c = std::make_unique<FRData>(2, n, rate);
    for (int i = 0; i < n; ++i) {
        // Point 11 lies at 20 * 1.05^11 = 34.2 Hz. The axis grows so fast that a test with many
        // points and an interest in frequencies has to write its own.
        c->freq[i] = 20.0f * std::pow(1.05f, static_cast<float>(i));
        c->curves[0][i] = response + 0.01f * static_cast<float>(i);
        c->curves[1][i] = thd - 0.1f * static_cast<float>(i);
    }
    return c;
}

// Four points at 4.354, 1000.49, 65535.6 and 70000 Hz whose codes are worked out by hand.
void FillHandCodedCurves(FRData& c)
{
    // The copies below need at least 2 curves of 4 points. The values are picked for their edges:
    // 4.354 and 1000.49 round down, 65535.6 rounds up to 65536 and so just wraps, -250 and 150 dB
    // hit the two clamps, and 102.46 dB gives 65533, a code above the 65000 of +100 dB that is
    // still not clamped.
    const float freq[4] = {4.354f, 1000.49f, 65535.6f, 70000.0f};
    const float c0[4] = {0.0f, -200.0f, 100.0f, -3.0f};
    const float c1[4] = {-250.0f, 150.0f, 102.46f, 1.0f};
    std::memcpy(c.freq, freq, sizeof freq);
    std::memcpy(c.curves[0], c0, sizeof c0);
    std::memcpy(c.curves[1], c1, sizeof c1);
}

// The expected block of FillHandCodedCurves with four leading values and format {192000, 33, 2, 4, 7}.
Bytes HandCodedBlock(const float (&values)[4])
{
    // Frequency trunc(f + 0.5) in 16 bits (65536 and 70000 wrap); level trunc((dB + 200) *
    // 65000 / 300 + 0.5), clamped to 0..65535.
    const std::uint16_t codes[12] = {4, 1000, 0, 4464, 43333, 0, 65000, 42683, 0, 65535, 65533, 43550};
    // Builds the block without calling the code under test, so a change of order, width or
    // rounding in Serialize shows up as a byte difference.
    Bytes b;
    for (float v : values)
        AppendFloat(b, v);
    // A leading 0, the five format fields and the point count 4. With the four floats before them
    // they make a 44-byte header, the count at offset 40.
    for (std::uint32_t v : {0u, 192000u, 33u, 2u, 4u, 7u, 4u})
        AppendLe(b, v, 4);
    // The codes run curve by curve, not point by point: 4 frequencies, 4 levels of curve 0, 4 of
    // curve 1. 12 codes of 2 bytes bring the block to 44 + 24 = 68 bytes.
    for (std::uint16_t code : codes)
        AppendLe(b, code, 2);
    return b;
}

TEST_F(SweptResultTest, BothResultsWriteTheSameLayoutByteForByte)
{
    const float values[4] = {-1.5f, 2.25f, -0.5f, 0.75f};
    TestDataFRS frs;
    // Set by hand and left alone: a call to UpdateSummary would replace them by extremes taken
    // from the curves, and the block would no longer start with these values.
    frs.deviations = {-1.5f, 2.25f, -0.5f, 0.75f};
    frs.format = {192000, 33, 2, 4, 7};
    frs.curves = std::make_unique<FRData>(2, 4, 192000.0f);
    FillHandCodedCurves(*frs.curves);
    const ResultBlob a = frs.Serialize();
    // Serialize reports the block's length in size. It has to be right before it is used as the
    // end of the byte range on the next line, hence ASSERT.
    ASSERT_EQ(frs.size, 44 + 6 * 4);
    EXPECT_EQ(Bytes(a.get(), a.get() + frs.size), HandCodedBlock(values));

    TestDataThdAc tones;
    tones.thdRanges = {-1.5f, 2.25f, -0.5f, 0.75f};
    // Same format, curves and leading values as the swept result, so both blocks are held to one
    // expected block.
    tones.format = frs.format;
    tones.curves = std::make_unique<FRData>(2, 4, 192000.0f);
    FillHandCodedCurves(*tones.curves);
    const ResultBlob b = tones.Serialize();
    ASSERT_EQ(tones.size, 68);
    EXPECT_EQ(Bytes(b.get(), b.get() + tones.size), HandCodedBlock(values));

    // No curves: the count 0 and nothing after it.
    TestDataFRS empty;
    const ResultBlob e = empty.Serialize();
    EXPECT_EQ(empty.size, 44);
    // Offset 40 is the low byte of the point count, the last field of the header.
    EXPECT_EQ(e[40], 0);
}

TEST_F(SweptResultTest, SweptRoundTripRecomputesDeviationsAndUnwrapsTheAxis)
{
    TestDataFRS source;
    source.format = {192000, 24, 2, 3, 1};
    source.curves = MakeCurves(600, 192000.0f, -3.0f, -60.0f);
    // A 192 kHz axis reaches past 65535 Hz.
    for (int i = 0; i < 600; ++i)
        source.curves->freq[i] = 20.0f + 157.0f * static_cast<float>(i);
    // Fills deviations, summary and rating from the curves, so that the copy has something to be
    // compared with. In 80..12000 Hz lie points 1 (177 Hz, -2.99 dB) to 76 (11952 Hz, -2.24 dB): a
    // spread of 0.75 dB, rating 0.
    source.UpdateSummary();
    const ResultBlob blob = source.Serialize();
    ASSERT_EQ(source.size, 3644);

    TestDataFRS copy;
    // Deserialize gets just a pointer; the block's length reaches it through size, which must
    // therefore be set before the call.
    copy.size = source.size;
    ASSERT_TRUE(copy.Deserialize(blob.get()));
    EXPECT_EQ(copy.format.sampleRate, 192000);
    EXPECT_EQ(copy.format.deviceListIndex, 1);
    ASSERT_NE(copy.curves, nullptr);
    EXPECT_EQ(copy.curves->pointCount, 600);
    EXPECT_EQ(copy.curves->sampleRate, 192000.0f);
    // One code step is 300 / 65000 = 0.0046 dB, so rounding to the nearest code moves a level by
    // at most 0.0023 dB. The 1e-4 added below leaves room for float arithmetic.
    const float halfStep = 300.0f / 65000 / 2;
    for (int i = 0; i < 600; ++i) {
        // Frequencies come back as whole Hz, so they can be compared exactly. The last one, 20 +
        // 157 * 599 = 94063 Hz, is stored as 94063 - 65536 = 28527 and has to be unwrapped to
        // match.
        ASSERT_EQ(copy.curves->freq[i], std::floor(source.curves->freq[i] + 0.5f)) << i;
        ASSERT_NEAR(copy.curves->curves[0][i], source.curves->curves[0][i], halfStep + 1e-4f) << i;
        ASSERT_NEAR(copy.curves->curves[1][i], source.curves->curves[1][i], halfStep + 1e-4f) << i;
    }
    // Compared within half a code step because the levels they are taken from have been through
    // the 16-bit codes.
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(copy.deviations[static_cast<std::size_t>(k)], source.deviations[static_cast<std::size_t>(k)],
                    halfStep + 1e-4f);
    EXPECT_STREQ(copy.summary, source.summary);
    EXPECT_EQ(copy.rating, source.rating);
}

TEST_F(SweptResultTest, TonesRoundTripKeepsRangesAndCurves)
{
    TestDataThdAc source;
    source.format = {96000, 32, 2, 4, 2};
    source.curves = MakeCurves(20, 96000.0f, -80.0f, -55.0f);
    // The ranges belong to the result and are set apart from the curves. These match them: curve 0
    // climbs from -80 to -80 + 0.19, curve 1 falls from -55 to -55 - 1.9.
    source.thdRanges = {-80.0f, -79.81f, -56.9f, -55.0f};
    source.UpdateSummary();
    const ResultBlob blob = source.Serialize();
    ASSERT_EQ(source.size, 44 + 6 * 20);
    TestDataThdAc copy;
    copy.size = source.size;
    ASSERT_TRUE(copy.Deserialize(blob.get()));
    // Exact, unlike the curves: the ranges are stored as whole floats, not as 16-bit codes.
    EXPECT_EQ(copy.thdRanges, source.thdRanges);
    EXPECT_EQ(copy.format.formatCode, 32);
    ASSERT_EQ(copy.curves->pointCount, 20);
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(copy.curves->freq[i], std::floor(source.curves->freq[i] + 0.5f));
        // Half a code step is 0.0023 dB; 0.0024 leaves a little for float rounding.
        EXPECT_NEAR(copy.curves->curves[0][i], source.curves->curves[0][i], 0.0024f);
        EXPECT_NEAR(copy.curves->curves[1][i], source.curves->curves[1][i], 0.0024f);
    }
    EXPECT_STREQ(copy.summary, "-55.00, -56.90");
    // The spread -55.00 - (-56.90) = 1.9 dB is above 1 and not above 4, which gives rating 3.
    EXPECT_EQ(copy.rating, 3);
}

// A stored block of point count n with `codes` codes after the count: the axis 100, 200, ... Hz
// (wrapping at 65536 where it gets there), curve 0 at 0 dB, curve 1 starting at curve1Db.
Bytes StoredBlock(std::int32_t n, std::size_t codes, float curve1Db = -60.0f, std::uint32_t step = 100)
{
    Bytes b;
    for (int i = 0; i < 4; ++i)
        AppendFloat(b, 0.5f * static_cast<float>(i));
    // The first word is 7 where Serialize writes 0. Blocks with it are still accepted, so the
    // reader must not depend on that word.
    for (std::uint32_t v : {7u, 48000u, 16u, 2u, 2u, 0u})
        AppendLe(b, v, 4);
    AppendLe(b, static_cast<std::uint32_t>(n), 4);
    // A negative n is written to the count as it is but stands for no points here, so the loop's
    // comparisons do not work with a huge unsigned number.
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    // codes is independent of n, so a block can be cut at any code: n = 10 is whole with 30 codes,
    // loses all of curve 1 with 20 and one code of it with 29.
    for (std::size_t i = 0; i < codes; ++i) {
        std::uint32_t code = 0;
        if (i < points)
            code = static_cast<std::uint32_t>(step * (i + 1)) & 0xFFFFu;
        else if (i < 2 * points)
            code = 43333;  // 0 dB
        else
            code = static_cast<std::uint32_t>((curve1Db + 200.0) * 65000 / 300 + 0.5);
        AppendLe(b, code, 2);
    }
    return b;
}

// curve1Missing means that the reader must replace curve 1. What it puts there differs: the swept
// result gets -120 dB throughout, the set of tones a copy of curve 0.
struct BlockCase {
    const char* name;
    Bytes block;
    bool accepted;
    bool curve1Missing;
};

// Cases common to both readers, for a limit of maxN points.
std::vector<BlockCase> ReaderCases(int maxN)
{
    // The axis and curve 0 are required, curve 1 is not: of 30 codes, 19 are refused, while 20 and
    // 29 are accepted with curve 1 replaced. A stored curve 1 at 99.1 to 100.9 dB also counts as
    // missing, whereas 98.9 dB is kept as a real level. The block above the limit is complete, so
    // the count alone must get it refused, and 42 bytes end inside the count at offset 40.
    return {
        {"whole", StoredBlock(20, 60), true, false},
        {"at the limit", StoredBlock(maxN, 3 * static_cast<std::size_t>(maxN)), true, false},
        {"above the limit", StoredBlock(maxN + 1, 3 * static_cast<std::size_t>(maxN) + 3), false, false},
        {"count 0", StoredBlock(0, 0), false, false},
        {"negative count", StoredBlock(-5, 0), false, false},
        {"cut after curve 0", StoredBlock(10, 20), true, true},
        {"cut inside curve 1", StoredBlock(10, 29), true, true},
        {"curve 1 at +100 dB", StoredBlock(10, 30, 100.0f), true, true},
        {"curve 1 at +99.1 dB", StoredBlock(10, 30, 99.1f), true, true},
        {"curve 1 at +100.9 dB", StoredBlock(10, 30, 100.9f), true, true},
        {"curve 1 at +98.9 dB", StoredBlock(10, 30, 98.9f), true, false},
        {"cut inside curve 0", StoredBlock(10, 19), false, false},
        {"cut inside the axis", StoredBlock(10, 5), false, false},
        {"count missing", Bytes(42, 0), false, false},
        {"empty", {}, false, false},
    };
}

TEST_F(SweptResultTest, SweptReaderRefusesBadCountsAndShortBlocksAndFillsAMissingThdCurve)
{
    for (const BlockCase& c : ReaderCases(TestDataFRS::kMaxStoredPoints)) {
        TestDataFRS r;
        // A marker no block holds: if a refused read still shows 9, the reader checked the block
        // before it changed the result.
        r.deviations = {9.0f, 9.0f, 9.0f, 9.0f};
        r.size = static_cast<std::int32_t>(c.block.size());
        // The empty case passes a null pointer together with size 0, so the reader has to look at
        // the size before it touches the data.
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(r.curves, nullptr) << c.name;
            EXPECT_EQ(r.deviations[0], 9.0f) << c.name;
            continue;
        }
        ASSERT_NE(r.curves, nullptr) << c.name;
        EXPECT_EQ(r.format.sampleRate, 48000) << c.name;
        EXPECT_EQ(r.curves->freq[1], 200.0f) << c.name;
        // 0 dB is stored as 43333, which decodes to -0.0015 dB, so an exact comparison would fail.
        EXPECT_NEAR(r.curves->curves[0][3], 0.0f, 0.003f) << c.name;
        // The comparison works both ways: with curve 1 missing every point must read -120, and
        // otherwise no point may.
        for (int i = 0; i < r.curves->pointCount; ++i)
            ASSERT_EQ(r.curves->curves[1][i] == -120.0f, c.curve1Missing) << c.name << " " << i;
    }
}

TEST_F(SweptResultTest, TonesReaderRefusesBadCountsUnwrapsTonesAndCopiesAMissingCurve)
{
    for (const BlockCase& c : ReaderCases(TestDataThdAc::kMaxStoredPoints)) {
        TestDataThdAc r;
        // The same marker as for the swept result: a refused block must leave the ranges as they
        // were.
        r.thdRanges = {9.0f, 9.0f, 9.0f, 9.0f};
        r.size = static_cast<std::int32_t>(c.block.size());
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(r.curves, nullptr) << c.name;
            EXPECT_EQ(r.thdRanges[0], 9.0f) << c.name;
            continue;
        }
        ASSERT_NE(r.curves, nullptr) << c.name;
        // The stored ranges are kept (the summary is made from them).
        EXPECT_EQ(r.thdRanges, (std::array<float, 4>{0.0f, 0.5f, 1.0f, 1.5f})) << c.name;
        // Made from the last two stored ranges, the larger first. The curves of these blocks hold
        // quite different levels, so a summary taken from them would not match.
        EXPECT_STREQ(r.summary, "+1.50, +1.00") << c.name;
        for (int i = 0; i < r.curves->pointCount; ++i) {
            // Exact equality is right for a copied curve. In the accepted cases with a real curve
            // 1, its level of -60 or 98.9 dB differs from curve 0's 0 dB at each point.
            ASSERT_EQ(r.curves->curves[1][i] == r.curves->curves[0][i], c.curve1Missing) << c.name << " " << i;
        }
    }
    // Tones past 65535 Hz: every code that drops gets 65536 added, once.
    const Bytes wrapping = StoredBlock(10, 30, -60.0f, 9000);
    // The tones at 9000 to 63000 Hz fit 16 bits; 72000, 81000 and 90000 are stored as 6464, 15464
    // and 24464. Just the first of these is below the code before it, yet all three must come back
    // 65536 higher.
    TestDataThdAc r;
    r.size = static_cast<std::int32_t>(wrapping.size());
    ASSERT_TRUE(r.Deserialize(wrapping.data()));
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(r.curves->freq[i], 9000.0f * static_cast<float>(i + 1)) << i;
}

TEST_F(SweptResultTest, SweptSummaryAndRatingFollowTheMidBandSpread)
{
    // Pairs on either side of each bound: a spread above 2, 4, 8, 12 and 20 dB raises the rating
    // by one. The rating uses the unrounded spread: 1.01 still prints as +1.0 but already gives
    // rating 1.
    const struct {
        float low;   // smallest and largest over 80..12000 Hz
        float high;
        const char* summary;
        int rating;
    } cases[] = {
        {-1.0f, 1.0f, "+1.0, -1.0", 0},      // exactly 2: not above
        {-1.0f, 1.01f, "+1.0, -1.0", 1},
        {0.0f, 4.0f, "+4.0, +0.0", 1},
        {0.0f, 4.01f, "+4.0, +0.0", 2},
        {0.0f, 8.0f, "+8.0, +0.0", 2},
        {0.0f, 8.01f, "+8.0, +0.0", 3},
        {0.0f, 12.0f, "+12.0, +0.0", 3},
        {0.0f, 12.01f, "+12.0, +0.0", 4},
        {-10.0f, 10.0f, "+10.0, -10.0", 4},
        {-10.0f, 10.01f, "+10.0, -10.0", 5},
    };
    for (const auto& c : cases) {
        TestDataFRS r;
        r.curves = std::make_unique<FRData>(2, 6, 48000.0f);
        // 50 and 13000 Hz lie only in 40..15000 Hz; 100, 1000 and 11000 Hz in both; 20 kHz in
        // neither.
        const float f[6] = {50.0f, 100.0f, 1000.0f, 11000.0f, 13000.0f, 20000.0f};
        // The outer points are set 5 dB lower and 3 dB higher than the mid-band ones, so a mix-up
        // of the bands changes the result. The 99 at 20 kHz would show if a point outside both
        // bands were counted, and the 0 at 1 kHz lies within low..high in each case.
        const float v[6] = {c.low - 5.0f, c.low, 0.0f, c.high, c.high + 3.0f, 99.0f};
        std::memcpy(r.curves->freq, f, sizeof f);
        std::memcpy(r.curves->curves[0], v, sizeof v);
        std::fill_n(r.curves->curves[1], 6, 1000.0f);  // the THD plays no part
        r.UpdateSummary();
        // The order is smallest and largest over 40..15000 Hz, then smallest and largest over
        // 80..12000 Hz.
        EXPECT_EQ(r.deviations, (std::array<float, 4>{c.low - 5.0f, c.high + 3.0f, c.low, c.high})) << c.summary;
        EXPECT_STREQ(r.summary, c.summary);
        EXPECT_EQ(r.rating, c.rating) << c.summary;
    }
    // Without curves the deviations are kept.
    TestDataFRS bare;
    // The mid-band spread of 0.5 gives rating 0; the outer pair, with 18, would give 4. 0.25 is
    // exact in binary and lies halfway between 0.2 and 0.3, so its printed form follows the
    // round-half-to-even rule.
    bare.deviations = {-9.0f, 9.0f, -0.25f, 0.25f};
    bare.UpdateSummary();
    EXPECT_STREQ(bare.summary, "+0.2, -0.2");
    EXPECT_EQ(bare.rating, 0);
}

TEST_F(SweptResultTest, TonesSummaryAndRatingFollowTheSpreadAtTheHigherLevel)
{
    // The bounds here are 0.15, 0.4, 1, 4 and 9 dB, and a spread equal to a bound keeps the lower
    // rating. The summary shows the larger value first, with two decimals.
    const struct {
        float smallest;
        float largest;
        const char* summary;
        int rating;
    } cases[] = {
        {0.0f, 0.15f, "+0.15, +0.00", 0},
        {0.0f, 0.16f, "+0.16, +0.00", 1},
        {0.0f, 0.4f, "+0.40, +0.00", 1},
        {0.0f, 0.41f, "+0.41, +0.00", 2},
        {-61.0f, -60.0f, "-60.00, -61.00", 2},
        {-61.0f, -59.99f, "-59.99, -61.00", 3},
        {-64.0f, -60.0f, "-60.00, -64.00", 3},
        {-64.01f, -60.0f, "-60.00, -64.01", 4},
        {-69.0f, -60.0f, "-60.00, -69.00", 4},
        {-69.01f, -60.0f, "-60.00, -69.01", 5},
    };
    for (const auto& c : cases) {
        TestDataThdAc r;
        // The first pair spans 198 dB, which would give rating 5 in each case if it were used. No
        // curves are set, as the summary needs just the ranges.
        r.thdRanges = {-99.0f, 99.0f, c.smallest, c.largest};  // threshold 1 plays no part
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary);
        EXPECT_EQ(r.rating, c.rating) << c.summary;
    }
}

TEST_F(SweptResultTest, CopiesOwnTheirCurves)
{
    auto frs = std::make_unique<TestDataFRS>();
    frs->curves = MakeCurves(10, 44100.0f, 1.0f, -50.0f);
    frs->SetName("Card A");
    // Not the length of any real block, so it can appear in the copy just by being copied.
    frs->size = 77;
    frs->format = {44100, 16, 2, 2, 3};
    frs->UpdateSummary();
    std::unique_ptr<TestData> copied = CopyResult(*frs);  // as the results window copies
    // CopyResult returns the base type. The dynamic_cast proves the concrete class, which the
    // static_cast below relies on.
    ASSERT_NE(dynamic_cast<TestDataFRS*>(copied.get()), nullptr);
    TestDataFRS& frsCopy = static_cast<TestDataFRS&>(*copied);
    auto tones = std::make_unique<TestDataThdAc>();
    tones->curves = MakeCurves(10, 44100.0f, -70.0f, -60.0f);
    tones->thdRanges = {-1.0f, 1.0f, -2.0f, 2.0f};
    tones->UpdateSummary();
    std::unique_ptr<TestData> copiedTones = CopyResult(*tones);
    ASSERT_NE(dynamic_cast<TestDataThdAc*>(copiedTones.get()), nullptr);
    TestDataThdAc& tonesCopy = static_cast<TestDataThdAc&>(*copiedTones);
    ASSERT_NE(frsCopy.curves.get(), frs->curves.get());
    ASSERT_NE(tonesCopy.curves.get(), tones->curves.get());
    // Kept as a string of its own, because the original and its summary are destroyed before the
    // comparison.
    const std::string frsSummary = frs->summary;
    // Both originals go before the copies are read, so a copy that shared their curves would be
    // reading freed memory.
    frs.reset();
    tones.reset();
    EXPECT_EQ(frsCopy.curves->curves[1][9], -50.0f - 0.9f);
    EXPECT_STREQ(frsCopy.name, "Card A");
    EXPECT_EQ(frsCopy.size, 77);
    EXPECT_EQ(frsCopy.format.deviceListIndex, 3);
    EXPECT_EQ(frsCopy.summary, frsSummary);
    EXPECT_EQ(tonesCopy.curves->curves[0][9], -70.0f + 0.09f);
    EXPECT_EQ(tonesCopy.thdRanges[3], 2.0f);
    EXPECT_STREQ(tonesCopy.summary, "+2.00, -2.00");
}

TEST_F(SweptResultTest, ResultsFilesKeepBothResultsButNotTheImpulseResponse)
{
    // With no result object to be had for this test, the reader has nothing to put in its slot,
    // which is why the slot is expected empty below.
    EXPECT_EQ(NewResultOfTest(kTestMLS), nullptr);
    TestDataFRS swept;
    swept.format = {48000, 24, 2, 3, 0};
    swept.curves = MakeCurves(600, 48000.0f, -1.0f, -70.0f);
    swept.UpdateSummary();
    TestDataThdAc tones;
    tones.format = swept.format;
    tones.curves = MakeCurves(20, 48000.0f, -66.0f, -58.0f);
    tones.thdRanges = {-66.0f, -65.81f, -59.9f, -58.0f};
    TestDataMLS impulse;
    // Holds plain pointers to the local results above, indexed by test id minus one, so those
    // objects have to outlive the write.
    std::array<TestData*, kResultCount> slot{};
    slot[kTestFRS - 1] = &swept;
    slot[kTestThdAc - 1] = &tones;
    slot[kTestMLS - 1] = &impulse;
    const testsupport::TempDir dir;
    const std::string path = dir.file("slot.sav");
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Card"), slot, SlotParams{}), 1);

    ResultArray read;
    SlotParams params{};
    ASSERT_TRUE(ReadSavFile(path.c_str(), read, params, false));
    const auto* sweptRead = dynamic_cast<const TestDataFRS*>(read[kTestFRS - 1].get());
    const auto* tonesRead = dynamic_cast<const TestDataThdAc*>(read[kTestThdAc - 1].get());
    ASSERT_NE(sweptRead, nullptr);
    ASSERT_NE(tonesRead, nullptr);
    EXPECT_EQ(read[kTestMLS - 1], nullptr);
    // No name was set on the swept result; this one comes from the file header.
    EXPECT_STREQ(sweptRead->name, "Card");
    EXPECT_STREQ(sweptRead->summary, swept.summary);
    EXPECT_NEAR(sweptRead->curves->curves[1][599], swept.curves->curves[1][599], 0.0024f);
    EXPECT_EQ(tonesRead->thdRanges, tones.thdRanges);
    EXPECT_NEAR(tonesRead->curves->curves[0][19], tones.curves->curves[0][19], 0.0024f);
}

// ---- windows ----

TEST_F(SweptResultTest, SweptGraphShowsResponseAndThdOrHidesTheThd)
{
    RecordingGraphWindows graphs;
    TestDataFRS r;
    r.curves = MakeCurves(12, 48000.0f, -2.0f, -40.0f);
    r.deviations = {-1.0f, 2.0f, -0.5f, 0.25f};
    // A made-up window pointer, used for comparison alone: the recorder must get back the same
    // value, and nothing here may dereference it.
    auto* parent = reinterpret_cast<CWnd*>(0x1234);
    for (const bool plotThd : {true, false}) {
        for (const bool fullFreqs : {true, false}) {
            g_options.FRS_PlotTHD = plotThd;
            g_options.FullFreqs = fullFreqs;
            // Each round starts with empty lists so that exactly one graph and one statistics
            // entry can be expected. statisticsParents is not cleared, hence back() further down.
            graphs.records.clear();
            statistics.clear();
            r.Show(parent, true, true);
            ASSERT_EQ(graphs.records.size(), 1u);
            const GraphRecord& g = *graphs.records[0];
            EXPECT_EQ(g.parent, parent);
            EXPECT_EQ(g.title, "Frequency response & THD");
            ASSERT_NE(g.curves, nullptr);
            // The view spans both curves, or (THD hidden) the response alone with the THD
            // given as "no value"; the result's own curve is untouched.
            const float top = -2.0f + 0.11f;
            const float bottom = plotThd ? -40.0f - 1.1f : -2.0f;
            EXPECT_NEAR(g.levelRange[0], bottom, 1e-4f);
            EXPECT_NEAR(g.levelRange[1], top, 1e-4f);
            EXPECT_EQ(g.levelRange[2], -100.0f);
            EXPECT_EQ(g.levelRange[3], 100.0f);
            EXPECT_EQ(g.levelFit, GraphWindow::LevelFit::kWhileCurvesShow);
            EXPECT_EQ(g.curves->curves[1][5], plotThd ? r.curves->curves[1][5] : -400.0f);
            EXPECT_EQ(r.curves->curves[1][5], -40.0f - 0.5f);
            const float last = r.curves->freq[11];
            // FullFreqs changes one of the four values: the upper end of the view is either the
            // last frequency or a fixed 21500 Hz. The outer limits 20 Hz and last frequency stay.
            EXPECT_EQ(g.freqRange, (std::array<float, 4>{19.0f, fullFreqs ? last : 21500.0f, 20.0f, last}));
            EXPECT_EQ(g.labels[0], "Frequency response");
            EXPECT_EQ(g.labels[1], plotThd ? "THD" : "");
            EXPECT_TRUE(g.placed);
            EXPECT_EQ(g.shown, GraphWindow::kShow);
            ASSERT_EQ(statistics.size(), 1u);
            EXPECT_EQ(statistics[0].kind, StatisticsKind::kFrequencyResponse);
            EXPECT_EQ(statistics[0].fields[0], "+0.25, -0.50");  // 80..12000 Hz
            EXPECT_EQ(statistics[0].fields[1], "+2.00, -1.00");  // 40..15000 Hz
            EXPECT_EQ(statisticsParents.back(), parent);
        }
    }
    // The extremes start from -100 and +100: any curve moves both.
    g_options.FRS_PlotTHD = false;
    TestDataFRS small;
    // Response 20 to 20.02 dB: the smallest level is far above 0, so a search that started from 0
    // would report the wrong bottom.
    small.curves = MakeCurves(3, 48000.0f, 20.0f, 30.0f);
    small.Show(nullptr, false, true);
    EXPECT_EQ(graphs.records.back()->levelRange[0], 20.0f);
    EXPECT_EQ(graphs.records.back()->levelRange[1], 20.02f);
}

TEST_F(SweptResultTest, SweptPngAndComparisonUseHiddenWindowsAndTheResponseCurves)
{
    RecordingGraphWindows graphs;
    TestDataFRS empty;
    // Without curves there is nothing to draw: the size is 0 and, as the check below shows, no
    // window is made either.
    EXPECT_EQ(empty.SaveGraphPng("/tmp/none.png").width, 0);
    empty.Show(nullptr, false, true);
    EXPECT_TRUE(graphs.records.empty());

    g_options.FRS_PlotTHD = false;
    TestDataFRS a;
    TestDataFRS b;
    TestDataFRS c;
    a.curves = MakeCurves(6, 48000.0f, -1.0f, -50.0f);
    b.curves = MakeCurves(6, 48000.0f, -7.0f, -60.0f);
    c.curves = MakeCurves(4, 48000.0f, 3.0f, -70.0f);  // shorter
    // Moves b's axis by 1 Hz so that the comparison's axis shows whose frequencies it took. a and
    // c agree at their first four points.
    for (int i = 0; i < 6; ++i)
        b.curves->freq[i] += 1.0f;
    a.SetName("Slot one");
    b.SetName("Slot two");
    c.SetName("Slot three");
    const ImageSize own = a.SaveGraphPng("/tmp/frs.png");
    EXPECT_EQ(own.width, 544);
    EXPECT_EQ(own.height, 406);
    ASSERT_EQ(graphs.records.size(), 1u);
    EXPECT_EQ(graphs.records[0]->parent, nullptr);
    EXPECT_EQ(graphs.records[0]->pngPath, "/tmp/frs.png");
    EXPECT_TRUE(graphs.records[0]->antialias && graphs.records[0]->optimise);
    // -1 is the recorder's value for a window that was not shown. A PNG is drawn in a hidden
    // window without a parent, which must be destroyed afterwards.
    EXPECT_EQ(graphs.records[0]->shown, -1);
    EXPECT_TRUE(graphs.records[0]->destroyed);

    TestData* list[3] = {&a, &b, &c};
    // Record 0 is the PNG of a alone; this call adds record 1 and the PNG below record 2. Both
    // must carry the same curves, so one loop checks them.
    a.ShowComparison(reinterpret_cast<CWnd*>(0x99), 3, list);
    const ImageSize size = a.SaveComparisonPng("/tmp/cmp.png", 3, list);
    EXPECT_EQ(size.width, 544);
    ASSERT_EQ(graphs.records.size(), 3u);
    for (int w = 1; w <= 2; ++w) {
        const GraphRecord& g = *graphs.records[static_cast<std::size_t>(w)];
        ASSERT_NE(g.curves, nullptr);
        ASSERT_EQ(g.curves->curveCount, 3);
        ASSERT_EQ(g.curves->pointCount, 6);
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(g.curves->curves[0][j], a.curves->curves[0][j]);
            EXPECT_EQ(g.curves->curves[1][j], b.curves->curves[0][j]);
            // c has 4 points and the comparison 6, as many as the longest result, so its last two
            // are filled with -400, the same "no value" as a hidden THD.
            EXPECT_EQ(g.curves->curves[2][j], j < 4 ? c.curves->curves[0][j] : -400.0f);
            // The axis is taken from each result in turn: the last one with the point.
            EXPECT_EQ(g.curves->freq[j], j < 4 ? c.curves->freq[j] : b.curves->freq[j]);
        }
        EXPECT_EQ(g.labels[0], "Slot one");
        EXPECT_EQ(g.labels[1], "Slot two");
        EXPECT_EQ(g.labels[2], "Slot three");
        // With a result list the view spans the first two curves, THD option or not.
        EXPECT_NEAR(g.levelRange[0], -7.0f, 1e-5f);
        // a spans -1 to -0.95 dB and b -7 to -6.95, which gives -7 to -0.95. c starts at 3 dB and
        // would raise the top if it were counted.
        EXPECT_NEAR(g.levelRange[1], -1.0f + 0.05f, 1e-5f);
        EXPECT_EQ(g.levelFit, GraphWindow::LevelFit::kWhileCurvesShow);
    }
    EXPECT_EQ(graphs.records[1]->parent, reinterpret_cast<CWnd*>(0x99));
    EXPECT_EQ(graphs.records[1]->shown, GraphWindow::kShow);
    EXPECT_EQ(graphs.records[2]->parent, nullptr);
    EXPECT_EQ(graphs.records[2]->shown, -1);
    EXPECT_TRUE(graphs.records[2]->destroyed);
    EXPECT_EQ(graphs.records[2]->pngPath, "/tmp/cmp.png");
}

TEST_F(SweptResultTest, TonesGraphAndStatistics)
{
    RecordingGraphWindows graphs;
    TestDataThdAc r;
    r.curves = MakeCurves(20, 44100.0f, -70.0f, -60.0f);
    r.thdRanges = {-71.0f, -69.5f, -62.0f, -60.25f};
    g_options.ThdAmpThresh1 = -15.0f;
    // Not a whole number on purpose: the label shows the threshold without decimals, so -6.4 reads
    // "-6 dB".
    g_options.ThdAmpThresh2 = -6.4f;
    auto* parent = reinterpret_cast<CWnd*>(0x42);
    r.Show(parent, true, true);
    ASSERT_EQ(graphs.records.size(), 1u);
    const GraphRecord& g = *graphs.records[0];
    EXPECT_EQ(g.parent, parent);
    EXPECT_EQ(g.title, "THD levels");
    // A fixed view, unlike the swept result's: curve 0 starts at -70 dB, below the view's bottom
    // of -65, and does not move it.
    EXPECT_EQ(g.levelRange, (std::array<float, 4>{-65.0f, 4.0f, -100.0f, 10.0f}));
    const float last = r.curves->freq[19];
    EXPECT_EQ(g.freqRange, (std::array<float, 4>{19.0f, last, 20.0f, last}));
    EXPECT_EQ(g.labels[0], "THD level at -15 dB");
    EXPECT_EQ(g.labels[1], "THD level at -6 dB");
    EXPECT_EQ(g.shown, GraphWindow::kShow);
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].kind, StatisticsKind::kThdSetOfTones);
    // The statistics list the second threshold first, although its pair is stored last in
    // thdRanges.
    EXPECT_EQ(statistics[0].fields[0], "-60.25, -62.00");  // threshold 2
    EXPECT_EQ(statistics[0].fields[1], "-69.50, -71.00");  // threshold 1
    EXPECT_EQ(statisticsParents[0], parent);

    TestDataThdAc other;
    other.curves = MakeCurves(20, 44100.0f, -80.0f, -75.0f);
    r.SetName("First");
    other.SetName("Second");
    TestData* list[2] = {&r, &other};
    r.ShowComparison(nullptr, 2, list);
    const ImageSize size = r.SaveComparisonPng("/tmp/thd.png", 2, list);
    EXPECT_EQ(size.height, 406);
    ASSERT_EQ(graphs.records.size(), 3u);
    for (int w = 1; w <= 2; ++w) {
        const GraphRecord& c = *graphs.records[static_cast<std::size_t>(w)];
        ASSERT_EQ(c.curves->curveCount, 2);
        EXPECT_EQ(c.curves->curves[0][7], r.curves->curves[0][7]);
        // A comparison takes curve 0 of each result, here the THD at the first threshold; the
        // second threshold's curve is left out.
        EXPECT_EQ(c.curves->curves[1][7], other.curves->curves[0][7]);
        EXPECT_EQ(c.labels[0], "First");
        EXPECT_EQ(c.labels[1], "Second");
        EXPECT_EQ(c.title, "THD levels");
    }
    EXPECT_TRUE(graphs.records[2]->destroyed);
    EXPECT_EQ(graphs.records[2]->shown, -1);

    TestDataThdAc empty;
    // As for the swept result, no curves means a size of 0.
    EXPECT_EQ(empty.SaveGraphPng("/tmp/x.png").width, 0);
}

}  // namespace
