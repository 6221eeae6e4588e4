/*
 * Checks the Bessel series, the Kaiser windows and the windowed and averaged spectra against
 * values worked out independently, mostly with std::cyl_bessel_i. The window tests fill a buffer
 * with ones, so what comes back is the weight times the normalising factor and can be compared
 * point by point. The spectrum tests then feed a sine or a constant, whose reading is known in
 * advance. A LibSpectrum goes into each window or spectrum call, and the spectrum calls are
 * expected to leave the transform size in its N.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <ostream>
#include <vector>

#include "testslib/LibSpectrum.h"

namespace testslib {
namespace {

TEST(LibWindow, BesselI0MatchesTheLibraryFunction)
{
    // Relative tolerances: the series stops at 50 terms, which leaves 1.4e-6 at 60.
    struct Case {
        double x;
        double tolerance;
    };
    const Case cases[] = {{0.0, 1e-12}, {0.5, 1e-12}, {4.0, 1e-10}, {7.0, 1e-10},
                          {12.0, 1e-10}, {16.0, 1e-10}, {30.0, 1e-9}, {60.0, 2e-6}};
    for (const Case& c : cases) {
        const double expected = std::cyl_bessel_i(0.0, c.x);
        // The bound scales with the value because I0 grows almost like e^x: at 60 it is about
        // 5.9e24, where a fixed absolute tolerance would mean nothing.
        EXPECT_NEAR(DspBesselI0(c.x), expected, c.tolerance * expected) << c.x;
    }
}

// Keep n even. The test takes point n/2 as lying half a point off the centre, which does not hold
// for an odd n.
struct WindowCase {
    int n;
    double beta;
    bool mean;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WindowCase; without it a failing case prints as raw bytes.
void PrintTo(const WindowCase& c, std::ostream* os)
{
    *os << c.n << " points, beta " << c.beta << (c.mean ? ", unit mean" : ", unit RMS");
}

class KaiserWindows : public ::testing::TestWithParam<WindowCase> {};

INSTANTIATE_TEST_SUITE_P(Cases, KaiserWindows,
                         ::testing::Values(WindowCase{1024, 7.0, false},
                                           WindowCase{1024, 9.0, true},
                                           WindowCase{4096, 16.0, false},
                                           WindowCase{64, 4.0, true}));

TEST_P(KaiserWindows, ComplexWindowIsNormalisedOverAllPoints)
{
    const auto [n, beta, mean] = GetParam();
    LibSpectrum spec{n, 48000.0f};
    // With a real part of 1 the buffer holds the bare weights after the call; the 5.0 in the
    // imaginary part shows that the window leaves that part alone.
    std::vector<Complex> buf(static_cast<std::size_t>(n), Complex{1.0, 5.0});
    DspKaiserWindowComplex(buf.data(), mean, beta, spec);
    double sum = 0.0;
    double squares = 0.0;
    for (const Complex& c : buf) {
        sum += c.re;
        squares += c.re * c.re;
        EXPECT_EQ(c.im, 5.0);
    }
    if (mean)
        EXPECT_NEAR(sum / n, 1.0, 1e-12);
    else
        EXPECT_NEAR(squares / n, 1.0, 1e-12);
    // Symmetric over all N points; the first point has I0(0) = 1 against the weight of point
    // N/2, which lies half a point off the centre.
    EXPECT_NEAR(buf.front().re, buf.back().re, 1e-12);
    // Position of point n/2 on an axis from -1 to 1: (2(n/2) - (n - 1)) / (n - 1) = 1 / (n - 1),
    // which is 1/63 for 64 points.
    const double offCentre = 1.0 / (n - 1.0);
    const double middle = std::cyl_bessel_i(0.0, beta * std::sqrt(1.0 - offCentre * offCentre));
    // A ratio of two weights cancels the normalising factor, so this checks the shape alone, for
    // unit mean and unit RMS alike.
    EXPECT_NEAR(buf.front().re / buf[static_cast<std::size_t>(n / 2)].re, 1.0 / middle, 1e-9);
}

TEST(LibWindow, RealWindowNormalisesOverTheTransformSize)
{
    // A window of 100 points in a buffer of N = 200: the factor is computed over 200 values
    // and multiplies all 200.
    LibSpectrum spec{200, 48000.0f};
    std::vector<float> buf(200, 1.0f);
    DspKaiserWindowReal(spec, true, 5.0, 100, buf.data());
    double windowSum = 0.0;
    double sum = 0.0;
    for (int i = 0; i < 100; ++i) {
        // Runs from -1 at i = 0 to 1 at i = 99, so the root below never gets a negative argument.
        const double t = (2.0 * i - 99.0) / 99.0;
        windowSum += std::cyl_bessel_i(0.0, 5.0 * std::sqrt(1.0 - t * t)) /
                     std::cyl_bessel_i(0.0, 5.0);
        sum += buf[static_cast<std::size_t>(i)];
    }
    EXPECT_NEAR(sum / 200.0, 1.0, 1e-5);
    // Beyond the window the ones are multiplied by the factor only. Its value, 200 / windowSum,
    // also fixes the scale of the weights: they are divided by I0(5) before the sum is taken.
    for (int i = 100; i < 200; ++i)
        EXPECT_NEAR(buf[static_cast<std::size_t>(i)], 200.0 / windowSum, 1e-5);
}

TEST(LibWindow, MeanNormalisedSineOnABinReadsItsAmplitude)
{
    constexpr int n = 4096;
    // Exactly 300 periods fit into 4096 samples, so the tone falls on the centre of its bin and no
    // level is lost between bins.
    constexpr int bin = 300;
    std::vector<float> in(n);
    for (int i = 0; i < n; ++i)
        in[static_cast<std::size_t>(i)] =
            static_cast<float>(std::sin(2 * std::numbers::pi * bin * i / n));
    LibSpectrum spec{0, 44100.0f};
    std::vector<float> out(n / 2 + 1);
    DspWindowedSpectrum(n, in.data(), spec, out.data(), 9.0f, false, true);
    EXPECT_EQ(spec.N, n);
    EXPECT_NEAR(out[bin], 1.0f, 1e-4);
    // The same amplitude in decibels: 1.0 reads as 0 dB, and the 1e-4 allowed above corresponds to
    // about 0.0009 dB.
    DspWindowedSpectrum(n, in.data(), spec, out.data(), 9.0f, true, true);
    EXPECT_NEAR(out[bin], 0.0f, 1e-3);
}

TEST(LibWindow, AveragedSpectrumCountsWholeFrames)
{
    // Frames of 256 with hop 64: 256 + 63 samples make one frame, 256 + 64 two. The left
    // channel's DC of 0.5 reads 0.5 in bin 0; the right channel's -0.25 stays negative.
    constexpr int n = 256;
    LibSpectrum spec;
    std::vector<float> outLeft(n / 2 + 1);
    std::vector<float> outRight(n / 2 + 1);
    // These give 1, 2 and 11 frames, as 1 + (count - 256) / 64 rounded down. The expected reading
    // is the same for each, so a sum divided by the wrong number of frames would show.
    for (const int count : {n + 63, n + 64, n + 640}) {
        std::vector<float> left(static_cast<std::size_t>(count), 0.5f);
        std::vector<float> right(static_cast<std::size_t>(count), -0.25f);
        DspAveragedSpectrum(spec, left.data(), right.data(), count, 64, outLeft.data(),
                            outRight.data(), n, 9.0f, false, true);
        EXPECT_EQ(spec.N, n);
        EXPECT_NEAR(outLeft[0], 0.5f, 1e-5) << count;
        EXPECT_NEAR(outRight[0], -0.25f, 1e-5) << count;
    }
}

TEST(LibWindow, AveragedSpectrumOfTooFewSamplesIsEmpty)
{
    constexpr int n = 256;
    LibSpectrum spec;
    // One sample short of a single frame. The outputs start at 7.0, so the check below proves that
    // every bin is overwritten with the -400 dB floor and not left as it was.
    std::vector<float> samples(n - 1, 0.5f);
    std::vector<float> left(n / 2 + 1, 7.0f);
    std::vector<float> right(n / 2 + 1, 7.0f);
    DspAveragedSpectrum(spec, samples.data(), samples.data(), n - 1, n / 4, left.data(),
                        right.data(), n, 9.0f, true, true);
    for (std::size_t k = 0; k < left.size(); ++k) {
        EXPECT_EQ(left[k], -400.0f);
        EXPECT_EQ(right[k], -400.0f);
    }
}

}  // namespace
}  // namespace testslib
