// The intermodulation test end to end: its twin tone through a simulated device with known
// impairments, the analysis, and the figures compared with the values the impairments imply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/StandardLengthTest.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/imd/TestIMD.h"
#include "tests/engine/measurements/DeviceRun.h"
#include "tests/engine/measurements/IntermodModel.h"
#include "tests/support/SimulatedDevice.h"

using testsupport::ChannelImpairment;
using testsupport::DeviceImpairment;

namespace {

constexpr int kN = 65536;  // transform of the figures
constexpr double kF1 = 60.0;
constexpr double kF2 = 7000.0;
const double kA1 = std::pow(10.0, -5.0 / 20.0);   // the low tone's amplitude
const double kA2 = std::pow(10.0, -17.0 / 20.0);  // the high tone's

// What a clean twin tone reads: outside their +-7 bins the sidelobes of the Kaiser window (beta
// 14) around the two tones add up to about -113 dB of the signal (2.2e-4 %).
constexpr double kWindowFloorPercent = 5e-4;
// Product rows: the lines lie dozens of bins from every band edge, so each band holds its
// lines' whole main lobes. What remains is the A-weighting's slope across the lobes of the low
// lines (up to 0.3 dB from one side to the other, nearly cancelling in the mean) and the
// sidelobe floor: well below 0.2 %.
constexpr double kProductTolerance = 0.002;
// Noise rows: one 65536-point transform measures the noise over about 10^4 resolution cells of
// the window, and the dither drawn from the 65536-entry random table repeats every 32768
// samples, which halves the independent ones: a scatter of about 1 % in amplitude; 3 % is
// three of it.
constexpr double kNoiseTolerance = 0.03;

class ImdTestFixture : public ::testing::Test {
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

struct Expected {
    double imd = 0;  // percent
    double imdWeighted = 0;
};

// One channel of the device: y = g (x + a2 x^2 + a3 x^3) + noise, quantised. The residual is
// every line and the noise outside +-7 bins of each tone, from 20 Hz up to hi; the reference
// is the whole signal.
Expected Expect(const ChannelImpairment& c, double rate, int formatCode, bool limitTo20k)
{
    const double g = std::pow(10.0, c.gainDb / 20.0);
    const std::vector<intermod::Line> lines =
        intermod::PolynomialLines(c.polynomial, g, kA1, kF1, kA2, kF2, rate);
    const double noise = c.noiseRms * c.noiseRms + intermod::QuantisationNoisePower(formatCode, g);
    const std::vector<double> flat = intermod::SquaredWeights(kN, rate, false);

    const double bw = 7 * rate / kN;
    const double hi = limitTo20k ? 20000.0 : rate / 2;
    const double bands[3][2] = {{20.0, kF1 - bw}, {kF1 + bw, kF2 - bw}, {kF2 + bw, hi}};
    auto residual = [&](const std::vector<double>& w2) {
        double power = 0.0;
        for (const auto& band : bands) {
            power += noise * intermod::NoiseShare(kN, rate, band[0], band[1], w2);
            for (const intermod::Line& line : lines)
                if (intermod::InBand(kN, rate, band[0], band[1], line.hz))
                    power += line.amplitude * line.amplitude / 2 * intermod::WeightAt(w2, kN, rate, line.hz);
        }
        return power;
    };
    double total = noise * intermod::NoiseShare(kN, rate, 0.0, rate / 2, flat);
    for (const intermod::Line& line : lines)
        total += line.amplitude * line.amplitude / 2;

    Expected e;
    e.imd = 100 * std::sqrt(residual(flat) / total);
    e.imdWeighted = 100 * std::sqrt(residual(intermod::SquaredWeights(kN, rate, true)) / total);
    return e;
}

std::unique_ptr<TestDataIMD> RunThroughDevice(int rate, int formatCode, const DeviceImpairment& device)
{
    CTestIMD test;
    test.freq1 = static_cast<float>(kF1);
    test.freq2 = static_cast<float>(kF2);
    test.level1 = 5.0f;
    test.level2 = 17.0f;
    return testsupport::RunThroughDevice<TestDataIMD>(test, rate, formatCode, device);
}

ChannelImpairment Clean() { return {}; }

ChannelImpairment Polynomial(double a2, double a3, double gainDb = 0.0)
{
    ChannelImpairment c;
    c.polynomial = {a2, a3};
    c.gainDb = gainDb;
    return c;
}

ChannelImpairment Noise(double rms)
{
    ChannelImpairment c;
    c.noiseRms = rms;
    return c;
}

struct Case {
    const char* name;
    int rate;
    int formatCode;
    ChannelImpairment left;
    ChannelImpairment right;
    double tolerance;        // relative, of the figures above the window floor
    bool limitTo20k = true;  // the Range2020 option
};

const Case kCases[] = {
    {"CleanFloat48k", 48000, 33, Clean(), Clean(), kNoiseTolerance},
    {"Clean16Bit44k", 44100, 16, Clean(), Clean(), kNoiseTolerance},
    {"SecondOrderFloat44k", 44100, 33, Polynomial(0.01, 0), Polynomial(0.002, 0), kProductTolerance},
    {"ThirdOrderFloat48k", 48000, 33, Polynomial(0, 0.01), Polynomial(0, 0.03), kProductTolerance},
    {"BothOrdersFloat96k", 96000, 33, Polynomial(0.004, 0.004), Polynomial(0.001, 0.01), kProductTolerance},
    {"BothOrders16Bit192k", 192000, 16, Polynomial(0.01, 0.02), Polynomial(0.003, 0.0), kProductTolerance},
    {"LeftOnlyFloat48k", 48000, 33, Polynomial(0.005, 0.005), Clean(), kProductTolerance},
    {"GainDoesNotChangeTheRatioFloat48k", 48000, 33, Polynomial(0.01, 0, -6), Polynomial(0.01, 0, 4), kProductTolerance},
    {"ThirdOrderFullBandFloat44k", 44100, 33, Polynomial(0, 0.02), Polynomial(0.01, 0.02), kProductTolerance, false},
    {"NoiseFloat48k", 48000, 33, Noise(1e-4), Noise(3e-4), kNoiseTolerance},
    {"Noise24Bit96k", 96000, 24, Noise(3e-5), Noise(1e-5), kNoiseTolerance},
    {"NoiseFullBandFloat44k", 44100, 33, Noise(1e-4), Noise(1e-4), kNoiseTolerance, false},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ImdThroughDevice : public ImdTestFixture, public ::testing::WithParamInterface<Case> {};

// A figure equals its expectation within the tolerance, or both lie below the window floor.
void ExpectFigure(const char* what, double measured, double expected, double tolerance)
{
    if (expected < kWindowFloorPercent) {
        EXPECT_LT(measured, kWindowFloorPercent) << what;
        return;
    }
    EXPECT_NEAR(measured, expected, tolerance * expected) << what;
}

TEST_P(ImdThroughDevice, FiguresFollowFromTheImpairments)
{
    const Case& c = GetParam();
    g_options.Range2020 = c.limitTo20k;
    DeviceImpairment device;
    device.left = c.left;
    device.right = c.right;
    device.formatCode = c.formatCode;
    device.dither = c.formatCode != kFormatFloat32;

    const std::unique_ptr<TestDataIMD> r = RunThroughDevice(c.rate, c.formatCode, device);
    ASSERT_NE(r, nullptr);
    const ChannelImpairment* channels[2] = {&c.left, &c.right};
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        const Expected e = Expect(*channels[ch], c.rate, c.formatCode, c.limitTo20k);
        ExpectFigure("IMD+N", r->imdPercent[ch], e.imd, c.tolerance);
        ExpectFigure("IMD+N (A)", r->imdWeightedPercent[ch], e.imdWeighted, c.tolerance);
    }
    EXPECT_EQ(r->format.sampleRate, c.rate);
    EXPECT_EQ(r->format.formatCode, c.formatCode);
    EXPECT_EQ(SharedFft.size, kN);
    EXPECT_EQ(SharedFft.sampleRate, static_cast<float>(c.rate));
}

INSTANTIATE_TEST_SUITE_P(Table, ImdThroughDevice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ---- the signal ----

TEST_F(ImdTestFixture, SignalIsTheTwinToneFadedInAndOut)
{
    CTestIMD test;
    test.freq1 = 250.0f;
    test.freq2 = 8000.0f;
    test.level1 = 6.0f;
    test.level2 = 12.0f;
    test.signalFormat = testsupport::RunFormat(48000, 16);
    EXPECT_EQ(test.Prepare(48000.0f), 87074);
    test.dither = false;
    const std::unique_ptr<CWaveformData> plain = test.GenerateOutput();
    test.dither = true;
    const std::unique_ptr<CWaveformData> dithered = test.GenerateOutput();

    ASSERT_EQ(plain->count, 87074u);
    EXPECT_EQ(plain->sampleRate, 48000.0f);
    const int count = 87074;
    const double pi = std::acos(-1.0);
    // Sample k holds a1 sin((k + 1) w1) + a2 sin((k + 1) w2), times k / 3000 on the fade-in and
    // 1 - i / 500 on the fade-out (i counted from its start).
    auto expected = [&](int k) {
        double v = std::pow(10.0, -6.0 / 20) * std::sin((k + 1) * 2 * pi * 250.0 / 48000) +
                   std::pow(10.0, -12.0 / 20) * std::sin((k + 1) * 2 * pi * 8000.0 / 48000);
        if (k < 3000)
            v *= k / 3000.0;
        if (k >= count - 500)
            v *= 1.0 - (k - (count - 500)) / 500.0;
        return v;
    };
    const double lsb = std::ldexp(1.0, -15);
    for (int k : {0, 1, 1500, 2999, 3000, 40001, count - 501, count - 500, count - 137, count - 1}) {
        EXPECT_NEAR(plain->left[k], expected(k), 1e-6) << k;
        EXPECT_EQ(plain->right[k], plain->left[k]) << k;
        EXPECT_NEAR(dithered->left[k], expected(k), lsb + 1e-6) << k;
        EXPECT_NEAR(dithered->right[k], expected(k), lsb + 1e-6) << k;
    }
}

// ---- the analysis' own rules ----

// A segment of the test's length at rate whose channels hold the given twin tones.
std::unique_ptr<CWaveformData> TwinToneSegment(int rate, float leftHigh, float rightHigh)
{
    const int count = StandardTestLength(static_cast<float>(rate));
    auto segment = std::make_unique<CWaveformData>(count);
    segment->sampleRate = static_cast<float>(rate);
    GenerateTwinTone(*segment, 60.0f, leftHigh, 5.0f, 17.0f);
    CWaveformData right(count);
    right.sampleRate = segment->sampleRate;
    GenerateTwinTone(right, 60.0f, rightHigh, 5.0f, 17.0f);
    std::copy_n(right.right, count, segment->right);
    return segment;
}

TEST_F(ImdTestFixture, RightChannelIsMeasuredWithTheLeftChannelsToneBands)
{
    // The right chain's high tone arrives 1 % higher: within the search range, but the band left
    // out around it is the one found on the left channel, so the whole tone counts as residual.
    const std::unique_ptr<CWaveformData> segment = TwinToneSegment(44100, 7000.0f, 7070.0f);
    CSpectrumData display(16384, 44100.0f);
    ImdFigures figures;
    AnalyzeImd(*segment, figures, display, 60.0f, 7000.0f, 16384, true);

    EXPECT_LT(figures.imdPercent[0], kWindowFloorPercent);
    const double expected = 100 * kA2 / std::hypot(kA1, kA2);
    EXPECT_NEAR(figures.imdPercent[1], expected, kProductTolerance * expected);
    // Through the A-weighting the residual is the tone at its gain (about -0.85 dB at 7070 Hz).
    const std::vector<double> w2 = intermod::SquaredWeights(kN, 44100.0, true);
    const double weighted = expected * std::sqrt(intermod::WeightAt(w2, kN, 44100.0, 7070.0));
    EXPECT_NEAR(figures.imdWeightedPercent[1], weighted, kProductTolerance * weighted);
}

TEST_F(ImdTestFixture, DisplaySpectrumHasTheDisplaySizeAndNew1ShiftsIt)
{
    DeviceImpairment device;
    const std::unique_ptr<TestDataIMD> plain = RunThroughDevice(96000, 33, device);
    ASSERT_NE(plain->spectrum, nullptr);
    ASSERT_EQ(plain->spectrum->fftSize, 32768);
    EXPECT_EQ(plain->spectrum->rowCount, 2);
    EXPECT_EQ(plain->spectrum->sampleRate, 96000.0f);
    // 7000 Hz lies on bin 7000 / (96000 / 32768) = 2389.33: through the unit-mean window the
    // -17 dB tone reads close to -17 dB at its nearest bin.
    EXPECT_NEAR(plain->spectrum->rows[0][2389], -17.0, 0.5);
    EXPECT_NEAR(plain->spectrum->rows[1][2389], -17.0, 0.5);

    ResetRuntimeRandom();
    ResetRandomTable();
    g_options.New1 = true;
    const std::unique_ptr<TestDataIMD> shifted = RunThroughDevice(96000, 33, device);
    const float offset = static_cast<float>(10 * std::log10(32768.0) - 15);
    for (int row = 0; row < 2; ++row)
        for (int k : {0, 2389, 16384})
            EXPECT_FLOAT_EQ(shifted->spectrum->rows[row][k], plain->spectrum->rows[row][k] + offset);
}

TEST_F(ImdTestFixture, FftMultiplierEnlargesTheDisplaySpectrumAndTheSignal)
{
    g_options.FFTSize = 4;
    DeviceImpairment device;
    const std::unique_ptr<TestDataIMD> r = RunThroughDevice(44100, 33, device);
    EXPECT_EQ(r->spectrum->fftSize, 65536);
    EXPECT_LT(r->imdPercent[0], kWindowFloorPercent);
}

TEST_F(ImdTestFixture, SilenceGivesOneHundredPercent)
{
    CTestIMD test;
    test.analysisFormat = testsupport::RunFormat(44100, 33);
    test.Prepare(44100.0f);
    CWaveformData silence(test.length);
    silence.sampleRate = 44100.0f;
    silence.Zero(0, test.length);
    const std::unique_ptr<TestData> base = test.AnalyzeInput(&silence);
    const auto& r = dynamic_cast<const TestDataIMD&>(*base);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(r.imdPercent[ch], 100.0f);
        EXPECT_EQ(r.imdWeightedPercent[ch], 100.0f);
    }
    EXPECT_STREQ(r.summary, "100.000");
    EXPECT_EQ(r.rating, 5);
}

}  // namespace
