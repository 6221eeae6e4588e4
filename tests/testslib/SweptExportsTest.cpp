// Swept-sine response and THD, swept intermodulation and THD at a set of tones, end to end
// through the exports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "tests/testslib/ExportSupport.h"
#include "tests/testslib/Impairments.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

constexpr int kSweptPoints = 600;

// ---- Swept sine ----------------------------------------------------------------------------

constexpr float kFrsRate = 44100.0f;
constexpr int kFrsCount = 400000;

// The sample where the sweep (16 Hz to 22000 Hz over count samples) passes f.
int SweepPosition(double f, int count)
{
    return static_cast<int>(count * std::log(f / 16.0) / std::log(1375.0));
}

// The sweep's amplitude near f, read off the generated signal.
double SweepAmplitude(const Channel& x, double f, int count)
{
    const int at = SweepPosition(f, count);
    float peak = 0.0f;
    for (int i = at - 2000; i < at + 2000; ++i)
        peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(i)]));
    return peak;
}

struct FrsRun {
    OwnedCurves curves{kSweptPoints};
    FrResult result{};
    Channel sent;
};

// Generates at the rate, applies the chain to the left channel and analyses.
template <typename Chain>
void RunFrs(FrsRun& run, float rate, int thdMethod, bool subwoofer, Chain chain)
{
    Stereo s(kFrsCount);
    FRSGenerateOutput(s.left.data(), s.right.data(), kFrsCount, rate, 0);
    run.sent = s.left;
    chain(s.left);
    std::vector<double> complexWork(2 * 16384);
    std::vector<float> spectrumWork(8193);
    run.result.curves = &run.curves.set;
    FRSAnalyzeInput(s.left.data(), s.right.data(), kFrsCount, rate, 0, &run.result,
                    complexWork.data(), spectrumWork.data(), 0, subwoofer ? 1 : 0, thdMethod);
}

TEST(FrsExports, SweepRunsFromSixteenHertzTo22000AtEveryRate)
{
    // The instantaneous frequency from the spacing of upward zero crossings near the end.
    for (const float rate : {44100.0f, 48000.0f}) {
        Stereo s(kFrsCount);
        FRSGenerateOutput(s.left.data(), s.right.data(), kFrsCount, rate, 0);
        EXPECT_EQ(Rms(s.right, 0, kFrsCount), 0.0);
        const int from = kFrsCount - 3000;
        const int to = kFrsCount - 1000;
        int first = -1;
        int last = -1;
        int crossings = 0;
        for (int i = from; i < to; ++i) {
            if (s.left[static_cast<std::size_t>(i)] < 0.0f &&
                s.left[static_cast<std::size_t>(i + 1)] >= 0.0f) {
                first = first < 0 ? i : first;
                last = i;
                ++crossings;
            }
        }
        const double measured = (crossings - 1) * rate / static_cast<double>(last - first);
        const double expected = 16.0 * std::pow(1375.0, (from + to) / 2.0 / kFrsCount);
        // The same frequency at both rates: 16 x 1375^(i / count) ends at 22000 Hz.
        EXPECT_NEAR(measured, expected, 0.01 * expected) << rate;
        // No fade-in; the last 100 samples fade out.
        EXPECT_NE(s.left[1], 0.0f);
    }
}

TEST(FrsExports, TwoTapAverageShowsItsResponse)
{
    FrsRun run;
    RunFrs(run, kFrsRate, 0, false, [](Channel& x) { x = Fir(x, {0.5, 0.5}); });
    const auto response = [](double f) { return Db(std::cos(3.14159265358979 * f / kFrsRate)); };
    // Normalised by the mean over 100 Hz .. 10 kHz in factors of 1.2.
    double mean = 0.0;
    int n = 0;
    for (float f = 100.0f; f < 10000.0f; f *= 1.2f, ++n)
        mean += response(f);
    mean /= n;
    const float* axis = run.curves.frequencies.data();
    EXPECT_NEAR(axis[0], 20.0f, 1e-3f);
    EXPECT_NEAR(axis[1], 21.39f, 0.01f);
    EXPECT_NEAR(axis[599], 19961.5f, 0.5f);
    // Up to 10 kHz; above, the smoothing over +-15 % in frequency bends the steep response.
    for (int j = 0; j < kSweptPoints; ++j) {
        if (axis[j] < 50.0f || axis[j] > 10000.0f)
            continue;
        EXPECT_NEAR(run.curves.left[static_cast<std::size_t>(j)], response(axis[j]) - mean, 0.1)
            << axis[j];
    }
    EXPECT_EQ(run.curves.set.sampleRate, kFrsRate);
}

struct FrsThdCase {
    std::string name;
    int thdMethod;
};

class FrsThd : public ::testing::TestWithParam<FrsThdCase> {};

INSTANTIATE_TEST_SUITE_P(Methods, FrsThd,
                         ::testing::Values(FrsThdCase{"HarmonicBands", 0},
                                           FrsThdCase{"EverythingElse", 1}),
                         CaseName());

TEST_P(FrsThd, SquareLawDistortionFollowsTheSweepLevel)
{
    // x + k x^2: the second harmonic is k A / 2 of a fundamental of amplitude A.
    constexpr double k = 0.1;
    FrsRun run;
    RunFrs(run, kFrsRate, GetParam().thdMethod, false, [](Channel& x) { SquareLaw(x, k); });
    const float* axis = run.curves.frequencies.data();
    for (int j = 0; j < kSweptPoints; j += 20) {
        const double f = axis[j];
        if (f < 200.0 || f > 5000.0)
            continue;
        const double expected = Db(k * SweepAmplitude(run.sent, f, kFrsCount) / 2.0);
        EXPECT_NEAR(run.curves.right[static_cast<std::size_t>(j)], expected, 0.5) << f;
    }
}

TEST(FrsExports, GainIsNormalisedAwayAndRangesAreOfTheSelectedCurve)
{
    FrsRun run;
    RunFrs(run, kFrsRate, 0, true, [](Channel& x) { Gain(x, 0.25); });
    // Subwoofer normalisation: 60 .. 100 Hz.
    for (int j = 0; j < kSweptPoints; ++j) {
        const float f = run.curves.frequencies[static_cast<std::size_t>(j)];
        if (f >= 40.0f && f <= 15000.0f) {
            EXPECT_NEAR(run.curves.left[static_cast<std::size_t>(j)], 0.0f, 0.05f) << f;
        }
    }
    EXPECT_NEAR(run.result.smallestBand, 0.0f, 0.05f);
    EXPECT_NEAR(run.result.largestBand, 0.0f, 0.05f);
    EXPECT_LE(run.result.smallest20k, run.result.smallestBand);
    EXPECT_GE(run.result.largest20k, run.result.largestBand);
    // A clean chain's THD curve stays far down.
    const auto& thd = run.curves.right;
    EXPECT_LT(*std::max_element(thd.begin() + 100, thd.end() - 50), -80.0f);
}

// ---- Swept intermodulation -----------------------------------------------------------------

struct ImdSweptCase {
    std::string name;
    float rate;
    int count;
    bool limitTo20k;
    float lastAxis;
};

class ImdSweptChain : public ::testing::TestWithParam<ImdSweptCase> {};

INSTANTIATE_TEST_SUITE_P(Rates, ImdSweptChain,
                         ::testing::Values(
                             ImdSweptCase{"At44100", 44100.0f, 160000, false, 20481.6f},
                             ImdSweptCase{"At44100Limited", 44100.0f, 160000, true, 20481.6f},
                             ImdSweptCase{"At48000", 48000.0f, 174149, false, 22425.1f}),
                         CaseName());

TEST_P(ImdSweptChain, NoiseBesideTheTonesReadsAsItsShareOfTheBand)
{
    const ImdSweptCase c = GetParam();
    constexpr double noise = 1e-4;
    Stereo s(c.count);
    ImdSweptGenerateOutput(s.left.data(), s.right.data(), c.count, c.rate, 0, -3.0f);
    EXPECT_EQ(s.left, s.right);
    AddNoise(s.left, noise, 11u);
    AddNoise(s.right, noise, 12u);
    OwnedCurves curves(kSweptPoints);
    ImdSweptResult r{};
    r.curves = &curves.set;
    ImdSweptAnalyzeInput(s.left.data(), s.right.data(), c.count, c.rate, 0, &r,
                         c.limitTo20k ? 1 : 0);

    EXPECT_NEAR(curves.frequencies.front(), 2491.67f, 0.01f);
    EXPECT_NEAR(curves.frequencies.back(), c.lastAxis, 0.1f);
    // Residual bands: 800 Hz up to 1300 Hz below the pair's centre and from 1300 Hz above it
    // to the top; the two tones of amplitude 0.354 each make the reference.
    const double top = c.limitTo20k ? 20000.0 : c.rate / 2.0;
    const double tone = std::pow(10.0, -3.0 / 20.0) * 0.5;
    const double expected = noise * std::sqrt((top - 3400.0) / (c.rate / 2.0)) / tone;
    for (const float v : {r.left5000, r.right5000, r.left10000, r.right10000, r.left15000,
                          r.right15000})
        EXPECT_NEAR(v, 100.0 * expected, 10.0 * expected); // 10 % of the value
    for (int j = 0; j < kSweptPoints; j += 25) {
        EXPECT_NEAR(curves.left[static_cast<std::size_t>(j)], Db(expected), 1.0) << j;
        EXPECT_NEAR(curves.right[static_cast<std::size_t>(j)], Db(expected), 1.0) << j;
    }
    EXPECT_EQ(curves.set.selected, curves.right.data());
}

TEST(ImdSweptExports, SilentRecordingReadsMinus250Decibels)
{
    constexpr int count = 160000;
    Stereo s(count);
    ImdSweptGenerateOutput(s.left.data(), s.right.data(), count, 44100.0f, 0, -3.0f);
    Stereo silence(count);
    OwnedCurves curves(kSweptPoints);
    ImdSweptResult r{};
    r.curves = &curves.set;
    ImdSweptAnalyzeInput(silence.left.data(), silence.right.data(), count, 44100.0f, 0, &r, 0);
    for (std::size_t j = 0; j < curves.left.size(); ++j) {
        ASSERT_EQ(curves.left[j], -250.0f) << j;
        ASSERT_EQ(curves.right[j], -250.0f) << j;
    }
    EXPECT_NEAR(r.left10000, 100.0 * std::pow(10.0, -250.0 / 20.0), 1e-13);
}

// ---- THD at a set of tones -----------------------------------------------------------------

TEST(ThdAcExports, TellSizeOfPlans)
{
    struct Case {
        float fFrom;
        float fTo;
        int tones;
        int length;
    };
    const Case cases[] = {
        {100.0f, 10000.0f, 20, 512000}, // 4096 at 100 Hz, 2048 twice, then 17 x 1024
        {100.0f, 10000.0f, 2, 102400},  // 81920 + 20480
        {100.0f, 10000.0f, 1, 81920},   // one tone: fFrom
        {100.0f, 10000.0f, 0, 0},
        {100.0f, 10000.0f, -3, 0},
        {100.0f, 10000.0f, 273, 0},     // no room for more than 272 tones
        {0.0f, 10000.0f, 5, 0},         // no block size for 0 Hz
        {50.0f, 50.0f, 272, 272 * 20 * 8192}, // 1024 doubled while below 409600 / 50
    };
    for (const Case& c : cases)
        EXPECT_EQ(ThdAcTellSize(0, c.fFrom, c.fTo, c.tones, -30.0f), c.length)
            << c.fFrom << " " << c.fTo << " " << c.tones;
}

struct ThdAcCase {
    std::string name;
    int method;
    bool relative;
    bool measuresThird; // the method's band holds the third harmonic
};

class ThdAcChain : public ::testing::TestWithParam<ThdAcCase> {};

INSTANTIATE_TEST_SUITE_P(Methods, ThdAcChain,
                         ::testing::Values(ThdAcCase{"SecondToThird", 0, true, true},
                                           ThdAcCase{"AllButFundamental", 1, true, true},
                                           ThdAcCase{"SecondOnly", 2, true, false},
                                           ThdAcCase{"ThirdOnly", 3, true, true},
                                           ThdAcCase{"GeneratedLevels", 0, false, true}),
                         CaseName());

TEST_P(ThdAcChain, ThirdHarmonicAtTheTwoLevelThresholds)
{
    const ThdAcCase c = GetParam();
    constexpr float rate = 44100.0f;
    constexpr int tones = 5;
    const int count = ThdAcTellSize(0, 100.0f, 10000.0f, tones, -30.0f);
    Stereo s(count);
    ThdAcGenerateOutput(s.left.data(), s.right.data(), count, rate, 0, 100.0f, 10000.0f, tones,
                        -30.0f);
    EXPECT_EQ(Rms(s.right, 0, static_cast<std::size_t>(count)), 0.0);
    const Cubic chain{0.05};
    const double generatedRmsDb = Db(Rms(s.left, 0, static_cast<std::size_t>(count)));
    chain.Apply(s.left);
    // Without relative, references follow the generated ramp, its dB scaled by the ratio g of
    // the generated to the recorded RMS level in dB: 10^((level / g - 3) / 20).
    const double g = generatedRmsDb / Db(Rms(s.left, 0, static_cast<std::size_t>(count)));
    OwnedCurves curves(tones);
    ThdAcResult r{};
    r.curves = &curves.set;
    ThdAcAnalyzeInput(s.left.data(), s.right.data(), count, rate, 0, &r, -15.0f, -6.0f,
                      c.method, c.relative ? 1 : 0);

    // Thresholds are RMS levels of the reference: the measured fundamental (relative), or the
    // generated level read as above. At the threshold the THD is the third harmonic's RMS over
    // the threshold.
    const double thresholdsDb[2] = {-15.0, -6.0};
    const float* values[2] = {curves.left.data(), curves.right.data()};
    for (int t = 0; t < 2; ++t) {
        const double ref = std::pow(10.0, thresholdsDb[t] / 20.0);
        const double a = c.relative ? chain.InputFor(ref * std::sqrt(2.0))
                                    : std::pow(10.0, g * (thresholdsDb[t] + 3.0) / 20.0);
        const double thd = chain.Third(a) / std::sqrt(2.0) / ref;
        for (int i = 0; i < tones; ++i) {
            // The cubic chain runs digitally: a third harmonic beyond rate/2 folds back below
            // it, where only the all-but-fundamental band sees it.
            const double f = curves.frequencies[static_cast<std::size_t>(i)];
            const bool inBand = c.method == 1 || 3.0 * f < rate / 2.0;
            if (c.measuresThird && inBand)
                EXPECT_NEAR(values[t][i], Db(thd), 0.2) << t << " " << f;
            else
                EXPECT_LT(values[t][i], Db(thd) - 30.0) << t << " " << f;
        }
    }
    // Tones spaced evenly in the square root of frequency.
    for (int i = 0; i < tones; ++i) {
        const double root = 10.0 + 90.0 * i / (tones - 1);
        EXPECT_NEAR(curves.frequencies[static_cast<std::size_t>(i)], root * root, 0.01);
    }
}

TEST(ThdAcExports, ThresholdsOutsideTheRampTakeTheEndWindows)
{
    // Thresholds below every window give the first window's THD, above every window the
    // last's. With x + k x^3 the THD grows with the level: first < last.
    constexpr float rate = 48000.0f;
    const int count = ThdAcTellSize(0, 1000.0f, 2000.0f, 2, -30.0f);
    Stereo s(count);
    ThdAcGenerateOutput(s.left.data(), s.right.data(), count, rate, 0, 1000.0f, 2000.0f, 2,
                        -30.0f);
    const Cubic chain{0.05};
    chain.Apply(s.left);
    OwnedCurves curves(2);
    ThdAcResult r{};
    r.curves = &curves.set;
    ThdAcAnalyzeInput(s.left.data(), s.right.data(), count, rate, 0, &r, -100.0f, 10.0f, 0, 1);
    // The first window of the first step starts at sample 0, so its centre lies 512 samples
    // into the ramp from -30 dB to -0.1 dB over 20480 samples.
    const double firstWindow = std::pow(10.0, (-30.0 + 29.9 * 512.0 / 20480.0) / 20.0);
    EXPECT_NEAR(curves.left[0], Db(chain.Third(firstWindow) / chain.Fundamental(firstWindow)),
                0.2);
    EXPECT_GT(curves.right[0], curves.left[0] + 50.0f);
    EXPECT_EQ(curves.set.sampleRate, rate);
}

}  // namespace
}  // namespace testslib_test
