// The swept IMD test end to end: its swept twin tone through a simulated device with a known
// nonlinearity and noise, the analysis, and the figures at the measuring frequencies compared
// with the lines and noise the impairments put into the bands of the analysis.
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
#include "engine/results/ResultContainers.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"
#include "tests/engine/measurements/DeviceRun.h"
#include "tests/engine/measurements/IntermodModel.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::ChannelImpairment;
using testsupport::DeviceImpairment;

const double kTone = std::pow(10.0, -3.0 / 20.0) / 2;  // each tone's amplitude

class ImdSweptTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetRuntimeRandom();
        ResetRandomTable();
        ResetSharedFft();
        ResetImdSweepState();
    }
    void TearDown() override
    {
        g_options.Reset();
        ResetImdSweepState();
    }
};

int BlockSize(int rate)
{
    return rate > 120000 ? 8192 : rate > 60000 ? 4096 : 2048;
}

// IMD plus noise in percent at a point whose lower tone is f: the lines of the channel's
// polynomial and its noise in the residual bands (from w up to the tone band, and from the tone
// band up to top) over the lines and noise in the tone band (the tones' centre +-(500 + w), w
// 5 % of the centre but at least 800 Hz).
struct Expected {
    double percent = 0;
    double noiseShare = 0;  // of the residual's power
};

Expected ExpectedAt(const ChannelImpairment& c, double f, int rate, int formatCode, bool limitTo20k)
{
    const int n = BlockSize(rate);
    const double g = std::pow(10.0, c.gainDb / 20.0);
    const std::vector<intermod::Line> lines =
        intermod::PolynomialLines(c.polynomial, g, kTone, f, kTone, f + 1000, rate);
    const double noise = c.noiseRms * c.noiseRms + intermod::QuantisationNoisePower(formatCode, g);
    const std::vector<double> flat = intermod::SquaredWeights(n, rate, false);
    const double centre = f + 500;
    const double w = std::max(centre * 0.05, 800.0);
    const double top = limitTo20k ? 20000.0 : rate / 2.0;
    const double toneBand[2] = {centre - 500 - w, centre + 500 + w};
    const double residualBands[2][2] = {{w, toneBand[0]}, {toneBand[1], top}};

    auto noiseIn = [&](double lo, double hi) { return noise * intermod::NoiseShare(n, rate, lo, hi, flat); };
    auto linesIn = [&](double lo, double hi) {
        double p = 0.0;
        for (const intermod::Line& line : lines)
            if (intermod::InBand(n, rate, lo, hi, line.hz))
                p += line.amplitude * line.amplitude / 2;
        return p;
    };
    const double tones = noiseIn(toneBand[0], toneBand[1]) + linesIn(toneBand[0], toneBand[1]);
    double residualNoise = 0.0;
    double residualLines = 0.0;
    for (const auto& band : residualBands) {
        residualNoise += noiseIn(band[0], band[1]);
        residualLines += linesIn(band[0], band[1]);
    }
    const double residual = residualNoise + residualLines;
    return {100 * std::sqrt(residual / tones), residualNoise / residual};
}

std::unique_ptr<TestDataImdSwept> Measure(int rate, int formatCode, const DeviceImpairment& device,
                                          const std::array<float, 3>& measureFreqs)
{
    CTestImdSwept test;
    test.measureFreqs = measureFreqs;
    return testsupport::RunThroughDevice<TestDataImdSwept>(test, rate, formatCode, device);
}

ChannelImpairment Polynomial(double a2, double a3)
{
    ChannelImpairment c;
    c.polynomial = {a2, a3};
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
    std::array<float, 3> measureFreqs;
    bool limitTo20k = true;
};

// Figures whose residual is mostly lines: the measuring frequencies keep every line well inside its band. The nearest
// are the third-order lines 200 Hz outside the tone band; there the lower tone's sweep within
// one block plus the main lobe of the window (beta 16, +-5.2 bins) stays within 200 Hz up to
// about 5 kHz at 44.1 and 48 kHz and 3.1 kHz at 192 kHz, so the bands hold the lines' whole
// energy and what remains is the window's sidelobes: 0.5 %. Figures whose residual is mostly
// noise: the residual of one
// 2048-point block holds about 700 noise bins, some 300 independent cells of the window, a
// scatter of about 3 % in amplitude; the blocks of neighbouring points overlap by most of
// their length, so the smoothing averages little: 10 % is three of it.
constexpr double kProductTolerance = 0.005;
constexpr double kNoiseTolerance = 0.1;

const Case kCases[] = {
    {"SecondOrderFloat44k", 44100, 33, Polynomial(0.01, 0), Polynomial(0.001, 0), {3000, 5000, 8000}},
    {"SecondOrderFloat48k", 48000, 33, Polynomial(0.003, 0), Polynomial(0.03, 0), {3000, 4000, 5000}},
    {"ThirdOrderFloat48k", 48000, 33, Polynomial(0, 0.01), Polynomial(0, 0.003), {3000, 4000, 5000}},
    {"BothOrdersFloat96k", 96000, 33, Polynomial(0.01, 0.01), Polynomial(0.002, 0.02), {3000, 7800, 12000}},
    {"ThirdOrderFloat192k", 192000, 33, Polynomial(0.0, 0.01), Polynomial(0.01, 0.01), {2500, 2800, 3100}},
    // At 30 kHz the lower residual band starts at w = 1525 Hz, above the 1000 Hz difference
    // tone: only the noise of the 16-bit chain remains.
    {"SecondOrder16Bit192k", 192000, 16, Polynomial(0.01, 0), Polynomial(0.003, 0), {3000, 12000, 30000}},
    // Up to half the rate: at 9 kHz the third-order lines above 24 kHz fold back to 18..21 kHz.
    {"FullBandFloat48k", 48000, 33, Polynomial(0.01, 0), Polynomial(0.01, 0.01), {3000, 6000, 9000}, false},
    {"NoiseFloat48k", 48000, 33, Noise(1e-4), Noise(3e-4), {3000, 5000, 12000}},
    {"NoiseFullBandFloat44k", 44100, 33, Noise(1e-4), Noise(1e-4), {3000, 5000, 12000}, false},
};

void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class ImdSweptThroughDevice : public ImdSweptTest, public ::testing::WithParamInterface<Case> {};

TEST_P(ImdSweptThroughDevice, FiguresAtTheMeasuringFrequenciesFollowFromTheImpairments)
{
    const Case& c = GetParam();
    g_options.Range2020 = c.limitTo20k;
    DeviceImpairment device;
    device.left = c.left;
    device.right = c.right;
    device.formatCode = c.formatCode;
    device.dither = c.formatCode != kFormatFloat32;

    const std::unique_ptr<TestDataImdSwept> r = Measure(c.rate, c.formatCode, device, c.measureFreqs);
    ASSERT_NE(r, nullptr);
    ASSERT_NE(r->curves, nullptr);
    EXPECT_EQ(r->curves->pointCount, kImdSweptPoints);
    EXPECT_EQ(r->curves->sampleRate, static_cast<float>(c.rate));
    const ChannelImpairment* channels[2] = {&c.left, &c.right};
    for (int m = 0; m < 3; ++m) {
        for (int ch = 0; ch < 2; ++ch) {
            const Expected e = ExpectedAt(*channels[ch], c.measureFreqs[static_cast<std::size_t>(m)], c.rate,
                                          c.formatCode, c.limitTo20k);
            const double tolerance = e.noiseShare < 0.01 ? kProductTolerance : kNoiseTolerance;
            EXPECT_NEAR(r->imdPercent[static_cast<std::size_t>(2 * m + ch)], e.percent, tolerance * e.percent)
                << "measuring frequency " << c.measureFreqs[static_cast<std::size_t>(m)] << " channel " << ch;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, ImdSweptThroughDevice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ---- the length rule and the signal ----

TEST_F(ImdSweptTest, LengthScalesWithTheRate)
{
    const struct {
        float rate;
        int length;
    } cases[] = {{44100, 160000}, {48000, 174149}, {96000, 348299}, {192000, 696598}};
    for (const auto& c : cases) {
        CTestImdSwept test;
        EXPECT_EQ(test.Prepare(c.rate), c.length) << c.rate;
        EXPECT_EQ(test.length, c.length) << c.rate;
    }
    EXPECT_EQ(CTestImdSwept().measureFreqs, (std::array<float, 3>{0, 0, 0}));
}

TEST_F(ImdSweptTest, SignalIsTwoEqualTonesSweepingTogether)
{
    CTestImdSwept test;
    test.signalFormat = {44100, 24, 2, 3, 0};
    test.Prepare(44100.0f);
    test.dither = false;
    const std::unique_ptr<CWaveformData> s = test.GenerateOutput();
    ASSERT_EQ(s->count, 160000u);
    EXPECT_EQ(s->selectionMode, 2);

    // The sweep it leaves: the lower tone from 2000 Hz to 21050 Hz over the 160000 samples.
    EXPECT_EQ(ImdSweepState.startHz, 2000.0f);
    EXPECT_EQ(ImdSweepState.spacingHz, 1000.0f);
    EXPECT_EQ(ImdSweepState.endHz, 21050.0f);
    EXPECT_NEAR(ImdSweepState.rate, std::log(21050.0 / 2000.0) / 160000, 1e-12);

    // Each tone's phase advances by 2 pi f_i / rate before sample i, f_i = 2000 e^(i k) for the
    // lower tone and 1000 Hz more for the upper; each tone has half of -3 dB. The generator
    // rounds each f_i to float: the phase that rounding adds up to stays below 1e-4 rad.
    const double k = ImdSweepState.rate;
    const double a = std::pow(10.0, -3.0 / 20) / 2;
    long double lower = 0;
    long double upper = 0;
    const long double step = 2 * std::acos(-1.0L) / 44100;
    for (int i = 0; i < 160000; ++i) {
        const double f = 2000.0 * std::exp(i * k);
        lower += step * f;
        upper += step * (f + 1000.0);
        double expected = a * (std::sin(static_cast<double>(lower)) + std::sin(static_cast<double>(upper)));
        if (i < 100)
            expected *= i / 100.0;
        if (i >= 159900)
            expected *= 1.0 - (i - 159900) / 100.0;
        if (i % 997 == 0 || i < 3 || i > 159996) {
            ASSERT_NEAR(s->left[i], expected, 2e-4) << i;
            ASSERT_EQ(s->right[i], s->left[i]) << i;
        }
    }
}

TEST_F(ImdSweptTest, AxisRunsQuadraticallyToShortOfTheLastCentre)
{
    CTestImdSwept test;
    test.signalFormat = test.analysisFormat = {44100, 33, 2, 4, 0};
    test.measureFreqs = {5000, 10000, 15000};
    test.Prepare(44100.0f);
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    const std::unique_ptr<TestData> base = test.AnalyzeInput(signal.get());
    const auto& r = dynamic_cast<const TestDataImdSwept&>(*base);
    const float* axis = r.curves->freq;
    EXPECT_NEAR(axis[0], 2491.67f, 0.01f);
    EXPECT_NEAR(axis[599], 20481.6f, 0.1f);
    // ((599 - j) A + j B) / 600 squared.
    const double a = std::sqrt(2500.0);
    const double b = std::sqrt(20550.0);
    for (int j : {1, 100, 300, 598})
        EXPECT_NEAR(axis[j], std::pow(((599 - j) * a + j * b) / 600, 2), 0.01) << j;
    EXPECT_EQ(SharedFft.size, 2048);
}

TEST_F(ImdSweptTest, BlockSizeFollowsTheRate)
{
    const struct {
        int rate;
        int block;
    } cases[] = {{60000, 2048}, {60002, 4096}, {120000, 4096}, {120002, 8192}, {192000, 8192}};
    for (const auto& c : cases) {
        const auto rate = static_cast<float>(c.rate);
        CWaveformData segment(static_cast<int>(160000.0L * rate / 44100));
        segment.sampleRate = rate;
        GenerateSweptTwinTone(segment, -3.0f);
        TFRData table(kImdSweptPoints);
        std::array<float, 6> percent{};
        AnalyzeSweptImd(segment, table, true, 5000, 10000, 15000, percent);
        EXPECT_EQ(SharedFft.size, c.block) << c.rate;
        EXPECT_EQ(SharedFft.sampleRate, rate) << c.rate;
        // A clean chain: far below 0.01 %.
        for (float p : percent)
            EXPECT_LT(p, 0.01f) << c.rate;
    }
}

// One raised point among equal ones: the forward pass leaves 0.3 of it in place and 0.3 * 0.7^d
// d points later, the backward pass folds that back, so that the point keeps 0.09 / 0.51 of its
// rise and each neighbour d points away on either side 0.09 / 0.51 * 0.7^d.
TEST_F(ImdSweptTest, SmoothingSpreadsAPointEquallyToBothSides)
{
    constexpr int kN = 101;
    constexpr int kAt = 50;
    std::vector<float> y(kN, -120.0f);
    y[kAt] = -20.0f;
    SmoothBothWays(y.data(), kN);
    for (int d = 0; d <= 20; ++d) {
        const double expected = -120.0 + 100.0 * 0.09 / 0.51 * std::pow(0.7, d);
        EXPECT_NEAR(y[kAt + d], expected, 1e-3) << d;
        EXPECT_NEAR(y[kAt - d], expected, 1e-3) << -d;
    }
}

TEST_F(ImdSweptTest, SilenceReadsMinus250DbEverywhere)
{
    CWaveformData silence(174149);
    silence.sampleRate = 48000.0f;
    silence.Zero(0, 174149);
    ImdSweepState = {2000.0f, 1000.0f, 23000.0f, static_cast<float>(std::log(23000.0 / 2000.0) / 174149)};
    TFRData table(kImdSweptPoints);
    std::array<float, 6> percent{};
    AnalyzeSweptImd(silence, table, true, 5000, 10000, 15000, percent);
    for (int j = 0; j < kImdSweptPoints; ++j) {
        ASSERT_EQ(table.left[j], -250.0f) << j;
        ASSERT_EQ(table.right[j], -250.0f) << j;
    }
    for (float p : percent)
        EXPECT_NEAR(p, 100 * std::pow(10.0, -250.0 / 20), 1e-13);
}

TEST_F(ImdSweptTest, AnalysisBeforeAnyGenerationFollowsTheSweepOfTheSegmentsRate)
{
    DeviceImpairment device;
    device.left = Polynomial(0.01, 0.0);
    device.right = Polynomial(0.0, 0.01);
    const std::unique_ptr<TestDataImdSwept> generated = Measure(48000, 33, device, {3000, 4000, 5000});

    CTestImdSwept test;
    test.signalFormat = test.analysisFormat = testsupport::RunFormat(48000, 33);
    test.measureFreqs = {3000, 4000, 5000};
    test.Prepare(48000.0f);
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    ResetImdSweepState();  // as in a fresh process that analyses a file first
    const std::unique_ptr<TestData> fresh = test.AnalyzeInput(recording.get());
    const auto& r = dynamic_cast<const TestDataImdSwept&>(*fresh);
    EXPECT_EQ(r.imdPercent, generated->imdPercent);
}

}  // namespace
