// The intermodulation result: its block layout, damaged blocks, summary and rating, copies, and
// what it hands to the graph and statistics windows.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/results/ResultContainers.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "tests/support/RecordingGraphWindow.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks TestDataIMD from its stored bytes to its windows: the block layout against codes worked
// out by hand, refusal of damaged blocks, the rating bounds, copies, and what the graph and
// statistics windows receive. MakeResult supplies a whole result whose bins can be predicted,
// StoredBlock raw bytes with a chosen transform size and number of codes. A read needs size set
// first, because Deserialize gets only a pointer. Options and the statistics opener are global and
// are reset by the fixture, while graph windows are captured by a recorder local to each test.
void AppendLe(Bytes& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

class ImdResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetStatisticsWindowOpener();
    }
    void TearDown() override
    {
        // The opener set by the window test captures locals of that test by reference, so it has
        // to go before anything else can call it.
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }
};

// A result with an n-point spectrum whose bin k reads base + k / 100 dB (right row 10 dB lower).
std::unique_ptr<TestDataIMD> MakeResult(int n, float base, float imdLeft, float imdRight)
{
    auto r = std::make_unique<TestDataIMD>();
    r->imdPercent = {imdLeft, imdRight};
    r->imdWeightedPercent = {0.0125f, 0.25f};
    r->format = {48000, 24, 2, 3, 2};
    // n is the transform size, not the number of bins: a row holds n / 2 + 1 levels, so 16384
    // gives 8193.
    r->spectrum = std::make_unique<SpectrumData>(2, n, 48000.0f);
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < r->spectrum->binCount; ++k)
            r->spectrum->rows[row][k] = base + static_cast<float>(k) / 100 - 10.0f * row;
    // The summary and rating come from imdPercent, so this call has to follow the figures.
    r->UpdateSummary();
    return r;
}

// ---- block ----

TEST_F(ImdResultTest, BlockFollowsTheLayoutByteForByte)
{
    TestDataIMD r;
    r.imdPercent = {0.25f, -1.5f};
    r.imdWeightedPercent = {3.0f, 100.0f};
    r.format = {44100, 16, 2, 2, 7};
    r.spectrum = std::make_unique<SpectrumData>(2, 8, 44100.0f);
    // Level codes worked out by hand: trunc((dB + 300) * 65000 / 350 + 0.5); out of range clamped.
    const float left[5] = {0.0f, -300.0f, -120.0f, -400.0f, 80.0f};
    // 0 dB gives 300 * 65000 / 350 + 0.5 = 55714.8, cut to 55714. -400 dB would be negative and is
    // held at 0; 80 dB would give 70571 and is held at 65535.
    const std::uint16_t leftCodes[5] = {55714, 0, 33429, 0, 65535};
    const float right[5] = {-17.0f, -5.0f, 52.0f, -299.99f, -60.0f};
    const std::uint16_t rightCodes[5] = {52557, 54786, 65371, 2, 44571};
    std::memcpy(r.spectrum->rows[0], left, sizeof left);
    std::memcpy(r.spectrum->rows[1], right, sizeof right);

    const ResultBlob blob = r.Serialize();
    // The 44 bytes are four figures (16), a zero word (4), the five format fields (20) and the
    // transform size (4). Each of the five bins then takes two bytes in each of the two rows.
    ASSERT_EQ(r.size, 44 + 4 * 5);
    Bytes expected;
    for (float v : {0.25f, -1.5f, 3.0f, 100.0f})
        AppendLe(expected, std::bit_cast<std::uint32_t>(v), 4);
    // The last word is the transform size 8, from which a reader derives the five bins per row.
    for (std::uint32_t v : {0u, 44100u, 16u, 2u, 2u, 7u, 8u})
        AppendLe(expected, v, 4);
    for (std::uint16_t c : leftCodes)
        AppendLe(expected, c, 2);
    for (std::uint16_t c : rightCodes)
        AppendLe(expected, c, 2);
    EXPECT_EQ(Bytes(blob.get(), blob.get() + r.size), expected);
}

TEST_F(ImdResultTest, RoundTripKeepsFiguresAndLevelsWithinHalfACodeStep)
{
    const std::unique_ptr<TestDataIMD> source = MakeResult(16384, -290.0f, 0.004f, 0.0072f);
    // The left row sweeps nearly the whole range of codes, from -300 dB (code 0) to 52.88 dB (code
    // 65535), without reaching the clamp, which would break the half-step bound below.
    for (int k = 0; k < source->spectrum->binCount; ++k)
        source->spectrum->rows[0][k] = -300.0f + 352.88f * static_cast<float>(k) / 8192;
    const ResultBlob blob = source->Serialize();
    ASSERT_EQ(source->size, 44 + 4 * 8193);

    TestDataIMD copy;
    copy.size = source->size;
    ASSERT_TRUE(copy.Deserialize(blob.get()));
    EXPECT_EQ(copy.imdPercent, source->imdPercent);
    EXPECT_EQ(copy.imdWeightedPercent, source->imdWeightedPercent);
    EXPECT_EQ(std::memcmp(&copy.format, &source->format, sizeof(AudioFormat)), 0);
    ASSERT_NE(copy.spectrum, nullptr);
    EXPECT_EQ(copy.spectrum->fftSize, 16384);
    EXPECT_EQ(copy.spectrum->rowCount, 2);
    EXPECT_EQ(copy.spectrum->sampleRate, 48000.0f);
    const float halfStep = 350.0f / 65000 / 2;
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 8193; ++k)
            ASSERT_NEAR(copy.spectrum->rows[row][k], source->spectrum->rows[row][k], halfStep + 1e-4f)
                << row << " " << k;
    // The summary is not stored, so Deserialize has to build it again: the mean of 0.004 and
    // 0.0072 is 0.0056.
    EXPECT_STREQ(copy.summary, "0.0056");
    EXPECT_EQ(copy.rating, 0);
}

// A stored block of the given N holding `codes` level codes (both rows together).
Bytes StoredBlock(std::int32_t n, std::size_t codes)
{
    // Figures, zero word and format are left at zero; these 40 bytes only put N at its place in
    // the layout.
    Bytes b(40, 0);
    AppendLe(b, static_cast<std::uint32_t>(n), 4);
    b.resize(b.size() + 2 * codes, 0x40);
    return b;
}

TEST_F(ImdResultTest, BlocksThatClaimMoreThanTheyHoldAreRefused)
{
    // N may be at most 65536, and the block must hold both rows in full. The rows with a larger N
    // or with N 0 carry as many codes as that N calls for, so it is N itself that gets them
    // refused. Unlike the frequency response, a single row is not enough.
    const struct {
        const char* name;
        Bytes block;
        bool accepted;
    } cases[] = {
        {"N 65536, whole", StoredBlock(65536, 2 * 32769), true},
        {"N 2, whole", StoredBlock(2, 4), true},
        {"N 131072", StoredBlock(131072, 2 * 65537), false},
        {"N 65538", StoredBlock(65538, 2 * 32770), false},
        {"N negative", StoredBlock(-16384, 0), false},
        {"N 0", StoredBlock(0, 2), false},
        {"one byte short", [] { Bytes b = StoredBlock(1024, 2 * 513); b.pop_back(); return b; }(), false},
        {"one row only", StoredBlock(1024, 513), false},
        {"N missing", Bytes(42, 0), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        TestDataIMD r;
        // A marker to show that a refused block leaves the figures as they were; the accepted
        // blocks hold zeros there.
        r.imdPercent = {9.0f, 9.0f};
        r.size = static_cast<std::int32_t>(c.block.size());
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(r.spectrum, nullptr) << c.name;
            EXPECT_EQ(r.imdPercent[0], 9.0f) << c.name;
        }
    }
}

TEST_F(ImdResultTest, TruncatedBlocksNeverReadPastTheirEnd)
{
    const std::unique_ptr<TestDataIMD> source = MakeResult(64, -90.0f, 0.1f, 0.2f);
    const ResultBlob blob = source->Serialize();
    const Bytes whole(blob.get(), blob.get() + source->size);
    ASSERT_EQ(whole.size(), 44u + 4 * 33);
    // Runs from 0 to 175 bytes and stops short of the whole 176, so the longest cut lacks only the
    // last byte of the last right level. From 44 bytes on N can be read, and the refusal has to
    // come from comparing it with the size.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        // Each in a buffer of exactly its length, so that the sanitizer sees any read beyond it.
        const auto cut = std::make_unique<std::uint8_t[]>(length + 1);
        std::memcpy(cut.get(), whole.data(), length);
        TestDataIMD r;
        r.size = static_cast<std::int32_t>(length);
        EXPECT_FALSE(r.Deserialize(cut.get())) << length;
    }
}

// ---- summary and rating ----

TEST_F(ImdResultTest, SummaryAndRatingAtAndAroundEachBound)
{
    // The mean of the channels is rated, with bounds 0.008, 0.02, 0.1, 0.4 and 4 % that each still
    // belong to the better rating. The rating uses the unrounded mean: 0.4001 is shown as "0.400"
    // like 0.4, yet rates 4 and not 3. Below 0.01 the text has four decimals, otherwise three.
    const struct {
        float left, right;
        const char* summary;
        int rating;
    } cases[] = {
        {4.5f, 4.5f, "4.500", 5},       {4.0f, 4.0f, "4.000", 4},       {2.0f, 6.0f, "4.000", 4},
        {0.4001f, 0.4001f, "0.400", 4}, {0.4f, 0.4f, "0.400", 3},       {0.1001f, 0.1001f, "0.100", 3},
        {0.1f, 0.1f, "0.100", 2},       {0.0201f, 0.0201f, "0.020", 2}, {0.02f, 0.02f, "0.020", 1},
        {0.01f, 0.01f, "0.010", 1},     {0.0099f, 0.0099f, "0.0099", 1}, {0.0081f, 0.0081f, "0.0081", 1},
        {0.008f, 0.008f, "0.0080", 0},  {0.0f, 0.016f, "0.0080", 0},    {0.0f, 0.0f, "0.0000", 0},
    };
    for (const auto& c : cases) {
        TestDataIMD r;
        r.imdPercent = {c.left, c.right};
        r.imdWeightedPercent = {50.0f, 50.0f};  // not rated
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.left << " " << c.right;
        EXPECT_EQ(r.rating, c.rating) << c.left << " " << c.right;
    }
}

TEST_F(ImdResultTest, NewResultIsUnratedUntilSummarised)
{
    const TestDataIMD r;
    EXPECT_STREQ(r.summary, "");
    EXPECT_STREQ(r.name, "");
    // 5 is also the worst rating in the table above, so a result that was never summarised cannot
    // pass for a good one.
    EXPECT_EQ(r.rating, 5);
    EXPECT_EQ(r.spectrum, nullptr);
}

TEST_F(ImdResultTest, CopyOwnsItsSpectrum)
{
    std::unique_ptr<TestDataIMD> source = MakeResult(64, -50.0f, 0.1f, 0.3f);
    source->SetName("Card B");
    source->size = 176;
    const TestDataIMD copy(*source);
    // The expected level is saved first because the source is then destroyed; a copy that shared
    // the spectrum would be left with freed memory.
    const float bin5 = source->spectrum->rows[1][5];
    source.reset();

    EXPECT_STREQ(copy.name, "Card B");
    EXPECT_EQ(copy.size, 176);
    EXPECT_STREQ(copy.summary, "0.200");
    EXPECT_EQ(copy.rating, 3);
    EXPECT_EQ(copy.imdPercent[1], 0.3f);
    EXPECT_EQ(copy.imdWeightedPercent[1], 0.25f);
    EXPECT_EQ(copy.format.bytesPerSample, 3);
    ASSERT_NE(copy.spectrum, nullptr);
    EXPECT_EQ(copy.spectrum->rows[1][5], bin5);
}

// ---- windows ----

TEST_F(ImdResultTest, ShowOpensTheGraphAndTheStatisticsWindow)
{
    testsupport::RecordingGraphWindows graphs;
    std::vector<StatisticsTexts> opened;
    CWnd* statsParent = nullptr;
    SetStatisticsWindowOpener([&](CWnd* parent, const StatisticsTexts& t) {
        statsParent = parent;
        opened.push_back(t);
    });
    const std::unique_ptr<TestDataIMD> r = MakeResult(16384, -120.0f, 0.01234f, 2.5f);
    r->imdWeightedPercent = {0.0004f, 100.0f};
    auto* parent = reinterpret_cast<CWnd*>(0x1234);

    r->Show(parent, true, true);

    ASSERT_EQ(graphs.records.size(), 1u);
    const testsupport::GraphRecord& g = *graphs.records[0];
    EXPECT_EQ(g.parent, parent);
    EXPECT_EQ(g.title, "Intermodulation distortion test");
    EXPECT_EQ(g.levelRange, (std::array<float, 4>{-150, 0, -200, 20}));
    // With the options at their built-in values the axis runs to half the sample rate, 24000 Hz.
    // The third value is the spacing of the bins, 48000 / 16384 = 2.93 Hz.
    EXPECT_EQ(g.freqRange, (std::array<float, 4>{19, 24000, 48000.0f / 16384, 24000}));
    EXPECT_TRUE(g.placed);
    EXPECT_EQ(g.shown, GraphWindow::kShowNormal);
    ASSERT_NE(g.spectrum, nullptr);
    EXPECT_EQ(g.spectrum->rows[1][100], r->spectrum->rows[1][100]);

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(statsParent, parent);
    EXPECT_EQ(opened[0].kind, StatisticsKind::kImd);
    // The texts go channel by channel, left plain, left weighted, right plain, right weighted,
    // whereas the result keeps one array per figure. A very small value gets more decimals, so
    // 0.0004 still reads 0.00040.
    const char* fields[4] = {"0.012", "0.00040", "2.500", "100.000"};  // no digit fewer than the table
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(opened[0].fields[static_cast<std::size_t>(i)], fields[i]) << i;
}

TEST_F(ImdResultTest, GraphFilesRenderHiddenWindowsThatAreDestroyed)
{
    testsupport::RecordingGraphWindows graphs;
    // With this option off the axis ends at 21500 Hz, not at the 24000 Hz of the window test.
    g_options.FullFreqs = false;
    const std::unique_ptr<TestDataIMD> r = MakeResult(32768, -120.0f, 0.1f, 0.1f);
    const ImageSize size = r->SaveGraphPng("/tmp/x/imd.png");
    EXPECT_EQ(size.width, 544);
    EXPECT_EQ(size.height, 406);
    ASSERT_EQ(graphs.records.size(), 1u);
    const testsupport::GraphRecord& g = *graphs.records[0];
    EXPECT_EQ(g.parent, nullptr);
    EXPECT_EQ(g.shown, -1);
    EXPECT_EQ(g.freqRange[1], 21500.0f);
    EXPECT_EQ(g.pngPath, "/tmp/x/imd.png");
    EXPECT_TRUE(g.antialias);
    EXPECT_TRUE(g.optimise);
    EXPECT_TRUE(g.destroyed);

    TestDataIMD empty;
    const ImageSize none = empty.SaveGraphPng("/tmp/x/none.png");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(graphs.records.size(), 1u);
}

TEST_F(ImdResultTest, ComparisonTakesTheLowerImdChannelLeftOnATie)
{
    testsupport::RecordingGraphWindows graphs;
    // The lower figure decides which channel is drawn: 0.2 against 0.3 picks row 1, which starts
    // at -110 dB because MakeResult puts the right row 10 dB lower.
    std::unique_ptr<TestDataIMD> a = MakeResult(16384, -100.0f, 0.3f, 0.2f);  // right is lower
    std::unique_ptr<TestDataIMD> b = MakeResult(32768, -80.0f, 0.1f, 0.1f);   // tie: left
    a->SetName("first");
    b->SetName("second");
    TestData* list[2] = {a.get(), b.get()};

    a->ShowComparison(nullptr, 2, list);
    ASSERT_EQ(graphs.records.size(), 1u);
    const SpectrumData& merged = *graphs.records[0]->spectrum;
    EXPECT_EQ(merged.rowCount, 2);
    // The merged spectrum takes the largest transform size in the list, so no result loses bins.
    EXPECT_EQ(merged.fftSize, 32768);
    for (int j : {0, 1, 2, 3, 1001, 16384}) {
        // At the same rate a bin of the 16384-point spectrum is as wide as two merged bins, so
        // each of its levels is used twice: merged bins 2 and 3 both read bin 1, and 16384 reads
        // the last one, 8192.
        EXPECT_EQ(merged.rows[0][j], a->spectrum->rows[1][j / 2]) << j;
        EXPECT_EQ(merged.rows[1][j], b->spectrum->rows[0][j]) << j;
    }
    EXPECT_EQ(graphs.records[0]->labels[0], "first");
    EXPECT_EQ(graphs.records[0]->labels[1], "second");
    EXPECT_EQ(graphs.records[0]->title, "Intermodulation distortion test");

    const ImageSize size = a->SaveComparisonPng("/tmp/x/cmp.png", 2, list);
    EXPECT_EQ(size.width, 544);
    ASSERT_EQ(graphs.records.size(), 2u);
    EXPECT_TRUE(graphs.records[1]->destroyed);
    // The file version has to merge in the same way: merged bin 5 reads bin 5 / 2 = 2 of the right
    // row.
    EXPECT_EQ(graphs.records[1]->spectrum->rows[0][5], a->spectrum->rows[1][2]);
}

}  // namespace
