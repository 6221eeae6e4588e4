// The noise level and dynamic range results: their block layouts, summaries and ratings,
// copies, and what they hand to the graph and statistics windows.
#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "engine/views/GraphWindow.h"
#include "engine/results/ResultContainers.h"
#include "engine/slots/ResultCopy.h"
#include "engine/slots/ResultsFile.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "tests/support/RecordingGraphWindow.h"
#include "tests/support/TestSupport.h"

namespace {

// ---- what the shared tests need to know of each class ----

struct NoiseKind {
    using Result = TestDataNoise;
    static constexpr int kTestId = kTestNoise;
    // Eight floats (32 bytes) and seven 32-bit words (28 bytes), the last five of them the audio
    // format. The layout test below spells them out.
    static constexpr std::size_t kHeadBytes = 60;  // bytes before N
    static constexpr const char* kTitle = "Noise level";
    static const SpectrumData* Spectrum(const Result& r) { return r.spectrum.get(); }
    static void SetSpectrum(Result& r, std::unique_ptr<SpectrumData> s) { r.spectrum = std::move(s); }
    // The values the comparison chooses a channel by.
    static void SetWeighted(Result& r, float left, float right) { r.noiseWeightedDb = {left, right}; }
    // The values all differ, so two fields or channels that change places in a block or a copy
    // show up as a mismatch.
    static void SetValues(Result& r)
    {
        r.noiseDb = {-91.25f, -92.5f};
        r.noiseWeightedDb = {-93.75f, -95.0f};
        r.peakDb = {-80.5f, -81.0f};
        r.dcPercent = {0.0125f, -0.5f};
    }
    // Index 2 must stay the left weighted value in both kinds: the test of refused blocks reads
    // Values(r)[2] to see whether SetWeighted's number survived.
    static std::vector<float> Values(const Result& r)
    {
        return {r.noiseDb[0], r.noiseDb[1], r.noiseWeightedDb[0], r.noiseWeightedDb[1],
                r.peakDb[0],  r.peakDb[1],  r.dcPercent[0],       r.dcPercent[1]};
    }
};

struct DrKind {
    using Result = TestDataDR;
    static constexpr int kTestId = kTestDR;
    // Six floats (24 bytes) and six 32-bit words (24 bytes): there is no peak level here, and one
    // word less before the format than in the noise block.
    static constexpr std::size_t kHeadBytes = 48;
    static constexpr const char* kTitle = "Dynamic range test";
    static const SpectrumData* Spectrum(const Result& r) { return r.spectrum; }
    // This class takes its spectrum through a setter and hands out a plain pointer, while the
    // noise result exposes the owning pointer itself. The two accessors hide that from the shared
    // tests.
    static void SetSpectrum(Result& r, std::unique_ptr<SpectrumData> s) { r.SetSpectrum(std::move(s)); }
    static void SetWeighted(Result& r, float left, float right) { r.drWeightedDb = {left, right}; }
    static void SetValues(Result& r)
    {
        r.drDb = {91.25f, 92.5f};
        r.drWeightedDb = {93.75f, 95.0f};
        r.dcPercent = {0.0125f, -0.5f};
    }
    static std::vector<float> Values(const Result& r)
    {
        return {r.drDb[0], r.drDb[1], r.drWeightedDb[0], r.drWeightedDb[1], r.dcPercent[0], r.dcPercent[1]};
    }
};

// Gives each test fresh global options and recording windows. The options and the statistics
// opener outlive a test, so they are put back both before and after it; otherwise one test's
// settings would reach the next.
class ResultFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetStatisticsWindowOpener();
        graphs = std::make_unique<testsupport::RecordingGraphWindows>();
        // The opener captures this fixture, so TearDown has to remove it before the fixture's
        // members go away.
        SetStatisticsWindowOpener([this](CWnd* parent, const StatisticsTexts& t) {
            statsParent = parent;
            opened.push_back(t);
        });
    }
    void TearDown() override
    {
        graphs.reset();
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }

    std::unique_ptr<testsupport::RecordingGraphWindows> graphs;
    std::vector<StatisticsTexts> opened;
    CWnd* statsParent = nullptr;
};

// A two-row n-point spectrum at 48 kHz whose bin k reads base + k / 100 dB (row 1 10 dB lower).
std::unique_ptr<SpectrumData> Ramp(int n, float base)
{
    // The 10 dB between the rows lets a comparison of single bins tell which channel was read.
    // With base -50, bin 5 is -49.95 in row 0 and -59.95 in row 1.
    auto s = std::make_unique<SpectrumData>(2, n, 48000.0f);
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < s->binCount; ++k)
            s->rows[row][k] = base + static_cast<float>(k) / 100 - 10.0f * static_cast<float>(row);
    return s;
}

template <class Kind>
std::unique_ptr<typename Kind::Result> MakeResult(int n, float base)
{
    auto r = std::make_unique<typename Kind::Result>();
    Kind::SetValues(*r);
    // The last number is deviceListIndex, which the copy test looks for again.
    r->format = {48000, 16, 2, 2, 3};
    Kind::SetSpectrum(*r, Ramp(n, base));
    // The summary is derived from the weighted values, so this has to follow SetValues. Tests that
    // change those values later keep the old summary unless they call it again.
    r->UpdateSummary();
    return r;
}

std::vector<std::uint8_t> Bytes(const ResultBlob& blob, int size)
{
    return std::vector<std::uint8_t>(blob.get(), blob.get() + size);
}

void AppendLe(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes = 4)
{
    // Writes the low byte first whatever the host's byte order: 96000 is 0x00017700 and becomes 00
    // 77 01 00. With bytes = 2 only the lower half of v is written, as the level codes need.
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void AppendFloats(std::vector<std::uint8_t>& out, std::initializer_list<float> values)
{
    for (float v : values)
        AppendLe(out, std::bit_cast<std::uint32_t>(v));
}

// A spectrum of 8 points whose level codes are worked out by hand:
// trunc((dB + 300) * 65000 / 350 + 0.5), levels outside -300 .. +52.88 dB clamped.
std::unique_ptr<SpectrumData> HandCodedSpectrum(float rate)
{
    // Eight points make 8 / 2 + 1 = 5 bins, the length of the two arrays copied below. The right
    // row starts with one level below the code range and one above it, to reach both clamps.
    auto s = std::make_unique<SpectrumData>(2, 8, rate);
    const float left[5] = {0.0f, -300.0f, -100.0f, -150.0f, 52.88f};
    const float right[5] = {-400.0f, 60.0f, -299.99f, -3.0f, 10.0f};
    std::memcpy(s->rows[0], left, sizeof left);
    std::memcpy(s->rows[1], right, sizeof right);
    return s;
}

void AppendHandCodes(std::vector<std::uint8_t>& out)
{
    // The whole left row comes first, then the right one; the channels are not interleaved. For
    // -100 dB, 200 * 65000 / 350 + 0.5 = 37143.36, cut to 37143; for -299.99 dB, 2.36 becomes 2;
    // -400 dB clamps to 0 and 60 dB to 65535.
    for (std::uint16_t c : {55714, 0, 37143, 27857, 65535, 0, 65535, 2, 55157, 57571})
        AppendLe(out, c, 2);
}

// ---- the layouts ----

using NoiseResultTest = ResultFixture;
using DrResultTest = ResultFixture;

// Compares against bytes built by hand rather than by reading back, because a writer and a reader
// that share the same mistake would still agree with each other.
TEST_F(NoiseResultTest, BlockFollowsTheLayoutByteForByte)
{
    TestDataNoise r;
    r.noiseDb = {-90.5f, -91.25f};
    r.noiseWeightedDb = {-93.0f, -400.0f};
    r.peakDb = {-70.125f, 0.0f};
    r.dcPercent = {0.015625f, -2.5f};
    r.format = {96000, 33, 2, 4, 5};
    r.spectrum = HandCodedSpectrum(96000.0f);

    // Serialize returns only the bytes and leaves their count in r.size, so the size has to be
    // read after the call.
    const ResultBlob blob = r.Serialize();
    // 60 bytes of head and 4 for N make 64; two rows of five 2-byte codes add 20, so 84 in all.
    ASSERT_EQ(r.size, 64 + 4 * 5);
    std::vector<std::uint8_t> expected;
    // The -400 goes in as it is: the clamp to the code range applies to spectrum levels, not to
    // these floats.
    AppendFloats(expected, {-90.5f, -91.25f, -93.0f, -400.0f, -70.125f, 0.0f, 0.015625f, -2.5f});
    // Two zero words, the five format fields in their order of declaration, then N.
    for (std::uint32_t v : {0u, 0u, 96000u, 33u, 2u, 4u, 5u, 8u})
        AppendLe(expected, v);
    AppendHandCodes(expected);
    EXPECT_EQ(Bytes(blob, r.size), expected);
}

TEST_F(DrResultTest, BlockFollowsTheLayoutByteForByte)
{
    TestDataDR r;
    r.drDb = {90.5f, 91.25f};
    r.drWeightedDb = {93.0f, 400.0f};
    r.dcPercent = {0.015625f, -2.5f};
    r.format = {44100, 24, 2, 3, 7};
    r.SetSpectrum(HandCodedSpectrum(44100.0f));

    const ResultBlob blob = r.Serialize();
    ASSERT_EQ(r.size, 52 + 4 * 5);
    std::vector<std::uint8_t> expected;
    AppendFloats(expected, {90.5f, 91.25f, 93.0f, 400.0f, 0.015625f, -2.5f});
    // One zero word here, where the noise block has two; format and N follow in the same order.
    for (std::uint32_t v : {0u, 44100u, 24u, 2u, 3u, 7u, 8u})
        AppendLe(expected, v);
    AppendHandCodes(expected);
    EXPECT_EQ(Bytes(blob, r.size), expected);
}

// A stored range may carry a minus sign. Reading has to drop it before the summary is made, or the
// mean of -99 and -100 would be shown as -99.5 and get the worst rating instead of 0.
TEST_F(DrResultTest, NegativeStoredRangesReadBackPositive)
{
    TestDataDR source;
    source.drDb = {-96.5f, -97.5f};
    source.drWeightedDb = {-99.0f, -100.0f};
    source.dcPercent = {-0.25f, 0.5f};
    source.SetSpectrum(Ramp(64, -120.0f));
    const ResultBlob blob = source.Serialize();

    TestDataDR r;
    // Deserialize gets a bare pointer and learns the block's length from size, so size must be set
    // first.
    r.size = source.size;
    ASSERT_TRUE(r.Deserialize(blob.get()));
    EXPECT_EQ(r.drDb, (std::array<float, 2>{96.5f, 97.5f}));
    EXPECT_EQ(r.drWeightedDb, (std::array<float, 2>{99.0f, 100.0f}));
    EXPECT_EQ(r.dcPercent, (std::array<float, 2>{-0.25f, 0.5f}));  // DC keeps its sign
    EXPECT_STREQ(r.summary, "99.5");
    EXPECT_EQ(r.rating, 0);
}

// ---- summaries and ratings ----

TEST_F(NoiseResultTest, SummaryAndRatingAtAndAroundEachBound)
{
    // The summary is the mean of the two weighted levels and the rating follows from that mean:
    // -45 and -55 give -50.0 and 4. A level exactly on a bound (-50, -65, -80, -90, -95) already
    // gets the better, lower rating.
    const struct {
        float left, right;
        const char* summary;
        int rating;
    } cases[] = {
        {-40.0f, -40.0f, "-40.0", 5},  {-49.9f, -49.9f, "-49.9", 5},  {-50.0f, -50.0f, "-50.0", 4},
        {-45.0f, -55.0f, "-50.0", 4},  {-64.9f, -64.9f, "-64.9", 4},  {-65.0f, -65.0f, "-65.0", 3},
        {-80.0f, -80.0f, "-80.0", 2},  {-79.9f, -79.9f, "-79.9", 3},  {-90.0f, -90.0f, "-90.0", 1},
        {-89.9f, -89.9f, "-89.9", 2},  {-94.9f, -94.9f, "-94.9", 1},  {-95.0f, -95.0f, "-95.0", 0},
        {-120.0f, -80.0f, "-100.0", 0}, {-400.0f, -400.0f, "-400.0", 0},
    };
    for (const auto& c : cases) {
        TestDataNoise r;
        r.noiseWeightedDb = {c.left, c.right};
        r.noiseDb = {0.0f, 0.0f};  // the unweighted level does not count
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.left << " " << c.right;
        EXPECT_EQ(r.rating, c.rating) << c.left << " " << c.right;
    }
}

TEST_F(DrResultTest, SummaryAndRatingAtAndAroundEachBound)
{
    // Here larger is better, with bounds at 45, 65, 80, 90 and 95, again belonging to the better
    // rating. 40 and 50 average to 45.0 and get 4.
    const struct {
        float left, right;
        const char* summary;
        int rating;
    } cases[] = {
        {30.0f, 30.0f, "30.0", 5},  {44.9f, 44.9f, "44.9", 5},  {45.0f, 45.0f, "45.0", 4},
        {40.0f, 50.0f, "45.0", 4},  {64.9f, 64.9f, "64.9", 4},  {65.0f, 65.0f, "65.0", 3},
        {79.9f, 79.9f, "79.9", 3},  {80.0f, 80.0f, "80.0", 2},  {89.9f, 89.9f, "89.9", 2},
        {90.0f, 90.0f, "90.0", 1},  {94.9f, 94.9f, "94.9", 1},  {95.0f, 95.0f, "95.0", 0},
        {110.0f, 90.0f, "100.0", 0}, {400.0f, 400.0f, "400.0", 0},
    };
    for (const auto& c : cases) {
        TestDataDR r;
        r.drWeightedDb = {c.left, c.right};
        // A range of 0 would rate 5, so the cases with a better rating fail if the unweighted
        // value is used by mistake.
        r.drDb = {0.0f, 0.0f};
        r.UpdateSummary();
        EXPECT_STREQ(r.summary, c.summary) << c.left << " " << c.right;
        EXPECT_EQ(r.rating, c.rating) << c.left << " " << c.right;
    }
}

// ---- statistics windows ----

TEST_F(NoiseResultTest, ShowOpensTheGraphThenTheStatisticsWindow)
{
    const std::unique_ptr<TestDataNoise> r = MakeResult<NoiseKind>(16384, -120.0f);
    r->dcPercent = {0.004f, -1.235f};
    // An invented address that the test only compares, to see that the same parent reaches both
    // windows.
    auto* parent = reinterpret_cast<CWnd*>(0x1234);
    r->Show(parent, true, true);

    ASSERT_EQ(graphs->records.size(), 1u);
    EXPECT_EQ(graphs->records[0]->parent, parent);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(statsParent, parent);
    EXPECT_EQ(opened[0].kind, StatisticsKind::kNoise);
    // The four left values come first, then the four right ones. -91.25 and -93.75 lie exactly
    // between two decimals and go to the even digit, -91.2 and -93.8. DC has two decimals and
    // always a sign.
    const char* fields[8] = {"-91.2", "-93.8", "-80.5", "+0.00", "-92.5", "-95.0", "-81.0", "-1.24"};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(opened[0].fields[static_cast<std::size_t>(i)], fields[i]) << i;
}

TEST_F(DrResultTest, ShowOpensTheGraphThenTheStatisticsWindow)
{
    const std::unique_ptr<TestDataDR> r = MakeResult<DrKind>(16384, -120.0f);
    r->dcPercent = {0.125f, -0.004f};
    // The second argument asks for the statistics window and the third for the graph, so no graph
    // may be recorded here.
    r->Show(nullptr, true, false);
    EXPECT_TRUE(graphs->records.empty());
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].kind, StatisticsKind::kDynamicRange);
    // 0.125 is an exact tie and goes to the even +0.12, while -0.004 rounds to zero but keeps its
    // minus sign.
    const char* fields[6] = {"91.2", "93.8", "+0.12", "92.5", "95.0", "-0.00"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(opened[0].fields[static_cast<std::size_t>(i)], fields[i]) << i;
}

// ---- behaviour both classes share ----

template <class Kind>
class SpectrumResultTest : public ResultFixture {};

using Kinds = ::testing::Types<NoiseKind, DrKind>;
// Runs each TYPED_TEST below once per kind. The fixture is a template there, so inherited members
// have to be reached through this->.
TYPED_TEST_SUITE(SpectrumResultTest, Kinds);

TYPED_TEST(SpectrumResultTest, RoundTripKeepsValuesAndLevelsWithinHalfACodeStep)
{
    using Result = typename TypeParam::Result;
    const std::unique_ptr<Result> source = MakeResult<TypeParam>(16384, -290.0f);
    // Levels across the whole code range, -300 .. +52.88 dB, in the left row.
    const SpectrumData& s = *TypeParam::Spectrum(*source);
    // Bin 8192, the last one, gets +52.88 dB. The right row keeps its ramp from -300 to -218.08
    // dB, so neither row is clamped and the error stays within rounding.
    for (int k = 0; k < s.binCount; ++k)
        s.rows[0][k] = -300.0f + 352.88f * static_cast<float>(k) / 8192;
    const ResultBlob blob = source->Serialize();
    // Each of the 8193 bins takes two bytes in each of the two rows.
    ASSERT_EQ(static_cast<std::size_t>(source->size), TypeParam::kHeadBytes + 4 + 4 * 8193);

    Result copy;
    copy.size = source->size;
    ASSERT_TRUE(copy.Deserialize(blob.get()));
    EXPECT_EQ(TypeParam::Values(copy), TypeParam::Values(*source));
    EXPECT_EQ(std::memcmp(&copy.format, &source->format, sizeof(AudioFormat)), 0);
    const SpectrumData* read = TypeParam::Spectrum(copy);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->fftSize, 16384);
    EXPECT_EQ(read->rowCount, 2);
    // The block holds one rate, the one in the format, so the spectrum's rate has to be taken from
    // there.
    EXPECT_EQ(read->sampleRate, 48000.0f);
    // One code is 350 / 65000 = 0.0054 dB, so rounding to the nearest code is off by at most
    // 0.0027 dB. The extra 1e-4 below covers float rounding at levels near 300.
    const float halfStep = 350.0f / 65000 / 2;
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 8193; ++k)
            ASSERT_NEAR(read->rows[row][k], s.rows[row][k], halfStep + 1e-4f) << row << " " << k;
    // Summary and rating are not stored in the block; Deserialize works them out again from the
    // weighted values it read.
    EXPECT_STREQ(copy.summary, source->summary);
    EXPECT_EQ(copy.rating, source->rating);
}

// A stored block of the given N holding `codes` level codes per row (not necessarily N/2 + 1).
template <class Kind>
std::vector<std::uint8_t> StoredBlock(std::int32_t n, std::size_t codes)
{
    // N and the number of codes are set apart from each other, so a block can claim a length it
    // does not have.
    std::vector<std::uint8_t> b(Kind::kHeadBytes, 0);
    AppendLe(b, static_cast<std::uint32_t>(n));
    b.resize(b.size() + 4 * codes, 0x40);
    return b;
}

TYPED_TEST(SpectrumResultTest, BlocksThatClaimMoreThanTheyHoldAreRefusedBeforeAnythingChanges)
{
    using Result = typename TypeParam::Result;
    // 65536 is the largest N accepted: 131072 and 65538 are refused although their blocks are
    // complete. N = 0 comes with the single code per row that 0 / 2 + 1 asks for, so its length
    // alone would not give it away. The block with 256 codes holds 1024 bytes where N = 1024 needs
    // 4 * 513 = 2052.
    const struct {
        const char* name;
        std::vector<std::uint8_t> block;
        bool accepted;
    } cases[] = {
        {"N 65536, whole", StoredBlock<TypeParam>(65536, 32769), true},
        {"N 2, whole", StoredBlock<TypeParam>(2, 2), true},
        {"N 131072", StoredBlock<TypeParam>(131072, 65537), false},
        {"N 65538", StoredBlock<TypeParam>(65538, 32770), false},
        {"N negative", StoredBlock<TypeParam>(-65536, 0), false},
        {"N 0", StoredBlock<TypeParam>(0, 1), false},
        {"one byte short", [] { auto b = StoredBlock<TypeParam>(1024, 513); b.pop_back(); return b; }(), false},
        {"codes of one row only", StoredBlock<TypeParam>(1024, 256), false},
        {"N missing", std::vector<std::uint8_t>(TypeParam::kHeadBytes + 2, 0), false},
        {"empty", {}, false},
    };
    for (const auto& c : cases) {
        Result r;
        // The blocks' heads are zeros, so a 9 still there after a refusal shows that no value was
        // taken over before the checks were done.
        TypeParam::SetWeighted(r, 9.0f, 9.0f);
        r.size = static_cast<std::int32_t>(c.block.size());
        EXPECT_EQ(r.Deserialize(c.block.empty() ? nullptr : c.block.data()), c.accepted) << c.name;
        if (!c.accepted) {
            EXPECT_EQ(TypeParam::Spectrum(r), nullptr) << c.name;
            EXPECT_EQ(TypeParam::Values(r)[2], 9.0f) << c.name;
            EXPECT_EQ(r.rating, 5) << c.name;
        }
    }
}

// The cuts fall inside the values, the format, N and the codes in turn. The full length is left
// out of the loop because that block would be accepted.
TYPED_TEST(SpectrumResultTest, EveryTruncatedBlockIsRefusedWithoutReadingPastItsEnd)
{
    using Result = typename TypeParam::Result;
    const std::unique_ptr<Result> source = MakeResult<TypeParam>(64, -90.0f);
    const ResultBlob blob = source->Serialize();
    const std::vector<std::uint8_t> whole = Bytes(blob, source->size);
    ASSERT_EQ(whole.size(), TypeParam::kHeadBytes + 4 + 4 * 33);
    // Each in a buffer of exactly its length: the sanitizer sees any read beyond it.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const auto cut = std::make_unique<std::uint8_t[]>(length == 0 ? 1 : length);
        std::memcpy(cut.get(), whole.data(), length);
        Result r;
        r.size = static_cast<std::int32_t>(length);
        EXPECT_FALSE(r.Deserialize(cut.get())) << length;
    }
}

TYPED_TEST(SpectrumResultTest, NewResultIsUnratedAndEmpty)
{
    const typename TypeParam::Result r;
    EXPECT_STREQ(r.summary, "");
    EXPECT_STREQ(r.name, "");
    // The starting value is the same 5 that the tables above give to the poorest levels.
    EXPECT_EQ(r.rating, 5);
    EXPECT_EQ(TypeParam::Spectrum(r), nullptr);
}

TYPED_TEST(SpectrumResultTest, CopyOwnsItsSpectrum)
{
    using Result = typename TypeParam::Result;
    std::unique_ptr<Result> source = MakeResult<TypeParam>(64, -50.0f);
    source->SetName("Card A");
    // Neither kind's real block length for 64 points (196 and 184 bytes), so the copy can only
    // have it from the source.
    source->size = 188;
    const Result copy(*source);
    // What the copy is compared with has to be saved before the source is destroyed. A copy that
    // shared the source's spectrum would then read freed memory.
    const std::vector<float> values = TypeParam::Values(*source);
    const std::string summary = source->summary;
    const int rating = source->rating;
    const float bin5 = TypeParam::Spectrum(*source)->rows[1][5];
    ASSERT_NE(TypeParam::Spectrum(copy), TypeParam::Spectrum(*source));
    source.reset();

    EXPECT_STREQ(copy.name, "Card A");
    EXPECT_EQ(copy.size, 188);
    EXPECT_EQ(copy.summary, summary);
    EXPECT_EQ(copy.rating, rating);
    EXPECT_EQ(TypeParam::Values(copy), values);
    EXPECT_EQ(copy.format.deviceListIndex, 3);
    ASSERT_NE(TypeParam::Spectrum(copy), nullptr);
    EXPECT_EQ(TypeParam::Spectrum(copy)->rows[1][5], bin5);

    // A result without a spectrum must be copyable too, and its copy has none either.
    const Result empty;
    const Result emptyCopy(empty);
    EXPECT_EQ(TypeParam::Spectrum(emptyCopy), nullptr);
}

TYPED_TEST(SpectrumResultTest, ResultsWindowCopyIsDeepAndOfTheSameClass)
{
    using Result = typename TypeParam::Result;
    const auto source = MakeResult<TypeParam>(1024, -100.0f);
    // The source is passed as the base class, so the cast below checks that the copy was made as
    // its real class and not cut down to TestData.
    const std::unique_ptr<TestData> copy = CopyResult(*source);
    const auto* typed = dynamic_cast<const Result*>(copy.get());
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(TypeParam::Values(*typed), TypeParam::Values(*source));
    ASSERT_NE(TypeParam::Spectrum(*typed), nullptr);
    EXPECT_NE(TypeParam::Spectrum(*typed), TypeParam::Spectrum(*source));
    EXPECT_STREQ(typed->summary, source->summary);
}

TYPED_TEST(SpectrumResultTest, ResultsFileKeepsIt)
{
    using Result = typename TypeParam::Result;
    const auto source = MakeResult<TypeParam>(1024, -100.0f);
    std::array<TestData*, kResultCount> slot{};
    // Test ids count from 1 and slots from 0. The slots hold plain pointers; source still owns the
    // result.
    slot[TypeParam::kTestId - 1] = source.get();
    const testsupport::TempDir dir;
    const std::string path = dir.file("quiet.sav");
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Card Q"), slot, SlotParams{}), 1);

    ResultArray read;
    SlotParams params;
    ASSERT_TRUE(ReadSavFile(path.c_str(), read, params, false));
    const auto* r = dynamic_cast<const Result*>(read[TypeParam::kTestId - 1].get());
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(TypeParam::Values(*r), TypeParam::Values(*source));
    EXPECT_EQ(TypeParam::Spectrum(*r)->fftSize, 1024);
    // The source was never given a name: this one comes from the file's header, which names the
    // whole set.
    EXPECT_STREQ(r->name, "Card Q");
    EXPECT_STREQ(r->summary, source->summary);
    EXPECT_EQ(r->rating, source->rating);
}

TYPED_TEST(SpectrumResultTest, GraphWindowShowsTheSpectrumWithTheSpectrumRanges)
{
    const auto r = MakeResult<TypeParam>(16384, -120.0f);
    r->Show(nullptr, false, true);
    ASSERT_EQ(this->graphs->records.size(), 1u);
    const testsupport::GraphRecord& g = *this->graphs->records[0];
    EXPECT_EQ(g.title, TypeParam::kTitle);
    EXPECT_EQ(g.levelRange, (std::array<float, 4>{-150, 0, -200, 20}));
    EXPECT_EQ(g.levelFit, GraphWindow::LevelFit::kEveryCurve);
    // The third number is the width of one bin, 48000 / 16384 = 2.93 Hz, and 24000 is half the
    // rate.
    EXPECT_EQ(g.freqRange, (std::array<float, 4>{19, 24000, 48000.0f / 16384, 24000}));
    EXPECT_TRUE(g.placed);
    EXPECT_EQ(g.shown, GraphWindow::kShowNormal);
    ASSERT_NE(g.spectrum, nullptr);
    EXPECT_EQ(g.spectrum->rows[1][100], TypeParam::Spectrum(*r)->rows[1][100]);
    EXPECT_TRUE(this->opened.empty());

    // Only the second of the four numbers is checked to drop, from 24000 to 21500. The fixture
    // restores the option for the next test.
    g_options.FullFreqs = false;
    r->Show(nullptr, false, true);
    EXPECT_EQ(this->graphs->records[1]->freqRange[1], 21500.0f);
}

TYPED_TEST(SpectrumResultTest, SaveGraphRendersHiddenAndDestroysTheWindow)
{
    const auto r = MakeResult<TypeParam>(16384, -120.0f);
    const ImageSize size = r->SaveGraphPng("/tmp/x/graph.png");
    EXPECT_EQ(size.width, 544);
    EXPECT_EQ(size.height, 406);
    ASSERT_EQ(this->graphs->records.size(), 1u);
    const testsupport::GraphRecord& g = *this->graphs->records[0];
    EXPECT_EQ(g.title, TypeParam::kTitle);
    EXPECT_EQ(g.parent, nullptr);
    EXPECT_EQ(g.shown, -1);
    EXPECT_EQ(g.pngPath, "/tmp/x/graph.png");
    EXPECT_TRUE(g.antialias);
    EXPECT_TRUE(g.optimise);
    EXPECT_TRUE(g.destroyed);

    // Without a spectrum there is nothing to draw: the size is 0 by 0 and no window is made, so
    // the number of records stays at one.
    typename TypeParam::Result empty;
    const ImageSize none = empty.SaveGraphPng("/tmp/x/none.png");
    EXPECT_EQ(none.width, 0);
    EXPECT_EQ(none.height, 0);
    EXPECT_EQ(this->graphs->records.size(), 1u);
}

TYPED_TEST(SpectrumResultTest, ComparisonTakesTheChannelWithTheSmallerWeightedValue)
{
    // Noise: the quieter channel; range: the smaller range. Left on a tie.
    auto a = MakeResult<TypeParam>(16384, -100.0f);
    // Three different sizes, so that two of the curves have to be stretched to the 65536 points of
    // the longest.
    auto b = MakeResult<TypeParam>(65536, -80.0f);
    auto c = MakeResult<TypeParam>(32768, -60.0f);
    TypeParam::SetWeighted(*a, 70.0f, 60.0f);   // right is smaller
    TypeParam::SetWeighted(*b, 50.0f, 50.0f);   // tie: left
    TypeParam::SetWeighted(*c, -90.0f, -80.0f); // left is smaller
    a->SetName("first");
    b->SetName("second");
    c->SetName("third");
    TestData* list[3] = {a.get(), b.get(), c.get()};

    // The call is made on a, which is also in the list; the three rows come from the list alone,
    // in its order.
    a->ShowComparison(nullptr, 3, list);
    ASSERT_EQ(this->graphs->records.size(), 1u);
    const testsupport::GraphRecord& g = *this->graphs->records[0];
    EXPECT_EQ(g.title, TypeParam::kTitle);
    EXPECT_EQ(g.shown, GraphWindow::kShowNormal);
    ASSERT_NE(g.spectrum, nullptr);
    const SpectrumData& merged = *g.spectrum;
    EXPECT_EQ(merged.rowCount, 3);
    EXPECT_EQ(merged.fftSize, 65536);
    // Each merged bin repeats the source bin at or below its frequency: bin 7 reads bin 7 / 4 = 1
    // of the first and 7 / 2 = 3 of the third. Bin 32768 lands on the last bin of each, 8192 and
    // 16384.
    for (int j : {0, 1, 3, 4, 7, 1001, 32768}) {
        EXPECT_EQ(merged.rows[0][j], TypeParam::Spectrum(*a)->rows[1][j / 4]) << j;
        EXPECT_EQ(merged.rows[1][j], TypeParam::Spectrum(*b)->rows[0][j]) << j;
        EXPECT_EQ(merged.rows[2][j], TypeParam::Spectrum(*c)->rows[0][j / 2]) << j;
    }
    EXPECT_EQ(g.labels[0], "first");
    EXPECT_EQ(g.labels[1], "second");
    EXPECT_EQ(g.labels[2], "third");

    const ImageSize size = a->SaveComparisonPng("/tmp/x/cmp.png", 3, list);
    EXPECT_EQ(size.width, 544);
    ASSERT_EQ(this->graphs->records.size(), 2u);
    EXPECT_TRUE(this->graphs->records[1]->destroyed);
    EXPECT_EQ(this->graphs->records[1]->labels[2], "third");
    // Bin 5 / 4 = 1 of the right row, so the saved picture uses the same channel choice and
    // stretching as the window.
    EXPECT_EQ(this->graphs->records[1]->spectrum->rows[0][5], TypeParam::Spectrum(*a)->rows[1][1]);
}

TYPED_TEST(SpectrumResultTest, NothingOpensWithoutInstalledWindows)
{
    // Takes away both kinds of window that SetUp installed. TearDown resets the same pointer
    // again, which does nothing once it is null.
    this->graphs.reset();
    ResetStatisticsWindowOpener();
    const auto r = MakeResult<TypeParam>(16384, -120.0f);
    r->Show(nullptr, true, true);
    const ImageSize size = r->SaveGraphPng("/tmp/x/graph.png");
    EXPECT_EQ(size.width, 0);
    EXPECT_TRUE(this->opened.empty());
}

}  // namespace
