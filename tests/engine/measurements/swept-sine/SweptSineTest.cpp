// The swept-sine test end to end: the sweep's shape, then the sweep through a simulated device
// with a known response and a known polynomial distortion, analysed and compared with the
// response and the THD worked out from the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/signals/SweptSine.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/swept-sine/TestFRS.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "engine/measurements/thd-tones/TestThdAc.h"
#include "tests/engine/measurements/LocalTone.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::Biquad;
using testsupport::DeviceImpairment;

class SweptSineTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetSharedFft();
    }
    void TearDown() override
    {
        g_options.Reset();
        ResetSharedFft();
    }
};

// The level the sweep should have at f Hz, from the curve's definition: -3 dB up to 100 Hz,
// then -3 dB per decade to -6 dB at 1 kHz, then -4 dB per natural-log unit.
double DefinedLevelDb(double f)
{
    if (f > 1000.0)
        return -6.0 - 4.0 * std::log(f / 1000.0);
    if (f > 100.0)
        return -3.0 - 3.0 * std::log10(f / 100.0);
    return -3.0;
}

TEST_F(SweptSineTest, LevelCurveAndSweepEndFollowTheirDefinitions)
{
    EXPECT_EQ(SweepEndIndex(44100.0f), 1375);  // 22000 Hz
    EXPECT_EQ(SweepEndIndex(48000.0f), 1496);  // 23936 Hz
    EXPECT_EQ(SweepEndIndex(192000.0f), 5996); // 95936 Hz
    const struct {
        float f;
        float db;
    } telling[] = {{20.0f, -3.0f}, {100.0f, -3.0f}, {1000.0f, -6.0f}, {2000.0f, -8.77f},
                   {10000.0f, -15.21f}, {20000.0f, -17.98f}};
    for (const auto& t : telling)
        EXPECT_NEAR(SweepLevelCurve(t.f), t.db, 0.005f) << t.f;
    for (double f = 30.0; f < 90000.0; f *= 1.37)
        EXPECT_NEAR(SweepLevelCurve(static_cast<float>(f)), DefinedLevelDb(f), 1e-4) << f;
}

TEST_F(SweptSineTest, AxisStartsAt20HzAndCrowdsTowardsTheTop)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        const auto axis = SweepAxis(rate);
        EXPECT_EQ(axis[0], 20.0f) << rate;
        for (int j = 1; j < kSweepAxisPoints; ++j) {
            ASSERT_GT(axis[j], axis[j - 1]) << rate << " " << j;
            // The steps shrink (in ratio) towards the top.
            if (j > 1) {
                EXPECT_LE(axis[j] / axis[j - 1], axis[j - 1] / axis[j - 2] * 1.0001f) << j;
            }
        }
        EXPECT_LT(axis[599], rate / 2 - 2000.0f);
    }
    const auto axis = SweepAxis(44100.0f);
    EXPECT_NEAR(axis[1], 21.4f, 0.05f);
    EXPECT_NEAR(axis[599], 20011.0f, 10.0f);
}

TEST_F(SweptSineTest, SignalSweepsExponentiallyOnTheLeftAtTheCurveLevel)
{
    for (const bool thorough : {false, true}) {
        CTestFRS test;
        EXPECT_EQ(test.length, 400000);
        test.sweepLength = thorough ? CTestFRS::kThoroughLength : CTestFRS::kDefaultLength;
        EXPECT_EQ(test.Prepare(48000.0f), test.sweepLength);
        test.signalFormat = {48000, 24, 2, 3, 0};
        test.dither = false;
        const std::unique_ptr<CWaveformData> s = test.GenerateOutput();
        ASSERT_EQ(static_cast<int>(s->count), test.length);
        EXPECT_EQ(s->sampleRate, 48000.0f);
        EXPECT_EQ(s->selectionMode, 2);
        const int n = test.length;
        const double growth = std::log(1496.0) / n;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(s->right[i], 0.0f) << i;
        // The frequency passes f at ln(f / 16) / growth samples.
        for (double f : {100.0, 500.0, 1000.0, 5000.0, 15000.0}) {
            const int at = static_cast<int>(std::log(f / 16.0) / growth);
            const int quarter = std::max(1, static_cast<int>(48000.0 / f / 4.0));
            const LocalTone tone = ToneAround(s->left, s->sampleRate, at, 4 * quarter, quarter);
            EXPECT_NEAR(tone.frequency, f, f * 0.0005) << f;
            EXPECT_NEAR(tone.peakDb, DefinedLevelDb(f), 0.01) << f;
        }
        // Faded out over the last 100 samples: the last one keeps 1 %.
        EXPECT_LT(std::fabs(s->left[n - 1]), 0.011f * DbToAmplitude(SweepLevelCurve(23936.0f)));
    }
}

// ---- measurement through a simulated device ----

// The smoothing the analysis defines: each value becomes the weighted mean of the values at the
// points within 15 % in frequency (weight 1 within 5 %, exp(-((r - 1.05) / 0.05)^2) up to
// 15 %), looking at most 100 points each way.
std::vector<double> Smoothed(const std::vector<double>& f, const std::vector<double>& v)
{
    const int n = static_cast<int>(f.size());
    std::vector<double> out(f.size());
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        double weights = 0.0;
        for (int m = std::max(0, j - 100); m < std::min(n, j + 100); ++m) {
            const double r = std::max(f[m] / f[j], f[j] / f[m]);
            if (r > 1.15)
                continue;
            const double w = r < 1.05 ? 1.0 : std::exp(-std::pow((r - 1.05) / 0.05, 2));
            sum += w * v[m];
            weights += w;
        }
        out[j] = sum / weights;
    }
    return out;
}

double Interpolate(const std::vector<double>& f, const std::vector<double>& v, double x)
{
    if (x <= f.front())
        return v.front();
    for (std::size_t i = 1; i < f.size(); ++i)
        if (x < f[i])
            return v[i - 1] + (v[i] - v[i - 1]) * (x - f[i - 1]) / (f[i] - f[i - 1]);
    return v.back();
}

struct SweepCase {
    const char* name;
    int rate;
    bool thorough;
    std::vector<Biquad> filters;
    std::vector<double> polynomial;
    bool subwoofer;
    int thdMethod;
    double responseLowHz;  // the response is compared from here ...
    double responseHighHz; // ... to here
    double responseTolDb;  // block and smoothing effects: a few hundredths of a dB, more for a
                           // sharp peak at low frequencies, where the blocks are longest
    double thdLowHz;       // the THD is compared from here ...
    double thdHighHz;      // ... to here
    double thdTolDb;
};

// The whole axis at every rate: a flat chain from 20 Hz to 0.45 of the rate (the axis ends just
// above), the THD of a polynomial from 20 Hz until its third harmonic nears half the rate.
std::vector<SweepCase> SweepCases()
{
    const auto lp = [](double fc, double fs) { return Biquad::FirstOrderLowPass(fc, fs); };
    const auto peak = [](double f0, double g, double q, double fs) { return Biquad::Peaking(f0, g, q, fs); };
    const std::vector<double> poly = {0.05, 0.05};
    return {
        {"flat 44.1k", 44100, false, {}, {}, false, 1, 20, 0.45 * 44100, 0.03, 0, 0, 0},
        {"flat 48k thorough", 48000, true, {}, {}, false, 1, 20, 0.45 * 48000, 0.03, 0, 0, 0},
        {"flat 96k", 96000, false, {}, {}, false, 1, 20, 0.45 * 96000, 0.03, 0, 0, 0},
        {"flat 176.4k", 176400, false, {}, {}, false, 1, 20, 0.45 * 176400, 0.03, 0, 0, 0},
        {"flat 192k", 192000, false, {}, {}, false, 1, 20, 0.45 * 192000, 0.03, 0, 0, 0},
        {"low-pass 2 kHz 44.1k", 44100, false, {lp(2000, 44100)}, {}, false, 1, 40, 15000, 0.05, 0, 0, 0},
        {"low-pass 500 Hz 48k thorough", 48000, true, {lp(500, 48000)}, {}, false, 1, 40, 15000, 0.05, 0, 0, 0},
        {"peaking 1 kHz +6 dB 48k", 48000, false, {peak(1000, 6, 1.0, 48000)}, {}, false, 1, 40, 15000, 0.05, 0, 0, 0},
        {"peaking 3 kHz -8 dB Q 2 96k", 96000, false, {peak(3000, -8, 2.0, 96000)}, {}, false, 1, 40, 15000, 0.05, 0, 0, 0},
        {"low-pass 5 kHz 192k", 192000, false, {lp(5000, 192000)}, {}, false, 1, 20, 0.45 * 192000, 0.05, 0, 0, 0},
        {"peaking 80 Hz subwoofer 44.1k", 44100, false, {peak(80, 6, 2.0, 44100)}, {}, true, 1, 40, 15000, 0.15, 0, 0, 0},
        {"polynomial, method 1, 48k", 48000, false, {}, poly, false, 1, 20, 15000, 0.05, 20, 7000, 0.2},
        // At the first point (20 Hz) the fundamental band, widened by 4 bins each way, cuts into
        // the second harmonic: 0.19 dB low at 48 kHz. Above 48 kHz the sweep crosses more octaves
        // in the same time, so its band in a block is wider: 0.22 dB low at 96 kHz, 0.24 dB at
        // 192 kHz there; every other point stays within 0.2 dB.
        {"polynomial, method 1, 96k", 96000, false, {}, poly, false, 1, 20, 15000, 0.05, 20, 14000, 0.25},
        {"polynomial, method 1, 176.4k", 176400, false, {}, poly, false, 1, 20, 15000, 0.05, 20, 25700, 0.2},
        {"polynomial, method 1, 192k", 192000, false, {}, poly, false, 1, 20, 15000, 0.05, 20, 28000, 0.25},
        // Method 0: below about 300 Hz the harmonic bands start at the fundamental band's top bin.
        {"polynomial, method 0, 48k", 48000, false, {}, poly, false, 0, 40, 15000, 0.05, 300, 7000, 0.05},
        {"polynomial, method 0, 192k", 192000, false, {}, poly, false, 0, 40, 15000, 0.05, 300, 28000, 0.05},
        {"cubic, method 1, 44.1k thorough", 44100, true, {}, {0.0, 0.1}, false, 1, 40, 15000, 0.05, 40, 7000, 0.05},
    };
}

class SweptSineThroughDevice : public SweptSineTest, public ::testing::WithParamInterface<SweepCase> {};

TEST_P(SweptSineThroughDevice, ResponseAndThdFollowFromTheDevice)
{
    const SweepCase& c = GetParam();
    g_options.ThdMethod = c.thdMethod;
    CTestFRS test;
    test.sweepLength = c.thorough ? CTestFRS::kThoroughLength : CTestFRS::kDefaultLength;
    test.Prepare(static_cast<float>(c.rate));
    test.signalFormat = {c.rate, 24, 2, 3, 0};
    test.analysisFormat = {c.rate, 24, 2, 3, 1};
    test.subwoofer = c.subwoofer;
    test.dither = false;
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    DeviceImpairment device;
    device.left.filters = c.filters;
    device.left.polynomial = c.polynomial;
    device.left.gainDb = -2.5;  // a gain the normalisation takes out
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    std::unique_ptr<TestData> base = test.AnalyzeInput(recording.get());
    auto* result = dynamic_cast<TestDataFRS*>(base.get());
    ASSERT_NE(result, nullptr);
    ASSERT_NE(result->curves, nullptr);
    const FRData& curves = *result->curves;
    ASSERT_EQ(curves.curveCount, 2);
    ASSERT_EQ(curves.pointCount, kSweepAxisPoints);
    EXPECT_EQ(curves.sampleRate, static_cast<float>(c.rate));
    EXPECT_EQ(result->format.deviceListIndex, 1);

    std::vector<double> f(curves.freq, curves.freq + kSweepAxisPoints);
    std::vector<double> response(f.size());
    std::vector<double> thd(f.size());
    for (std::size_t j = 0; j < f.size(); ++j) {
        for (const Biquad& q : c.filters)
            response[j] += q.MagnitudeDb(f[j], c.rate);
        const double a = std::pow(10.0, DefinedLevelDb(f[j]) / 20);
        double fundamental = 0.0;
        const double r = testsupport::PolynomialThd(c.polynomial, a, &fundamental);
        // Method 0 measures the fundamental band; the other methods the whole spectrum from
        // bin 2, harmonics included.
        const double measured = c.thdMethod == 0 ? fundamental : fundamental * std::sqrt(1.0 + r * r);
        response[j] += 20.0 * std::log10(measured / a);
        thd[j] = 20.0 * std::log10(c.thdMethod == 0 ? r : r / std::sqrt(1.0 + r * r));
    }
    response = Smoothed(f, response);
    thd = Smoothed(f, thd);
    double mean = 0.0;
    int count = 0;
    const float start = c.subwoofer ? 60.0f : 100.0f;
    for (float x = start; x < (c.subwoofer ? 100.0f : 10000.0f); x *= c.subwoofer ? 1.05f : 1.2f, ++count)
        mean += Interpolate(f, response, x);
    EXPECT_EQ(count, c.subwoofer ? 11 : 26);
    mean /= count;

    double worstResponse = 0.0;
    double worstThd = 0.0;
    for (std::size_t j = 0; j < f.size(); ++j) {
        if (f[j] >= c.responseLowHz && f[j] < c.responseHighHz) {
            const double e = curves.curves[0][j] - (response[j] - mean);
            worstResponse = std::max(worstResponse, std::fabs(e));
            EXPECT_NEAR(curves.curves[0][j], response[j] - mean, c.responseTolDb) << f[j];
        }
        if (f[j] >= c.thdLowHz && f[j] < c.thdHighHz) {
            worstThd = std::max(worstThd, std::fabs(curves.curves[1][j] - thd[j]));
            EXPECT_NEAR(curves.curves[1][j], thd[j], c.thdTolDb) << f[j];
        }
    }
    if (c.polynomial.empty()) {
        // A clean device reads the method's floor: window leakage around -80 dB.
        const float highest = *std::max_element(curves.curves[1], curves.curves[1] + kSweepAxisPoints);
        EXPECT_LT(highest, -75.0f);
    }
    std::printf("[ %s ] worst response error %.4f dB, worst THD error %.4f dB\n", c.name, worstResponse,
                worstThd);
}

INSTANTIATE_TEST_SUITE_P(Table, SweptSineThroughDevice, ::testing::ValuesIn(SweepCases()),
                         [](const ::testing::TestParamInfo<SweepCase>& p) {
                             std::string name = p.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

// A perfect float loop-back reads the method's floor at every rate, flat within 0.03 dB. Method
// 1 (everything outside the fundamental band) sees the window's leakage of the swept
// fundamental, -80 to -95 dB. Method 0 sees far less from 100 Hz on (below -95 dB); at the lowest
// points, where the fundamental band is widened to 9 bins, its harmonic bands start at that
// band's top bin and catch the fundamental's skirt: up to -57 dB at 20 Hz. Were they not raised
// to that bin, they would hold the fundamental itself and read near 0 dB.
struct SweepFloorCase {
    int rate;
    int method;
    double highestDb;      // no point above
    double above100HzDb;   // no point from 100 Hz on above
    double lowestDb;       // no point below: the floor is the method's, not the -150 dB limit
};

class SweptSineFloor : public SweptSineTest, public ::testing::WithParamInterface<SweepFloorCase> {};

TEST_P(SweptSineFloor, PerfectFloatLoopbackReadsTheMethodsFloor)
{
    const SweepFloorCase& c = GetParam();
    g_options.ThdMethod = c.method;
    CTestFRS test;
    test.Prepare(static_cast<float>(c.rate));
    test.signalFormat = {c.rate, kFormatFloat32, 2, 4, 0};
    test.analysisFormat = test.signalFormat;
    test.dither = false;
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, DeviceImpairment{});
    std::unique_ptr<TestData> base = test.AnalyzeInput(recording.get());
    auto* result = dynamic_cast<TestDataFRS*>(base.get());
    ASSERT_NE(result, nullptr);
    const FRData& curves = *result->curves;
    double highest = -400.0;
    double highestAbove100 = -400.0;
    for (int j = 0; j < kSweepAxisPoints; ++j) {
        EXPECT_NEAR(curves.curves[0][j], 0.0, 0.03) << curves.freq[j];
        const double thd = curves.curves[1][j];
        EXPECT_LT(thd, c.highestDb) << curves.freq[j];
        EXPECT_GT(thd, c.lowestDb) << curves.freq[j];
        highest = std::max(highest, thd);
        if (curves.freq[j] >= 100.0f) {
            EXPECT_LT(thd, c.above100HzDb) << curves.freq[j];
            highestAbove100 = std::max(highestAbove100, thd);
        }
    }
    std::printf("[ %d Hz, method %d ] THD at most %.1f dB, from 100 Hz at most %.1f dB\n", c.rate, c.method,
                highest, highestAbove100);
}

INSTANTIATE_TEST_SUITE_P(Rates, SweptSineFloor,
                         ::testing::Values(SweepFloorCase{44100, 0, -55, -90, -145},
                                           SweepFloorCase{48000, 1, -78, -78, -100},
                                           SweepFloorCase{96000, 0, -55, -90, -145},
                                           SweepFloorCase{176400, 1, -78, -78, -100},
                                           SweepFloorCase{192000, 0, -55, -90, -145},
                                           SweepFloorCase{192000, 1, -78, -78, -100}),
                         [](const ::testing::TestParamInfo<SweepFloorCase>& p) {
                             return "At" + std::to_string(p.param.rate) + "Method" + std::to_string(p.param.method);
                         });

// No natural recording reaches it (the window's leakage stays above -140 dB), so the limit is
// checked on the block's powers directly.
TEST_F(SweptSineTest, BlockThdIsTheLevelDifferenceButNotBelowMinus150Decibels)
{
    const struct {
        double distortion;
        double fundamental;
        float db;
    } cases[] = {
        {1.0, 1.0, 0.0f},          {1e-4, 1.0, -40.0f},      {1e-14, 1.0, -140.0f},
        {1e-15, 1.0, -150.0f},     {1e-16, 1.0, -150.0f},    {0.0, 1.0, -150.0f},
        {1e-20, 1e-6, -140.0f},    {0.0, 0.0, 0.0f},         {1e-30, 1e-8, -150.0f},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SweepBlockThdDb(c.distortion, c.fundamental), c.db, 0.001f)
            << c.distortion << " / " << c.fundamental;
}

// ---- the run driver's table ----

TEST_F(SweptSineTest, DriverBuildsTheThreeTestsAndSetsTheSweepLength)
{
    const RunTestEntry* entries[kTestCount] = {};
    for (const RunTestEntry& e : RunTestCatalog())
        entries[e.id] = &e;
    ASSERT_NE(entries[kTestFRS], nullptr);
    ASSERT_NE(entries[kTestThdAc], nullptr);
    ASSERT_NE(entries[kTestMLS], nullptr);
    EXPECT_NE(dynamic_cast<CTestThdAc*>(entries[kTestThdAc]->create().get()), nullptr);
    EXPECT_NE(dynamic_cast<CTestMLS*>(entries[kTestMLS]->create().get()), nullptr);
    const std::unique_ptr<CTest> frs = entries[kTestFRS]->create();
    ASSERT_NE(dynamic_cast<CTestFRS*>(frs.get()), nullptr);
    // The sweep's length is set before every run and every analysis; it lasts as long in
    // seconds at every rate as at 44.1 and 48 kHz.
    for (const bool thorough : {true, false, true}) {
        g_options.FRS_Thorough = thorough;
        entries[kTestFRS]->pushParameters(*frs, kRunLoopback);
        const int base = thorough ? 800000 : 400000;
        const struct {
            float rate;
            int scale;
        } rates[] = {{44100.0f, 1}, {48000.0f, 1}, {88200.0f, 2}, {96000.0f, 2},
                     {176400.0f, 4}, {192000.0f, 4}, {352800.0f, 8}, {384000.0f, 8}};
        for (const auto& r : rates) {
            EXPECT_EQ(frs->Prepare(r.rate), base * r.scale) << r.rate;
            EXPECT_EQ(frs->length, base * r.scale) << r.rate;
        }
    }
}

}  // namespace
