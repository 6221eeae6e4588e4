// The THD test end to end: its signal through a simulated device with known impairments, the
// analysis, and the figures compared with the values the impairments imply.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/results/SlotParams.h"
#include "engine/measurements/StandardLengthTest.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd/TestTHD.h"
#include "tests/support/SimulatedDevice.h"

using testsupport::ChannelImpairment;
using testsupport::DeviceImpairment;

namespace {

constexpr int kN = 65536;                  // transform of the distortion figures
const double kTone = std::pow(10.0, -3.0 / 20.0);  // the sine's amplitude (3 dB below full scale)
constexpr double kToneHz = 1000.0;

// The floor of the Kaiser window (beta 16) for a clean tone: its sidelobes lie below -120 dB.
constexpr double kWindowFloorPercent = 1e-4;
// Harmonic rows: the +-3.5-bin harmonic bands keep all but a few parts in 10^5 of each
// harmonic's main lobe, and the fundamental is found to a fraction of a bin.
constexpr double kHarmonicTolerance = 1e-3;
// Noise rows: one 65536-point transform measures the noise over about 10^4 independent
// resolution cells of the window, a scatter of about 0.5 % in amplitude; 2.5 % is five of it.
constexpr double kNoiseTolerance = 0.025;
// Level change: the RMS over about 1800 periods of the tone, a partial period included, is off
// by less than 0.001 dB.
constexpr double kLevelToleranceDb = 0.01;

class ThdTestFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetRuntimeRandom();
        ResetRandomTable();
        ResetSharedFft();
    }
    void TearDown() override { g_options.Reset(); }
};

AudioFormat Format(int rate, int formatCode)
{
    const int bytes = formatCode == kFormatFloat32 ? 4 : formatCode / 8;
    return {rate, formatCode, 2, bytes, 0};
}

// ---- first-principles expectations ----

// Noise bins a band of the analysis counts: bins trunc(N lo / rate) .. trunc(N hi / rate + 1)
// - 1, DC and Nyquist counted twice (BandPower's rule), weighted by w^2.
double BandBins(double rate, double lo, double hi, const std::vector<double>& w2)
{
    const int nyquist = kN / 2;
    auto bin = [&](double f, double extra) {
        const double b = kN * f / rate + extra;
        return b <= 0 ? 0 : std::min(static_cast<int>(b), nyquist + 1);
    };
    const int from = bin(lo, 0.0);
    const int to = bin(hi, 1.0);
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += w2[k] * ((k == 0 || k == nyquist) ? 2.0 : 1.0);
    if (to == nyquist + 1 && from <= nyquist)
        sum += w2[nyquist];  // a band reaching beyond Nyquist counts it once more
    return sum;
}

// Squared A-weighting gains of the 65536-point bins at a rate.
std::vector<double> SquaredWeights(double rate, bool weighted)
{
    std::vector<double> w2(kN / 2 + 1, 1.0);
    if (!weighted)
        return w2;
    FFT fft;
    fft.sampleRate = static_cast<float>(rate);
    fft.size = kN;
    std::vector<FftComplex> w(kN / 2 + 1);
    fft.BuildWeightingCurve(w.data(), kN);
    for (int k = 0; k <= kN / 2; ++k)
        w2[k] = w[k].re * w[k].re;
    return w2;
}

struct Expected {
    double thd = 0;           // percent
    double thdNoise = 0;
    double thdNoiseWeighted = 0;
    double levelChangeDb = 0;
};

// Channel of the simulated device: y = g (x + a2 x^2 + a3 x^3) + noise, quantised.
Expected Expect(const ChannelImpairment& c, double rate, int formatCode, bool limitTo20k)
{
    const double a2 = c.polynomial.size() > 0 ? c.polynomial[0] : 0.0;
    const double a3 = c.polynomial.size() > 1 ? c.polynomial[1] : 0.0;
    const double g = std::pow(10.0, c.gainDb / 20.0);
    // Amplitudes of the fundamental and the 2nd and 3rd harmonic from cos^2 and cos^3.
    const double h1 = g * (kTone + 0.75 * a3 * std::pow(kTone, 3));
    const double h2 = g * a2 * kTone * kTone / 2;
    const double h3 = g * a3 * std::pow(kTone, 3) / 4;
    // White noise: the device's, the test signal's dither (1/6 LSB^2 of its triangular step,
    // through the gain) and the device's dithered rounding (1/4 LSB^2).
    double noise = c.noiseRms * c.noiseRms;
    if (formatCode != kFormatFloat32) {
        const double lsb = std::ldexp(1.0, -(formatCode - 1));
        noise += g * g * lsb * lsb / 6 + lsb * lsb / 4;
    }
    const double total = (h1 * h1 + h2 * h2 + h3 * h3) / 2 + noise;

    const double bw = rate / kN;
    const double lo = limitTo20k ? 20.0 : 0.0;
    const double hi = limitTo20k ? 20000.0 : rate / 2;
    auto residual = [&](bool weighted) {
        const std::vector<double> w2 = SquaredWeights(rate, weighted);
        const double bins = BandBins(rate, lo, kToneHz - 7 * bw, w2) +
                            BandBins(rate, kToneHz + 7 * bw, hi, w2);
        const double harmonics =
            (h2 * h2 * w2[std::lround(2 * kToneHz / bw)] + h3 * h3 * w2[std::lround(3 * kToneHz / bw)]) / 2;
        return harmonics + noise * bins / (kN / 2);
    };

    Expected e;
    e.thd = 100 * std::sqrt((h2 * h2 + h3 * h3) / 2 / total);
    e.thdNoise = 100 * std::sqrt(residual(false) / total);
    e.thdNoiseWeighted = 100 * std::sqrt(residual(true) / total);
    // Peak level of the received sine's RMS relative to the sent peak.
    e.levelChangeDb = 10 * std::log10(2 * total / (kTone * kTone));
    return e;
}

// ---- the run ----

struct ThdRun {
    std::unique_ptr<TestDataTHD> result;
    SlotParams params;
};

ThdRun RunThroughDevice(int rate, int formatCode, const DeviceImpairment& device, float normalizationGainDb)
{
    CTestTHD test;
    test.signalFormat = Format(rate, formatCode);
    test.analysisFormat = test.signalFormat;
    test.Prepare(static_cast<float>(rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    ThdRun run;
    run.params.normalizationGainDb = normalizationGainDb;
    test.slotParams = &run.params;
    std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
    run.result.reset(dynamic_cast<TestDataTHD*>(result.release()));
    return run;
}

struct Case {
    const char* name;
    int rate;
    int formatCode;
    ChannelImpairment left;
    ChannelImpairment right;
    double tolerance;        // relative, of the figures above the window floor
    bool limitTo20k = true;  // the Range2020 option
    float normalizationGainDb = 0.0f;
};

ChannelImpairment Clean() { return {}; }

ChannelImpairment Harmonics(double secondPercent, double a3 = 0.0)
{
    ChannelImpairment c;
    // The 2nd harmonic's amplitude a2 A^2 / 2 is secondPercent of the tone's A.
    c.polynomial = {secondPercent / 100 * 2 / kTone, a3};
    return c;
}

ChannelImpairment Noise(double rms)
{
    ChannelImpairment c;
    c.noiseRms = rms;
    return c;
}

ChannelImpairment Gain(double db, bool invert)
{
    ChannelImpairment c;
    c.gainDb = db;
    c.invert = invert;
    return c;
}

ChannelImpairment Dc(double offset)
{
    ChannelImpairment c;
    c.dcOffset = offset;
    return c;
}

const Case kCases[] = {
    {"CleanFloat48k", 48000, 33, Clean(), Clean(), kNoiseTolerance},
    {"Clean16Bit44k", 44100, 16, Clean(), Clean(), kNoiseTolerance},
    {"Clean16Bit192k", 192000, 16, Clean(), Clean(), kNoiseTolerance},
    {"Second1PercentFloat44k", 44100, 33, Harmonics(1), Harmonics(1), kHarmonicTolerance},
    {"Second1Percent16Bit48k", 48000, 16, Harmonics(1), Harmonics(1), kHarmonicTolerance},
    {"Second1PercentFloat96k", 96000, 33, Harmonics(1), Harmonics(1), kHarmonicTolerance},
    {"Second1PercentFloat192k", 192000, 33, Harmonics(1), Harmonics(1), kHarmonicTolerance},
    {"SecondLeftOnlyFloat48k", 48000, 33, Harmonics(0.3), Clean(), kHarmonicTolerance},
    {"SecondAndThirdFloat48k", 48000, 33, Harmonics(0.5, 0.004), Harmonics(0.5, 0.004), kHarmonicTolerance},
    {"SecondAndThird16Bit192k", 192000, 16, Harmonics(0.2, 0.01), Harmonics(0.1, 0.02), kHarmonicTolerance},
    {"NoiseFloat48k", 48000, 33, Noise(1e-4), Noise(3e-4), kNoiseTolerance},
    {"Noise16Bit96k", 96000, 16, Noise(1e-4), Noise(1e-4), kNoiseTolerance},
    {"NoiseFullBandFloat44k", 44100, 33, Noise(1e-4), Noise(1e-4), kNoiseTolerance, false},
    {"DcOffsetFullBandFloat48k", 48000, 33, Dc(0.01), Dc(-0.02), kNoiseTolerance, false},
    {"GainFloat96k", 96000, 33, Gain(-6, false), Gain(-6, true), kNoiseTolerance, true, 1.5f},
    {"Gain16Bit44k", 44100, 16, Gain(2, false), Gain(-0.5, false), kNoiseTolerance},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ThdThroughDevice : public ThdTestFixture, public ::testing::WithParamInterface<Case> {};

// A figure equals its expectation within the tolerance, or both lie below the window floor.
void ExpectFigure(const char* what, double measured, double expected, double tolerance)
{
    if (expected < kWindowFloorPercent) {
        EXPECT_LT(measured, kWindowFloorPercent) << what;
        return;
    }
    EXPECT_NEAR(measured, expected, tolerance * expected) << what;
}

TEST_P(ThdThroughDevice, FiguresAndLevelChangeFollowFromTheImpairments)
{
    const Case& c = GetParam();
    g_options.Range2020 = c.limitTo20k;
    DeviceImpairment device;
    device.left = c.left;
    device.right = c.right;
    device.formatCode = c.formatCode;
    device.dither = c.formatCode != kFormatFloat32;

    const ThdRun run = RunThroughDevice(c.rate, c.formatCode, device, c.normalizationGainDb);
    ASSERT_NE(run.result, nullptr);
    const TestDataTHD& r = *run.result;
    const ChannelImpairment* channels[2] = {&c.left, &c.right};
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        const Expected e = Expect(*channels[ch], c.rate, c.formatCode, c.limitTo20k);
        const bool harmonic = !channels[ch]->polynomial.empty();
        if (harmonic)
            ExpectFigure("THD", r.thdPercent[ch], e.thd, c.tolerance);
        else
            EXPECT_LE(r.thdPercent[ch], r.thdNoisePercent[ch]) << "THD counts only part of the noise";
        ExpectFigure("THD+N", r.thdNoisePercent[ch], e.thdNoise, c.tolerance);
        ExpectFigure("THD+N (A)", r.thdNoiseWeightedPercent[ch], e.thdNoiseWeighted, c.tolerance);
        EXPECT_NEAR(run.params.levelChange[ch], e.levelChangeDb - c.normalizationGainDb,
                    kLevelToleranceDb);
    }
    EXPECT_EQ(r.format.sampleRate, c.rate);
    EXPECT_EQ(r.format.formatCode, c.formatCode);
}

INSTANTIATE_TEST_SUITE_P(Table, ThdThroughDevice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ---- the length rule and the signal ----

TEST_F(ThdTestFixture, LengthScalesWithRateAndFftMultiplier)
{
    const struct {
        int multiplier;
        float rate;
        int length;
    } cases[] = {
        {1, 44100, 80000},  {1, 48000, 87074},   {1, 96000, 174149}, {1, 192000, 348299},
        {2, 44100, 120000}, {2, 48000, 130612},  {4, 44100, 150000}, {4, 192000, 653061},
        {8, 44100, 80000},  {0, 48000, 87074},
    };
    for (const auto& c : cases) {
        g_options.FFTSize = c.multiplier;
        EXPECT_EQ(StandardTestLength(c.rate), c.length) << c.multiplier << " " << c.rate;
        CTestTHD test;
        EXPECT_EQ(test.Prepare(c.rate), c.length);
        EXPECT_EQ(test.length, c.length);
    }
}

TEST_F(ThdTestFixture, SignalIsAFadedSineOnBothChannels)
{
    CTestTHD test;
    test.frequency = 997.0f;
    test.levelBelowFullScale = 6.0f;
    test.signalFormat = Format(48000, 16);
    test.Prepare(48000.0f);
    test.dither = false;
    const std::unique_ptr<CWaveformData> plain = test.GenerateOutput();
    test.dither = true;
    const std::unique_ptr<CWaveformData> dithered = test.GenerateOutput();

    ASSERT_EQ(plain->count, 87074u);
    EXPECT_EQ(plain->sampleRate, 48000.0f);
    const double a = std::pow(10.0, -6.0 / 20.0);
    const double w = 2 * std::acos(-1.0) * 997.0 / 48000.0;
    const int count = 87074;
    // Sample k holds a sin((k + 1) w), times k / 3000 on the fade-in and 1 - i / 500 on the
    // fade-out (i counted from its start).
    auto expected = [&](int k) {
        double v = a * std::sin((k + 1) * w);
        if (k < 3000)
            v *= k / 3000.0;
        if (k >= count - 500)
            v *= 1.0 - (k - (count - 500)) / 500.0;
        return v;
    };
    const double lsb = std::ldexp(1.0, -15);
    for (int k : {0, 1, 1500, 2999, 3000, 40000, count - 501, count - 500, count - 250, count - 1}) {
        EXPECT_NEAR(plain->left[k], expected(k), 1e-6) << k;
        EXPECT_EQ(plain->right[k], plain->left[k]) << k;
        // The dither is triangular over one step of the 16-bit format.
        EXPECT_NEAR(dithered->left[k], expected(k), lsb + 1e-6) << k;
        EXPECT_NEAR(dithered->right[k], expected(k), lsb + 1e-6) << k;
    }
}

// ---- the analysis' own rules ----

TEST_F(ThdTestFixture, SpectrumHasTheDisplaySizeAndNew1ShiftsIt)
{
    DeviceImpairment device;
    const ThdRun plain = RunThroughDevice(96000, 33, device, 0.0f);
    ASSERT_EQ(plain.result->spectrum->fftSize, 32768);
    EXPECT_EQ(plain.result->spectrum->rowCount, 2);
    EXPECT_EQ(plain.result->spectrum->sampleRate, 96000.0f);

    ResetRuntimeRandom();
    ResetRandomTable();
    g_options.New1 = true;
    const ThdRun shifted = RunThroughDevice(96000, 33, device, 0.0f);
    const float offset = static_cast<float>(10 * std::log10(32768.0) - 15);
    for (int row = 0; row < 2; ++row)
        for (int k : {0, 341, 16384})
            EXPECT_FLOAT_EQ(shifted.result->spectrum->rows[row][k], plain.result->spectrum->rows[row][k] + offset);
    // Bin 341 lies 1/3 bin below the tone (1000 Hz at 2.93 Hz per bin): the tone's -3 dB seen
    // through the unit-mean Kaiser window (beta 16) at that offset.
    const int n = 32768;
    const double belowTone = 1000.0 / (96000.0 / n) - 341;
    double re = 0, im = 0, sum = 0;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * (i - (n - 1) / 2.0) / (n - 1);
        const double w = std::cyl_bessel_i(0.0, 16.0 * std::sqrt(1 - t * t));
        re += w * std::cos(2 * std::acos(-1.0) * belowTone * i / n);
        im += w * std::sin(2 * std::acos(-1.0) * belowTone * i / n);
        sum += w;
    }
    const double expectedDb = -3.0 + 20 * std::log10(std::hypot(re, im) / sum);
    EXPECT_NEAR(plain.result->spectrum->rows[0][341], expectedDb, 0.01);
    EXPECT_NEAR(plain.result->spectrum->rows[1][341], expectedDb, 0.01);
}

TEST_F(ThdTestFixture, FftMultiplierEnlargesTheDisplaySpectrum)
{
    g_options.FFTSize = 4;
    DeviceImpairment device;
    const ThdRun run = RunThroughDevice(44100, 33, device, 0.0f);
    EXPECT_EQ(run.result->spectrum->fftSize, 65536);
    EXPECT_LT(run.result->thdNoisePercent[0], kWindowFloorPercent);
}

TEST_F(ThdTestFixture, SilenceGivesOneHundredPercent)
{
    CTestTHD test;
    test.analysisFormat = Format(44100, 33);
    test.Prepare(44100.0f);
    CWaveformData silence(test.length);
    silence.sampleRate = 44100.0f;
    silence.Zero(0, test.length);
    const std::unique_ptr<TestData> base = test.AnalyzeInput(&silence);
    const auto& r = dynamic_cast<const TestDataTHD&>(*base);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(r.thdPercent[ch], 100.0f);
        EXPECT_EQ(r.thdNoisePercent[ch], 100.0f);
        EXPECT_EQ(r.thdNoiseWeightedPercent[ch], 100.0f);
    }
    EXPECT_STREQ(r.summary, "100.000");
    EXPECT_EQ(r.rating, 5);
}

TEST_F(ThdTestFixture, LevelChangeNeedsTheRunRecord)
{
    CTestTHD test;
    test.signalFormat = Format(44100, 33);
    test.analysisFormat = test.signalFormat;
    test.Prepare(44100.0f);
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    EXPECT_NE(test.AnalyzeInput(signal.get()), nullptr);  // no record: nothing to write

    SlotParams params;
    params.levelChange[0] = 7.0f;
    test.slotParams = &params;
    const std::unique_ptr<CWaveformData> again = test.GenerateOutput();
    test.AnalyzeInput(again.get());
    // A chain that passes the sine unchanged: 0 dB.
    EXPECT_NEAR(params.levelChange[0], 0.0f, kLevelToleranceDb);
    EXPECT_NEAR(params.levelChange[1], 0.0f, kLevelToleranceDb);
    EXPECT_EQ(SharedFft.size, kN);
    EXPECT_EQ(SharedFft.sampleRate, 44100.0f);
}

}  // namespace
