/*
 * Checks the Bessel function, the window makers and the in-place Kaiser windows of FFT, first by
 * their shape and level and then bit for bit. Shape tests use ratios of two points, which cancel
 * the common scale, and compare them with an independent I0 series. The bit-exact test instead
 * rebuilds each window from the program's own BesselI0, so it shows that reused windows equal
 * fresh ones, while the series test vouches for BesselI0 itself. Guard values after the buffers
 * show writes past the end.
 */
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "FftTestSupport.h"

namespace {

class FftWindowsTest : public SpectralTest {};

// I0(x) = sum (x/2)^(2k) / (k!)^2, summed in long double until the terms vanish.
double ReferenceI0(double x)
{
    long double term = 1, sum = 1;
    for (int k = 1; k < 500 && term > 1e-30L * sum; ++k) {
        // Each term follows from the one before, so no factorial can overflow. For x = 2 the terms
        // are 1, 1, 0.25, 0.0278 and so on, adding up to about 2.2796.
        term *= (x / 2.0L) * (x / 2.0L) / (static_cast<long double>(k) * k);
        sum += term;
    }
    return static_cast<double>(sum);
}

double Mean(const std::vector<float>& w, int count)
{
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += w[i];
    return s / count;
}

// An RMS of 1 is the same as a mean square of 1, so the callers need no square root.
double MeanSquare(const std::vector<float>& w, int count)
{
    double s = 0;
    for (int i = 0; i < count; ++i)
        s += static_cast<double>(w[i]) * w[i];
    return s / count;
}

}  // namespace

TEST_F(FftWindowsTest, BesselI0MatchesKnownValuesAndTheSeries)
{
    const struct {
        double x;
        double value;
    } known[] = {{0.0, 1.0},
                 {1.0, 1.2660658777520082},
                 {2.0, 2.2795853023360673},
                 {5.0, 27.239871823604442},
                 {10.0, 2815.716628466254}};
    for (const auto& k : known)
        EXPECT_NEAR(BesselI0(k.x), k.value, 1e-9 * k.value) << k.x;
    for (double x : {0.3, 4.0, 9.0, 14.0, 16.0, 20.0, 30.0, -3.0})
        EXPECT_NEAR(BesselI0(x), ReferenceI0(x), 1e-9 * ReferenceI0(x)) << x;
}

TEST_F(FftWindowsTest, MadeWindowsHaveUnitMeanOrUnitRms)
{
    for (int count : {2, 7, 64, 1001}) {
        std::vector<float> w(count + 1, -7.0f);
        const struct {
            const char* name;
            // The level check takes every mode other than kWindowUnitMean as unit RMS, so 0 and 2
            // are held to the same result.
            int mode;
            void (*make)(float*, int, int);
        } kinds[] = {
            {"Kaiser 9 mean", kWindowUnitMean,
             [](float* o, int c, int m) { MakeKaiserWindow(o, c, 9.0f, m); }},
            {"Kaiser 4 rms", 0, [](float* o, int c, int m) { MakeKaiserWindow(o, c, 4.0f, m); }},
            {"Hann mean", kWindowUnitMean,
             [](float* o, int c, int m) { CosineWindow(o, c, 0.5f, m); }},
            {"Hamming rms", 2, [](float* o, int c, int m) { CosineWindow(o, c, 0.54f, m); }},
        };
        for (const auto& k : kinds) {
            k.make(w.data(), count, k.mode);
            const double level = k.mode == kWindowUnitMean ? Mean(w, count) : MeanSquare(w, count);
            EXPECT_NEAR(level, 1.0, 1e-6) << k.name << " " << count;
            for (int i = 0; i < count; ++i)
                EXPECT_NEAR(w[i], w[count - 1 - i], 1e-6) << k.name << " " << count;
            EXPECT_EQ(w[count], -7.0f);
        }
    }
}

TEST_F(FftWindowsTest, KaiserShapeFallsToOneOverI0AtTheEnds)
{
    const int count = 101;  // odd: the middle point is the peak
    const float beta = 8.0f;
    std::vector<float> w(count);
    MakeKaiserWindow(w.data(), count, beta, kWindowUnitMean);
    // At the first point t is -1, so the Bessel argument is 0 and its weight I0(0) = 1; dividing
    // by the peak I0(beta) leaves 1/I0(beta).
    EXPECT_NEAR(w[0] / w[50], 1.0 / ReferenceI0(beta), 1e-6);
    // Point 25 sits at t = -0.5.
    EXPECT_NEAR(w[25] / w[50], ReferenceI0(beta * std::sqrt(0.75)) / ReferenceI0(beta), 1e-6);
}

TEST_F(FftWindowsTest, CosineWindowSamplesBetweenPoints)
{
    const int count = 8;
    std::vector<float> w(count);
    CosineWindow(w.data(), count, 0.5f, kWindowUnitMean);  // Hann: mean 0.5 before scaling
    for (int i = 0; i < count; ++i) {
        // The half-step offset keeps both ends above zero: point 0 is 0.5 - 0.5 cos(pi/8) = 0.038,
        // or 0.076 after scaling. The cosine still sums to zero over the full period, so the raw
        // mean is exactly 0.5.
        const double raw = 0.5 - 0.5 * std::cos(2 * std::numbers::pi * (i + 0.5) / count);
        EXPECT_NEAR(w[i], raw / 0.5, 1e-6) << i;
    }
}

TEST_F(FftWindowsTest, ComplexKaiserDropsTheLastSampleAndKeepsUnitRmsOverTheHalf)
{
    const int n = 16;
    // With n 16 the window covers the 15 points 0 to 14 and is centred on h = 7; point 15 is set
    // to zero. Real parts start at 1, so the buffer afterwards holds the weights themselves.
    const int h = (n - 1) / 2;
    std::vector<FftComplex> buf(n, FftComplex{1.0, 3.0});
    FFT fft;
    fft.size = n;
    fft.KaiserWindowComplex(buf.data(), 6.0);
    EXPECT_EQ(buf[n - 1].re, 0.0);
    EXPECT_DOUBLE_EQ(buf[0].re, buf[n - 2].re);
    double squares = 0;
    for (int i = 0; i < h; ++i) {
        EXPECT_DOUBLE_EQ(buf[i].re, buf[n - 2 - i].re) << i;
        squares += buf[i].re * buf[i].re;
    }
    // The unit RMS is taken over the h points before the middle; the middle point is not part of
    // the sum.
    EXPECT_NEAR(squares / h, 1.0, 1e-12);
    // The first point has t = -1: weight 1/I0(beta) before the common factor; the middle
    // point keeps weight 1.
    EXPECT_NEAR(buf[0].re / buf[h].re, 1.0 / ReferenceI0(6.0), 1e-12);
    EXPECT_GT(buf[h].re, buf[h - 1].re);
    for (const FftComplex& c : buf)
        EXPECT_EQ(c.im, 3.0);
}

TEST_F(FftWindowsTest, RealKaiserNormalisesOverTheObjectSize)
{
    const struct {
        int count;
        int size;
        bool mean;
    } cases[] = {{64, 64, true}, {64, 64, false}, {48, 64, true}, {64, 32, false}};
    for (const auto& c : cases) {
        std::vector<float> buf(c.count + 4, 1.0f);
        FFT fft;
        fft.size = c.size;
        fft.KaiserWindowReal(buf.data(), c.count, 7.0, c.mean);
        std::vector<float> shape(c.count);
        MakeKaiserWindow(shape.data(), c.count, 7.0f, c.mean ? kWindowUnitMean : 0);
        // Unit mean (RMS) over count points, rescaled because the sum is divided by size.
        const double ratio = static_cast<double>(c.size) / c.count;
        // For 48 points and size 64 the weights grow by 64/48 = 1.333, so they add up to 64 rather
        // than 48. For RMS the squares carry the ratio, so the weights take its root: 64 points
        // with size 32 give 0.707.
        const double factor = c.mean ? ratio : std::sqrt(ratio);
        for (int i = 0; i < c.count; ++i) {
            // Points beyond size keep the bare Kaiser weight.
            const double t = 2.0 * (i - (c.count - 1) / 2.0) / (c.count - 1);
            const double bare = ReferenceI0(7.0 * std::sqrt(1.0 - t * t)) / ReferenceI0(7.0);
            const double want = i < c.size ? shape[i] * factor : bare;
            // The tolerance is relative because the end weights are small, about 1/169 of the peak
            // for beta 7.
            EXPECT_NEAR(buf[i], want, 2e-6 * std::abs(want)) << c.count << "/" << c.size << " " << i;
        }
        for (int i = c.count; i < c.count + 4; ++i)
            EXPECT_EQ(buf[i], 1.0f) << "written past the buffer";
    }
}

namespace {

// KaiserWindowComplex worked out point by point from the Bessel function, as the window is
// defined: the same operations in the same order, so the same doubles.
std::vector<double> FreshComplexWindow(const std::vector<double>& x, double beta)
{
    const int n = static_cast<int>(x.size());
    const int last = n - 1;
    const int h = last / 2;
    std::vector<double> out = x;
    const double g = 1.0 / BesselI0(beta);
    double sumSquares = 0.0;
    for (int i = 0; i < h; ++i) {
        // For even n this runs from -1 up to just below 0: with n 16 and h 7 the first t is -14/14
        // and the last -2/14. The middle point is not visited and keeps weight 1.
        const double t = 2.0 * (i - h) / (n - 2);
        const double w = BesselI0(beta * std::sqrt(1.0 - t * t)) * g;
        out[i] *= w;
        out[last - 1 - i] *= w;
        sumSquares += w * w;
    }
    const double factor = 1.0 / std::sqrt(sumSquares / h);
    // The common factor is a second multiplication on purpose. Folding it into w would round
    // differently and break the bit-exact comparison. The middle point gets this factor too.
    for (int i = 0; i < last; ++i)
        out[i] *= factor;
    out[last] = 0.0;
    return out;
}

// KaiserWindowReal worked out the same way.
std::vector<float> FreshRealWindow(const std::vector<float>& x, int size, double beta, bool mean)
{
    const int count = static_cast<int>(x.size());
    std::vector<float> out = x;
    const double g = 1.0 / BesselI0(beta);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        // A single point would divide by zero here, so it is taken as the centre with weight 1.
        const double t = count < 2 ? 0.0 : 2.0 * (i - (count - 1) / 2.0) / (count - 1);
        const double w = BesselI0(beta * std::sqrt(1.0 - t * t)) * g;
        // The sample is multiplied by the weight rounded to float, while the sum below uses the
        // double. Both roundings count towards the exact result.
        out[i] *= static_cast<float>(w);
        sum += mean ? w : w * w;
    }
    sum /= size;
    const auto factor = static_cast<float>(mean ? 1.0 / sum : 1.0 / std::sqrt(sum));
    for (int i = 0; i < std::min(count, size); ++i)
        out[i] *= factor;
    return out;
}

}  // namespace

TEST_F(FftWindowsTest, KeptWindowsAreTheWindowsWorkedOutAfresh)
{
    // More lengths and betas than the program keeps at once, asked for twice over: the second
    // round finds the first ones dropped and made again. Every result is the fresh window's,
    // to the last bit.
    FFT fft;
    for (int round = 0; round < 2; ++round) {
        for (int n = 8; n <= 64; n += 4) {
            for (const double beta : {6.0, 9.5}) {
                std::vector<double> x(static_cast<std::size_t>(n));
                std::vector<FftComplex> buf(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i) {
                    // The second round shifts the input by 0.25, so a kept result, as opposed to a
                    // kept window, would not match.
                    x[i] = std::cos(0.3 * i) + 0.25 * round;
                    buf[i] = {x[i], -1.0};
                }
                fft.size = n;
                fft.KaiserWindowComplex(buf.data(), beta);
                const std::vector<double> want = FreshComplexWindow(x, beta);
                for (int i = 0; i < n; ++i)
                    ASSERT_EQ(buf[i].re, want[i]) << n << " " << beta << " " << i;

                std::vector<float> real(static_cast<std::size_t>(n));
                for (int i = 0; i < n; ++i)
                    real[i] = static_cast<float>(x[i]);
                // Size is n - 4 in the first round, leaving the last four points without the
                // common factor, and n + 4 in the second.
                fft.size = n + 8 * round - 4;
                const bool mean = n % 8 == 0;
                // Worked out before the call, which overwrites real.
                const std::vector<float> wantReal = FreshRealWindow(real, fft.size, beta, mean);
                fft.KaiserWindowReal(real.data(), n, beta, mean);
                EXPECT_EQ(real, wantReal) << n << " " << beta;
            }
        }
    }
}

TEST_F(FftWindowsTest, ScaleHalfSpectrumScalesBinsUpToNyquist)
{
    // With N = 8, bins 0 to 4 go from 2.0 to 0.5, a factor of 2/8, and the return value is the
    // Nyquist index 4.
    std::vector<float> s(7, 2.0f);
    EXPECT_EQ(ScaleHalfSpectrum(s.data(), 8), 4);
    for (int k = 0; k <= 4; ++k)
        EXPECT_EQ(s[k], 0.5f);
    EXPECT_EQ(s[5], 2.0f);
}
