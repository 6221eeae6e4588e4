// What the exports refuse, and that short signals are never written beyond their count.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "tests/testslib/ExportSupport.h"
#include "tests/testslib/Impairments.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

// A whole number that float holds exactly, so the tests may compare with == and !=.
constexpr float kSentinel = 777.0f;

// Channels of count samples followed by sentinels.
struct Sentinelled {
    std::vector<float> left;
    std::vector<float> right;
    int count;

    // The spare samples belong to the vectors, so a call that writes a little past count changes a
    // sentinel instead of foreign memory.
    explicit Sentinelled(int n, int spare = 64)
        : left(static_cast<std::size_t>(n + spare), kSentinel),
          right(static_cast<std::size_t>(n + spare), kSentinel), count(n)
    {
    }
    // Looks at both channels from index from to the end of the spare part; 0 checks the whole
    // arrays.
    bool Untouched(int from) const
    {
        for (std::size_t i = static_cast<std::size_t>(from); i < left.size(); ++i) {
            if (left[i] != kSentinel || right[i] != kSentinel)
                return false;
        }
        return true;
    }
};

// One generator under a common signature: the lambda fixes the rate, levels and frequencies, and
// the test supplies the channels and the count.
struct GeneratorCase {
    std::string name;
    int count;
    std::function<void(float*, float*, int)> generate;
};

class ShortSignals : public ::testing::TestWithParam<GeneratorCase> {};

// The counts are short on purpose, down to none at all. The noise case passes a rate of 0 and
// still has to fill its samples, unlike the THD generator, which must refuse that rate in
// RefusedCalls.
INSTANTIATE_TEST_SUITE_P(
    Generators, ShortSignals,
    ::testing::Values(
        GeneratorCase{"Crosstalk", 150,
                      [](float* l, float* r, int n) { CTGenerateOutput(l, r, n, 44100.0f, 0); }},
        GeneratorCase{"FrequencyResponse", 4000,
                      [](float* l, float* r, int n) {
                          FRGenerateOutput(l, r, n, 44100.0f, 0, 0);
                      }},
        GeneratorCase{"DynamicRange", 10,
                      [](float* l, float* r, int n) { DRGenerateOutput(l, r, n, 44100.0f, 0); }},
        GeneratorCase{"Thd", 1000,
                      [](float* l, float* r, int n) {
                          THDGenerateOutput(l, r, n, 44100.0f, 0, 1000.0f, 3.0f);
                      }},
        GeneratorCase{"Imd", 1000,
                      [](float* l, float* r, int n) {
                          IMDGenerateOutput(l, r, n, 44100.0f, 0, 60.0f, 7000.0f, 5.0f, 17.0f);
                      }},
        GeneratorCase{"Noise", 10,
                      [](float* l, float* r, int n) { NsGenerateOutput(l, r, n, 0.0f, 0); }},
        GeneratorCase{"SweptSine", 50,
                      [](float* l, float* r, int n) { FRSGenerateOutput(l, r, n, 44100.0f, 0); }},
        GeneratorCase{"SweptImd", 50,
                      [](float* l, float* r, int n) {
                          ImdSweptGenerateOutput(l, r, n, 44100.0f, 0, -3.0f);
                      }},
        GeneratorCase{"Empty", 0,
                      [](float* l, float* r, int n) { CTGenerateOutput(l, r, n, 44100.0f, 0); }}),
    CaseName());

// A sample still at the sentinel was not written, so the loop proves that the left channel is
// filled up to count, and Untouched that both channels are left alone after it. For the empty case
// the loop does nothing and all 64 spare samples must be unchanged.
TEST_P(ShortSignals, GeneratorWritesItsCountAndNothingBeyond)
{
    const GeneratorCase c = GetParam();
    Sentinelled g(c.count);
    c.generate(g.left.data(), g.right.data(), c.count);
    for (int i = 0; i < c.count; ++i) {
        // ASSERT ends the test at the first bad sample and prints its index, instead of reporting
        // thousands.
        ASSERT_NE(g.left[static_cast<std::size_t>(i)], kSentinel) << i;
        ASSERT_TRUE(std::isfinite(g.left[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_TRUE(g.Untouched(c.count));
}

// A call that must be refused; it gets the whole Sentinelled so that it can pass a wrong pointer,
// count or rate itself.
struct RefusedCase {
    std::string name;
    std::function<void(Sentinelled&)> call;
};

class RefusedCalls : public ::testing::TestWithParam<RefusedCase> {};

// Each call would read past the caller's arrays or has nothing sound to work on; each is
// refused and writes nothing (the channels stay at their sentinels, the records below too).
INSTANTIATE_TEST_SUITE_P(
    Checks, RefusedCalls,
    ::testing::Values(
        RefusedCase{"GeneratorWithoutRate",
                    [](Sentinelled& g) {
                        THDGenerateOutput(g.left.data(), g.right.data(), g.count, 0.0f, 0,
                                          1000.0f, 3.0f);
                    }},
        RefusedCase{"GeneratorWithNanRate",
                    [](Sentinelled& g) {
                        // Every ordered comparison with NaN is false, so a plain test for rate <=
                        // 0 would let this one through.
                        DRGenerateOutput(g.left.data(), g.right.data(), g.count, NAN, 0);
                    }},
        RefusedCase{"GeneratorWithoutRightChannel",
                    [](Sentinelled& g) {
                        // The left channel is valid and must stay untouched too, so the pointers
                        // have to be checked before the first write.
                        FRGenerateOutput(g.left.data(), nullptr, g.count, 44100.0f, 0, 0);
                    }},
        RefusedCase{"GeneratorWithNegativeCount",
                    [](Sentinelled& g) {
                        NsGenerateOutput(g.left.data(), g.right.data(), -5, 44100.0f, 0);
                    }},
        RefusedCase{"ThdAcShorterThanItsPlan",
                    [](Sentinelled& g) {
                        // These settings need 102400 samples, as ThdAcTellSize confirms further
                        // down, and the test offers 102399: one too few.
                        ThdAcGenerateOutput(g.left.data(), g.right.data(), g.count, 44100.0f, 0,
                                            100.0f, 10000.0f, 2, -30.0f);
                    }},
        RefusedCase{"ThdAcWithTooManyTones",
                    [](Sentinelled& g) {
                        ThdAcGenerateOutput(g.left.data(), g.right.data(), g.count, 44100.0f, 0,
                                            100.0f, 10000.0f, 273, -30.0f);
                    }}),
    CaseName());

TEST_P(RefusedCalls, NothingIsWritten)
{
    // One sample below the ThdAc plan. A generator that ignored the count would put its last
    // sample into the spare part, where Untouched finds it.
    Sentinelled g(102399);
    GetParam().call(g);
    EXPECT_TRUE(g.Untouched(0));
}

// An analysis record full of sentinels: a refused analysis leaves it as it is.
template <typename Result>
Result SentinelRecord()
{
    // The spectra pointer is left unset here; each caller must set it before the analysis sees the
    // record.
    Result r;
    float* words = reinterpret_cast<float*>(&r);
    // Stops at the pointer, so only the result fields in front of it are overwritten.
    for (std::size_t i = 0; i < offsetof(Result, spectra) / sizeof(float); ++i)
        words[i] = kSentinel;
    return r;
}

// Each call breaks one rule and keeps to the others, so a changed record points to the check that
// failed. The arrays are longer than any count passed, which lets an analysis that wrongly goes
// ahead read valid samples and show up as a changed result.
TEST(RefusedAnalyses, FixedToneAnalysesCheckCountsAndSizes)
{
    constexpr int display = 16384;
    OwnedSpectra spectra(display);
    Sentinelled g(200000);
    // An ordinary finite level, so the samples themselves give no reason to refuse; the sentinels
    // would be far above full scale.
    std::fill(g.left.begin(), g.left.end(), 0.1f);
    std::fill(g.right.begin(), g.right.end(), 0.1f);
    // Takes the first four floats as a sample of the record; works for each of the result types
    // below.
    const auto unchanged = [](const auto& r) {
        const float* words = reinterpret_cast<const float*>(&r);
        for (std::size_t i = 0; i < 4; ++i) {
            if (words[i] != kSentinel)
                return false;
        }
        return true;
    };

    // The same record serves both THD calls, since a refused call leaves its sentinels in place
    // for the next check.
    auto thd = SentinelRecord<ThdResult>();
    thd.spectra = &spectra.pair;
    THDAnalyzeInput(g.left.data(), g.right.data(), 70535, 44100.0f, 0, &thd, 1000.0f, 0, display,
                    0);
    EXPECT_TRUE(unchanged(thd)) << "count below 70536";
    // The count is now sufficient; 3000 lies between the powers 2048 and 4096.
    THDAnalyzeInput(g.left.data(), g.right.data(), 80000, 44100.0f, 0, &thd, 1000.0f, 0, 3000, 0);
    EXPECT_TRUE(unchanged(thd)) << "display size not a power of two";

    auto imd = SentinelRecord<ImdResult>();
    imd.spectra = nullptr;
    IMDAnalyzeInput(g.left.data(), g.right.data(), 80000, 44100.0f, 0, &imd, 60.0f, 7000.0f, 0,
                    0, display, 0);
    EXPECT_TRUE(unchanged(imd)) << "no spectra";

    auto dr = SentinelRecord<DrResult>();
    dr.spectra = &spectra.pair;
    DRAnalyzeInput(g.left.data(), g.right.data(), 68535, 44100.0f, 0, &dr, display, 0);
    EXPECT_TRUE(unchanged(dr)) << "count below 68536";

    auto noise = SentinelRecord<NoiseResult>();
    noise.spectra = &spectra.pair;
    // 65536 is itself a power of two, so the rule tested with 3000 above cannot be what refuses
    // this call.
    NsAnalyzeInput(g.left.data(), g.right.data(), 70000, 44100.0f, 0, &noise, 65536, 0);
    EXPECT_TRUE(unchanged(noise)) << "display frames beyond the count";
    NsAnalyzeInput(g.left.data(), g.right.data(), 80000, -44100.0f, 0, &noise, display, 0);
    EXPECT_TRUE(unchanged(noise)) << "negative rate";
}

// As above, one broken rule per call, for the analyses that write into curve sets. The multitone
// and crosstalk calls share a set of 136 points once the faulty sets have been tried.
TEST(RefusedAnalyses, CurveAnalysesCheckTheirCurveSetsAndWork)
{
    Sentinelled g(200000);
    std::fill(g.left.begin(), g.left.end(), 0.1f);
    std::fill(g.right.begin(), g.right.end(), 0.1f);

    // One point fewer than the 136 of the valid set below.
    OwnedCurves fewPoints(135);
    FrResult fr{kSentinel, kSentinel, kSentinel, kSentinel, &fewPoints.set};
    FRAnalyzeInput(g.left.data(), g.right.data(), 80000, 44100.0f, 0, &fr, 65536);
    EXPECT_EQ(fr.smallest20k, kSentinel) << "curve set of 135 points";

    // The size is right this time and the pointer is valid memory, so only its identity can give
    // it away.
    OwnedCurves strayPointer(136);
    strayPointer.set.selected = strayPointer.frequencies.data();
    fr.curves = &strayPointer.set;
    FRAnalyzeInput(g.left.data(), g.right.data(), 80000, 44100.0f, 0, &fr, 65536);
    EXPECT_EQ(fr.smallest20k, kSentinel) << "selected curve neither left nor right";

    OwnedCurves curves(136);
    fr.curves = &curves.set;
    // With N = 65536 the analysis needs 10000 + 65536 = 75536 samples; this is one fewer.
    FRAnalyzeInput(g.left.data(), g.right.data(), 75535, 44100.0f, 0, &fr, 65536);
    EXPECT_EQ(fr.smallest20k, kSentinel) << "count below 10000 + N";

    // The curve set is the valid one and the count is above 145636, which leaves the null work
    // array as the only fault.
    CtResult ct{kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, kSentinel, &curves.set};
    CTAnalyzeInput(g.left.data(), g.right.data(), 160000, 44100.0f, 0, &ct, 0, nullptr);
    EXPECT_EQ(ct.leftToRight100, kSentinel) << "no work array";
    // With the work array supplied, the count is the fault: one sample short.
    std::vector<float> work(32769);
    CTAnalyzeInput(g.left.data(), g.right.data(), 145635, 44100.0f, 0, &ct, 0, work.data());
    EXPECT_EQ(ct.leftToRight100, kSentinel) << "count below 145636";

    OwnedCurves swept(600);
    FrResult frs{kSentinel, kSentinel, kSentinel, kSentinel, &swept.set};
    std::vector<float> spectrum(8193);
    // The spectrum array is there, but the complex work before it is null.
    FRSAnalyzeInput(g.left.data(), g.right.data(), 100000, 44100.0f, 0, &frs, nullptr,
                    spectrum.data(), 0, 0, 0);
    EXPECT_EQ(frs.smallest20k, kSentinel) << "no complex work";

    // An ASSERT, because the two checks below mean nothing unless the plan has this length: 150000
    // must be enough for it and 102399 one too few.
    ASSERT_EQ(ThdAcTellSize(0, 100.0f, 10000.0f, 2, -30.0f), 102400);
    OwnedCurves threeTones(3);
    ThdAcResult thdAc{{}, &threeTones.set};
    // This record is not filled with sentinels, so the first frequency of the curve set shows
    // whether anything was written.
    threeTones.frequencies[0] = kSentinel;
    ThdAcAnalyzeInput(g.left.data(), g.right.data(), 150000, 44100.0f, 0, &thdAc, -15.0f, -6.0f,
                      0, 1);
    EXPECT_EQ(threeTones.frequencies[0], kSentinel) << "curve set not of the plan's 2 tones";
    OwnedCurves twoTones(2);
    thdAc.curves = &twoTones.set;
    twoTones.frequencies[0] = kSentinel;
    // The set now fits the two tones, so only the missing sample remains as a reason to refuse.
    ThdAcAnalyzeInput(g.left.data(), g.right.data(), 102399, 44100.0f, 0, &thdAc, -15.0f, -6.0f,
                      0, 1);
    EXPECT_EQ(twoTones.frequencies[0], kSentinel) << "count below the plan's length";
}

// The generator leaves its tone table behind for the analysis, so the order of the two calls
// matters: another FRGenerateOutput between them would replace the table.
TEST(MultitoneState, AnalysisReadsTheTableOfTheLastGeneration)
{
    // Generated at 44100 Hz, a recording analysed at 48000 Hz still gets the 44100 Hz tones
    // (the other way round the top tones would lie above half the analysed rate).
    constexpr int count = 80000;
    Stereo s(count);
    FRGenerateOutput(s.left.data(), s.right.data(), count, 44100.0f, 0, 0);
    OwnedCurves curves(136);
    FrResult r{};
    r.curves = &curves.set;
    // 80000 samples are more than the 75536 needed, so the analysis runs and is not refused.
    FRAnalyzeInput(s.left.data(), s.right.data(), count, 48000.0f, 0, &r, 65536);
    EXPECT_NEAR(curves.frequencies[40], 974.92f, 0.05f);
    // The rate comes from the analysis call while the tone above comes from the generation.
    EXPECT_EQ(curves.set.sampleRate, 48000.0f);
}

}  // namespace
}  // namespace testslib_test
