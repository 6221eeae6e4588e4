// The dynamic range test end to end: its quiet tone through a simulated device with known noise,
// gain, DC and quantisation, the analysis, and the ranges compared with what the impairments
// imply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/measurements/StandardLengthTest.h"
#include "engine/measurements/dr/TestDR.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/noise/TestNoise.h"
#include "tests/engine/measurements/QuietBandModel.h"
#include "tests/support/SimulatedDevice.h"

using testsupport::ChannelImpairment;
using testsupport::DeviceImpairment;

namespace {

using quietband::Band;
using quietband::Format;
using quietband::Lsb;
using quietband::NoisyChannel;
using quietband::QuietAnalysisTest;

constexpr double kBeta = 9.0;        // the Kaiser window of the dynamic range analysis
constexpr double kToneHz = 997.0;    // the default tone: -60 dB
constexpr double kToneDb = -60.0;

struct Case {
    const char* name;
    int rate;
    int signalFormat;   // the depth of the test signal's dither
    int deviceFormat;   // the recording's format
    bool deviceDither;  // dithered rounding in the device
    ChannelImpairment left;
    ChannelImpairment right;
    bool limitTo20k = true;
};

// The power of a tone of amplitude a at f Hz that the analysis window (Kaiser, beta 9, over the
// first N-1 of the N samples) leaks beyond the bins the analysis leaves out around it: bins
// trunc((f - g) / bw + 1) .. trunc((f + g) / bw) - 1, g five bins, worked out in float as the
// band edges are. It is the windowed tone's whole power (Parseval) less that of the left-out
// bins (direct DFT); the window's scale cancels.
double ToneLeakagePower(double a, double f, double rate)
{
    const int h = (quietband::kN - 1) / 2;
    const double step = 2 * std::acos(-1.0) * f / rate;
    std::vector<double> xw(quietband::kN, 0.0);
    double total = 0;
    for (int i = 0; i < quietband::kN - 1; ++i) {
        const double t = static_cast<double>(i - h) / h;
        const double w = std::cyl_bessel_i(0.0, kBeta * std::sqrt(std::max(0.0, 1 - t * t)));
        xw[i] = w * std::sin(step * (i + 3001));  // the block starts at sample 3000
        total += xw[i] * xw[i];
    }
    total /= quietband::kN;
    const auto bw = static_cast<float>(rate) / quietband::kN;
    const auto g = static_cast<float>(rate) * 5.0f / quietband::kN;
    const auto ff = static_cast<float>(f);
    const int first = static_cast<int>((ff - g) / bw + 1.0f);
    const int last = static_cast<int>((ff + g) / bw) - 1;
    double excluded = 0;
    for (int k = first; k <= last; ++k) {
        std::complex<double> x = 0;
        for (int i = 0; i < quietband::kN - 1; ++i)
            x += xw[i] * std::polar(1.0, -2 * std::acos(-1.0) * k * i / quietband::kN);
        excluded += 2 * std::norm(x) / (static_cast<double>(quietband::kN) * quietband::kN);
    }
    return a * a / 2 * (1 - excluded / total);
}

// The squared A-weighting gain of the 65536-point bin nearest f.
double SquaredGainAt(double f, double rate)
{
    return quietband::SquaredGains(rate, true)[static_cast<std::size_t>(std::lround(f * quietband::kN / rate))];
}

const Case kCases[] = {
    {"NoiseFloat48k", 48000, 33, 33, false, NoisyChannel(1e-5), NoisyChannel(3e-6)},
    {"NoiseFloat44k", 44100, 33, 33, false, NoisyChannel(1e-4), NoisyChannel(1e-6)},
    {"NoiseFullBandFloat96k", 96000, 33, 33, false, NoisyChannel(3e-6), NoisyChannel(3e-5), false},
    {"NoiseFloat192k", 192000, 33, 33, false, NoisyChannel(1e-5), NoisyChannel(1e-5)},
    // Quantisation noise of the chain.
    {"Quantised16BitUndithered44k", 44100, 16, 16, false, NoisyChannel(0), NoisyChannel(0)},
    {"Quantised16BitDithered48k", 48000, 16, 16, true, NoisyChannel(0), NoisyChannel(0)},
    {"Quantised16BitUndithered96k", 96000, 16, 16, false, NoisyChannel(0), NoisyChannel(0)},
    {"Quantised16BitFullBand192k", 192000, 16, 16, false, NoisyChannel(0), NoisyChannel(0), false},
    {"Quantised24BitAtTheWindowFloor192k", 192000, 24, 24, true, NoisyChannel(0), NoisyChannel(0)},
    // Gain scales the tone and the test signal's dither, not the device's own noise.
    {"DitherThroughGainFloat48k", 48000, 16, 33, false, NoisyChannel(0, 6), NoisyChannel(0, -6)},
    {"NoiseThroughGain24Bit96k", 96000, 24, 24, true, NoisyChannel(3e-6, 6), NoisyChannel(3e-6, -20)},
    // DC is measured and removed before the ranges.
    {"DcOffsetFloat48k", 48000, 33, 33, false, NoisyChannel(1e-5, 0, 0.003), NoisyChannel(1e-5, 0, -0.01)},
    {"DcOffset16BitFullBand44k", 44100, 16, 16, true, NoisyChannel(0, 0, -0.02), NoisyChannel(0, 0, 0.001), false},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

std::unique_ptr<TestDataDR> Measure(CTestDR& test, const CWaveformData& signal, const DeviceImpairment& device)
{
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(signal, device);
    std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
    return std::unique_ptr<TestDataDR>(dynamic_cast<TestDataDR*>(result.release()));
}

// A DR test at rate with the default tone, as the driver leaves it before a run.
void PrepareTest(CTestDR& test, int rate, int signalFormat, int analysisFormat)
{
    test.frequency = static_cast<float>(kToneHz);
    test.levelDb = static_cast<float>(kToneDb);
    test.signalFormat = Format(rate, signalFormat);
    test.analysisFormat = Format(rate, analysisFormat);
    test.Prepare(static_cast<float>(rate));
}

class DrThroughDevice : public QuietAnalysisTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DrThroughDevice, RangesFollowFromTheImpairments)
{
    const Case& c = GetParam();
    g_options.Range2020 = c.limitTo20k;
    CTestDR test;
    PrepareTest(test, c.rate, c.signalFormat, c.deviceFormat);
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    DeviceImpairment device;
    device.left = c.left;
    device.right = c.right;
    device.formatCode = c.deviceFormat;
    device.dither = c.deviceDither;
    const std::unique_ptr<TestDataDR> r = Measure(test, *signal, device);
    ASSERT_NE(r, nullptr);

    // The tone's +-5 bins of the 65536-point transform are left out; what its window leaks
    // beyond them (near -134 dB full scale) adds to the noise.
    const double lo = c.limitTo20k ? 20.0 : 0.0;
    const double hi = c.limitTo20k ? 20000.0 : c.rate / 2.0;
    const double halfWidth = 5.0 * c.rate / quietband::kN;
    const auto plain = quietband::Share(c.rate, Band{lo, hi, false, kToneHz, halfWidth}, kBeta);
    const auto weighted = quietband::Share(c.rate, Band{lo, hi, true, kToneHz, halfWidth}, kBeta);
    const double cells = c.signalFormat != kFormatFloat32 ? quietband::kPeriodicDitherCells : 1.0;
    const ChannelImpairment* channels[2] = {&c.left, &c.right};
    const double n = c.rate * 80000.0 / 44100 - 5000;
    const double independent =
        c.signalFormat != kFormatFloat32 ? std::min(n, quietband::kPeriodicDitherSamples) : n;
    for (std::size_t ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        const double power = quietband::RecordedNoisePower(*channels[ch], c.signalFormat, true,
                                                           c.deviceFormat, c.deviceDither);
        const double tone = std::pow(10.0, (kToneDb + channels[ch]->gainDb) / 20);
        const double leakage = ToneLeakagePower(tone, kToneHz, c.rate);
        EXPECT_NEAR(r->drDb[ch], -10 * std::log10(power * plain.share + leakage),
                    quietband::ToleranceDb(plain, cells));
        EXPECT_NEAR(r->drWeightedDb[ch],
                    -10 * std::log10(power * weighted.share + leakage * SquaredGainAt(kToneHz, c.rate)),
                    quietband::ToleranceDb(weighted, cells));
        // The noise's mean scatters; the tone's part period leaves at most a / (n sin(w / 2)).
        const double toneMean = tone / (n * std::sin(std::acos(-1.0) * kToneHz / c.rate));
        EXPECT_NEAR(r->dcPercent[ch], 100 * channels[ch]->dcOffset,
                    100 * (5 * std::sqrt(power / independent) + toneMean));
    }
    EXPECT_EQ(r->format.sampleRate, c.rate);
    EXPECT_EQ(r->format.formatCode, c.deviceFormat);
    EXPECT_EQ(r->spectrum->fftSize, CTest::FftSizeForRate(c.rate));
}

INSTANTIATE_TEST_SUITE_P(Table, DrThroughDevice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ---- the signal ----

using DrTest = QuietAnalysisTest;

TEST_F(DrTest, SignalIsTheQuietSineWithoutFades)
{
    CTestDR test;
    PrepareTest(test, 48000, 16, 16);
    test.frequency = 1001.0f;
    test.levelDb = -50.0f;
    test.dither = false;
    const std::unique_ptr<CWaveformData> plain = test.GenerateOutput();
    test.dither = true;
    const std::unique_ptr<CWaveformData> dithered = test.GenerateOutput();
    ASSERT_EQ(plain->count, 87074u);
    EXPECT_EQ(plain->sampleRate, 48000.0f);
    // Sample k holds a sin((k + 1) w) from the first sample to the last.
    const double a = std::pow(10.0, -50.0 / 20.0);
    const double w = 2 * std::acos(-1.0) * 1001.0 / 48000.0;
    for (int k : {0, 1, 2999, 3000, 43210, 87074 - 500, 87073}) {
        const double expected = a * std::sin((k + 1) * w);
        EXPECT_NEAR(plain->left[k], expected, 1e-8) << k;
        EXPECT_EQ(plain->right[k], plain->left[k]) << k;
        EXPECT_NEAR(dithered->left[k], expected, Lsb(16) + 1e-8) << k;
        EXPECT_NEAR(dithered->right[k], expected, Lsb(16) + 1e-8) << k;
    }
}

// ---- the analysis' own rules ----

TEST_F(DrTest, AToneOutsideTheSearchWindowCountsAsResidual)
{
    // A -60 dB tone at 2 kHz is not searched for (the search covers 950 .. 1050 Hz): the range
    // is the tone's RMS below full scale, and through the weighting its gain at 2 kHz.
    CTestDR test;
    PrepareTest(test, 48000, 33, 33);
    test.frequency = 2000.0f;
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    const std::unique_ptr<TestDataDR> r = Measure(test, *signal, DeviceImpairment{});
    const double rmsDb = kToneDb - 10 * std::log10(2.0);
    const double gainDb = 10 * std::log10(SquaredGainAt(2000.0, 48000));
    for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_NEAR(r->drDb[ch], -rmsDb, 0.005);
        EXPECT_NEAR(r->drWeightedDb[ch], -(rmsDb + gainDb), 0.01);
    }
}

TEST_F(DrTest, ACleanToneLeavesOnlyTheWindowFloor)
{
    // Without noise the residual is what the window leaks beyond the tone's +-5 bins: the
    // method's own floor, about 134 dB below full scale for the -60 dB tone.
    for (const int rate : {44100, 48000, 96000, 192000}) {
        SCOPED_TRACE(rate);
        CTestDR test;
        PrepareTest(test, rate, 33, 33);
        const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
        const std::unique_ptr<TestDataDR> r = Measure(test, *signal, DeviceImpairment{});
        const double leakage = ToneLeakagePower(std::pow(10.0, kToneDb / 20), kToneHz, rate);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(r->drDb[ch], -10 * std::log10(leakage), 0.5);
            EXPECT_NEAR(r->drWeightedDb[ch], -10 * std::log10(leakage * SquaredGainAt(kToneHz, rate)), 0.5);
        }
        EXPECT_EQ(SharedFft.size, quietband::kN);
        EXPECT_EQ(SharedFft.sampleRate, static_cast<float>(rate));
    }
}

TEST_F(DrTest, SilenceGivesPlus400)
{
    CTestDR test;
    PrepareTest(test, 44100, 33, 33);
    CWaveformData silence(test.length);
    silence.sampleRate = 44100.0f;
    silence.Zero(0, test.length);
    std::unique_ptr<TestData> base = test.AnalyzeInput(&silence);
    const auto& r = dynamic_cast<const TestDataDR&>(*base);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        EXPECT_EQ(r.drDb[ch], 400.0f);
        EXPECT_EQ(r.drWeightedDb[ch], 400.0f);
        EXPECT_EQ(r.dcPercent[ch], 0.0f);
    }
    EXPECT_STREQ(r.summary, "400.0");
    EXPECT_EQ(r.rating, 0);
}

TEST_F(DrTest, DisplaySpectrumShowsTheToneThroughItsWindow)
{
    // The display's bin nearest 997 Hz reads the tone's -60 dB seen through the unit-mean Kaiser
    // window (beta 9) at that bin's offset from the tone.
    for (const int rate : {44100, 96000, 192000}) {
        SCOPED_TRACE(rate);
        CTestDR test;
        PrepareTest(test, rate, 33, 33);
        const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
        const std::unique_ptr<TestDataDR> r = Measure(test, *signal, DeviceImpairment{});
        const int n = CTest::FftSizeForRate(rate);
        ASSERT_EQ(r->spectrum->fftSize, n);
        const double toneBin = kToneHz * n / rate;
        const long bin = std::lround(toneBin);
        std::complex<double> sum = 0;
        double weights = 0;
        for (int i = 0; i < n; ++i) {
            const double t = 2.0 * (i - (n - 1) / 2.0) / (n - 1);
            const double w = std::cyl_bessel_i(0.0, kBeta * std::sqrt(std::max(0.0, 1 - t * t)));
            sum += w * std::polar(1.0, 2 * std::acos(-1.0) * (toneBin - bin) * i / n);
            weights += w;
        }
        const double expected = kToneDb + 20 * std::log10(std::abs(sum) / weights);
        EXPECT_NEAR(r->spectrum->rows[0][bin], expected, 0.01);
        EXPECT_NEAR(r->spectrum->rows[1][bin], expected, 0.01);
    }
}

// ---- the driver's parameters ----

TEST_F(DrTest, DriverCopiesTheOptionsIntoTheNoiseAndDrTests)
{
    g_options.NL_DS = false;
    g_options.DR_FREQ = 1003.0f;
    g_options.DR_AMP = -70.0f;
    int found = 0;
    for (const RunTestEntry& entry : RunTestCatalog()) {
        if (entry.id != kTestNoise && entry.id != kTestDR)
            continue;
        ++found;
        const std::unique_ptr<CTest> test = entry.create();
        entry.pushParameters(*test, kRunLoopback);
        if (entry.id == kTestNoise) {
            EXPECT_NE(dynamic_cast<CTestNoise*>(test.get()), nullptr);
            EXPECT_FALSE(test->dither);
        } else {
            const auto* dr = dynamic_cast<CTestDR*>(test.get());
            ASSERT_NE(dr, nullptr);
            EXPECT_EQ(dr->frequency, 1003.0f);
            EXPECT_EQ(dr->levelDb, -70.0f);
            EXPECT_TRUE(dr->dither);
        }
    }
    EXPECT_EQ(found, 2);
}

}  // namespace
