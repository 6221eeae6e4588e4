/*
 * Checks the in-place transforms against a directly summed DFT on seeded random data, at
 * power-of-two sizes from 2 to 4096, then on one long cosine with a known answer. The reference is
 * always computed before the transform, which overwrites its input. The spectrum tests then check
 * the scaling from transform bins to signal amplitudes, including the two end bins, which have no
 * mirrored partner.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <random>
#include <vector>

#include "testslib/LibFft.h"
#include "testslib/LibSpectrum.h"

namespace testslib {
namespace {

std::vector<std::complex<double>> NaiveDft(const std::vector<Complex>& x)
{
    const std::size_t n = x.size();
    std::vector<std::complex<double>> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        std::complex<double> sum;
        for (std::size_t j = 0; j < n; ++j) {
            // Reducing k * j modulo n keeps the angle within one turn, where sine and cosine lose
            // no accuracy. With n = 4096 and k = j = 4095 the product 16769025 reduces to 1.
            const double angle = -2.0 * std::numbers::pi * static_cast<double>((k * j) % n) /
                                 static_cast<double>(n);
            sum += std::complex<double>(x[j].re, x[j].im) * std::polar(1.0, angle);
        }
        out[k] = sum;
    }
    return out;
}

// The seed fixes the data, so a failure repeats exactly. A real buffer draws one value per sample
// and a complex one two, so the same seed gives different real parts in the two cases.
std::vector<Complex> RandomBuffer(int n, bool real, unsigned seed)
{
    std::mt19937 engine(seed);
    std::uniform_real_distribution<double> value(-1.0, 1.0);
    std::vector<Complex> x(static_cast<std::size_t>(n));
    for (Complex& c : x)
        c = {value(engine), real ? 0.0 : value(engine)};
    return x;
}

class TransformSizes : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(PowersOfTwo, TransformSizes,
                         ::testing::Values(2, 4, 8, 16, 32, 64, 256, 1024, 4096));

// The loop runs over the actual bins, so the expected spectrum must be at least as long.
void ExpectSpectrum(const std::vector<Complex>& actual,
                    const std::vector<std::complex<double>>& expected, double tolerance)
{
    for (std::size_t k = 0; k < actual.size(); ++k) {
        EXPECT_NEAR(actual[k].re, expected[k].real(), tolerance) << k;
        EXPECT_NEAR(actual[k].im, expected[k].imag(), tolerance) << k;
    }
}

// Tolerance: a few ulps per butterfly level on values of order sqrt(N).
double Tolerance(int n)
{
    // This gives 2e-12 at n = 2 and about 4.1e-9 at n = 4096.
    return 1e-12 * n;
}

TEST_P(TransformSizes, ComplexTransformMatchesNaiveDft)
{
    const int n = GetParam();
    std::vector<Complex> x = RandomBuffer(n, false, 7u + static_cast<unsigned>(n));
    const auto expected = NaiveDft(x);
    DspComplexFft(x.data(), n);
    ExpectSpectrum(x, expected, Tolerance(n));
}

TEST_P(TransformSizes, RealTransformGivesTheFullMirroredSpectrum)
{
    const int n = GetParam();
    std::vector<Complex> x = RandomBuffer(n, true, 11u + static_cast<unsigned>(n));
    // The reference has to be taken here, while the imaginary parts are still zero; after the
    // overwrite below it would describe a different signal.
    const auto expected = NaiveDft(x);
    // The real transform reads only the real parts.
    for (Complex& c : x)
        c.im = 123.0;
    DspRealFft(x.data(), n);
    ExpectSpectrum(x, expected, Tolerance(n));
}

TEST_P(TransformSizes, InverseOfRealTransformRestoresTheSignal)
{
    const int n = GetParam();
    const std::vector<Complex> signal = RandomBuffer(n, true, 13u + static_cast<unsigned>(n));
    std::vector<Complex> x = signal;
    DspRealFft(x.data(), n);
    // Only bins 0..N/2 are read: scribble over the rest.
    for (int k = n / 2 + 1; k < n; ++k)
        x[static_cast<std::size_t>(k)] = {1e9, -1e9};
    // The result is compared with the signal directly, without dividing by n, so the inverse has
    // to carry the whole 1/N scaling itself.
    DspInverseRealFft(x.data(), n);
    for (std::size_t k = 0; k < x.size(); ++k)
        EXPECT_NEAR(x[k].re, signal[k].re, 1e-13 * n) << k;
}

TEST(LibFft, LargeRealTransformOfASineHasTwoLines)
{
    // The MLS analysis runs 2^19 points: a sine on bin 1234 gives N/2 there and nothing else.
    constexpr int n = 1 << 19;
    constexpr int bin = 1234;
    std::vector<Complex> x(n);
    for (int i = 0; i < n; ++i)
        x[static_cast<std::size_t>(i)].re = std::cos(2.0 * std::numbers::pi * bin * i / n);
    DspRealFft(x.data(), n);
    // Keeping only the worst error makes one assertion serve all 524288 bins. A real cosine splits
    // evenly between bin 1234 and its mirror 523054, with 262144 in each.
    double worst = 0.0;
    for (int k = 0; k < n; ++k) {
        const double expected = (k == bin || k == n - bin) ? n / 2.0 : 0.0;
        const auto& c = x[static_cast<std::size_t>(k)];
        // The distance in the complex plane also counts a wrong phase as an error, since the
        // expected lines are purely real.
        worst = std::max(worst, std::hypot(c.re - expected, c.im));
    }
    EXPECT_LT(worst, 1e-6);
}

TEST(LibSpectrum, MagnitudeOfNegativeConstantKeepsItsSign)
{
    LibSpectrum spec{64, 48000.0f};
    std::vector<Complex> x(64, Complex{-0.5, 0.0});
    // The filler 99 makes a bin that was never written fail the checks. A 64-point spectrum has 64
    // / 2 + 1 = 33 bins.
    std::vector<float> out(33, 99.0f);
    DspMagnitudeSpectrum(spec, x.data(), out.data());
    EXPECT_NEAR(out[0], -0.5f, 1e-7);
    for (int k = 1; k <= 32; ++k)
        EXPECT_NEAR(out[static_cast<std::size_t>(k)], 0.0f, 1e-7) << k;
}

TEST(LibSpectrum, MagnitudeOfSinesOnBinsIsTheirAmplitude)
{
    // Amplitude 0.25 at bin 5 and 0.5 at bin 17, plus the Nyquist line of amplitude 0.1.
    constexpr int n = 128;
    LibSpectrum spec{n, 44100.0f};
    std::vector<Complex> x(n);
    for (int i = 0; i < n; ++i) {
        x[static_cast<std::size_t>(i)].re = 0.25 * std::sin(2 * std::numbers::pi * 5 * i / n) +
                                            0.5 * std::cos(2 * std::numbers::pi * 17 * i / n) +
                                            0.1 * ((i % 2) == 0 ? 1.0 : -1.0);
    }
    std::vector<float> out(n / 2 + 1);
    DspMagnitudeSpectrum(spec, x.data(), out.data());
    for (int k = 0; k <= n / 2; ++k) {
        // Bin 5 sums to 0.25 * 128 / 2 = 16 in an unscaled transform and needs a factor 2 / n to
        // read 0.25. The Nyquist line sums to 0.1 * 128 = 12.8 and needs only 1 / n, so doubling
        // it as well would read 0.2.
        const float expected = k == 5 ? 0.25f : k == 17 ? 0.5f : k == n / 2 ? 0.1f : 0.0f;
        EXPECT_NEAR(out[static_cast<std::size_t>(k)], expected, 1e-6) << k;
    }
}

}  // namespace
}  // namespace testslib
