// The stereo crosstalk and swept IMD results: the block layout they share, damaged blocks,
// summaries and ratings, copies, and what they hand to the graph and statistics windows.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/results/ResultContainers.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "tests/support/RecordingGraphWindow.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Runs the crosstalk and swept IMD results through the same checks, mostly by templates and base
// class references, since both build on CurveFiguresResult. Expected blocks are put together by
// hand with AppendLe, lowest byte first, so they do not depend on the code under test. Results
// usually come from MakeResult, which fills format, curves and figures and then calls
// UpdateSummary. Serialize leaves the block's length in size, and a reader must be given that size
// before Deserialize. Window tests replace the graph and statistics windows with recorders and
// compare what arrives there.
void AppendLe(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class CurveResultTest : public ::testing::Test {
protected:
    // Options are process-wide, so each test starts from the built-in values whatever ran before
    // it.
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetStatisticsWindowOpener();
    }
    // Openers set by the tests capture locals by reference, so they must be dropped once the test
    // body has ended.
    void TearDown() override
    {
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }
};

// n points from 100 Hz up; curve 0 at `first`, curve 1 at `second`, each falling 0.01 dB a point.
std::unique_ptr<FRData> Curves(int n, float rate, float first, float second)
{
    auto c = std::make_unique<FRData>(2, n, rate);
    for (int i = 0; i < n; ++i) {
        // Each point lies 2% above the one before: point 135 is near 1449 Hz, and from point 328
        // on the values pass 65535 Hz, the highest a stored block can hold.
        c->freq[i] = 100.0f * std::pow(1.02f, static_cast<float>(i));
        c->curves[0][i] = first - 0.01f * static_cast<float>(i);
        c->curves[1][i] = second - 0.01f * static_cast<float>(i);
    }
    return c;
}

template <class Result>
std::unique_ptr<Result> MakeResult(int n, const std::array<float, 6>& figures, float first, float second)
{
    auto r = std::make_unique<Result>();
    // In field order: sample rate, format code, channels, bytes per sample, device list index.
    r->format = {96000, 24, 2, 3, 5};
    r->SetCurves(Curves(n, 96000.0f, first, second));
    // The two classes name their figures differently, so the branch must be chosen at compile
    // time; a plain if would not compile for either.
    if constexpr (std::is_same_v<Result, TestDataCT>)
        r->crosstalkDb = figures;
    else
        r->imdPercent = figures;
    // Setting the figures does not refresh the summary and rating, so this has to come last.
    r->UpdateSummary();
    return r;
}

// ---- block ----

TEST_F(CurveResultTest, BothResultsWriteTheSameLayoutByteForByte)
{
    const std::array<float, 6> figures = {-80.5f, -81.25f, -90.0f, 0.5f, 12.0f, -200.0f};
    Bytes expected;
    for (float v : figures)
        AppendLe(expected, std::bit_cast<std::uint32_t>(v), 4);
    // After the six figures come a zero word, the five format fields and the point count, which
    // makes a header of 24 + 4 + 20 + 4 = 52 bytes.
    for (std::uint32_t v : {0u, 192000u, 33u, 2u, 4u, 9u, 4u})
        AppendLe(expected, v, 4);
    // Whole hertz; 65535 Hz and more are stored as 65535. Curve codes by hand:
    // trunc((dB + 200) * 65000 / 300 + 0.5), clamped to the 16-bit field.
    const float freq[4] = {19.6f, 1000.4f, 65535.0f, 94742.5f};
    const std::uint16_t freqCodes[4] = {20, 1000, 65535, 65535};
    const float first[4] = {0.0f, -200.0f, -250.0f, -96.4f};
    // Worked through: 0 dB gives 200 * 65000 / 300 + 0.5 = 43333.8, cut to 43333, and -96.4 dB
    // gives 22447.2, cut to 22447. -250 dB would be negative and is held at 0.
    const std::uint16_t firstCodes[4] = {43333, 0, 0, 22447};
    const float second[4] = {102.46f, 110.0f, -100.0f, -0.0023f};
    // 100 dB has code 65000, but codes above that are still used: 102.46 dB fits as 65533, and 110
    // dB is held at 65535.
    const std::uint16_t secondCodes[4] = {65533, 65535, 21667, 43333};
    for (std::uint16_t c : freqCodes)
        AppendLe(expected, c, 2);
    for (std::uint16_t c : firstCodes)
        AppendLe(expected, c, 2);
    for (std::uint16_t c : secondCodes)
        AppendLe(expected, c, 2);

    // Builds a new set on each call, because SetCurves takes ownership and the two results cannot
    // share one.
    auto curves = [&] {
        auto c = std::make_unique<FRData>(2, 4, 192000.0f);
        std::memcpy(c->freq, freq, sizeof freq);
        std::memcpy(c->curves[0], first, sizeof first);
        std::memcpy(c->curves[1], second, sizeof second);
        return c;
    };
    TestDataCT ct;
    ct.crosstalkDb = figures;
    ct.format = {192000, 33, 2, 4, 9};
    ct.SetCurves(curves());
    TestDataImdSwept swept;
    swept.imdPercent = figures;
    swept.format = ct.format;
    swept.SetCurves(curves());

    const ResultBlob a = ct.Serialize();
    const ResultBlob b = swept.Serialize();
    // Three 16-bit codes a point, one for the frequency and one for each curve, make 6 bytes, so
    // four points give 52 + 24 = 76. Size is valid here because Serialize has run.
    ASSERT_EQ(ct.size, 52 + 6 * 4);
    ASSERT_EQ(swept.size, 52 + 6 * 4);
    EXPECT_EQ(Bytes(a.get(), a.get() + ct.size), expected);
    EXPECT_EQ(Bytes(b.get(), b.get() + swept.size), expected);
}

// Writing a result without curves works and gives the bare header, but a count of 0 is refused on
// reading, so such a result does not survive a round trip.
TEST_F(CurveResultTest, ResultWithoutCurvesWritesNoPointsAndIsNotReadBack)
{
    TestDataCT r;
    r.crosstalkDb = {1, 2, 3, 4, 5, 6};
    const ResultBlob blob = r.Serialize();
    ASSERT_EQ(r.size, 52);
    // Starts at -1 so that the 0 checked below must come from the block.
    std::int32_t n = -1;
    std::memcpy(&n, blob.get() + 48, 4);
    EXPECT_EQ(n, 0);
    TestDataCT back;
    back.size = r.size;
    EXPECT_FALSE(back.Deserialize(blob.get()));
}

TEST_F(CurveResultTest, RoundTripKeepsFiguresWholeHertzAndLevelsWithinHalfACodeStep)
{
    // One code step is 300 / 65000, about 0.0046 dB, so rounding to the nearest code is off by at
    // most about 0.0023 dB. The 1e-4 added below allows for float arithmetic.
    const float halfStep = 300.0f / 65000 / 2;
    auto check = [&](CurveFiguresResult& source, CurveFiguresResult& copy) {
        const ResultBlob blob = source.Serialize();
        copy.size = source.size;
        ASSERT_TRUE(copy.Deserialize(blob.get()));
        const FRData& in = *source.curves;
        const FRData* out = copy.curves;
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(out->pointCount, in.pointCount);
        EXPECT_EQ(out->curveCount, 2);
        EXPECT_EQ(out->sampleRate, 96000.0f);
        for (int i = 0; i < in.pointCount; ++i) {
            // Whole hertz; the points above 65535 Hz read back as 65535 Hz.
            ASSERT_EQ(out->freq[i], std::min(std::floor(in.freq[i] + 0.5f), 65535.0f)) << i;
            for (int c = 0; c < 2; ++c)
                ASSERT_NEAR(out->curves[c][i], in.curves[c][i], halfStep + 1e-4f) << c << " " << i;
        }
        EXPECT_EQ(std::memcmp(&copy.format, &source.format, sizeof(AudioFormat)), 0);
        // The block carries neither text nor rating, so these match because reading works them out
        // again from the stored figures.
        EXPECT_STREQ(copy.summary, source.summary);
        EXPECT_EQ(copy.rating, source.rating);
    };
    // The summary is the mean of the third and fourth figures, (-72.5 - 73.5) / 2 = -73.0.
    const auto ct = MakeResult<TestDataCT>(136, {-70, -71, -72.5f, -73.5f, -80, -81}, -60.0f, -150.0f);
    TestDataCT ctCopy;
    check(*ct, ctCopy);
    EXPECT_EQ(ctCopy.crosstalkDb, ct->crosstalkDb);
    EXPECT_STREQ(ctCopy.summary, "-73.0");

    // 600 points reach far beyond 65535 Hz and so cover the clipped frequencies as well. The
    // summary is 0.21 / 6 = 0.035.
    const auto swept = MakeResult<TestDataImdSwept>(600, {0.01f, 0.02f, 0.03f, 0.04f, 0.05f, 0.06f}, -60.0f, -20.0f);
    TestDataImdSwept sweptCopy;
    check(*swept, sweptCopy);
    EXPECT_EQ(sweptCopy.imdPercent, swept->imdPercent);
    EXPECT_STREQ(sweptCopy.summary, "0.035");
}

// A stored block of point count n holding `codes` 16-bit codes after N.
Bytes StoredBlock(std::int32_t n, std::size_t codes)
{
    // The 48 zero bytes stand for everything ahead of the point count. That count and the number
    // of codes are set separately, so a block can claim more points than it holds.
    Bytes b(48, 0);
    AppendLe(b, static_cast<std::uint32_t>(n), 4);
    for (std::size_t i = 0; i < codes; ++i)
        AppendLe(b, static_cast<std::uint32_t>(1000 + i), 2);
    return b;
}

// The limit is passed in because the two results accept different point counts, though their
// layout is the same.
template <class Result>
void ExpectCountsAndLengthsChecked(int limit)
{
    // A block of N points needs 3 * N codes, so 10 points with 20 codes lack the second curve.
    // With N at 0x7FFFFFFF the byte length no longer fits 32 bits, so a length check done in
    // 32-bit arithmetic could be fooled.
    const struct {
        std::string name;
        Bytes block;
        bool accepted;
    } cases[] = {
        {"N at the limit", StoredBlock(limit, 3 * static_cast<std::size_t>(limit)), true},
        {"N 1", StoredBlock(1, 3), true},
        {"N above the limit", StoredBlock(limit + 1, 3 * static_cast<std::size_t>(limit + 1)), false},
        {"N 0", StoredBlock(0, 3), false},
        {"N negative", StoredBlock(-3, 9), false},
        {"N huge", StoredBlock(0x7FFFFFFF, 9), false},
        {"one byte short", [&] { Bytes b = StoredBlock(10, 30); b.pop_back(); return b; }(), false},
        {"right curve missing", StoredBlock(10, 20), false},
        {"N missing", Bytes(50, 0), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        Result r;
        // Two points and the rate 12345 mark the old state; a refused block must leave both as
        // they are.
        r.SetCurves(Curves(2, 44100.0f, 1.0f, 2.0f));
        r.format.sampleRate = 12345;
        r.size = static_cast<std::int32_t>(c.block.size());
        // The empty case passes a null pointer with size 0, so the length has to be checked before
        // the data is touched.
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            // Refused before anything was built or changed.
            EXPECT_EQ(r.curves->pointCount, 2) << c.name;
            EXPECT_EQ(r.format.sampleRate, 12345) << c.name;
        }
    }
}

TEST_F(CurveResultTest, BlocksAreRefusedByTheirCountAndLength)
{
    ExpectCountsAndLengthsChecked<TestDataCT>(300);
    ExpectCountsAndLengthsChecked<TestDataImdSwept>(1500);
}

TEST_F(CurveResultTest, TruncatedBlocksNeverReadPastTheirEnd)
{
    const auto source = MakeResult<TestDataCT>(20, {1, 2, 3, 4, 5, 6}, -60.0f, -70.0f);
    const ResultBlob blob = source->Serialize();
    const Bytes whole(blob.get(), blob.get() + source->size);
    ASSERT_EQ(whole.size(), 52u + 6 * 20);
    // Stops one short of the full 172 bytes, so each length tried here must be refused.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // Each in a buffer of exactly its length, so that the sanitizer sees any read beyond it.
        const auto cut = std::make_unique<std::uint8_t[]>(length + 1);
        std::memcpy(cut.get(), whole.data(), length);
        // Reads a crosstalk block as swept IMD: the layout is shared and 20 points are within both
        // limits, so it is the length that gets the block refused.
        TestDataImdSwept r;
        r.size = static_cast<std::int32_t>(length);
        EXPECT_FALSE(r.Deserialize(cut.get())) << length;
    }
}

// ---- summaries and ratings ----

TEST_F(CurveResultTest, CrosstalkSummaryAndRatingAtAndAroundEachBound)
{
    // Lower is better, and a value exactly on a bound gets the better rating: -39.9 rates 5, -40.0
    // rates 4. The rating uses the unrounded mean, so -84.96 is shown as -85.0 but still rates 1.
    const struct {
        float leftToRight, rightToLeft;
        const char* summary;
        int rating;
    } cases[] = {
        {-39.9f, -39.9f, "-39.9", 5}, {-40.0f, -40.0f, "-40.0", 4}, {-30.0f, -50.0f, "-40.0", 4},
        {-54.9f, -54.9f, "-54.9", 4}, {-55.0f, -55.0f, "-55.0", 3}, {-65.0f, -65.0f, "-65.0", 2},
        {-75.0f, -75.0f, "-75.0", 1}, {-84.96f, -84.96f, "-85.0", 1}, {-85.0f, -85.0f, "-85.0", 0},
        {-120.0f, -100.0f, "-110.0", 0},
    };
    for (const auto& c : cases) {
        TestDataCT r;
        // Only the second measuring frequency counts.
        r.crosstalkDb = {0.0f, 0.0f, c.leftToRight, c.rightToLeft, 0.0f, 0.0f};
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.leftToRight << " " << c.rightToLeft;
        EXPECT_EQ(r.rating, c.rating) << c.leftToRight << " " << c.rightToLeft;
    }
}

TEST_F(CurveResultTest, SweptImdSummaryAndRatingAtAndAroundEachBound)
{
    // A value on a bound again gets the better rating, 4.0 rating 4 and 4.01 rating 5. The text
    // has three decimals from 0.01 up and four below, so 0.0099 is not rounded to 0.010.
    const struct {
        float value;
        const char* summary;
        int rating;
    } cases[] = {
        {4.01f, "4.010", 5},  {4.0f, "4.000", 4},  {0.41f, "0.410", 4},    {0.4f, "0.400", 3},
        {0.1f, "0.100", 2},   {0.02f, "0.020", 1}, {0.01f, "0.010", 1},    {0.0099f, "0.0099", 1},
        {0.0081f, "0.0081", 1}, {0.008f, "0.0080", 0}, {0.0f, "0.0000", 0},
    };
    for (const auto& c : cases) {
        TestDataImdSwept r;
        r.imdPercent = {c.value, c.value, c.value, c.value, c.value, c.value};
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.value;
        EXPECT_EQ(r.rating, c.rating) << c.value;
    }
    // The mean of the two channels' means over the three frequencies.
    TestDataImdSwept r;
    // Figures alternate left and right: the left mean is 0.2, the right mean 2.0, and their mean
    // 1.1 lies between the bounds 0.4 and 4, giving rating 4.
    r.imdPercent = {0.1f, 1.0f, 0.2f, 2.0f, 0.3f, 3.0f};
    r.UpdateSummary();
    EXPECT_STREQ(r.summary, "1.100");
    EXPECT_EQ(r.rating, 4);
}

TEST_F(CurveResultTest, NewResultsAreUnratedUntilSummarised)
{
    const TestDataCT ct;
    const TestDataImdSwept swept;
    for (const TestData* r : {static_cast<const TestData*>(&ct), static_cast<const TestData*>(&swept)}) {
        EXPECT_STREQ(r->summary, "");
        EXPECT_STREQ(r->name, "");
        // 5 is also the worst rating a summarised result can get, so the number alone does not
        // tell a new result from a bad one; the empty summary does.
        EXPECT_EQ(r->rating, 5);
    }
    EXPECT_EQ(ct.curves, nullptr);
    EXPECT_EQ(swept.curves, nullptr);
}

// ---- copies ----

TEST_F(CurveResultTest, CopiesOwnTheirCurvesAndCarryEveryValue)
{
    auto ct = MakeResult<TestDataCT>(136, {-1, -2, -3, -4, -5, -6}, -60.0f, -70.0f);
    ct->SetName("Card C");
    // The length a block of 136 points would have, 52 + 6 * 136 = 868, set by hand because nothing
    // is serialized here.
    ct->size = 868;
    const TestDataCT ctCopy(*ct);
    auto swept = MakeResult<TestDataImdSwept>(600, {1, 2, 3, 4, 5, 6}, -60.0f, -70.0f);
    const TestDataImdSwept sweptCopy(*swept);
    ASSERT_NE(ctCopy.curves, ct->curves);
    ASSERT_NE(sweptCopy.curves, swept->curves);
    // Taken before the originals go, to be compared with the copy afterwards.
    const float value = ct->curves->curves[1][135];
    // Destroying the originals first means that a copy sharing their curves would read freed
    // memory in the checks below.
    ct.reset();
    swept.reset();

    EXPECT_STREQ(ctCopy.name, "Card C");
    EXPECT_EQ(ctCopy.size, 868);
    EXPECT_STREQ(ctCopy.summary, "-3.5");
    EXPECT_EQ(ctCopy.rating, 5);
    EXPECT_EQ(ctCopy.crosstalkDb[5], -6.0f);
    EXPECT_EQ(ctCopy.format.deviceListIndex, 5);
    EXPECT_EQ(ctCopy.curves->curves[1][135], value);
    EXPECT_EQ(sweptCopy.imdPercent[4], 5.0f);
    EXPECT_EQ(sweptCopy.curves->pointCount, 600);
    EXPECT_STREQ(sweptCopy.summary, "3.500");

    // Copying a result without curves must keep the null pointer instead of following it.
    const TestDataCT empty;
    const TestDataCT emptyCopy(empty);
    EXPECT_EQ(emptyCopy.curves, nullptr);
}

// ---- windows ----

TEST_F(CurveResultTest, CrosstalkShowsItsGraphAndStatistics)
{
    // Has to exist before Show is called, so that the graph opened there is recorded.
    testsupport::RecordingGraphWindows graphs;
    std::vector<StatisticsTexts> opened;
    CWnd* statsParent = nullptr;
    SetStatisticsWindowOpener([&](CWnd* parent, const StatisticsTexts& t) {
        statsParent = parent;
        opened.push_back(t);
    });
    const auto r = MakeResult<TestDataCT>(136, {-80.04f, -81.06f, -90.0f, -91.26f, -100.0f, -110.54f}, -60.0f, -70.0f);
    // A made-up pointer; the test just checks that the same value reaches both windows.
    auto* parent = reinterpret_cast<CWnd*>(0x4321);
    r->Show(parent, true, true);

    ASSERT_EQ(graphs.records.size(), 1u);
    const testsupport::GraphRecord& g = *graphs.records[0];
    EXPECT_EQ(g.parent, parent);
    EXPECT_EQ(g.title, "Stereo crosstalk");
    EXPECT_EQ(g.levelRange, (std::array<float, 4>{-100, 0, -200, 10}));
    EXPECT_EQ(g.levelFit, GraphWindow::LevelFit::kEveryCurve);
    const float first = r->curves->freq[0];
    const float last = r->curves->freq[135];
    // The graph's upper frequency is the last point here, about 1449 Hz, so the range follows the
    // data.
    EXPECT_EQ(g.freqRange, (std::array<float, 4>{19, last, first, last}));
    EXPECT_TRUE(g.placed);
    EXPECT_EQ(g.shown, GraphWindow::kShowNormal);
    ASSERT_NE(g.curves, nullptr);
    EXPECT_EQ(g.curves->curves[1][7], r->curves->curves[1][7]);
    EXPECT_EQ(g.labels[0], "") << "no result list: no labels set";

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(statsParent, parent);
    EXPECT_EQ(opened[0].kind, StatisticsKind::kCrosstalk);
    // The statistics window wants the fields by direction, while the figures are stored in pairs
    // by frequency: figures 0, 2 and 4 come first, then 1, 3 and 5.
    const char* fields[6] = {"-80.0", "-90.0", "-100.0", "-81.1", "-91.3", "-110.5"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(opened[0].fields[static_cast<std::size_t>(i)], fields[i]) << i;
}

TEST_F(CurveResultTest, SweptImdShowsItsGraphAndStatistics)
{
    testsupport::RecordingGraphWindows graphs;
    // Set here because the range expected below, which ends at 21500 Hz although the curves run on
    // far beyond it, depends on this option.
    g_options.FullFreqs = false;
    std::vector<StatisticsTexts> opened;
    SetStatisticsWindowOpener([&](CWnd*, const StatisticsTexts& t) { opened.push_back(t); });
    const auto r = MakeResult<TestDataImdSwept>(600, {0.0123f, 1.5f, 0.02f, 2.5f, 0.03f, 100.0f}, -60.0f, -70.0f);
    r->Show(nullptr, true, true);

    ASSERT_EQ(graphs.records.size(), 1u);
    const testsupport::GraphRecord& g = *graphs.records[0];
    EXPECT_EQ(g.title, "IMD (swept frequency)");
    EXPECT_EQ(g.levelRange, (std::array<float, 4>{-100, 0, -200, 10}));
    EXPECT_EQ(g.levelFit, GraphWindow::LevelFit::kEveryCurve);
    EXPECT_EQ(g.freqRange, (std::array<float, 4>{19, 21500, r->curves->freq[0], r->curves->freq[599]}));
    // Differs from the crosstalk graph, which is opened with kShowNormal.
    EXPECT_EQ(g.shown, GraphWindow::kShow);

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, StatisticsKind::kImdSwept);
    // Same regrouping as for crosstalk, the three left values before the three right ones, here
    // with three decimals: 0.0123 becomes 0.012.
    const char* fields[6] = {"0.012", "0.020", "0.030", "1.500", "2.500", "100.000"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(opened[0].fields[static_cast<std::size_t>(i)], fields[i]) << i;
}

TEST_F(CurveResultTest, GraphFilesRenderHiddenWindowsThatAreDestroyed)
{
    testsupport::RecordingGraphWindows graphs;
    const auto ct = MakeResult<TestDataCT>(136, {}, -60.0f, -70.0f);
    const auto swept = MakeResult<TestDataImdSwept>(600, {}, -60.0f, -70.0f);
    for (TestData* r : {static_cast<TestData*>(ct.get()), static_cast<TestData*>(swept.get())}) {
        const ImageSize size = r->SaveGraphPng("/tmp/x/curves.png");
        EXPECT_EQ(size.width, 544);
        EXPECT_EQ(size.height, 406);
        const testsupport::GraphRecord& g = *graphs.records.back();
        EXPECT_EQ(g.parent, nullptr);
        // The recorder holds -1 for a window that was not shown; rendering the image must not
        // flash one on the screen.
        EXPECT_EQ(g.shown, -1);
        EXPECT_EQ(g.pngPath, "/tmp/x/curves.png");
        EXPECT_TRUE(g.antialias);
        EXPECT_TRUE(g.optimise);
        EXPECT_TRUE(g.destroyed);
    }
    TestDataCT emptyCt;
    TestDataImdSwept emptySwept;
    // Without curves there is nothing to draw: the size is zero and no window is made, which is
    // why the count below stays at the two from the loop.
    EXPECT_EQ(emptyCt.SaveGraphPng("/tmp/x/none.png").width, 0);
    EXPECT_EQ(emptySwept.SaveGraphPng("/tmp/x/none.png").height, 0);
    EXPECT_EQ(graphs.records.size(), 2u);
}

TEST_F(CurveResultTest, CrosstalkComparisonShowsTheDirectionWithMoreCrosstalk)
{
    testsupport::RecordingGraphWindows graphs;
    // a: right-to-left louder at the second frequency; b: a tie (left-to-right); c: fewer points.
    auto a = MakeResult<TestDataCT>(136, {0, 0, -90.0f, -80.0f, 0, 0}, -60.0f, -70.0f);
    auto b = MakeResult<TestDataCT>(136, {0, 0, -85.0f, -85.0f, 0, 0}, -50.0f, -40.0f);
    auto c = MakeResult<TestDataCT>(100, {0, 0, -70.0f, -75.0f, 0, 0}, -30.0f, -20.0f);
    a->SetName("A");
    b->SetName("B");
    c->SetName("C");
    // The order of this list fixes the order of the curves and labels in the merged graph.
    TestData* list[3] = {a.get(), b.get(), c.get()};
    a->ShowComparison(nullptr, 3, list);

    ASSERT_EQ(graphs.records.size(), 1u);
    const FRData& merged = *graphs.records[0]->curves;
    EXPECT_EQ(merged.curveCount, 3);
    EXPECT_EQ(merged.pointCount, 136);
    for (int j : {0, 50, 99}) {
        // Each result gives one curve, picked by its figures at the second frequency: a has -80
        // right to left against -90, so curve 1; b is a tie and c has -70 left to right, so curve
        // 0.
        EXPECT_EQ(merged.curves[0][j], a->curves->curves[1][j]) << j;
        EXPECT_EQ(merged.curves[1][j], b->curves->curves[0][j]) << j;
        EXPECT_EQ(merged.curves[2][j], c->curves->curves[0][j]) << j;
    }
    // c ends at 100 points while the merged set has 136; the rest of its curve is filled with -400
    // dB, below the -200 dB where the stored level scale starts.
    EXPECT_EQ(merged.curves[2][100], -400.0f);
    EXPECT_EQ(merged.freq[135], a->curves->freq[135]);
    EXPECT_EQ(graphs.records[0]->labels[2], "C");
    EXPECT_EQ(graphs.records[0]->shown, GraphWindow::kShowNormal);

    const ImageSize size = a->SaveComparisonPng("/tmp/x/ct.png", 3, list);
    EXPECT_EQ(size.width, 544);
    ASSERT_EQ(graphs.records.size(), 2u);
    // The image goes through a second window of its own, destroyed afterwards; the one opened by
    // ShowComparison is a separate record.
    EXPECT_TRUE(graphs.records[1]->destroyed);
    EXPECT_EQ(graphs.records[1]->labels[1], "B");
}

TEST_F(CurveResultTest, SweptImdComparisonShowsTheChannelWithLessImd)
{
    testsupport::RecordingGraphWindows graphs;
    // a: the right channel is lower at the second frequency; b: a tie (left).
    auto a = MakeResult<TestDataImdSwept>(600, {0, 0, 0.5f, 0.2f, 0, 0}, -60.0f, -70.0f);
    auto b = MakeResult<TestDataImdSwept>(600, {0, 0, 0.3f, 0.3f, 0, 0}, -50.0f, -40.0f);
    TestData* list[2] = {a.get(), b.get()};
    a->ShowComparison(nullptr, 2, list);
    ASSERT_EQ(graphs.records.size(), 1u);
    const FRData& merged = *graphs.records[0]->curves;
    for (int j : {0, 300, 599}) {
        // Here the lower figure wins, the reverse of crosstalk: a has 0.2 on the right against 0.5
        // on the left, so curve 1 is taken, and the tie in b falls to curve 0.
        EXPECT_EQ(merged.curves[0][j], a->curves->curves[1][j]) << j;
        EXPECT_EQ(merged.curves[1][j], b->curves->curves[0][j]) << j;
    }
    EXPECT_EQ(graphs.records[0]->title, "IMD (swept frequency)");
    EXPECT_EQ(graphs.records[0]->shown, GraphWindow::kShow);

    // A list whose first entry has no curves shows nothing.
    TestDataImdSwept empty;
    // The second entry does have curves, so it is the empty first one that stops the comparison.
    // No further window is recorded, and the image size is zero.
    TestData* emptyFirst[2] = {&empty, a.get()};
    empty.ShowComparison(nullptr, 2, emptyFirst);
    EXPECT_EQ(graphs.records.size(), 1u);
    EXPECT_EQ(empty.SaveComparisonPng("/tmp/x/none.png", 2, emptyFirst).width, 0);
}

}  // namespace
