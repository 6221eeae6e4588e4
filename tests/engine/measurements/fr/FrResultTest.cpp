// The frequency-response result: its block layout, reading damaged blocks, summary and rating,
// copies, and what it hands to the graph and statistics windows.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "tests/support/RecordingGraphWindow.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks TestDataFR from its stored bytes to its windows: blocks are compared with codes worked
// out by hand, and ranges, summaries, copies and graph contents with fixed figures. Tests start
// from MakeResult, a whole result with known ranges, from StoredBlock, raw bytes that can be cut
// short or given a bad count, or from values set in place. Deserialize gets only a pointer, so
// size must be set on the result first; Serialize sets it when writing. The options and the
// statistics opener are global, so the fixture resets both around each test.
void AppendLe(Bytes& out, std::uint32_t v, int bytes)
{
    // The low byte goes out first, whatever the machine's own byte order: 192000 is 0x0002EE00 and
    // becomes 00 EE 02 00. With bytes = 2 the upper half of v is dropped without notice.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// The cast keeps the float's exact bit pattern; an ordinary conversion to an integer would turn
// 0.5 into 0.
void AppendFloat(Bytes& out, float v) { AppendLe(out, std::bit_cast<std::uint32_t>(v), 4); }

class FrResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tests switch options such as FullFreqs, so each one starts from the built-in values and
        // not from what the test before it left.
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetStatisticsWindowOpener();
    }
    void TearDown() override
    {
        // An opener set by a test may capture that test's locals by reference, as the window
        // test's does. They are gone once the body returns, so the opener must not outlive it.
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }
};

// A result with n points from 20 Hz upwards; left curve `left`, right curve `right` dB.
std::unique_ptr<TestDataFR> MakeResult(int n, float rate, float left, float right)
{
    auto r = std::make_unique<TestDataFR>();
    r->format = {static_cast<std::int32_t>(rate), 16, 2, 2, 1};
    r->curves = std::make_unique<FRData>(2, n, rate);
    for (int i = 0; i < n; ++i) {
        // The axis grows by 5 % a point: 12 points end at 20 * 1.05^11 = 34.2 Hz and 136 points
        // near 14.5 kHz. A test that needs higher frequencies has to overwrite it.
        r->curves->freq[i] = 20.0f * std::pow(1.05f, static_cast<float>(i));
        // The curves tilt in opposite directions, so even with equal start levels the two channels
        // differ from point 1 on and a swap would show.
        r->curves->curves[0][i] = left + 0.01f * static_cast<float>(i);
        r->curves->curves[1][i] = right - 0.01f * static_cast<float>(i);
    }
    // The ranges are set by hand and do not follow from the curves. The summary is therefore the
    // same for any left and right: the left band spans 0.75 dB, the right one 0.375, so the left
    // is shown as "+0.25, -0.50".
    r->leftRange20k = {-1.0f, 0.5f};
    r->leftRangeBand = {-0.5f, 0.25f};
    r->rightRange20k = {-2.0f, 1.0f};
    r->rightRangeBand = {-0.25f, 0.125f};
    // The summary is built from the band ranges, so this has to come after they are set.
    r->UpdateSummary();
    return r;
}

// ---- block ----

TEST_F(FrResultTest, BlockFollowsTheLayoutByteForByte)
{
    TestDataFR r;
    r.leftRange20k = {-1.5f, 2.25f};
    r.leftRangeBand = {-0.5f, 0.75f};
    r.rightRange20k = {-3.0f, 4.0f};
    r.rightRangeBand = {-0.125f, 0.0625f};
    r.format = {192000, 33, 2, 4, 7};
    r.curves = std::make_unique<FRData>(2, 4, 192000.0f);
    // Codes worked out by hand: frequency trunc(f + 0.5) in 16 bits; level
    // trunc((dB + 200) * 65000 / 300 + 0.5), clamped to 0..65535.
    const float freq[4] = {4.354f, 1000.49f, 65535.6f, 70000.0f};
    // Frequencies wrap where levels clamp: 70000 - 65536 leaves 4464, and 65535.6 rounds up to
    // 65536, which leaves 0.
    const std::uint16_t freqCodes[4] = {4, 1000, 0, 4464};  // 65536 and 70000 wrap
    const float left[4] = {0.0f, -200.0f, 100.0f, -3.0f};
    // 0 dB gives 200 * 65000 / 300 + 0.5 = 43333.8, cut to 43333; -3 dB gives 197 * 65000 / 300 +
    // 0.5 = 42683.8, cut to 42683.
    const std::uint16_t leftCodes[4] = {43333, 0, 65000, 42683};
    const float right[4] = {-250.0f, 150.0f, 102.46f, 1.0f};
    // Both clamps are covered here: -250 dB would come out negative and is held at 0, while 150 dB
    // would give 75833 and is held at 65535.
    const std::uint16_t rightCodes[4] = {0, 65535, 65533, 43550};
    std::memcpy(r.curves->freq, freq, sizeof freq);
    std::memcpy(r.curves->curves[0], left, sizeof left);
    std::memcpy(r.curves->curves[1], right, sizeof right);

    // The blob carries no length of its own; Serialize leaves it in r.size, so size may only be
    // read after this call.
    const ResultBlob blob = r.Serialize();
    ASSERT_EQ(r.size, 60 + 6 * 4);

    Bytes expected;
    for (float v : {-1.5f, 2.25f, -0.5f, 0.75f, -3.0f, 4.0f, -0.125f, 0.0625f})
        AppendFloat(expected, v);
    // After the 32 bytes of ranges come a zero word, the five format fields and the point count.
    // These 28 bytes bring the header to the 60 that the size check counts.
    for (std::uint32_t v : {0u, 192000u, 33u, 2u, 4u, 7u, 4u})
        AppendLe(expected, v, 4);
    // Each array is stored whole, one after the other: axis, left, right. The points are not
    // interleaved, which is why a block cut short can lose the right curve alone.
    for (const auto* codes : {freqCodes, leftCodes, rightCodes})
        for (int i = 0; i < 4; ++i)
            AppendLe(expected, codes[i], 2);
    EXPECT_EQ(Bytes(blob.get(), blob.get() + r.size), expected);
}

TEST_F(FrResultTest, RoundTripKeepsValuesCurvesWithinHalfACodeStepAndUnwrapsFrequencies)
{
    // MakeResult's own axis stops far below the 16-bit limit, so it is replaced by steps of 700
    // Hz. Point 93 is 65105 Hz and fits; point 94 is 65805 Hz and is stored as 269. The reader has
    // to take that drop for a wrap and add 65536 again, up to 94505 Hz at the last point.
    const std::unique_ptr<TestDataFR> source = MakeResult(136, 192000.0f, -3.0f, 1.0f);
    // The top of a 192 kHz axis lies above 65535 Hz.
    for (int i = 0; i < 136; ++i)
        source->curves->freq[i] = 5.0f + 700.0f * static_cast<float>(i);
    const ResultBlob blob = source->Serialize();

    TestDataFR copy;
    copy.size = source->size;
    ASSERT_TRUE(copy.Deserialize(blob.get()));
    EXPECT_EQ(copy.leftRange20k, source->leftRange20k);
    EXPECT_EQ(copy.leftRangeBand, source->leftRangeBand);
    EXPECT_EQ(copy.rightRange20k, source->rightRange20k);
    EXPECT_EQ(copy.rightRangeBand, source->rightRangeBand);
    EXPECT_EQ(std::memcmp(&copy.format, &source->format, sizeof(AudioFormat)), 0);
    ASSERT_NE(copy.curves, nullptr);
    EXPECT_EQ(copy.curves->curveCount, 2);
    EXPECT_EQ(copy.curves->pointCount, 136);
    // The block holds the rate only once, in the format, so the curves' rate has to be taken from
    // there.
    EXPECT_EQ(copy.curves->sampleRate, 192000.0f);
    // One code step is 300 / 65000 dB, so rounding to the nearest code costs at most about 0.0023
    // dB; the extra 1e-4 allows for float arithmetic.
    const float halfStep = 300.0f / 65000 / 2;
    for (int i = 0; i < 136; ++i) {
        EXPECT_EQ(copy.curves->freq[i], std::floor(source->curves->freq[i] + 0.5f)) << i;
        EXPECT_NEAR(copy.curves->curves[0][i], source->curves->curves[0][i], halfStep + 1e-4f) << i;
        EXPECT_NEAR(copy.curves->curves[1][i], source->curves->curves[1][i], halfStep + 1e-4f) << i;
    }
    // Summary and rating are not part of the block. They match only because Deserialize works them
    // out again from the ranges.
    EXPECT_STREQ(copy.summary, source->summary);
    EXPECT_EQ(copy.rating, source->rating);
}

// A stored block of point count n holding `codes` codes after the count: the axis 100, 200, ...
// Hz, then left and right curves.
Bytes StoredBlock(std::int32_t n, std::size_t codes, float right0 = 3.0f)
{
    Bytes b;
    // The ranges read 0, 0.5, ... 3.5 in stored order, so the first value of the first range is 0
    // and the last value of the last range is 3.5. The test checks both ends.
    for (int i = 0; i < 8; ++i)
        AppendFloat(b, 0.5f * static_cast<float>(i));
    for (std::uint32_t v : {0u, 48000u, 16u, 2u, 2u, 0u})
        AppendLe(b, v, 4);
    AppendLe(b, static_cast<std::uint32_t>(n), 4);
    // A negative count means no points here; converted directly to size_t it would become a huge
    // number and every code would count as axis.
    const std::size_t points = n > 0 ? static_cast<std::size_t>(n) : 0;
    // The number of codes is independent of n, which is how a cut block is made: n = 10 with 29
    // codes gives a full axis, a full left curve and nine of the ten right points.
    for (std::size_t i = 0; i < codes; ++i) {
        std::uint32_t code = 0;
        if (i < points)
            code = static_cast<std::uint32_t>(100 * (i + 1));
        else if (i < 2 * points)
            code = 43333;  // 0 dB
        else
            code = static_cast<std::uint32_t>((right0 + 200.0) * 65000 / 300 + 0.5);
        AppendLe(b, code, 2);
    }
    return b;
}

// A count from 1 to 300 is accepted if the axis and left curve are there in full. A right curve
// that is incomplete, or whose first level is too high, is replaced by the left one; the rows at
// 98.9 and 99.1 dB put that limit between them.
TEST_F(FrResultTest, BlocksAreReadOrRefusedByTheirCountAndLength)
{
    const struct {
        const char* name;
        Bytes block;
        bool accepted;
        bool rightCopied;
    } cases[] = {
        {"N 136, whole", StoredBlock(136, 3 * 136), true, false},
        {"N 300", StoredBlock(300, 900), true, false},
        {"N 301", StoredBlock(301, 903), false, false},
        {"N 0", StoredBlock(0, 0), false, false},
        {"N negative", StoredBlock(-5, 0), false, false},
        {"cut after the left curve", StoredBlock(10, 20), true, true},
        {"cut inside the right curve", StoredBlock(10, 29), true, true},
        {"right curve at +100 dB", StoredBlock(10, 30, 100.0f), true, true},
        {"right curve at +99.1 dB", StoredBlock(10, 30, 99.1f), true, true},
        {"right curve at +98.9 dB", StoredBlock(10, 30, 98.9f), true, false},
        {"cut inside the left curve", StoredBlock(10, 19), false, false},
        {"cut inside the axis", StoredBlock(10, 5), false, false},
        {"count missing", Bytes(58, 0), false, false},
        {"empty", {}, false, false},
    };
    for (const auto& c : cases) {
        TestDataFR r;
        // A marker value that no stored block contains, so a refused read can be shown to have
        // left the result alone.
        r.leftRange20k = {9.0f, 9.0f};
        r.size = static_cast<std::int32_t>(c.block.size());
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            // Refused before anything was built or changed.
            EXPECT_EQ(r.curves, nullptr) << c.name;
            EXPECT_EQ(r.leftRange20k[0], 9.0f) << c.name;
            continue;
        }
        ASSERT_NE(r.curves, nullptr) << c.name;
        EXPECT_EQ(r.leftRange20k[0], 0.0f) << c.name;
        EXPECT_EQ(r.rightRangeBand[1], 3.5f) << c.name;
        EXPECT_EQ(r.format.sampleRate, 48000) << c.name;
        EXPECT_EQ(r.curves->freq[1], 200.0f) << c.name;
        // The stored left curve lies at 0 dB and the right one at 3 dB or more, so the first point
        // alone tells whether the right curve was read or copied.
        const float right0 = r.curves->curves[1][0];
        if (c.rightCopied)
            EXPECT_EQ(right0, r.curves->curves[0][0]) << c.name;
        else
            EXPECT_GT(right0, 0.5f) << c.name;
    }
}

// ---- summary and rating ----

TEST_F(FrResultTest, SummaryShowsTheWiderBandAndRatesItsSpread)
{
    // The text gives the maximum first, then the minimum. The rating counts the spread against the
    // bounds 0.15, 0.4, 1, 4 and 9 dB, each still belonging to the better rating: -4.5 to 4.5
    // spans 9 and rates 4, while 4.51 at the top makes 9.01 and rates 5.
    const struct {
        ValueSpread left;
        ValueSpread right;
        const char* summary;
        int rating;
    } cases[] = {
        {{-0.5f, 0.25f}, {-0.1f, 0.1f}, "+0.25, -0.50", 2},   // right narrower: left shown
        {{-0.1f, 0.1f}, {-0.5f, 0.25f}, "+0.25, -0.50", 2},   // left narrower: right shown
        {{-1.0f, 1.0f}, {-0.5f, 1.5f}, "+1.50, -0.50", 3},    // tie: right shown
        {{-4.5f, 4.5f}, {0.0f, 0.0f}, "+4.50, -4.50", 4},     // spread exactly 9
        {{-4.5f, 4.51f}, {0.0f, 0.0f}, "+4.51, -4.50", 5},
        {{-2.0f, 2.0f}, {0.0f, 0.0f}, "+2.00, -2.00", 3},     // exactly 4
        {{-2.0f, 2.01f}, {0.0f, 0.0f}, "+2.01, -2.00", 4},
        {{0.0f, 1.0f}, {0.0f, 0.0f}, "+1.00, +0.00", 2},      // exactly 1
        {{0.0f, 0.4f}, {0.0f, 0.0f}, "+0.40, +0.00", 1},      // exactly 0.4
        {{0.0f, 0.15f}, {0.0f, 0.0f}, "+0.15, +0.00", 0},     // exactly 0.15
        {{0.0f, 0.16f}, {0.0f, 0.0f}, "+0.16, +0.00", 1},
    };
    for (const auto& c : cases) {
        TestDataFR r;
        r.leftRangeBand = c.left;
        r.rightRangeBand = c.right;
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.summary;
        EXPECT_EQ(r.rating, c.rating) << c.summary;
    }
}

// ---- copies ----

TEST_F(FrResultTest, CopyOwnsItsCurvesAndCarriesEveryValue)
{
    auto source = MakeResult(5, 44100.0f, -1.0f, 2.0f);
    source->SetName("Card A");
    source->size = 90;
    TestDataFR copy(*source);
    ASSERT_NE(copy.curves, nullptr);
    EXPECT_NE(copy.curves.get(), source->curves.get());
    const float left3 = source->curves->curves[0][3];
    // The source is destroyed before the copy's curves are read, so a copy that shared them would
    // be reading freed memory.
    source.reset();
    EXPECT_EQ(copy.curves->curves[0][3], left3);
    EXPECT_STREQ(copy.name, "Card A");
    EXPECT_EQ(copy.size, 90);
    EXPECT_EQ(copy.format.sampleRate, 44100);
    EXPECT_EQ(copy.leftRange20k, (ValueSpread{-1.0f, 0.5f}));
    EXPECT_EQ(copy.rightRangeBand, (ValueSpread{-0.25f, 0.125f}));
    EXPECT_STREQ(copy.summary, "+0.25, -0.50");
}

// ---- windows ----

TEST_F(FrResultTest, ShowOpensTheGraphThenTheLeftChannelStatistics)
{
    testsupport::RecordingGraphWindows graphs;
    std::vector<StatisticsTexts> opened;
    std::vector<CWnd*> parents;
    SetStatisticsWindowOpener([&](CWnd* parent, const StatisticsTexts& t) {
        parents.push_back(parent);
        opened.push_back(t);
    });
    auto r = MakeResult(12, 48000.0f, 0.0f, 0.0f);
    // An arbitrary address that is only passed on and compared; there is no window behind it.
    auto* parent = reinterpret_cast<CWnd*>(0x1234);

    for (bool fullFreqs : {true, false}) {
        g_options.FullFreqs = fullFreqs;
        // Both lists are emptied on each pass, so the counts of one below belong to this Show call
        // alone.
        graphs.records.clear();
        opened.clear();
        r->Show(parent, true, true);
        ASSERT_EQ(graphs.records.size(), 1u);
        const testsupport::GraphRecord& g = *graphs.records[0];
        EXPECT_EQ(g.parent, parent);
        ASSERT_NE(g.curves, nullptr);
        EXPECT_EQ(g.curves->pointCount, 12);
        EXPECT_EQ(g.curves->curves[1][5], r->curves->curves[1][5]);
        EXPECT_EQ(g.levelRange, (std::array<float, 4>{-5.0f, 4.0f, -100.0f, 100.0f}));
        EXPECT_EQ(g.levelFit, GraphWindow::LevelFit::kWhileCurvesShow);
        const float last = r->curves->freq[11];
        // The 12 points end at 34.2 Hz. With FullFreqs the second value follows them; without it
        // the value is a fixed 21500 Hz, even though the curve stops far below.
        EXPECT_EQ(g.freqRange, (std::array<float, 4>{19.0f, fullFreqs ? last : 21500.0f, 20.0f, last}));
        EXPECT_EQ(g.title, "Frequency response");
        EXPECT_TRUE(g.placed);
        EXPECT_EQ(g.shown, GraphWindow::kShowNormal);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0].kind, StatisticsKind::kFrequencyResponse);
        EXPECT_EQ(opened[0].fields[0], "+0.25, -0.50");  // test band
        EXPECT_EQ(opened[0].fields[1], "+0.50, -1.00");  // 20 Hz .. 20 kHz
    }
    // The statistics window is owned by the window that asked, and goes with it.
    EXPECT_EQ(parents.back(), parent);

    graphs.records.clear();
    opened.clear();
    // The first flag asks for the statistics and the second for the graph. The graph list is not
    // cleared before the next call, so its count staying at one shows that no second graph was
    // opened.
    r->Show(parent, false, true);
    EXPECT_EQ(graphs.records.size(), 1u);
    EXPECT_TRUE(opened.empty());
    r->Show(parent, true, false);
    EXPECT_EQ(graphs.records.size(), 1u);
    EXPECT_EQ(opened.size(), 1u);
}

TEST_F(FrResultTest, PngFilesRenderHiddenWindowsThatAreDestroyed)
{
    testsupport::RecordingGraphWindows graphs;
    TestDataFR empty;
    // Without curves there is nothing to draw: the size comes back as 0 by 0 and no window is
    // created at all.
    const ImageSize none = empty.SaveGraphPng("/tmp/none.png");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_TRUE(graphs.records.empty());

    auto r = MakeResult(8, 48000.0f, 0.0f, 0.0f);
    const ImageSize size = r->SaveGraphPng("/tmp/fr.png");
    EXPECT_EQ(size.width, 544);
    EXPECT_EQ(size.height, 406);
    ASSERT_EQ(graphs.records.size(), 1u);
    const testsupport::GraphRecord& g = *graphs.records[0];
    EXPECT_EQ(g.parent, nullptr);
    EXPECT_EQ(g.pngPath, "/tmp/fr.png");
    EXPECT_TRUE(g.antialias);
    EXPECT_TRUE(g.optimise);
    EXPECT_EQ(g.shown, -1);
    EXPECT_TRUE(g.destroyed);
    EXPECT_EQ(g.labels[0], "");
}

TEST_F(FrResultTest, ComparisonShowsEachResultsLeftCurveLabelledWithItsName)
{
    testsupport::RecordingGraphWindows graphs;
    auto a = MakeResult(6, 48000.0f, -1.0f, 5.0f);
    auto b = MakeResult(6, 48000.0f, -2.0f, 6.0f);
    auto c = MakeResult(6, 48000.0f, -3.0f, 7.0f);
    a->SetName("Slot one");
    b->SetName("Slot two");
    c->SetName("Slot three");
    // The result that is called has to be in the list itself: three entries give three curves, and
    // the receiver is not added on top.
    TestData* list[3] = {a.get(), b.get(), c.get()};

    a->ShowComparison(nullptr, 3, list);
    const ImageSize size = a->SaveComparisonPng("/tmp/cmp.png", 3, list);
    EXPECT_EQ(size.width, 544);
    ASSERT_EQ(graphs.records.size(), 2u);
    for (const auto& g : graphs.records) {
        ASSERT_NE(g->curves, nullptr);
        ASSERT_EQ(g->curves->curveCount, 3);
        ASSERT_EQ(g->curves->pointCount, 6);
        for (int j = 0; j < 6; ++j) {
            EXPECT_EQ(g->curves->freq[j], a->curves->freq[j]);
            // The right curves start at 5, 6 and 7 dB and the left ones at -1, -2 and -3, so
            // taking a wrong channel or a wrong result would show at once.
            EXPECT_EQ(g->curves->curves[0][j], a->curves->curves[0][j]);
            EXPECT_EQ(g->curves->curves[1][j], b->curves->curves[0][j]);
            EXPECT_EQ(g->curves->curves[2][j], c->curves->curves[0][j]);
        }
        EXPECT_EQ(g->labels[0], "Slot one");
        EXPECT_EQ(g->labels[2], "Slot three");
        EXPECT_EQ(g->labels[3], "");
        EXPECT_EQ(g->title, "Frequency response");
        EXPECT_EQ(g->levelRange, (std::array<float, 4>{-5.0f, 4.0f, -100.0f, 100.0f}));
        EXPECT_EQ(g->levelFit, GraphWindow::LevelFit::kWhileCurvesShow);
    }
    EXPECT_EQ(graphs.records[0]->shown, GraphWindow::kShowNormal);
    EXPECT_EQ(graphs.records[1]->shown, -1);
    EXPECT_TRUE(graphs.records[1]->destroyed);
    EXPECT_EQ(graphs.records[1]->pngPath, "/tmp/cmp.png");
}

TEST_F(FrResultTest, SpreadsFromCurvesUseTheFixedBands)
{
    TestDataFR r;
    r.curves = std::make_unique<FRData>(2, 5, 48000.0f);
    const float f[5] = {10.0f, 30.0f, 1000.0f, 18000.0f, 21000.0f};
    // The points outside 20..20000 Hz hold the extremes of 9 and -9 dB, so letting either of them
    // in would change a range.
    const float left[5] = {-9.0f, -1.0f, 0.5f, 2.0f, 9.0f};
    const float right[5] = {9.0f, 1.5f, -0.5f, -3.0f, -9.0f};
    std::memcpy(r.curves->freq, f, sizeof f);
    std::memcpy(r.curves->curves[0], left, sizeof left);
    std::memcpy(r.curves->curves[1], right, sizeof right);
    r.UpdateSpreadsFromCurves();
    // 20..20000 Hz holds points 1..3; 40..15000 Hz only point 2.
    EXPECT_EQ(r.leftRange20k, (ValueSpread{-1.0f, 2.0f}));
    EXPECT_EQ(r.leftRangeBand, (ValueSpread{0.5f, 0.5f}));
    EXPECT_EQ(r.rightRange20k, (ValueSpread{-3.0f, 1.5f}));
    EXPECT_EQ(r.rightRangeBand, (ValueSpread{-0.5f, -0.5f}));
}

}  // namespace
