#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testslib/LibMeasure.h"

namespace testslib {
namespace {

constexpr int kN = 1024;
constexpr float kRate = 48000.0f;
constexpr float kBin = kRate / kN; // 46.875 Hz

TEST(LibMeasure, BandPowerCountsDcAndNyquistTwice)
{
    const std::vector<float> ones(kN / 2 + 1, 1.0f);
    // Whole band: 513 bins plus DC and Nyquist once more, halved.
    EXPECT_FLOAT_EQ(DspBandPower(ones.data(), kN, 0.0f, kRate / 2, kRate), kN / 4 + 1.5f);
    // Bins trunc(1000 / 46.875) = 21 .. trunc(2000 / 46.875) = 42: 22 bins.
    EXPECT_FLOAT_EQ(DspBandPower(ones.data(), kN, 1000.0f, 2000.0f, kRate), 11.0f);
}

TEST(LibMeasure, BandPowerOfASinusoidIsItsMeanSquare)
{
    std::vector<float> spectrum(kN / 2 + 1, 0.0f);
    spectrum[100] = 0.5f; // amplitude 0.5 at 4687.5 Hz
    EXPECT_FLOAT_EQ(DspBandPower(spectrum.data(), kN, 4000.0f, 5000.0f, kRate), 0.125f);
    EXPECT_FLOAT_EQ(DspBandPower(spectrum.data(), kN, 5000.0f, 6000.0f, kRate), 0.0f);
}

TEST(LibMeasure, BandPowerBelowZeroHertzStartsAtDc)
{
    std::vector<float> spectrum(kN / 2 + 1, 0.0f);
    spectrum[0] = 1.0f;
    spectrum[1] = 1.0f;
    EXPECT_FLOAT_EQ(DspBandPower(spectrum.data(), kN, -500.0f, 50.0f, kRate), 1.5f);
    // A band entirely below 0 Hz holds nothing but the doubled DC.
    EXPECT_FLOAT_EQ(DspBandPower(spectrum.data(), kN, -500.0f, -100.0f, kRate), 1.0f);
}

// A cubic in the bin index: the Lagrange interpolation reproduces it exactly.
float Cubic(double x)
{
    return static_cast<float>(0.001 * x * x * x - 0.2 * x * x + 3.0 * x - 7.0);
}

TEST(LibMeasure, SpectrumAtInterpolatesCubicsAndHoldsTheEnds)
{
    const LibSpectrum spec{kN, kRate};
    std::vector<float> y(kN / 2 + 1);
    for (int k = 0; k <= kN / 2; ++k)
        y[static_cast<std::size_t>(k)] = Cubic(k);
    struct Case {
        float f;
        float expected;
    };
    const Case cases[] = {
        {-100.0f, y[0]},                         // below 0 Hz: bin 0
        {0.5f * kBin, y[0]},                     // bin 0 itself
        {1.7f * kBin, y[1]},                     // bin 1 is not interpolated
        {10.25f * kBin, Cubic(10.25)},           // interpolated
        {300.5f * kBin, Cubic(300.5)},
        {(kN / 2 - 0.5f) * kBin, y[kN / 2 - 1]}, // bin N/2-1 itself
        {kRate, y[kN / 2]},                      // beyond rate/2: bin N/2
    };
    for (const Case& c : cases) {
        const float tolerance = 1e-3f * std::fabs(c.expected) + 1e-4f;
        EXPECT_NEAR(DspSpectrumAt(spec, y.data(), c.f), c.expected, tolerance) << c.f;
    }
}

TEST(LibMeasure, PeakSearchFindsTheTopOfAParabola)
{
    const LibSpectrum spec{kN, kRate};
    std::vector<float> y(kN / 2 + 1);
    const double top = 200.3; // bins
    for (int k = 0; k <= kN / 2; ++k)
        y[static_cast<std::size_t>(k)] = static_cast<float>(-(k - top) * (k - top));
    const float f = DspFindPeakFrequency(spec, y.data(), 200.0f * kBin, 0.05f, 0.0001f);
    EXPECT_NEAR(f / kBin, top, 0.03);
    EXPECT_NEAR(DspFindPeakLevel(spec, y.data(), 200.0f * kBin, 0.05f, 0.0001f), 0.0f, 1e-3f);
    // No width: nothing probed, the value at f.
    EXPECT_FLOAT_EQ(DspFindPeakLevel(spec, y.data(), 190.0f * kBin, 0.0f, 0.0001f),
                    DspSpectrumAt(spec, y.data(), 190.0f * kBin));
    EXPECT_FLOAT_EQ(DspFindPeakFrequency(spec, y.data(), 190.0f * kBin, 0.0f, 0.0001f),
                    190.0f * kBin);
}

TEST(LibMeasure, WeightingCurvePassesItsBreakpoints)
{
    struct Case {
        float f;
        float db;
        float tolerance;
    };
    const Case cases[] = {
        {0.0f, -80.0f, 1e-4f}, {20.0f, -50.0f, 1e-4f},  {1000.0f, 0.88f, 0.02f},
        {2000.0f, 2.3f, 1e-4f}, {7000.0f, 0.0f, 1e-4f}, {20000.0f, -9.0f, 1e-4f},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(DspWeightingCurve(c.f), c.db, c.tolerance) << c.f;
    // Beyond the table's last cubic the curve stays finite.
    EXPECT_TRUE(std::isfinite(DspWeightingCurve(201500.0f)));
}

TEST(LibMeasure, WeightingGainsAreLinearPerBin)
{
    // 64 points at 128000 Hz: bin 1 is 2000 Hz (+2.3 dB), bin 0 -80 dB.
    const LibSpectrum spec{64, 128000.0f};
    std::vector<Complex> gains(33, Complex{-1.0, -1.0});
    DspWeightingGains(spec, gains.data(), 64);
    EXPECT_NEAR(gains[0].re, 1e-4, 1e-8);
    EXPECT_NEAR(gains[1].re, std::pow(10.0, 2.3 / 20.0), 1e-5);
    for (const Complex& g : gains)
        EXPECT_EQ(g.im, 0.0);
}

}  // namespace
}  // namespace testslib
