// The frequency-response test end to end: the multitone through a simulated device under test
// with a known response, analysed, and compared with the response worked out from the filters.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <memory>
#include <string>
#include <numbers>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/signals/Multitone.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/fr/TestFR.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::Biquad;
using testsupport::DeviceImpairment;

class FrMeasurementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetRuntimeRandom();
        ResetFrToneTable();
        ResetSharedFft();
    }
    void TearDown() override
    {
        g_options.Reset();
        ResetRuntimeRandom();
        ResetFrToneTable();
        ResetSharedFft();
    }

    // Generates at rate, passes the signal through the device and analyses the recording.
    std::unique_ptr<TestDataFR> Measure(int rate, const DeviceImpairment& device)
    {
        CTestFR test;
        test.signalFormat = {rate, 24, 2, 3, 0};
        test.analysisFormat = {rate, 24, 2, 3, 1};
        test.dither = false;
        test.Prepare(static_cast<float>(rate));
        const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
        const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
        std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
        return std::unique_ptr<TestDataFR>(dynamic_cast<TestDataFR*>(result.release()));
    }
};

// The analytic response of a channel's filters at f, in dB.
double ResponseDb(const std::vector<Biquad>& filters, double f, double rate)
{
    double db = 0.0;
    for (const Biquad& q : filters)
        db += q.MagnitudeDb(f, rate);
    return db;
}

// A curve's value at f, linear between the points, the end values outside.
double Interpolate(const std::vector<double>& freq, const std::vector<double>& v, double f)
{
    if (f <= freq.front())
        return v.front();
    for (std::size_t i = 1; i < freq.size(); ++i)
        if (f < freq[i])
            return v[i - 1] + (v[i] - v[i - 1]) * (f - freq[i - 1]) / (freq[i] - freq[i - 1]);
    return v.back();
}

// Smallest and largest of a curve over the points in [lo, hi) and its values at lo and hi.
ValueSpread Spread(const std::vector<double>& freq, const std::vector<double>& v, double lo, double hi)
{
    double mn = std::min(Interpolate(freq, v, lo), Interpolate(freq, v, hi));
    double mx = std::max(Interpolate(freq, v, lo), Interpolate(freq, v, hi));
    for (std::size_t i = 0; i < freq.size(); ++i) {
        if (freq[i] >= lo && freq[i] < hi) {
            mn = std::min(mn, v[i]);
            mx = std::max(mx, v[i]);
        }
    }
    return {static_cast<float>(mn), static_cast<float>(mx)};
}

// What the test should read through a device: each channel's response at the tones, in dB,
// minus the mean of the left response at 100, 300, 1000, 3000 and 10000 Hz (interpolated
// between the tones), plus the channel's gain relative to nothing.
struct Expected {
    std::vector<double> freq;
    std::vector<double> curve[2];
};

Expected ExpectedResponse(int rate, const DeviceImpairment& device)
{
    Expected e;
    const ToneTable tones = MakeFrToneTable(static_cast<float>(rate));
    const testsupport::ChannelImpairment* channels[2] = {&device.left, &device.right};
    for (const ToneEntry& t : tones)
        e.freq.push_back(t.frequency);
    for (int c = 0; c < 2; ++c)
        for (double f : e.freq)
            e.curve[c].push_back(ResponseDb(channels[c]->filters, f, rate) + channels[c]->gainDb);
    double sum = 0.0;
    for (double f : {100.0, 300.0, 1000.0, 3000.0, 10000.0})
        sum += Interpolate(e.freq, e.curve[0], f);
    for (auto& curve : e.curve)
        for (double& v : curve)
            v -= sum / 5.0;
    return e;
}

int ExpectedRating(const ValueSpread& left, const ValueSpread& right)
{
    const ValueSpread& shown = right[1] - right[0] < left[1] - left[0] ? left : right;
    const float spread = shown[1] - shown[0];
    if (spread > 9.0f) return 5;
    if (spread > 4.0f) return 4;
    if (spread > 1.0f) return 3;
    if (spread > 0.4f) return 2;
    if (spread > 0.15f) return 1;
    return 0;
}

struct DeviceCase {
    const char* name;
    int rate;
    DeviceImpairment device;
};

std::vector<DeviceCase> DeviceCases()
{
    std::vector<DeviceCase> cases;
    for (int rate : {44100, 48000, 88200, 96000, 176400, 192000})
        cases.push_back({"flat", rate, {}});
    for (int rate : {44100, 192000}) {
        DeviceCase lowPass{"low-pass left, peaking right", rate, {}};
        lowPass.device.left.filters = {Biquad::FirstOrderLowPass(5000.0, rate)};
        lowPass.device.right.filters = {Biquad::Peaking(1000.0, 6.0, 1.0, rate)};
        cases.push_back(lowPass);
    }
    DeviceCase swapped{"peaking left, low-pass right", 48000, {}};
    swapped.device.left.filters = {Biquad::Peaking(300.0, -4.0, 2.0, 48000)};
    swapped.device.right.filters = {Biquad::FirstOrderLowPass(2000.0, 48000)};
    cases.push_back(swapped);
    DeviceCase gains{"gain, inversion, DC, delay and 24-bit quantisation", 96000, {}};
    gains.device.left.gainDb = -6.0;
    gains.device.left.dcOffset = 0.05;
    gains.device.right.gainDb = -4.0;
    gains.device.right.invert = true;
    gains.device.formatCode = 24;
    gains.device.left.delaySamples = gains.device.right.delaySamples = 100;
    cases.push_back(gains);
    return cases;
}

TEST_F(FrMeasurementTest, ReadsTheDevicesResponseAtEveryTone)
{
    for (const DeviceCase& c : DeviceCases()) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        const std::unique_ptr<TestDataFR> r = Measure(c.rate, c.device);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->curves, nullptr);
        const FRData& curves = *r->curves;
        ASSERT_EQ(curves.curveCount, 2);
        ASSERT_EQ(curves.pointCount, 136);
        EXPECT_EQ(curves.sampleRate, static_cast<float>(c.rate));
        EXPECT_EQ(r->format.deviceListIndex, 1);

        const Expected e = ExpectedResponse(c.rate, c.device);
        std::vector<double> measured[2];
        for (int k = 0; k < 136; ++k) {
            ASSERT_FLOAT_EQ(curves.freq[k], static_cast<float>(e.freq[k]));
            for (int ch = 0; ch < 2; ++ch) {
                EXPECT_NEAR(curves.curves[ch][k], e.curve[ch][k], 0.05) << "channel " << ch << " tone " << k;
                measured[ch].push_back(curves.curves[ch][k]);
            }
        }

        // The spreads are those of the measured curves, with the values at the edges.
        const ValueSpread left20k = Spread(e.freq, measured[0], 20.0, 20000.0);
        const ValueSpread leftBand = Spread(e.freq, measured[0], 40.0, 15000.0);
        const ValueSpread right20k = Spread(e.freq, measured[1], 20.0, 20000.0);
        const ValueSpread rightBand = Spread(e.freq, measured[1], 40.0, 15000.0);
        for (int i = 0; i < 2; ++i) {
            EXPECT_NEAR(r->leftRange20k[i], left20k[i], 1e-4);
            EXPECT_NEAR(r->leftRangeBand[i], leftBand[i], 1e-4);
            EXPECT_NEAR(r->rightRange20k[i], right20k[i], 1e-4);
            EXPECT_NEAR(r->rightRangeBand[i], rightBand[i], 1e-4);
            // ... and near those of the device's own response.
            EXPECT_NEAR(r->leftRangeBand[i], Spread(e.freq, e.curve[0], 40.0, 15000.0)[i], 0.05);
            EXPECT_NEAR(r->rightRange20k[i], Spread(e.freq, e.curve[1], 20.0, 20000.0)[i], 0.05);
        }
        EXPECT_EQ(r->rating, ExpectedRating(r->leftRangeBand, r->rightRangeBand));
    }
}

TEST_F(FrMeasurementTest, FlatChainReadsZeroAndRatesExcellent)
{
    const std::unique_ptr<TestDataFR> r = Measure(48000, {});
    for (const ValueSpread* s : {&r->leftRange20k, &r->leftRangeBand, &r->rightRange20k, &r->rightRangeBand}) {
        EXPECT_NEAR((*s)[0], 0.0, 0.01);
        EXPECT_NEAR((*s)[1], 0.0, 0.01);
    }
    EXPECT_EQ(r->rating, 0);
    // Two signed values near zero.
    const std::string summary = r->summary;
    ASSERT_EQ(summary.size(), 12u) << summary;
    EXPECT_TRUE(summary[0] == '+' || summary[0] == '-') << summary;
    EXPECT_EQ(summary.substr(1, 4), "0.00") << summary;
    EXPECT_EQ(summary.substr(5, 2), ", ") << summary;
    EXPECT_EQ(summary.substr(8, 4), "0.00") << summary;
}

TEST_F(FrMeasurementTest, BandEdgesChooseTheBandSpread)
{
    DeviceImpairment device;
    device.left.filters = device.right.filters = {Biquad::FirstOrderLowPass(8000.0, 48000)};
    const Expected e = ExpectedResponse(48000, device);

    CTestFR test;
    test.signalFormat = test.analysisFormat = {48000, 16, 2, 2, 0};
    test.dither = false;
    test.lowEdge = 200.0f;
    test.highEdge = 2000.0f;
    test.Prepare(48000.0f);
    const auto signal = test.GenerateOutput();
    const auto recording = testsupport::Simulate(*signal, device);
    const std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
    const auto& r = dynamic_cast<const TestDataFR&>(*result);
    const ValueSpread band = Spread(e.freq, e.curve[0], 200.0, 2000.0);
    EXPECT_NEAR(r.leftRangeBand[0], band[0], 0.01);
    EXPECT_NEAR(r.leftRangeBand[1], band[1], 0.01);
    EXPECT_NEAR(r.rightRangeBand[0], band[0], 0.01);
    // The 20 Hz .. 20 kHz spread stays the full one.
    EXPECT_NEAR(r.leftRange20k[0], Spread(e.freq, e.curve[0], 20.0, 20000.0)[0], 0.05);
}

TEST_F(FrMeasurementTest, TonesShiftedByARateMismatchAreFoundThroughTheLowTones)
{
    // The recorder runs 0.8 % slower than the player: every tone arrives 0.8 % higher than its
    // nominal frequency, beyond the narrow search of the high tones.
    const int rate = 48000;
    const double shift = 1.008;
    CTestFR test;
    test.signalFormat = test.analysisFormat = {rate, 33, 2, 4, 0};
    test.dither = false;
    test.Prepare(static_cast<float>(rate));
    const auto nominal = test.GenerateOutput();  // leaves the nominal tone table
    CWaveformData shifted(test.length);
    shifted.sampleRate = static_cast<float>(rate);
    shifted.SelectChannel(2);
    shifted.Zero(0, test.length);
    RuntimeSrand(1);
    for (const ToneEntry& tone : FrToneTable) {
        const auto phase = static_cast<float>(RuntimeRand() / 32767.0 * 2.0 * std::numbers::pi);
        const auto f = static_cast<float>(tone.frequency * shift);
        if (f < rate / 2.0f)
            shifted.AddSine(5000, test.length - 5000, f, tone.level - 3.0f, phase);
    }
    const std::unique_ptr<TestData> result = test.AnalyzeInput(&shifted);
    const auto& r = dynamic_cast<const TestDataFR&>(*result);
    // The narrow search probes in steps of 0.007 %, about 1.4 Hz at 20 kHz: a peak between two
    // probes reads up to about 0.1 dB low.
    for (int k = 0; k < 128; ++k) {
        EXPECT_NEAR(r.curves->curves[0][k], 0.0, 0.1) << k;
        EXPECT_NEAR(r.curves->curves[1][k], 0.0, 0.1) << k;
    }
}

TEST_F(FrMeasurementTest, SegmentShorterThanTheTransformReadsSilenceBeyondItsEnd)
{
    // At 64000 Hz the signal holds fewer samples than 10000 plus the 131072-point transform.
    const std::unique_ptr<TestDataFR> r = Measure(64000, {});
    for (int k = 0; k < 136; ++k) {
        ASSERT_TRUE(std::isfinite(r->curves->curves[0][k])) << k;
        EXPECT_NEAR(r->curves->curves[0][k], 0.0, 0.5) << k;
    }
}

TEST_F(FrMeasurementTest, PrepareScalesEightyThousandSamplesWithTheRate)
{
    g_options.FFTSize = 4;  // no effect on this test
    const struct {
        float rate;
        int length;
    } cases[] = {{44100.0f, 80000}, {48000.0f, 87074}, {96000.0f, 174149}, {192000.0f, 348299}, {8000.0f, 14512}};
    for (const auto& c : cases) {
        CTestFR test;
        EXPECT_EQ(test.Prepare(c.rate), c.length) << c.rate;
        EXPECT_EQ(test.length, c.length) << c.rate;
    }
    CTestFR fresh;
    EXPECT_EQ(fresh.lowEdge, 40.0f);
    EXPECT_EQ(fresh.highEdge, 15000.0f);
}

TEST_F(FrMeasurementTest, GeneratedSignalIsDitheredAtTheSignalDepth)
{
    CTestFR test;
    test.signalFormat = {44100, 8, 2, 1, 0};
    test.Prepare(44100.0f);
    const auto dithered = test.GenerateOutput();
    test.dither = false;
    const auto clean = test.GenerateOutput();
    ASSERT_EQ(dithered->count, 80000u);
    EXPECT_EQ(dithered->sampleRate, 44100.0f);
    double worst = 0.0;
    bool differs = false;
    for (int i = 0; i < 80000; ++i) {
        const double d = std::fabs(static_cast<double>(dithered->left[i]) - clean->left[i]);
        worst = std::max(worst, d);
        differs = differs || d > 0.0;
    }
    EXPECT_TRUE(differs);
    EXPECT_LE(worst, 1.0 / 128 + 1e-6);  // at most one 8-bit step
}

}  // namespace
