// The THD result: its block layout, summary and rating, copies, and what it hands to the graph
// and statistics windows.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/views/GraphWindow.h"
#include "engine/results/ResultContainers.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/thd/TestDataTHD.h"

namespace {

// ---- a graph window that records what it is given ----

struct GraphLog {
    int created = 0;
    int destroyed = 0;
    CWnd* parent = nullptr;
    // This is a deep copy of the last spectrum handed over, so a test can still read it after the
    // window or the caller's spectrum has gone.
    std::unique_ptr<SpectrumData> data;
    float levelRange[4] = {};
    float freqRange[4] = {};
    std::string title;
    std::vector<std::string> labels = std::vector<std::string>(GraphWindow::kLabelCount);
    bool placed = false;
    // -1 means Show was never called, which is how the tests tell a hidden render from a displayed
    // window.
    int shown = -1;
    std::string pngPath;
    bool antialias = false;
    bool optimise = false;
    // Windows are added by their constructor and removed by DestroyWindow. Whatever is left after
    // a test body is still open, and TearDown closes it.
    std::vector<GraphWindow*> alive;
};

// Instances must come from new, since DestroyWindow deletes the object. The log is held by
// reference and has to outlive each window. Calls the tests have no interest in are empty
// overrides.
class FakeGraphWindow : public GraphWindow {
public:
    explicit FakeGraphWindow(GraphLog& log) : log_(log) { log_.alive.push_back(this); }
    void SetSpectrumData(const SpectrumData* data) override { log_.data = std::make_unique<SpectrumData>(*data); }
    void SetFrData(const FRData*) override {}
    void UpdateSpectrumData(const SpectrumData*) override {}
    void SetLevelRange(float a, float b, float c, float d) override
    {
        // The four arguments are stored in call order so that a test can compare the whole range
        // with one memcmp.
        const float v[4] = {a, b, c, d};
        std::memcpy(log_.levelRange, v, sizeof v);
    }
    void SetFreqRange(float a, float b, float c, float d) override
    {
        const float v[4] = {a, b, c, d};
        std::memcpy(log_.freqRange, v, sizeof v);
    }
    void SetLevelFit(LevelFit) override {}
    void SetTitle(const char* text) override { log_.title = text; }
    void SetCurveLabel(int index, const char* text) override { log_.labels.at(index) = text; }
    void SetCurveOffset(int, float) override {}
    void SetYUnit(int) override {}
    void SetTopsMode(bool) override {}
    void SetOversampling(int) override {}
    void SetShowLabels(bool) override {}
    void SetShowInfo(bool) override {}
    void SetInfoText(const char*) override {}
    void SetSlotCurves(bool) override {}
    void PlaceDefault() override { log_.placed = true; }
    void MoveWindow(int, int, int, int) override {}
    void ScreenSize(int* w, int* h) const override { *w = 1920, *h = 1080; }
    int Show(int command) override
    {
        log_.shown = command;
        return 1;
    }
    void Repaint() override {}
    // No file is written. The fixed 544 x 406 lets a test check that the image size travels back
    // to the caller unchanged.
    GraphImageSize SavePng(const char* path, bool antialias, bool optimise) override
    {
        log_.pngPath = path;
        log_.antialias = antialias;
        log_.optimise = optimise;
        return {544, 406};
    }
    void DestroyWindow() override
    {
        // The log is updated before the delete, because log_ is a member and may not be touched
        // once the object is gone.
        ++log_.destroyed;
        std::erase(log_.alive, this);
        delete this;
    }
    void SetOwnerPointer(GraphWindow**) override {}

private:
    GraphLog& log_;
};

class ThdResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Options are global, so each test starts again from the built-in values. The 24000 Hz
        // upper limit expected further down depends on them, as clearing FullFreqs lowers it to
        // 21500 Hz.
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetStatisticsWindowOpener();
        // The factory captures this fixture by pointer, so it must not stay installed after the
        // test. TearDown resets it.
        SetGraphWindowFactory([this](CWnd* parent) -> GraphWindow* {
            ++graph.created;
            graph.parent = parent;
            return new FakeGraphWindow(graph);
        });
    }
    void TearDown() override
    {
        // Shown windows delete themselves when the user closes them; here the test does.
        while (!graph.alive.empty())
            graph.alive.back()->DestroyWindow();
        // This comes after the loop has emptied the list, and it drops the lambda that points into
        // this fixture before the fixture is destroyed.
        ResetGraphWindowFactory();
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }

    GraphLog graph;
};

// A result with an n-point spectrum whose bin k reads base + k / 100 dB.
std::unique_ptr<TestDataTHD> MakeResult(int n, float base, float thdLeft, float thdRight)
{
    // The two channels get different values throughout, and row 1 lies 10 dB below row 0, so
    // swapped channels show up. With base -120, bin 100 reads -119 dB on the left and -129 dB on
    // the right.
    auto r = std::make_unique<TestDataTHD>();
    r->thdPercent = {thdLeft, thdRight};
    r->thdNoisePercent = {0.0125f, 0.25f};
    r->thdNoiseWeightedPercent = {0.5f, 1.75f};
    r->reserved = {0xDEADBEEFu, 0x01020304u};
    r->format = {48000, 16, 2, 2, 3};
    r->spectrum = std::make_unique<SpectrumData>(2, n, 48000.0f);
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < r->spectrum->binCount; ++k)
            r->spectrum->rows[row][k] = base + static_cast<float>(k) / 100 - 10.0f * row;
    // The summary and rating derive from thdPercent and do not follow later changes to it, so this
    // call has to come after the percentages are set.
    r->UpdateSummary();
    return r;
}

// The blob carries no length of its own. The size has to be the result's size field, which
// Serialize fills in, so call that first.
std::vector<std::uint8_t> Bytes(const ResultBlob& blob, int size)
{
    return std::vector<std::uint8_t>(blob.get(), blob.get() + size);
}

// Shifting puts the low byte first whatever the host's byte order: 0xCAFEF00D with 4 bytes gives
// 0D F0 FE CA. With 2 bytes the upper half is dropped.
void AppendLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// ---- block ----

TEST_F(ThdResultTest, BlockFollowsTheLayoutByteForByte)
{
    TestDataTHD r;
    r.thdPercent = {0.5f, -1.25f};
    r.thdNoisePercent = {2.0f, 100.0f};
    r.thdNoiseWeightedPercent = {0.001f, 3.5f};
    r.reserved = {0xCAFEF00Du, 7u};
    r.format = {96000, 33, 2, 4, 5};
    // An 8-point spectrum has 8 / 2 + 1 = 5 bins per row, which matches the five levels and codes
    // listed for each channel.
    r.spectrum = std::make_unique<SpectrumData>(2, 8, 96000.0f);
    // Level codes worked out by hand: trunc((dB + 300) * 65000 / 350 + 0.5).
    const float left[5] = {0.0f, -300.0f, -100.0f, -150.0f, 52.88f};
    // For 0 dB, 300 * 65000 / 350 + 0.5 = 55714.79, which truncates to 55714. For 52.88 dB the
    // result is 65535.36, so that level just reaches the largest 16-bit code.
    const std::uint16_t leftCodes[5] = {55714, 0, 37143, 27857, 65535};
    const float right[5] = {-400.0f, 60.0f, -299.99f, -3.0f, 10.0f};
    const std::uint16_t rightCodes[5] = {0, 65535, 2, 55157, 57571};  // out of range: clamped
    std::memcpy(r.spectrum->rows[0], left, sizeof left);
    std::memcpy(r.spectrum->rows[1], right, sizeof right);

    const ResultBlob blob = r.Serialize();
    // The fixed part is six floats, two reserved words and seven integers, 15 * 4 = 60 bytes. Each
    // of the 5 bins then adds one 2-byte code per channel.
    ASSERT_EQ(r.size, 60 + 4 * 5);

    std::vector<std::uint8_t> expected;
    for (float v : {0.5f, -1.25f, 2.0f, 100.0f, 0.001f, 3.5f})
        AppendLe(expected, std::bit_cast<std::uint32_t>(v), 4);
    AppendLe(expected, 0xCAFEF00Du, 4);
    AppendLe(expected, 7u, 4);
    // A zero word at offset 32 precedes the five format fields, and the last word, at offset 56,
    // is the FFT size. The code rows follow one after the other, not interleaved.
    for (std::uint32_t v : {0u, 96000u, 33u, 2u, 4u, 5u, 8u})
        AppendLe(expected, v, 4);
    for (std::uint16_t c : leftCodes)
        AppendLe(expected, c, 2);
    for (std::uint16_t c : rightCodes)
        AppendLe(expected, c, 2);
    EXPECT_EQ(Bytes(blob, r.size), expected);
}

TEST_F(ThdResultTest, RoundTripKeepsValuesAndLevelsWithinHalfACodeStep)
{
    const std::unique_ptr<TestDataTHD> source = MakeResult(16384, -290.0f, 0.004f, 0.003f);
    // Levels across the whole code range, -300 .. +52.88 dB.
    for (int k = 0; k < source->spectrum->binCount; ++k)
        source->spectrum->rows[0][k] = -300.0f + 352.88f * static_cast<float>(k) / 8192;
    const ResultBlob blob = source->Serialize();

    TestDataTHD copy;
    // Deserialize receives a bare pointer and takes the block's length from size, so this must be
    // set before the call.
    copy.size = source->size;
    ASSERT_TRUE(copy.Deserialize(blob.get()));
    EXPECT_EQ(copy.thdPercent, source->thdPercent);
    EXPECT_EQ(copy.thdNoisePercent, source->thdNoisePercent);
    EXPECT_EQ(copy.thdNoiseWeightedPercent, source->thdNoiseWeightedPercent);
    EXPECT_EQ(copy.reserved, source->reserved);
    EXPECT_EQ(std::memcmp(&copy.format, &source->format, sizeof(AudioFormat)), 0);
    ASSERT_NE(copy.spectrum, nullptr);
    EXPECT_EQ(copy.spectrum->fftSize, 16384);
    EXPECT_EQ(copy.spectrum->sampleRate, 48000.0f);
    // One code step is 350 / 65000, about 0.0054 dB, so rounding to the nearest code errs by at
    // most 0.0027 dB. The extra 1e-4 in the check allows for float rounding near 300.
    const float halfStep = 350.0f / 65000 / 2;
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 8193; ++k)
            ASSERT_NEAR(copy.spectrum->rows[row][k], source->spectrum->rows[row][k], halfStep + 1e-4f)
                << row << " " << k;
    // The block stores neither summary nor rating, so Deserialize has to rebuild them. The mean of
    // 0.004 and 0.003 is 0.0035, above the 0.003 bound and below 0.01, hence rating 1.
    EXPECT_STREQ(copy.summary, "0.0035");
    EXPECT_EQ(copy.rating, 1);
}

// A stored block of the given N holding `codes` level codes per row (not necessarily N/2 + 1).
std::vector<std::uint8_t> StoredBlock(std::int32_t n, std::size_t codes)
{
    // The 56 zero bytes stand for everything ahead of N. Each code takes 2 bytes in each of two
    // rows, hence 4 * codes.
    std::vector<std::uint8_t> b(56, 0);
    AppendLe(b, static_cast<std::uint32_t>(n), 4);
    b.resize(b.size() + 4 * codes, 0x40);
    return b;
}

TEST_F(ThdResultTest, BlocksThatClaimMoreThanTheyHoldAreRefused)
{
    // N = 65536 is the largest size accepted; 131072 is refused although its block is complete. N
    // = 1024 needs 4 * 513 = 2052 code bytes, and 256 codes per row supply only 1024. The 58-byte
    // block ends halfway through N.
    const struct {
        const char* name;
        std::vector<std::uint8_t> block;
        bool accepted;
    } cases[] = {
        {"N 65536, whole", StoredBlock(65536, 32769), true},
        {"N 131072", StoredBlock(131072, 65537), false},
        {"N negative", StoredBlock(-65536, 0), false},
        {"N 0", StoredBlock(0, 1), false},
        {"one byte short", [] { auto b = StoredBlock(1024, 513); b.pop_back(); return b; }(), false},
        {"codes of one row only", StoredBlock(1024, 256), false},
        {"N missing", std::vector<std::uint8_t>(58, 0), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        TestDataTHD r;
        // A recognisable value that must survive a refusal, which shows that the checks run before
        // any field is written.
        r.thdPercent = {9.0f, 9.0f};
        r.size = static_cast<std::int32_t>(c.block.size());
        // The empty case passes a null pointer with size 0, so the length has to be checked before
        // the pointer is used.
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            // Refused before anything was built or changed.
            EXPECT_EQ(r.spectrum, nullptr) << c.name;
            EXPECT_EQ(r.thdPercent[0], 9.0f) << c.name;
        }
    }
}

TEST_F(ThdResultTest, TruncatedAndMutatedBlocksNeverReadPastTheirEnd)
{
    const std::unique_ptr<TestDataTHD> source = MakeResult(64, -90.0f, 0.1f, 0.2f);
    const ResultBlob blob = source->Serialize();
    const std::vector<std::uint8_t> whole = Bytes(blob, source->size);
    ASSERT_EQ(whole.size(), 60u + 4 * 33);
    // Every shorter block, each in a buffer of exactly its length (the sanitizer sees any read
    // beyond it).
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const auto cut = std::make_unique<std::uint8_t[]>(length + 1);
        std::memcpy(cut.get(), whole.data(), length);
        TestDataTHD r;
        r.size = static_cast<std::int32_t>(length);
        EXPECT_FALSE(r.Deserialize(cut.get())) << length;
    }
    // N replaced: accepted exactly when 2 <= N <= 65536 and the block holds its 4 (N/2 + 1) bytes.
    std::uint32_t state = 12345;
    for (int i = 0; i < 2000; ++i) {
        state = state * 1664525u + 1013904223u;
        // Every third N is an arbitrary 32-bit pattern, negatives included. The others fall in -20
        // .. 139, close to both limits: this 192-byte block has room for 33 codes per row, so N
        // from 2 to 65 is accepted.
        const std::int32_t n = (i % 3 == 0) ? static_cast<std::int32_t>(state) : static_cast<std::int32_t>(state % 160) - 20;
        std::vector<std::uint8_t> block = whole;
        std::memcpy(block.data() + 56, &n, 4);
        TestDataTHD r;
        r.size = static_cast<std::int32_t>(block.size());
        // N / 2 rounds down, so an odd N such as 65 needs the same 33 codes as 64 and still fits.
        const bool fits = n >= 2 && n <= 65536 && 60 + 4 * (static_cast<std::int64_t>(n) / 2 + 1) <= r.size;
        EXPECT_EQ(r.Deserialize(block.data()), fits) << n;
    }
}

// ---- summary and rating ----

TEST_F(ThdResultTest, SummaryAndRatingAtAndAroundEachBound)
{
    // Ratings follow the unrounded mean of both channels, and a value equal to a bound gets the
    // better rating: 0.2001 and 0.2 both read "0.200" but rate 4 and 3. As a double, 0.2f lies
    // slightly above 0.2, so the equal cases also rely on bounds compared at float precision. Text
    // has three decimals from 0.01 up and four below.
    const struct {
        float left, right;
        const char* summary;
        int rating;
    } cases[] = {
        {2.5f, 2.5f, "2.500", 5},      {2.0f, 2.0f, "2.000", 4},       {1.0f, 3.0f, "2.000", 4},
        {0.2001f, 0.2001f, "0.200", 4}, {0.2f, 0.2f, "0.200", 3},       {0.0501f, 0.0501f, "0.050", 3},
        {0.05f, 0.05f, "0.050", 2},     {0.0101f, 0.0101f, "0.010", 2}, {0.01f, 0.01f, "0.010", 1},
        {0.0f, 0.02f, "0.010", 1},      {0.0099f, 0.0099f, "0.0099", 1}, {0.0031f, 0.0031f, "0.0031", 1},
        {0.003f, 0.003f, "0.0030", 0},  {0.0f, 0.0f, "0.0000", 0},
    };
    for (const auto& c : cases) {
        TestDataTHD r;
        r.thdPercent = {c.left, c.right};
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.left << " " << c.right;
        EXPECT_EQ(r.rating, c.rating) << c.left << " " << c.right;
    }
}

TEST_F(ThdResultTest, NewResultIsUnratedUntilSummarised)
{
    const TestDataTHD r;
    EXPECT_STREQ(r.summary, "");
    EXPECT_STREQ(r.name, "");
    // 5 is also the rating of the highest distortion, so only the empty summary marks a result
    // that has not been summarised.
    EXPECT_EQ(r.rating, 5);
    EXPECT_EQ(r.spectrum, nullptr);
}

// ---- copies ----

TEST_F(ThdResultTest, CopyOwnsItsSpectrum)
{
    std::unique_ptr<TestDataTHD> source = MakeResult(64, -50.0f, 0.1f, 0.2f);
    source->SetName("Card A");
    // A 64-point block would take 192 bytes. The different number shows that the copy takes this
    // field over as it stands.
    source->size = 188;
    const TestDataTHD copy(*source);
    const float bin5 = source->spectrum->rows[1][5];
    // The source goes before the copy is examined. A spectrum shared between the two would be
    // dangling by the time its bin is read.
    source.reset();

    EXPECT_STREQ(copy.name, "Card A");
    EXPECT_EQ(copy.size, 188);
    EXPECT_STREQ(copy.summary, "0.150");
    EXPECT_EQ(copy.rating, 3);
    EXPECT_EQ(copy.thdNoiseWeightedPercent[1], 1.75f);
    EXPECT_EQ(copy.reserved[0], 0xDEADBEEFu);
    EXPECT_EQ(copy.format.deviceListIndex, 3);
    ASSERT_NE(copy.spectrum, nullptr);
    EXPECT_EQ(copy.spectrum->rows[1][5], bin5);
}

// ---- windows ----

TEST_F(ThdResultTest, ShowOpensTheGraphAndTheStatisticsWindow)
{
    std::vector<StatisticsTexts> opened;
    CWnd* statsParent = nullptr;
    // The lambda refers to locals of this test, so it must not be called once the body has
    // returned; TearDown removes it.
    SetStatisticsWindowOpener([&](CWnd* parent, const StatisticsTexts& t) {
        statsParent = parent;
        opened.push_back(t);
    });
    const std::unique_ptr<TestDataTHD> r = MakeResult(16384, -120.0f, 0.0123f, 1.5f);
    r->thdNoisePercent = {-400.0f, 0.00049f};
    // This is a made-up address that is only compared. The fakes never dereference it, and neither
    // may anything else reached from here.
    auto* parent = reinterpret_cast<CWnd*>(0x1234);

    r->Show(parent, true, true);

    EXPECT_EQ(graph.created, 1);
    EXPECT_EQ(graph.parent, parent);
    EXPECT_EQ(graph.title, "THD test");
    const float levels[4] = {-150, 0, -200, 20};
    EXPECT_EQ(std::memcmp(graph.levelRange, levels, sizeof levels), 0);
    // 24000 is half the 48000 Hz sample rate, and 48000 / 16384, about 2.93 Hz, is the spacing of
    // the bins.
    const float freqs[4] = {19, 24000, 48000.0f / 16384, 24000};
    EXPECT_EQ(std::memcmp(graph.freqRange, freqs, sizeof freqs), 0);
    EXPECT_TRUE(graph.placed);
    EXPECT_EQ(graph.shown, GraphWindow::kShowNormal);
    ASSERT_NE(graph.data, nullptr);
    EXPECT_EQ(graph.data->rows[0][100], r->spectrum->rows[0][100]);

    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(statsParent, parent);
    EXPECT_EQ(opened[0].kind, StatisticsKind::kThd);
    // Left channel first, then right, each as THD, THD with noise and weighted THD with noise.
    // 0.00049 keeps two significant digits where three decimals would show 0.000.
    const char* fields[6] = {"0.012", "N/A", "0.500", "1.500", "0.00049", "1.750"};  // -400: silent
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(opened[0].fields[i], fields[i]) << i;
}

TEST_F(ThdResultTest, GraphStopsAt21500HzWithoutFullFrequencies)
{
    // Half the sample rate is still 24000 Hz here, so the 21500 comes from the option alone.
    g_options.FullFreqs = false;
    const std::unique_ptr<TestDataTHD> r = MakeResult(16384, -120.0f, 0.1f, 0.1f);
    r->Show(nullptr, false, true);
    EXPECT_EQ(graph.freqRange[1], 21500.0f);
}

TEST_F(ThdResultTest, SaveGraphRendersHiddenAndDestroysTheWindow)
{
    const std::unique_ptr<TestDataTHD> r = MakeResult(16384, -120.0f, 0.1f, 0.1f);
    const ImageSize size = r->SaveGraphPng("/tmp/x/thd.png");
    EXPECT_EQ(size.width, 544);
    EXPECT_EQ(size.height, 406);
    EXPECT_EQ(graph.parent, nullptr);
    EXPECT_EQ(graph.shown, -1);
    EXPECT_EQ(graph.pngPath, "/tmp/x/thd.png");
    EXPECT_TRUE(graph.antialias);
    EXPECT_TRUE(graph.optimise);
    // SaveGraphPng destroys the window itself, so nothing is left for TearDown to close.
    EXPECT_EQ(graph.destroyed, 1);

    // A result without a spectrum returns a 0 x 0 image and never asks the factory for a window,
    // so the count stays at 1.
    TestDataTHD empty;
    const ImageSize none = empty.SaveGraphPng("/tmp/x/none.png");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(graph.created, 1);
}

TEST_F(ThdResultTest, ComparisonTakesTheLowerThdChannelAndRepeatsSmallerSpectra)
{
    std::unique_ptr<TestDataTHD> a = MakeResult(16384, -100.0f, 0.3f, 0.2f);  // right is lower
    std::unique_ptr<TestDataTHD> b = MakeResult(65536, -80.0f, 0.1f, 0.1f);   // tie: left
    a->SetName("first");
    b->SetName("second");
    TestData* list[2] = {a.get(), b.get()};

    a->ShowComparison(nullptr, 2, list);

    ASSERT_NE(graph.data, nullptr);
    const SpectrumData& merged = *graph.data;
    EXPECT_EQ(merged.rowCount, 2);
    // The merged spectrum takes the largest FFT size. 65536 / 16384 = 4, so each bin of the first
    // result fills four merged bins: bin 7 reads source bin 1, and the last, 32768, reads 8192.
    EXPECT_EQ(merged.fftSize, 65536);
    for (int j : {0, 1, 3, 4, 7, 1001, 32768}) {
        EXPECT_EQ(merged.rows[0][j], a->spectrum->rows[1][j / 4]) << j;
        EXPECT_EQ(merged.rows[1][j], b->spectrum->rows[0][j]) << j;
    }
    EXPECT_EQ(graph.labels[0], "first");
    EXPECT_EQ(graph.labels[1], "second");
    EXPECT_EQ(graph.shown, GraphWindow::kShowNormal);

    const ImageSize size = a->SaveComparisonPng("/tmp/x/cmp.png", 2, list);
    EXPECT_EQ(size.width, 544);
    // Only the window made for the image is destroyed. The one ShowComparison opened stays until
    // TearDown.
    EXPECT_EQ(graph.destroyed, 1);
    EXPECT_EQ(graph.data->rows[0][5], a->spectrum->rows[1][1]);
}

TEST_F(ThdResultTest, NothingOpensWithoutInstalledWindows)
{
    // SetUp has already reset the statistics opener, so with the factory gone too, Show and
    // SaveGraphPng have no window to open and must return quietly, the latter with an empty size.
    ResetGraphWindowFactory();
    const std::unique_ptr<TestDataTHD> r = MakeResult(16384, -120.0f, 0.1f, 0.1f);
    r->Show(nullptr, true, true);
    const ImageSize size = r->SaveGraphPng("/tmp/x/thd.png");
    EXPECT_EQ(size.width, 0);
    EXPECT_EQ(graph.created, 0);
}

}  // namespace
