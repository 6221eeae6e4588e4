// The impulse-response test end to end: its sweep, its axis and its spectrum reader, then the
// sweep through a simulated device with known filters and delays, analysed and compared with the
// magnitude, phase and phase delay of the filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <complex>
#include <cstdio>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/signals/ExpSweep.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::Biquad;
using testsupport::DeviceImpairment;

constexpr double kPi = std::numbers::pi;
constexpr double kPureDelayPhaseTolDeg = 0.02;

class MlsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
    }
    void TearDown() override { g_options.Reset(); }
};

TEST_F(MlsTest, SweepIsFramedBySilenceAndFadedAtBothEnds)
{
    // The signal grows with the rate above 48 kHz, and the fades cover the span of frequency
    // they cover at 44.1 and 48 kHz: M 6e-6 (rate / scale) / f^0.4 samples, ending near 25 to
    // 34 Hz and starting 1 to 3 % below half the rate, outside the analysis axis.
    const struct {
        float rate;
        int length;
        int fadeIn;
        int fadeOut;
        double fadedInHz;
        double fadingOutHz;
    } rates[] = {{44100.0f, 400000, 38976, 1928, 25.05, 21261.6},
                 {48000.0f, 400000, 42423, 2028, 26.98, 23088.0},
                 {96000.0f, 800000, 85059, 3082, 29.05, 46486.6},
                 {176400.0f, 1600000, 156492, 4446, 28.70, 86042.2},
                 {192000.0f, 1600000, 170332, 4678, 31.28, 93507.2},
                 {384000.0f, 3200000, 340877, 7094, 33.67, 187920.5}};
    for (const auto& r : rates) {
        CTestMLS sized;
        EXPECT_EQ(sized.Prepare(r.rate), r.length) << r.rate;
        EXPECT_EQ(sized.length, r.length) << r.rate;
        const ExpSweepShape shape = ExpSweepShapeFor(r.rate, r.length);
        EXPECT_EQ(shape.sweepSamples, r.length - 2000);
        const int fadeIn = ExpSweepFadeInSamples(shape, r.rate);
        const int fadeOut = ExpSweepFadeOutSamples(shape, r.rate);
        EXPECT_NEAR(fadeIn, r.fadeIn, 2) << r.rate;
        EXPECT_NEAR(fadeOut, r.fadeOut, 2) << r.rate;
        EXPECT_NEAR(12.0 * std::exp(shape.growth * fadeIn), r.fadedInHz, 0.02) << r.rate;
        EXPECT_NEAR(shape.halfRate * std::exp(-shape.growth * fadeOut), r.fadingOutHz, 1.0) << r.rate;
    }
    const int count = CTestMLS::kSignalLength;
    EXPECT_NEAR(ExpSweepShapeFor(44100.0f, count).inverseSpanDb, 65.28f, 0.01f);
    EXPECT_NEAR(ExpSweepShapeFor(48000.0f, count).inverseSpanDb, 66.02f, 0.01f);

    CTestMLS test;
    EXPECT_EQ(test.length, 400000);
    test.signalFormat = {48000, 24, 2, 3, 0};
    test.dither = false;
    const std::unique_ptr<CWaveformData> s = test.GenerateOutput();
    ASSERT_EQ(s->count, 400000u);
    EXPECT_EQ(s->selectionMode, 2);
    float peak = 0.0f;
    for (int i = 0; i < count; ++i) {
        ASSERT_EQ(s->left[i], s->right[i]);
        if (i < 1000 || i >= count - 1000) {
            ASSERT_EQ(s->left[i], 0.0f) << i;
        }
        peak = std::max(peak, std::fabs(s->left[i]));
    }
    EXPECT_NEAR(peak, 0.5f, 1e-4f);
    // The fades: the first and the last sweep sample keep a tiny share, the middle all of it.
    EXPECT_LT(std::fabs(s->left[1000]), 1e-6f);
    EXPECT_LT(std::fabs(s->left[count - 1001]), 1e-3f);
    // Instantaneous frequency 12 e^(k i): count zero crossings over a short stretch.
    const ExpSweepShape shape = ExpSweepShapeFor(48000.0f, count);
    for (double f : {200.0, 2000.0, 15000.0}) {
        const int at = 1000 + static_cast<int>(std::log(f / 12.0) / shape.growth);
        const int span = static_cast<int>(30.0 * 48000 / f);
        int crossings = 0;
        for (int i = at - span / 2; i < at + span / 2; ++i)
            crossings += (s->left[i] <= 0.0f) != (s->left[i + 1] <= 0.0f);
        EXPECT_NEAR(crossings / 2.0 * 48000 / span, f, f * 0.01) << f;
    }
}

TEST_F(MlsTest, SpectrumValueAtInterpolatesOrAveragesTheBand)
{
    // n = 64 at 64 Hz: bin k at k Hz, values 10 k (so any mean is 10 times the middle bin).
    std::vector<double> v(33);
    for (int k = 0; k <= 32; ++k)
        v[static_cast<std::size_t>(k)] = 10.0 * k + (k == 20 ? 7.0 : 0.0);
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 5.25f, -1.0f, 6.0f), 52.5);
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 5.25f, 4.0f, -1.0f), 52.5);
    // Bins 4..8 (five bins, four or more): their mean.
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 5.25f, 3.5f, 8.9f), 60.0);
    // Bins 4..6: too few, interpolated at f.
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 5.25f, 4.0f, 6.5f), 52.5);
    // Bins 18..22: the mean sees bin 20's extra 7.
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 20.0f, 18.0f, 22.0f), 200.0 + 7.0 / 5);
    // At the top the band and the interpolation stop at bin n/2 - 1 and its neighbour.
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 40.0f, -1.0f, -1.0f), 310.0 + 10.0 * 9.0);
    EXPECT_DOUBLE_EQ(SpectrumValueAt(v.data(), 64, 64.0f, 30.0f, 27.0f, 45.0f), 290.0);
}

TEST_F(MlsTest, TransformSizeKeepsTheConvolutionLinear)
{
    EXPECT_EQ(MlsTransformSize(400000), 1048576);
    EXPECT_EQ(MlsTransformSize(2000), 2048);
    EXPECT_EQ(MlsTransformSize(1000), 8);
    EXPECT_EQ(MlsTransformSize(524288 + 1000), 1048576);
    EXPECT_EQ(MlsTransformSize(524288 + 1001), 2097152);
}

// ---- measurement through a simulated device ----

std::complex<double> Response(const std::vector<Biquad>& filters, double f, double fs)
{
    std::complex<double> h = 1.0;
    const double w = 2.0 * kPi * f / fs;
    const std::complex<double> z1 = std::polar(1.0, -w);
    const std::complex<double> z2 = std::polar(1.0, -2.0 * w);
    for (const Biquad& q : filters)
        h *= (q.b0 + q.b1 * z1 + q.b2 * z2) / (1.0 + q.a1 * z1 + q.a2 * z2);
    return h;
}

double UpperMedian(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct ChannelExpectation {
    std::vector<double> levelDb;
    std::vector<double> phaseRad;
};

// What the analysis should read for a channel through `filters`: the magnitude in dB less its
// median over the axis points that reach 30 % of the largest magnitude, and the phase less the
// straight line whose slope is the median phase slope over every eighth bin from bin 4 among
// those reaching 30 % (the bulk delay). The bins taken are those the sweep covers at full level
// (15 Hz up to 96 % of half the rate); the sweep and its inverse filter together are flat there.
ChannelExpectation Expect(const std::vector<Biquad>& filters, const float* axis, double fs, int n)
{
    double largest = 0.0;
    for (int k = 4; k <= n / 2; k += 8) {
        const double f = static_cast<double>(k) * fs / n;
        if (f >= 15.0 && f <= 0.96 * fs / 2)
            largest = std::max(largest, std::abs(Response(filters, f, fs)));
    }
    std::vector<double> slopes;
    for (int k = 4; k <= n / 2; k += 8) {
        const double f = static_cast<double>(k) * fs / n;
        const std::complex<double> h = Response(filters, f, fs);
        if (f >= 15.0 && f <= 0.96 * fs / 2 && std::abs(h) >= 0.3 * largest)
            slopes.push_back(std::arg(h) / k);
    }
    const double d = slopes.empty() ? 0.0 : UpperMedian(slopes);
    ChannelExpectation e;
    std::vector<double> levels;
    for (int j = 0; j < kMlsAxisPoints; ++j) {
        const std::complex<double> h = Response(filters, axis[j], fs);
        e.levelDb.push_back(20.0 * std::log10(std::abs(h)));
        e.phaseRad.push_back(std::arg(h) - d * axis[j] * n / fs);
        if (std::abs(h) >= 0.3 * largest)
            levels.push_back(e.levelDb.back());
    }
    const double median = UpperMedian(levels);
    for (double& v : e.levelDb)
        v -= median;
    return e;
}

struct MlsCase {
    const char* name;
    int rate;
    std::vector<Biquad> left;
    std::vector<Biquad> right;
    int leftDelay;
    int rightDelay;
    double levelTolDb;   // the deconvolution's ripple: thousandths of a dB
    double phaseTolDeg;  // a filter's phase slope moves the median that sets the bulk delay a
                         // little with the bins the level test keeps: tenths of a degree
    bool wholeAxis;      // every point; otherwise 2 % inside the sweep's fades (edge ripple)
};

std::vector<MlsCase> MlsCases()
{
    const auto peak = [](double f0, double g, double q, double fs) { return Biquad::Peaking(f0, g, q, fs); };
    const auto lp = [](double fc, double fs) { return Biquad::FirstOrderLowPass(fc, fs); };
    return {
        {"straight 44.1k", 44100, {}, {}, 0, 0, 0.01, 0.01, false},
        {"delays of 1 and 37 samples 48k", 48000, {}, {}, 1, 37, 0.01, 0.01, false},
        {"delay of 1000 samples 96k", 96000, {}, {}, 1000, 480, 0.01, 0.01, false},
        {"peaking left, dip right 44.1k", 44100, {peak(1000, 6, 1.0, 44100)}, {peak(5000, -6, 2.0, 44100)},
         0, 0, 0.01, 0.5, false},
        {"peaking and delay 48k", 48000, {peak(300, 4, 0.7, 48000)}, {peak(300, 4, 0.7, 48000)}, 0, 25,
         0.01, 0.5, false},
        {"narrow peak and delay 192k", 192000, {peak(5000, 6, 4.0, 192000)}, {}, 3, 0, 0.01, 0.5, false},
        // Every rate over the whole axis: a first-order low-pass on the left, a pure delay on
        // the right. The low-pass's phase slope over the bins that reach 30 % moves the median
        // that sets the bulk delay by a few thousandths of a sample: half a degree and more near
        // the top of the axis at 176.4 and 192 kHz.
        {"low-pass 10 kHz, delay 44.1k", 44100, {lp(10000, 44100)}, {}, 0, 17, 0.05, 0.5, true},
        {"low-pass 10 kHz, delay 48k", 48000, {lp(10000, 48000)}, {}, 0, 230, 0.05, 0.5, true},
        {"low-pass 10 kHz, delay 96k", 96000, {lp(10000, 96000)}, {}, 2, 91, 0.05, 0.5, true},
        {"low-pass 10 kHz, delay 176.4k", 176400, {lp(10000, 176400)}, {}, 0, 1234, 0.05, 1.0, true},
        {"low-pass 10 kHz, delay 192k", 192000, {lp(10000, 192000)}, {}, 5, 64, 0.05, 1.0, true},
    };
}

class MlsThroughDevice : public MlsTest, public ::testing::WithParamInterface<MlsCase> {};

TEST_P(MlsThroughDevice, CurvesFollowFromTheFilters)
{
    const MlsCase& c = GetParam();
    CTestMLS test;
    test.signalFormat = {c.rate, 24, 2, 3, 0};
    test.analysisFormat = {c.rate, 24, 2, 3, 1};
    test.dither = false;
    test.Prepare(static_cast<float>(c.rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    DeviceImpairment device;
    device.left.filters = c.left;
    device.right.filters = c.right;
    device.left.delaySamples = c.leftDelay;
    device.right.delaySamples = c.rightDelay;
    const std::unique_ptr<CWaveformData> recorded = testsupport::Simulate(*signal, device);
    // The driver hands the test a segment of its own length.
    CWaveformData segment(test.length);
    segment.sampleRate = recorded->sampleRate;
    std::copy_n(recorded->left, test.length, segment.left);
    std::copy_n(recorded->right, test.length, segment.right);
    std::unique_ptr<TestData> base = test.AnalyzeInput(&segment);
    auto* result = dynamic_cast<TestDataMLS*>(base.get());
    ASSERT_NE(result, nullptr);
    ASSERT_TRUE(result->frequencyResponse && result->phaseResponse && result->phaseDelay);
    const FRData& level = *result->frequencyResponse->curves;
    const FRData& phase = *result->phaseResponse->curves;
    const FRData& delay = *result->phaseDelay->curves;
    ASSERT_EQ(level.pointCount, kMlsAxisPoints);
    for (const FRData* t : {&phase, &delay})
        for (int j = 0; j < kMlsAxisPoints; ++j)
            ASSERT_EQ(t->freq[j], level.freq[j]);
    EXPECT_EQ(result->phaseDelay->format.deviceListIndex, 1);
    EXPECT_EQ(level.sampleRate, static_cast<float>(c.rate));

    const int n = MlsTransformSize(test.length);
    const std::vector<Biquad>* filters[2] = {&c.left, &c.right};
    // The fades lie outside the axis at every rate; within 2 % of them the deconvolution's edge
    // ripple reaches a few hundredths of a dB.
    const ExpSweepShape shape = ExpSweepShapeFor(static_cast<float>(c.rate), test.length);
    const double fadedInHz =
        12.0 * std::exp(shape.growth * ExpSweepFadeInSamples(shape, static_cast<float>(c.rate)));
    const double fadingOutHz =
        shape.halfRate * std::exp(-shape.growth * ExpSweepFadeOutSamples(shape, static_cast<float>(c.rate)));
    for (int ch = 0; ch < 2; ++ch) {
        const ChannelExpectation e = Expect(*filters[ch], level.freq, c.rate, n);
        // A channel without filters is a pure delay: its phase comes back within hundredths.
        const double phaseTol = filters[ch]->empty() ? kPureDelayPhaseTolDeg : c.phaseTolDeg;
        double worstLevel = 0.0;
        double worstPhase = 0.0;
        double worstDelay = 0.0;
        for (int j = 0; j < kMlsAxisPoints; ++j) {
            const double f = level.freq[j];
            if (!c.wholeAxis && (f < fadedInHz * 1.02 || f > fadingOutHz / 1.02))
                continue;
            const double phaseDeg = e.phaseRad[static_cast<std::size_t>(j)] * 180.0 / kPi;
            // Phase delay in samples: -phase / (2 pi f / rate); its tolerance is the phase's.
            const double omega = 2.0 * kPi * f / c.rate;
            const double delaySamples = -e.phaseRad[static_cast<std::size_t>(j)] / omega;
            worstLevel = std::max(worstLevel, std::fabs(level.curves[ch][j] - e.levelDb[static_cast<std::size_t>(j)]));
            worstPhase = std::max(worstPhase, std::fabs(phase.curves[ch][j] - phaseDeg));
            worstDelay = std::max(worstDelay, std::fabs(delay.curves[ch][j] - delaySamples) * omega * 180.0 / kPi);
            ASSERT_NEAR(level.curves[ch][j], e.levelDb[static_cast<std::size_t>(j)], c.levelTolDb) << ch << " " << f;
            ASSERT_NEAR(phase.curves[ch][j], phaseDeg, phaseTol) << ch << " " << f;
            ASSERT_NEAR(delay.curves[ch][j], delaySamples, phaseTol * kPi / 180.0 / omega) << ch << " " << f;
        }
        std::printf("[ %s ] channel %d: worst level %.4f dB, phase %.4f deg, delay (as phase) %.4f deg\n",
                    c.name, ch, worstLevel, worstPhase, worstDelay);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MlsThroughDevice, ::testing::ValuesIn(MlsCases()),
                         [](const ::testing::TestParamInfo<MlsCase>& p) {
                             std::string name = p.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

TEST_F(MlsTest, AxisSpansTheSameShareOfTheSpectrumAtEveryRate)
{
    const struct {
        float rate;
        float first;
        float last;
    } rates[] = {{44100.0f, 35.313f, 21151.5f}, {48000.0f, 38.436f, 23022.0f}, {96000.0f, 76.873f, 46044.1f},
                 {192000.0f, 153.745f, 92088.2f}};
    for (const auto& r : rates) {
        TFRData level(kMlsAxisPoints);
        TFRData phase(kMlsAxisPoints);
        TFRData delay(kMlsAxisPoints);
        std::vector<float> silence(CTestMLS::kSignalLength, 0.0f);
        CTestMLS::Analyze(silence.data(), silence.data(), CTestMLS::kSignalLength, r.rate, level, phase, delay);
        EXPECT_NEAR(level.freq[0], r.first, r.first * 2e-4) << r.rate;
        EXPECT_NEAR(level.freq[kMlsAxisPoints - 1], r.last, r.last * 2e-4) << r.rate;
        for (int j = 1; j < kMlsAxisPoints; ++j)
            ASSERT_NEAR(level.freq[j] / level.freq[j - 1], 1.00156f, 2e-5f) << j;
        // A silent recording reads 0 dB, 0 degrees and 0 samples everywhere.
        for (const TFRData* t : {&level, &phase, &delay})
            for (int j = 0; j < kMlsAxisPoints; ++j) {
                ASSERT_EQ(t->left[j], 0.0f);
                ASSERT_EQ(t->right[j], 0.0f);
            }
    }
}

}  // namespace
