/*
 * Checks the measurements taken from a half spectrum: band power and level, the value between
 * bins, the peak search and the weighting curve. Most tests fill a small spectrum with values
 * whose answer can be worked out by hand, followed by huge guard values that would swamp the
 * result if read. The peak searches take no FFT object and work with the size and rate of
 * SharedFft, so tests set those first.
 */
#include <cmath>
#include <limits>
#include <vector>

#include "FftTestSupport.h"
#include "core/Level.h"

namespace {

class SpectrumMeasureTest : public SpectralTest {};

// A spectrum of n/2+1 bins followed by guard values that no measurement may read.
std::vector<float> Spectrum(int n, float value)
{
    std::vector<float> s(n / 2 + 1, value);
    // For n 64 this makes 33 bins and 8 guards. One guard squared adds 1e12 to a power, so even a
    // single read too far shows.
    s.insert(s.end(), 8, 1e6f);
    return s;
}

}  // namespace

TEST_F(SpectrumMeasureTest, BandPowerCountsDcAndNyquistTwice)
{
    // With all amplitudes 1 the power is half the bin count, DC and Nyquist counting twice. The
    // whole band has 513 bins, so (513 + 2) / 2 = 257.5. Both band edges are included: 1000 to
    // 2000 Hz holds 1001 bins.
    const struct {
        const char* name;
        int n;
        float sampleRate;
        float fLo;
        float fHi;
        float power;
    } cases[] = {
        {"whole band", 1024, 48000.0f, 0.0f, 24000.0f, 1024 / 4 + 1.5f},
        {"beyond Nyquist", 1024, 48000.0f, 0.0f, 96000.0f, 1024 / 4 + 1.5f},
        {"1 to 2 kHz, 1 Hz bins", 65536, 65536.0f, 1000.0f, 2000.0f, 1001 / 2.0f},
        {"from DC only", 64, 64.0f, 0.0f, 0.5f, 1.0f},           // DC twice, halved
        {"Nyquist only", 64, 64.0f, 32.0f, 40.0f, 1.0f},          // Nyquist twice, halved
        {"single bin", 64, 64.0f, 10.0f, 10.0f, 0.5f},
    };
    for (const auto& c : cases) {
        const std::vector<float> s = Spectrum(c.n, 1.0f);
        EXPECT_FLOAT_EQ(BandPower(s.data(), c.n, c.fLo, c.fHi, c.sampleRate), c.power) << c.name;
    }
}

TEST_F(SpectrumMeasureTest, BandPowerOfASinusoidIsItsMeanSquare)
{
    std::vector<float> s = Spectrum(4096, 0.0f);
    s[300] = 0.8f;  // amplitude 0.8 at 300 bins
    const float bin = 48000.0f / 4096;
    // Half the squared amplitude, 0.64 / 2 = 0.32, is the mean square of the sine; the other bins
    // in the band are zero.
    EXPECT_FLOAT_EQ(BandPower(s.data(), 4096, 200 * bin, 400 * bin, 48000.0f), 0.32f);
}

TEST_F(SpectrumMeasureTest, BandLevelIsTheRootSumOfSquaresWithoutDoubling)
{
    std::vector<float> s = Spectrum(64, 0.0f);
    // Lies below both bands, which start at 1 and 2 Hz, so it must not count. The first level is
    // then the root of 9 + 16, which is 5, and with bin 32 the root of 9 + 16 + 144, which is 13.
    s[0] = 100.0f;
    s[4] = 3.0f;
    s[5] = 4.0f;
    s[32] = 12.0f;
    EXPECT_NEAR(BandLevelDb(s.data(), 64, 1.0f, 6.0f, 64.0f), 20 * std::log10(5.0), 1e-5);
    // Up to and beyond Nyquist: bins 4, 5 and 32 once each, nothing past the spectrum.
    EXPECT_NEAR(BandLevelDb(s.data(), 64, 2.0f, 1000.0f, 64.0f), 20 * std::log10(13.0), 1e-5);
    // Bins 6 to 20 are all zero; the level is then a fixed -400 dB, not minus infinity.
    EXPECT_EQ(BandLevelDb(s.data(), 64, 6.0f, 20.0f, 64.0f), -400.0f);
}

TEST_F(SpectrumMeasureTest, ValueAtFrequencyEdgeRules)
{
    const int n = 64;
    std::vector<float> s = Spectrum(n, 0.0f);
    for (int k = 0; k <= n / 2; ++k)
        s[k] = static_cast<float>(10 + k * k % 7);
    FFT fft;
    fft.size = n;
    fft.sampleRate = 6400.0f;  // 100 Hz bins
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 3300.0f), -1000.0f);  // N/2+1 bins
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 1e7f), -1000.0f);
    // Near either end the position is cut down to a whole bin instead of interpolated: 3250 Hz is
    // 32.5 and reads bin 32, 70 Hz is 0.7 and reads bin 0. From 3300 Hz, one bin past Nyquist, the
    // answer is -1000.
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 3250.0f), s[32]);
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 3150.0f), s[31]);
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 0.0f), s[0]);
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 70.0f), s[0]);
    EXPECT_EQ(fft.ValueAtFrequency(s.data(), 170.0f), s[1]);
    for (int k = 2; k < n / 2 - 1; ++k)
        EXPECT_NEAR(fft.ValueAtFrequency(s.data(), k * 100.0f), s[k], 1e-4) << k;
}

TEST_F(SpectrumMeasureTest, ValueAtFrequencyReproducesACubicBetweenBins)
{
    const int n = 256;
    // Interpolation through four points reproduces a cubic exactly, up to rounding. A straight
    // line between bins 2 and 3 would already miss by about 0.005 at 2.25, far outside the
    // tolerance.
    auto cubic = [](double x) { return 2.0 + 0.5 * x - 0.03 * x * x + 0.0001 * x * x * x; };
    std::vector<float> s = Spectrum(n, 0.0f);
    for (int k = 0; k <= n / 2; ++k)
        s[k] = static_cast<float>(cubic(k));
    FFT fft;
    fft.size = n;
    fft.sampleRate = 44100.0f;
    const double bin = 44100.0 / n;
    for (double x : {2.0, 2.25, 17.5, 63.9, 100.01, 125.75})
        EXPECT_NEAR(fft.ValueAtFrequency(s.data(), static_cast<float>(x * bin)), cubic(x), 2e-4)
            << x;
}

TEST_F(SpectrumMeasureTest, PeakSearchFindsTheTopBetweenBins)
{
    const int n = 1024;
    const float rate = 48000.0f;
    const double bin = rate / n;
    const double top = 100.3;  // bins
    std::vector<float> s = Spectrum(n, 0.0f);
    for (int k = 0; k <= n / 2; ++k)
        s[k] = static_cast<float>(1.0 - 0.01 * (k - top) * (k - top));
    SharedFft.size = n;
    SharedFft.sampleRate = rate;
    const float f = static_cast<float>(100 * bin);
    // The search covers 5 % either side of bin 100, so the top at 100.3 is well inside. Probes lie
    // 0.01 % apart, about 0.47 Hz here, and the tolerance allows two such steps.
    EXPECT_NEAR(FindPeakFrequency(s.data(), f, 0.05f, 0.0001f), top * bin, 2e-4 * top * bin);
    EXPECT_NEAR(FindPeakLevel(s.data(), f, 0.05f, 0.0001f), 1.0f, 1e-5);
    // relWidth 0 probes nothing: the value at f.
    EXPECT_EQ(FindPeakLevel(s.data(), f, 0.0f, 0.0001f), SharedFft.ValueAtFrequency(s.data(), f));
    EXPECT_EQ(FindPeakFrequency(s.data(), f, 0.0f, 0.0001f), f);
    // Starting at the top, the search stays there.
    const float atTop = static_cast<float>(top * bin);
    EXPECT_NEAR(FindPeakFrequency(s.data(), atTop, 0.02f, 0.0001f), atTop, 2e-4 * atTop);
}

TEST_F(SpectrumMeasureTest, PeakSearchIsTheProbeByProbeSearch)
{
    // The search evaluates its probes in runs; it must find what probing one frequency at a
    // time with ValueAtFrequency finds, to the last bit, also where the probes reach the edge
    // bins and beyond half the rate.
    const int n = 256;
    const float rate = 44100.0f;
    std::vector<float> s = Spectrum(n, 0.0f);
    for (int k = 0; k <= n / 2; ++k)
        s[k] = static_cast<float>(0.5 + 0.4 * std::sin(0.7 * k) * std::cos(0.05 * k * k));
    SharedFft.size = n;
    SharedFft.sampleRate = rate;
    const float binWidth = rate / n;
    const struct {
        // The second case runs from 0.75 to 2.25 bins, through the lower edge rules. The third
        // runs from 101.6 to 152.4 bins, past Nyquist at 128, where the probes read -1000.
        float f, relWidth, step;
    } cases[] = {
        {20.0f * binWidth, 0.03f, 0.0001f}, {1.5f * binWidth, 0.5f, 0.0003f},
        {127.0f * binWidth, 0.2f, 0.00005f}, {60.3f * binWidth, 0.9f, 0.001f},
        {100.0f * binWidth, 0.0f, 0.0001f},
    };
    for (const auto& c : cases) {
        float bestLevel = SharedFft.ValueAtFrequency(s.data(), c.f);
        float bestFrequency = c.f;
        const float end = c.f * (1.0f + c.relWidth);
        // Each probe is the previous one times 1 + step in float, so rounding builds up along the
        // way; computing the probes directly from their index would give other last bits. The end
        // is exclusive, so a width of 0 probes nothing.
        for (float g = c.f * (1.0f - c.relWidth); g < end; g = g * (1.0f + c.step)) {
            const float v = SharedFft.ValueAtFrequency(s.data(), g);
            // Strictly greater, so among equal levels the starting frequency wins, then the lowest
            // probe.
            if (v > bestLevel) {
                bestLevel = v;
                bestFrequency = g;
            }
        }
        EXPECT_EQ(FindPeakLevel(s.data(), c.f, c.relWidth, c.step), bestLevel) << c.f;
        EXPECT_EQ(FindPeakFrequency(s.data(), c.f, c.relWidth, c.step), bestFrequency) << c.f;
    }
}

TEST_F(SpectrumMeasureTest, WeightingGainsAtTableFrequencies)
{
    const int n = 65536;
    FFT fft;
    fft.sampleRate = 65536.0f;  // 1 Hz bins
    // Starts at -1 in both parts, so the checks for a zero imaginary part prove that it was
    // written.
    std::vector<FftComplex> gains(n / 2 + 1, FftComplex{-1.0, -1.0});
    fft.BuildWeightingCurve(gains.data(), n);
    const struct {
        int hz;
        float db;
        float tolerance;
    } cases[] = {{0, -80.0f, 1e-4f},   {20, -50.0f, 1e-4f},   {1000, 0.88f, 0.005f},
                 {2000, 2.3f, 1e-4f},  {20000, -9.0f, 1e-4f}, {850, 0.0f, 1e-4f}};
    for (const auto& c : cases) {
        EXPECT_NEAR(AmplitudeToDb(static_cast<float>(gains[c.hz].re)), c.db, c.tolerance) << c.hz;
        EXPECT_EQ(gains[c.hz].im, 0.0) << c.hz;
    }
    EXPECT_NEAR(gains[0].re, 0.0001, 1e-9);
}

TEST_F(SpectrumMeasureTest, WeightingCoversEverySupportedRateAndHoldsBeyondTheTable)
{
    for (float rate : {44100.0f, 192000.0f, 384000.0f, 768000.0f}) {
        const int n = 4096;
        FFT fft;
        fft.sampleRate = rate;
        std::vector<FftComplex> gains(n / 2 + 1);
        fft.BuildWeightingCurve(gains.data(), n);
        for (int k = 0; k <= n / 2; ++k) {
            ASSERT_TRUE(std::isfinite(gains[k].re)) << rate << " bin " << k;
            ASSERT_GT(gains[k].re, 0.0) << rate << " bin " << k;
            ASSERT_LT(gains[k].re, 2.0) << rate << " bin " << k;
        }
        // Only the 768000 rate gets here; its last bin lies at 384 kHz and must still hold -80 dB.
        if (rate > 404000.0f) {
            EXPECT_NEAR(AmplitudeToDb(static_cast<float>(gains[n / 2].re)), -80.0f, 1e-4);
        }
    }
}
