// Crosstalk and multitone frequency response end to end through the exports.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "tests/testslib/ExportSupport.h"
#include "tests/testslib/Impairments.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

constexpr int kCtCount = 160000;
constexpr int kCtPoints = 136;

// The two bursts never overlap: left sounds in the first 72000 samples, 14400 samples of silence
// follow, and right sounds from 86400 to 158400. Whatever a channel records during the other's
// burst is therefore leakage.
TEST(CtExports, MultitonePlaysLeftThenRight)
{
    Stereo s(kCtCount);
    CTGenerateOutput(s.left.data(), s.right.data(), kCtCount, 44100.0f, 0);
    const auto rms = [](const Channel& x, int from, int to) {
        return Rms(x, static_cast<std::size_t>(from), static_cast<std::size_t>(to));
    };
    EXPECT_GT(rms(s.left, 0, 72000), 0.01);
    EXPECT_EQ(rms(s.left, 72000, kCtCount), 0.0);
    EXPECT_EQ(rms(s.right, 0, 86400), 0.0);
    EXPECT_EQ(rms(s.right, 86400 + 72000, kCtCount), 0.0);
    // The right burst must be the left one shifted by 86400 samples, bit for bit, so both
    // directions are measured with the same signal.
    for (int k = 0; k < 72000; ++k)
        ASSERT_EQ(s.right[static_cast<std::size_t>(86400 + k)], s.left[static_cast<std::size_t>(k)])
            << k;
    // 136 tones at -36 dB: mean square 136 x 10^(-3.6) / 2 over the unfaded part.
    EXPECT_NEAR(rms(s.left, 1000, 70000), std::sqrt(136 * std::pow(10.0, -3.6) / 2.0), 2e-3);
}

struct CtCase {
    std::string name;
    float rate;
    // Leak gains in dB relative to the sending channel, so -60 means a factor of 0.001.
    double leftToRightDb;
    double rightToLeftDb;
};

class CtChain : public ::testing::TestWithParam<CtCase> {};

INSTANTIATE_TEST_SUITE_P(Leaks, CtChain,
                         ::testing::Values(CtCase{"At44100", 44100.0f, -60.0, -80.0},
                                           CtCase{"At48000", 48000.0f, -40.0, -95.0}),
                         CaseName());

TEST_P(CtChain, FlatLeakReadsAsItsLevelAtEveryTone)
{
    const CtCase c = GetParam();
    Stereo s(kCtCount);
    CTGenerateOutput(s.left.data(), s.right.data(), kCtCount, c.rate, 0);
    // Each channel leaks into the other with a fixed gain.
    const Stereo sent = s;
    const double toRight = std::pow(10.0, c.leftToRightDb / 20.0);
    const double toLeft = std::pow(10.0, c.rightToLeftDb / 20.0);
    // Both sums read from the untouched copy. Reading s instead would send the leak just added to
    // the right channel back into the left one, as a second-order term.
    for (std::size_t i = 0; i < s.left.size(); ++i) {
        s.right[i] = static_cast<float>(sent.right[i] + toRight * sent.left[i]);
        s.left[i] = static_cast<float>(sent.left[i] + toLeft * sent.right[i]);
    }
    OwnedCurves curves(kCtPoints);
    std::vector<float> work(32769);
    CtResult r{};
    // The analysis delivers its curves through this pointer, so it must be set before the call and
    // curves must outlive the use of r.
    r.curves = &curves.set;
    CTAnalyzeInput(s.left.data(), s.right.data(), kCtCount, c.rate, 0, &r, 0, work.data());

    const std::vector<double> leftToRight = FlatLeakCurve(c.leftToRightDb);
    const std::vector<double> rightToLeft = FlatLeakCurve(c.rightToLeftDb);
    for (std::size_t k = 0; k < leftToRight.size(); ++k) {
        // The left curve holds the left-to-right leak and the right curve the right-to-left one;
        // the case's two different levels would expose a swap.
        EXPECT_NEAR(curves.left[k], leftToRight[k], 0.02) << k;
        EXPECT_NEAR(curves.right[k], rightToLeft[k], 0.02) << k;
    }
    // Rows are the directions, columns the frequencies in the array below; keep both in the same
    // order.
    const float measured[2][3] = {{r.leftToRight100, r.leftToRight1000, r.leftToRight10000},
                                  {r.rightToLeft100, r.rightToLeft1000, r.rightToLeft10000}};
    const double at[3] = {100.0, 1000.0, 10000.0};
    for (int m = 0; m < 3; ++m) {
        // The single readings need not fall on a tone, so the expected value is interpolated
        // between the neighbouring points of the curve.
        EXPECT_NEAR(measured[0][m], Interpolate(curves.frequencies, leftToRight, at[m]), 0.02);
        EXPECT_NEAR(measured[1][m], Interpolate(curves.frequencies, rightToLeft, at[m]), 0.02);
    }
    EXPECT_EQ(curves.set.sampleRate, c.rate);
    // The tones sit at fixed fractions of the sample rate: point 40 is at 974.92 Hz for 44100 and
    // at about 1061.14 Hz for 48000.
    EXPECT_NEAR(curves.frequencies[40], 974.92f * c.rate / 44100.0f, 0.05f);
    // Left with the right-to-left curve selected.
    EXPECT_EQ(curves.set.selected, curves.right.data());
    EXPECT_EQ(curves.set.selectedChannel, 1);
}

constexpr float kFrRate = 44100.0f;
constexpr int kFrCount = 80000;
// The 80000 samples less the 5000 of silent lead-in leave 75000, so a stretch of this length fits
// into the part that sounds.
constexpr int kFrFft = 65536;
constexpr int kFrPoints = 136;

TEST(FrExports, MultitoneStartsAfterTheLeadIn)
{
    Stereo s(kFrCount);
    FRGenerateOutput(s.left.data(), s.right.data(), kFrCount, kFrRate, 0, 0);
    EXPECT_EQ(Rms(s.left, 0, 5000), 0.0);
    EXPECT_EQ(s.left, s.right);
    // Leaves out 100 samples at either end of the signal, so the check does not depend on how the
    // level rises and falls there.
    EXPECT_GT(Rms(s.left, 5100, kFrCount - 100), 0.01);
}

// The response of y[n] = (x[n] + x[n-1]) / 2 in dB: 20 lg cos(pi f / rate).
double AverageResponseDb(double f, double rate)
{
    // The cosine is positive below half the rate and reaches zero there, where the logarithm has
    // no finite value. At 10 kHz and 44100 it is 0.757, or -2.42 dB.
    return Db(std::cos(std::numbers::pi * f / rate));
}

struct FrCase {
    std::string name;
    // 0 takes the left curve as the reference for both curves and for the ranges, 1 the right one.
    int selectedChannel;
};

class FrChain : public ::testing::TestWithParam<FrCase> {};

INSTANTIATE_TEST_SUITE_P(Selections, FrChain,
                         ::testing::Values(FrCase{"LeftSelected", 0}, FrCase{"RightSelected", 1}),
                         CaseName());

TEST_P(FrChain, CurvesFollowTheChainNormalisedBySelectedCurve)
{
    // Left: a two-tap average (a low-pass); right: a gain of -6.02 dB.
    const FrCase c = GetParam();
    Stereo s(kFrCount);
    FRGenerateOutput(s.left.data(), s.right.data(), kFrCount, kFrRate, 0, 0);
    s.left = Fir(s.left, {0.5, 0.5});
    Gain(s.right, 0.5);
    OwnedCurves curves(kFrPoints, c.selectedChannel);
    FrResult r{};
    r.curves = &curves.set;
    FRAnalyzeInput(s.left.data(), s.right.data(), kFrCount, kFrRate, 0, &r, kFrFft);

    // The normalisation: the mean of the selected curve at five frequencies.
    double leftMean = 0.0;
    for (const double f : {100.0, 300.0, 1000.0, 3000.0, 10000.0})
        leftMean += AverageResponseDb(f, kFrRate) / 5.0;
    const double rightMean = Db(0.5);
    // The left mean is about -0.53 dB, nearly all of it from 10 kHz. With left selected the right
    // curve therefore reads -6.02 + 0.53 = -5.49 dB; with right selected it reads 0 and the left
    // one lies 6.02 dB higher than its own response.
    const double reference = c.selectedChannel == 0 ? leftMean : rightMean;
    double smallest = 1e9;
    double largest = -1e9;
    for (int k = 0; k < kFrPoints; ++k) {
        const double f = curves.frequencies[static_cast<std::size_t>(k)];
        const double left = AverageResponseDb(f, kFrRate) - reference;
        const double right = rightMean - reference;
        // The lowest tones share their window's main lobe with their neighbours.
        const double tolerance = f < 20.0 ? 0.2 : 0.02;
        EXPECT_NEAR(curves.left[static_cast<std::size_t>(k)], left, tolerance) << f;
        EXPECT_NEAR(curves.right[static_cast<std::size_t>(k)], right, tolerance) << f;
        // The expected extremes come from the computed response, not from the measured curve, so
        // an error in the curve cannot hide itself in the range.
        if (f >= 40.0 && f < 15000.0) {
            const double v = c.selectedChannel == 0 ? left : right;
            smallest = std::min(smallest, v);
            largest = std::max(largest, v);
        }
    }
    EXPECT_NEAR(r.smallestBand, smallest, 0.02);
    EXPECT_NEAR(r.largestBand, largest, 0.02);
    // Only the order is checked here: extremes taken over a wider band can equal those of a band
    // inside it or lie further out, but never between them.
    EXPECT_LE(r.smallest20k, r.smallestBand);
    EXPECT_GE(r.largest20k, r.largestBand);
    // Compares addresses, so selected must point into the caller's own buffer; a copy with equal
    // values would fail.
    const float* selected = c.selectedChannel == 0 ? curves.left.data() : curves.right.data();
    EXPECT_EQ(curves.set.selected, selected);
    EXPECT_EQ(curves.set.sampleRate, kFrRate);
}

TEST(FrExports, DelayAndGainLeaveAFlatCurve)
{
    Stereo s(kFrCount);
    FRGenerateOutput(s.left.data(), s.right.data(), kFrCount, kFrRate, 0, 0);
    s.left = Fir(s.left, {0.0, 0.0, 0.0, 0.3}); // three samples late, -10.46 dB
    OwnedCurves curves(kFrPoints);
    FrResult r{};
    r.curves = &curves.set;
    FRAnalyzeInput(s.left.data(), s.right.data(), kFrCount, kFrRate, 0, &r, kFrFft);
    // With both the smallest and the largest value near 0 dB, every tone between them is flat too.
    // A pure delay changes only the phase, and the gain of 0.3 is taken out by the normalisation.
    EXPECT_NEAR(r.smallestBand, 0.0, 0.02);
    EXPECT_NEAR(r.largestBand, 0.0, 0.02);
    // The right channel, 10.46 dB louder, normalised by the left curve.
    EXPECT_NEAR(curves.right[60], -Db(0.3), 0.02);
}

}  // namespace
}  // namespace testslib_test
