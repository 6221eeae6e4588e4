// The THD-at-a-set-of-tones test end to end: its tone plan and signal, then the signal through a
// simulated device with a known polynomial distortion, analysed and compared with the THD the
// polynomial gives at the two level thresholds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/measurements/thd-tones/TestThdAc.h"
#include "engine/signals/ThdAcPlan.h"
#include "tests/engine/measurements/LocalTone.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::DeviceImpairment;

class ThdAcTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetSharedFft();
        ResetThdAcSignalState();
    }
    void TearDown() override
    {
        g_options.Reset();
        ResetSharedFft();
        ResetThdAcSignalState();
    }
};

TEST_F(ThdAcTest, DefaultPlanHasTwentyTonesIn716800SamplesAt48kHz)
{
    CTestThdAc test;
    // The steps last as long in seconds at every rate as at 44.1 and 48 kHz (16.25 s at 44.1).
    const struct {
        float rate;
        int length;
    } lengths[] = {{44100.0f, 716800},  {48000.0f, 716800},   {88200.0f, 1433600}, {96000.0f, 1433600},
                   {176400.0f, 2867200}, {192000.0f, 2867200}, {384000.0f, 5734400}};
    for (const auto& l : lengths)
        EXPECT_EQ(test.Prepare(l.rate), l.length) << l.rate;
    EXPECT_EQ(test.Prepare(48000.0f), 716800);
    EXPECT_EQ(test.length, 716800);
    EXPECT_EQ(ThdAcSignal.toneCount, 20);
    EXPECT_EQ(ThdAcSignal.f1, 100.0f);
    EXPECT_EQ(ThdAcSignal.f2, 10000.0f);
    EXPECT_EQ(ThdAcSignal.lowDb, -30.0f);
    // Tone i at 10^(2 + 2 i / 20): the highest one step below 10 kHz.
    EXPECT_FLOAT_EQ(ThdAcToneFrequency(100.0f, 10000.0f, 20, 0), 100.0f);
    EXPECT_NEAR(ThdAcToneFrequency(100.0f, 10000.0f, 20, 3), 199.53f, 0.01f);
    EXPECT_NEAR(ThdAcToneFrequency(100.0f, 10000.0f, 20, 19), 7943.28f, 0.01f);
    // Blocks grow with the rate so that the bins stay 10.8 Hz (44.1 kHz) to 46.9 Hz wide.
    const struct {
        float f;
        float rate;
        int block;
    } blocks[] = {{100.0f, 48000.0f, 4096},   {199.53f, 44100.0f, 4096}, {251.19f, 48000.0f, 2048},
                  {398.11f, 48000.0f, 2048},  {400.0f, 48000.0f, 1024},  {501.19f, 48000.0f, 1024},
                  {7943.28f, 48000.0f, 1024}, {50.0f, 48000.0f, 8192},   {100.0f, 96000.0f, 8192},
                  {400.0f, 88200.0f, 2048},   {100.0f, 176400.0f, 16384}, {7943.28f, 192000.0f, 4096},
                  {251.19f, 384000.0f, 16384}};
    for (const auto& b : blocks)
        EXPECT_EQ(ThdAcBlockSize(b.f, b.rate), b.block) << b.f << " Hz at " << b.rate;
    EXPECT_EQ(CTestThdAc::SignalLength(48000.0f, 100.0f, 10000.0f, 0, -30.0f), 0);
    EXPECT_EQ(CTestThdAc::SignalLength(48000.0f, 1000.0f, 2000.0f, 1, -30.0f), 20480);
    // More than 500 tones count as 500.
    EXPECT_EQ(CTestThdAc::SignalLength(48000.0f, 1000.0f, 2000.0f, 600, -30.0f), 500 * 20480);
    EXPECT_EQ(ThdAcSignal.toneCount, 500);
}

TEST_F(ThdAcTest, EachStepRampsItsToneFromTheLowLevelToNearFullScale)
{
    CTestThdAc test;
    test.signalFormat = {48000, 24, 2, 3, 0};
    test.dither = false;
    test.Prepare(48000.0f);
    const std::unique_ptr<CWaveformData> s = test.GenerateOutput();
    ASSERT_EQ(s->count, 716800u);
    EXPECT_EQ(s->selectionMode, 2);
    double sumSquares = 0.0;
    for (std::uint32_t i = 0; i < s->count; ++i) {
        ASSERT_EQ(s->right[i], 0.0f);
        sumSquares += static_cast<double>(s->left[i]) * s->left[i];
    }
    EXPECT_NEAR(ThdAcSignal.rmsDb, 10.0 * std::log10(sumSquares / s->count), 0.001);
    int pos = 0;
    for (int i = 0; i < 20; ++i) {
        const float f = ThdAcSignal.tones[static_cast<std::size_t>(i)];
        EXPECT_EQ(f, ThdAcToneFrequency(100.0f, 10000.0f, 20, i));
        const int step = ThdAcStepLength(f, 48000.0f);
        // The tone's frequency and level near the start, the middle and the end (before the
        // fade) of its step: linear in dB from -30 to -0.1 over the step.
        const int fade = 1 + static_cast<int>(0.004 * step);
        const int quarter = std::max(1, static_cast<int>(48000.0f / f / 4.0f));
        const int margin = 5 * quarter + 1;  // the estimate reads 5 quarter periods each way
        for (const int x : {margin, step / 2, step - fade - margin}) {
            const LocalTone tone = ToneAround(s->left, 48000.0f, pos + x, 4 * quarter, quarter);
            EXPECT_NEAR(tone.frequency, f, f * 1e-4) << f;
            EXPECT_NEAR(tone.peakDb, (x * -0.1 + (step - x) * -30.0) / step, 0.01) << f << " " << x;
        }
        // Faded out, not cut: the last sample keeps a small share of the tone.
        EXPECT_LT(std::fabs(s->left[pos + step - 1]), 2.0f / fade);
        pos += step;
    }
    EXPECT_EQ(pos, 716800);
}

// ---- measurement through a simulated device ----

// Harmonic amplitudes of a sine of amplitude a through y = x + a2 x^2 + a3 x^3.
struct Harmonics {
    double fundamental;
    double second;
    double third;
};

Harmonics HarmonicsOf(const std::vector<double>& poly, double a)
{
    const double a2 = poly.size() > 0 ? poly[0] : 0.0;
    const double a3 = poly.size() > 1 ? poly[1] : 0.0;
    return {a + 0.75 * a3 * a * a * a, 0.5 * a2 * a * a, 0.25 * a3 * a * a * a};
}

// Distortion amplitude of a method: 0 second and third, 1 all, 2 second, 3 third.
double DistortionOf(const Harmonics& h, int method)
{
    switch (method) {
    case 2: return std::fabs(h.second);
    case 3: return std::fabs(h.third);
    default: return std::hypot(h.second, h.third);
    }
}

// The input amplitude whose fundamental after the polynomial has the RMS value t.
double AmplitudeForFundamentalRms(const std::vector<double>& poly, double t)
{
    double lo = 0.0;
    double hi = 2.0;
    for (int i = 0; i < 100; ++i) {
        const double mid = 0.5 * (lo + hi);
        (HarmonicsOf(poly, mid).fundamental / std::sqrt(2.0) < t ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

double RmsDb(const float* x, std::uint32_t n)
{
    double sum = 0.0;
    for (std::uint32_t i = 0; i < n; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return 10.0 * std::log10(sum / n);
}

struct ThdAcCase {
    const char* name;
    int rate;
    std::vector<double> polynomial;
    double gainDb;
    int method;
    int relative;
    double tolDb;  // the windows' interpolation over the ramp: a few hundredths of a dB
};

// Every tone at every rate. Even-order distortion also makes DC, which each block removes
// before its transform; method 1 (everything from 100 Hz up outside the fundamental) would
// count it otherwise, as the main lobe of bin 0 reaches its band below the low tones.
const ThdAcCase kCases[] = {
    {"third order, all, relative, 44.1k", 44100, {0.0, 0.05}, 0.0, 1, 1, 0.05},
    {"third order, all, generated level, 44.1k", 44100, {0.0, 0.05}, 0.0, 1, 0, 0.05},
    {"generated level through 3 dB loss, 48k", 48000, {0.0, 0.05}, -3.0, 1, 0, 0.05},
    {"second harmonic band, 48k", 48000, {0.02, 0.03}, 0.0, 2, 1, 0.05},
    {"second and third bands, 44.1k", 44100, {0.02, 0.03}, 0.0, 0, 1, 0.05},
    {"even and odd, all, 44.1k", 44100, {0.02, 0.03}, 0.0, 1, 1, 0.05},
    {"even and odd, all, generated level, 48k", 48000, {0.02, 0.03}, 0.0, 1, 0, 0.05},
    {"third harmonic band, 96k", 96000, {0.02, 0.03}, 0.0, 3, 1, 0.05},
    {"even and odd, all, 96k", 96000, {0.02, 0.03}, 0.0, 1, 1, 0.05},
    {"second and third bands, 176.4k", 176400, {0.02, 0.03}, 0.0, 0, 1, 0.05},
    {"even and odd, all, 176.4k", 176400, {0.02, 0.03}, -1.0, 1, 1, 0.05},
    {"third order, all, 192k", 192000, {0.0, 0.05}, 0.0, 1, 1, 0.05},
    {"second harmonic band, 192k", 192000, {0.02, 0.03}, 0.0, 2, 1, 0.05},
    {"even and odd, all, generated level, 192k", 192000, {0.02, 0.03}, 0.0, 1, 0, 0.05},
};

class ThdAcThroughDevice : public ThdAcTest, public ::testing::WithParamInterface<ThdAcCase> {};

// The result of the test's signal at rate through a device with the polynomial and gain on the
// left channel; g := the generated RMS level in dB over the recorded one.
std::unique_ptr<TestDataThdAc> MeasureThroughDevice(int rate, const std::vector<double>& polynomial,
                                                    double gainDb, double* g = nullptr)
{
    CTestThdAc test;
    test.signalFormat = {rate, 24, 2, 3, 0};
    test.analysisFormat = {rate, 24, 2, 3, 1};
    test.dither = false;
    test.Prepare(static_cast<float>(rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    DeviceImpairment device;
    device.left.polynomial = polynomial;
    device.left.gainDb = gainDb;
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    if (g != nullptr)
        *g = RmsDb(signal->left, signal->count) / RmsDb(recording->left, recording->count);
    std::unique_ptr<TestData> base = test.AnalyzeInput(recording.get());
    return std::unique_ptr<TestDataThdAc>(dynamic_cast<TestDataThdAc*>(base.release()));
}

TEST_P(ThdAcThroughDevice, ThdAtBothLevelsFollowsFromThePolynomial)
{
    const ThdAcCase& c = GetParam();
    g_options.ThdMethod = c.method;
    g_options.RelativeTHD = c.relative;
    double g = 1.0;
    const std::unique_ptr<TestDataThdAc> result = MeasureThroughDevice(c.rate, c.polynomial, c.gainDb, &g);
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->curves, nullptr);
    const FRData& curves = *result->curves;
    ASSERT_EQ(curves.pointCount, 20);
    EXPECT_EQ(curves.sampleRate, static_cast<float>(c.rate));
    EXPECT_EQ(result->format.deviceListIndex, 1);

    // The device's fundamental gain scales the polynomial's output.
    const double gain = std::pow(10.0, c.gainDb / 20.0);
    double worst = 0.0;
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(curves.freq[i], ThdAcToneFrequency(100.0f, 10000.0f, 20, i));
        const double thresholds[2] = {std::pow(10.0, -15.0 / 20), std::pow(10.0, -6.0 / 20)};
        for (int k = 0; k < 2; ++k) {
            const double t = thresholds[k];
            double expected = 0.0;
            if (c.relative != 0) {
                // Levels are the measured fundamental's RMS; THD relative to it.
                const Harmonics h = HarmonicsOf(c.polynomial, AmplitudeForFundamentalRms(c.polynomial, t / gain));
                expected = DistortionOf(h, c.method) / h.fundamental;
            } else {
                // Levels are the generated RMS, dB scaled by the ratio g of the generated and
                // the recorded RMS levels in dB; THD relative to that level.
                const double a = std::pow(10.0, g * (20.0 * std::log10(t) + 3.0) / 20.0);
                expected = gain * DistortionOf(HarmonicsOf(c.polynomial, a), c.method) / std::sqrt(2.0) / t;
            }
            const double expectedDb = 20.0 * std::log10(expected);
            const double measured = curves.curves[k][i];
            worst = std::max(worst, std::fabs(measured - expectedDb));
            EXPECT_NEAR(measured, expectedDb, c.tolDb) << curves.freq[i] << " threshold " << k;
        }
    }
    std::printf("[ %s ] worst THD error %.4f dB\n", c.name, worst);

    const auto [min0, max0] = std::minmax_element(curves.curves[0], curves.curves[0] + 20);
    const auto [min1, max1] = std::minmax_element(curves.curves[1], curves.curves[1] + 20);
    EXPECT_EQ(result->thdRanges, (std::array<float, 4>{*min0, *max0, *min1, *max1}));
}

INSTANTIATE_TEST_SUITE_P(Table, ThdAcThroughDevice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ThdAcCase>& p) {
                             std::string name = p.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A perfect float loop-back reads each method's floor at every rate: for method 1 (everything
// outside the fundamental) the sidelobes of the Kaiser window (beta 15), -115 to -123 dB; for the
// harmonic bands far less, except at the lowest tone (100 Hz, 8.5 bins at 48 kHz and the rates
// that scale to it), where the fundamental's main lobe touches the second-harmonic band 3.5 bins
// below twice the tone.
struct ThdAcFloorCase {
    int rate;
    int method;
    double lowestToneDb;  // the highest reading the 100 Hz tone may give
    double otherTonesDb;  // the highest reading of the other tones
    double everyToneDb;   // the lowest reading of any tone: a reading, not a cut-off
};

class ThdAcFloor : public ThdAcTest, public ::testing::WithParamInterface<ThdAcFloorCase> {};

TEST_P(ThdAcFloor, PerfectFloatLoopbackReadsTheMethodsFloor)
{
    const ThdAcFloorCase& c = GetParam();
    g_options.ThdMethod = c.method;
    const std::unique_ptr<TestDataThdAc> result = MeasureThroughDevice(c.rate, {}, 0.0);
    ASSERT_NE(result, nullptr);
    const FRData& curves = *result->curves;
    double highest = -400.0;
    for (int k = 0; k < 2; ++k) {
        EXPECT_LT(curves.curves[k][0], c.lowestToneDb) << "threshold " << k;
        for (int i = 0; i < 20; ++i) {
            EXPECT_GT(curves.curves[k][i], c.everyToneDb) << curves.freq[i] << " threshold " << k;
            if (i > 0) {
                EXPECT_LT(curves.curves[k][i], c.otherTonesDb) << curves.freq[i] << " threshold " << k;
                highest = std::max(highest, static_cast<double>(curves.curves[k][i]));
            }
        }
    }
    std::printf("[ %d Hz, method %d ] 100 Hz tone %.1f dB, other tones at most %.1f dB\n", c.rate, c.method,
                curves.curves[1][0], highest);
}

INSTANTIATE_TEST_SUITE_P(Rates, ThdAcFloor,
                         ::testing::Values(ThdAcFloorCase{44100, 1, -110, -110, -130},
                                           ThdAcFloorCase{48000, 1, -110, -110, -130},
                                           ThdAcFloorCase{96000, 1, -110, -110, -130},
                                           ThdAcFloorCase{176400, 1, -110, -110, -130},
                                           ThdAcFloorCase{192000, 1, -110, -110, -130},
                                           ThdAcFloorCase{44100, 0, -90, -120, -160},
                                           ThdAcFloorCase{192000, 2, -75, -120, -160},
                                           ThdAcFloorCase{96000, 3, -125, -125, -160}),
                         [](const ::testing::TestParamInfo<ThdAcFloorCase>& p) {
                             return "At" + std::to_string(p.param.rate) + "Method" + std::to_string(p.param.method);
                         });

TEST_F(ThdAcTest, ThresholdsBeyondTheRampTakeTheLastOrTheFirstWindow)
{
    // Above every window's level: the last window, centred half a block before the step's end,
    // generated at (19.5 (-0.1) + 0.5 (-30)) / 20 dB. Below every level: the first window; for
    // the first tone it starts at sample 0 and is centred half a block in, at -30 + 29.9 / 40 dB.
    g_options.ThdAmpThresh1 = -80.0f;
    g_options.ThdAmpThresh2 = 10.0f;
    const std::vector<double> cubic = {0.0, 0.05};
    const std::unique_ptr<TestDataThdAc> result = MeasureThroughDevice(48000, cubic, 0.0);
    ASSERT_NE(result, nullptr);
    const auto thdDb = [&](double levelDb) {
        const Harmonics h = HarmonicsOf(cubic, std::pow(10.0, levelDb / 20.0));
        return 20.0 * std::log10(h.third / h.fundamental);
    };
    for (int i = 0; i < 20; ++i)
        EXPECT_NEAR(result->curves->curves[1][i], thdDb((19.5 * -0.1 + 0.5 * -30.0) / 20.0), 0.05) << i;
    EXPECT_NEAR(result->curves->curves[0][0], thdDb(-30.0 + 29.9 / 40.0), 0.05);
}

TEST_F(ThdAcTest, NoToneGivesNoResult)
{
    g_options.ThdNFreqz = 0;
    CTestThdAc test;
    test.signalFormat = {48000, 24, 2, 3, 0};
    EXPECT_EQ(test.Prepare(48000.0f), 0);
    const std::unique_ptr<CWaveformData> s = test.GenerateOutput();
    EXPECT_EQ(s->count, 0u);
    EXPECT_EQ(test.AnalyzeInput(s.get()), nullptr);
}

}  // namespace
