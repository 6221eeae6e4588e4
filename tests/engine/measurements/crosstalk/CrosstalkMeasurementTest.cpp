// The stereo crosstalk test end to end: its two-part multitone through a simulated device that
// leaks each channel into the other with a known factor (and filter), the analysis, and the
// curves compared with the leak worked out from first principles.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/signals/Multitone.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "tests/engine/measurements/DeviceRun.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::Biquad;
using testsupport::ChannelImpairment;
using testsupport::DeviceImpairment;

constexpr int kN = 65536;
constexpr int kTones = 136;

class CrosstalkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetRuntimeRandom();
        ResetRandomTable();
        ResetSharedFft();
        ResetCtToneTable();
    }
    void TearDown() override
    {
        g_options.Reset();
        ResetCtToneTable();
    }
};

// How much lower than its amplitude a tone reads at the peak of an RMS-normalised Kaiser window
// of beta over the first N-1 points of an N-point block: 20 lg (mean / RMS of the window).
double CoherentGainDb(double beta)
{
    double sum = 0.0;
    double squares = 0.0;
    const int m = kN - 1;
    for (int i = 0; i < m; ++i) {
        const double t = 2.0 * (i - (m - 1) / 2.0) / (m - 1);
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1 - t * t)));
        sum += w;
        squares += w * w;
    }
    return 20 * std::log10(sum / kN / std::sqrt(squares / m));
}

// The nine-point mean over values 4..131, the ends left as they are.
std::vector<double> Smoothed(const std::vector<double>& v)
{
    std::vector<double> out = v;
    for (int k = 4; k < kTones - 4; ++k) {
        double sum = 0.0;
        for (int m = k - 4; m <= k + 4; ++m)
            sum += v[static_cast<std::size_t>(m)];
        out[static_cast<std::size_t>(k)] = sum / 9;
    }
    return out;
}

// A curve's value at f, linear between the points, the end values outside.
double ValueAt(const std::vector<double>& freq, const std::vector<double>& v, double f)
{
    if (f <= freq.front())
        return v.front();
    for (std::size_t i = 1; i < freq.size(); ++i)
        if (f < freq[i])
            return v[i - 1] + (v[i] - v[i - 1]) * (f - freq[i - 1]) / (freq[i] - freq[i - 1]);
    return v.back();
}

double FiltersDb(const std::vector<Biquad>& filters, double f, double rate)
{
    double db = 0.0;
    for (const Biquad& q : filters)
        db += q.MagnitudeDb(f, rate);
    return db;
}

// What the silent channel `into` reads of the other channel `from`: the other channel's own
// response and gain, then the leak factor and the leak path's filters, each tone read lower by
// the coherent gain of its window (beta 30 for tones 0..12, beta 60 from 13 on); smoothed.
std::vector<double> ExpectedCurve(const std::vector<double>& freq, const ChannelImpairment& from,
                                  const ChannelImpairment& into, double rate)
{
    const double low = CoherentGainDb(30.0);
    const double high = CoherentGainDb(60.0);
    std::vector<double> raw;
    for (std::size_t k = 0; k < freq.size(); ++k) {
        const double f = freq[k];
        raw.push_back(20 * std::log10(into.crosstalkFromOther) + from.gainDb + FiltersDb(from.filters, f, rate) +
                      FiltersDb(into.crosstalkFilters, f, rate) + (k < 13 ? low : high));
    }
    return Smoothed(raw);
}

std::unique_ptr<TestDataCT> Measure(int rate, int formatCode, const DeviceImpairment& device,
                                    const std::array<float, 3>& measureFreqs)
{
    CTestCT test;
    test.measureFreqs = measureFreqs;
    return testsupport::RunThroughDevice<TestDataCT>(test, rate, formatCode, device);
}

ChannelImpairment Leak(double factor, std::vector<Biquad> leakFilters = {})
{
    ChannelImpairment c;
    c.crosstalkFromOther = factor;
    c.crosstalkFilters = std::move(leakFilters);
    return c;
}

struct Case {
    const char* name;
    int rate;
    int formatCode;
    DeviceImpairment device;
    double toleranceDb;
};

// Float rows: the tones read to the cubic interpolation's precision at the peak of a main
// lobe 19 to 38 bins wide, far below 0.01 dB. 16-bit rows: the signal's dither and the
// device's dithered rounding (5/12 LSB^2) read near -136 dB per bin, over 50 dB under the
// weakest tone read, which moves a tone by at most 0.03 dB.
std::vector<Case> Cases()
{
    std::vector<Case> cases;
    for (int rate : {44100, 48000, 96000, 192000}) {
        Case c{"constant leak", rate, 33, {}, 0.01};
        c.device.right = Leak(1e-3);
        c.device.left = Leak(1e-4);
        cases.push_back(c);
    }
    Case lowPass{"low-pass leak into the right, peaking leak into the left", 48000, 33, {}, 0.01};
    lowPass.device.right = Leak(3e-3, {Biquad::FirstOrderLowPass(2000.0, 48000)});
    lowPass.device.left = Leak(1e-4, {Biquad::Peaking(1000.0, 12.0, 0.7, 48000)});
    cases.push_back(lowPass);
    Case highRate{"peaking leak at 192 kHz", 192000, 33, {}, 0.01};
    highRate.device.right = Leak(1e-3, {Biquad::Peaking(10000.0, -10.0, 1.0, 192000)});
    highRate.device.left = Leak(1e-3, {Biquad::FirstOrderLowPass(30000.0, 192000)});
    cases.push_back(highRate);
    Case gains{"source gain and response", 44100, 33, {}, 0.01};
    gains.device.left = Leak(1e-3);
    gains.device.left.gainDb = -6.0;
    gains.device.left.filters = {Biquad::FirstOrderLowPass(5000.0, 44100)};
    gains.device.right = Leak(2e-3);
    gains.device.right.gainDb = 3.0;
    cases.push_back(gains);
    Case quantised{"16-bit", 44100, 16, {}, 0.05};
    quantised.device.formatCode = 16;
    quantised.device.dither = true;
    quantised.device.right = Leak(1e-2);
    quantised.device.left = Leak(3e-2);
    cases.push_back(quantised);
    return cases;
}

TEST_F(CrosstalkTest, CurvesAndFiguresFollowFromTheLeak)
{
    const std::array<float, 3> measureFreqs = {100.0f, 1000.0f, 10000.0f};
    for (const Case& c : Cases()) {
        SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(c.rate));
        ResetRuntimeRandom();
        ResetRandomTable();
        const std::unique_ptr<TestDataCT> r = Measure(c.rate, c.formatCode, c.device, measureFreqs);
        ASSERT_NE(r, nullptr);
        ASSERT_NE(r->curves, nullptr);
        const FRData& curves = *r->curves;
        ASSERT_EQ(curves.curveCount, 2);
        ASSERT_EQ(curves.pointCount, kTones);
        EXPECT_EQ(curves.sampleRate, static_cast<float>(c.rate));
        EXPECT_EQ(r->format.sampleRate, c.rate);

        const ToneTable tones = MakeCtToneTable(static_cast<float>(c.rate));
        std::vector<double> freq;
        for (const ToneEntry& t : tones)
            freq.push_back(t.frequency);
        // Curve 0: left to right, read in the right channel; curve 1 the other way.
        const std::vector<double> expected[2] = {
            ExpectedCurve(freq, c.device.left, c.device.right, c.rate),
            ExpectedCurve(freq, c.device.right, c.device.left, c.rate)};
        for (int k = 0; k < kTones; ++k) {
            ASSERT_EQ(curves.freq[k], static_cast<float>(freq[static_cast<std::size_t>(k)])) << k;
            for (int dir = 0; dir < 2; ++dir)
                EXPECT_NEAR(curves.curves[dir][k], expected[dir][static_cast<std::size_t>(k)], c.toleranceDb)
                    << "direction " << dir << " tone " << k;
        }
        for (int m = 0; m < 3; ++m)
            for (int dir = 0; dir < 2; ++dir)
                EXPECT_NEAR(r->crosstalkDb[static_cast<std::size_t>(2 * m + dir)],
                            ValueAt(freq, expected[dir], measureFreqs[static_cast<std::size_t>(m)]), c.toleranceDb)
                    << "measuring frequency " << m << " direction " << dir;
    }
}

TEST_F(CrosstalkTest, SeparatedChannelsReadTheSilentChannelsNoiseFloorPlus36Db)
{
    // White noise of RMS s in an RMS-normalised spectrum reads 2 s / sqrt(N) per bin (RMS of
    // the Rayleigh-distributed bin amplitudes). The peak search takes the largest of the M
    // independent cells within its +-0.8 % (M from a few at 100 Hz to about a hundred at
    // 10 kHz), whose median lies ln(M / ln 2) in power above that RMS: 3 to 7.5 dB.
    DeviceImpairment device;
    device.left.noiseRms = 1e-5;
    device.right.noiseRms = 1e-4;
    const std::unique_ptr<TestDataCT> r = Measure(48000, 33, device, {100.0f, 1000.0f, 10000.0f});
    const double floors[2] = {20 * std::log10(2 * 1e-4 / std::sqrt(kN)) + 36,
                              20 * std::log10(2 * 1e-5 / std::sqrt(kN)) + 36};
    for (int dir = 0; dir < 2; ++dir) {
        std::vector<float> values(r->curves->curves[dir] + 20, r->curves->curves[dir] + 130);
        std::nth_element(values.begin(), values.begin() + 55, values.end());
        const float median = values[55];
        EXPECT_GT(median, floors[dir] + 2.0) << dir;
        EXPECT_LT(median, floors[dir] + 8.0) << dir;
    }
    EXPECT_GT(r->crosstalkDb[2], floors[0]);
    EXPECT_LT(r->crosstalkDb[2], floors[0] + 9.0);
    EXPECT_EQ(r->rating, 0);
}

// ---- the signal and its tone table ----

TEST_F(CrosstalkTest, ToneTableScalesTheMultitoneGridWithTheRate)
{
    const ToneTable fr = MakeFrToneTable(44100.0f);
    const ToneTable at44 = MakeCtToneTable(44100.0f);
    for (int k = 0; k < kTones; ++k) {
        EXPECT_EQ(at44[static_cast<std::size_t>(k)].level, -36.0f);
        EXPECT_NEAR(at44[static_cast<std::size_t>(k)].frequency, fr[static_cast<std::size_t>(k)].frequency,
                    1e-3 * fr[static_cast<std::size_t>(k)].frequency) << k;
    }
    EXPECT_NEAR(at44[16].frequency, 97.78f, 0.01f);
    EXPECT_NEAR(at44[135].frequency, 21761.13f, 0.01f);

    const ToneTable at192 = MakeCtToneTable(192000.0f);
    const MultitoneGrid& grid = MultitoneGridValues();
    for (int k : {0, 13, 40, 128})
        EXPECT_EQ(at192[static_cast<std::size_t>(k)].frequency,
                  static_cast<float>(static_cast<long double>(grid.x[static_cast<std::size_t>(k)]) * 192000 / 44100)) << k;
    // The last seven tones step evenly towards half the rate and reach 94.7 kHz.
    const double h = static_cast<double>(grid.top) * 192000 / 44100;
    for (int k = 129; k < kTones; ++k)
        EXPECT_NEAR(at192[static_cast<std::size_t>(k)].frequency, h + (k - 129) * (96000 - h) / 7, 0.05) << k;
    EXPECT_NEAR(at192[135].frequency, 94700.0f, 100.0f);
}

TEST_F(CrosstalkTest, SignalPlaysTheMultitoneLeftThenRight)
{
    CTestCT test;
    EXPECT_EQ(test.length, 160000);
    test.signalFormat = {192000, 33, 2, 4, 0};
    test.Prepare(192000.0f);
    EXPECT_EQ(test.length, 160000) << "the length is the same at every rate";
    test.dither = false;
    const std::unique_ptr<CWaveformData> s = test.GenerateOutput();
    ASSERT_EQ(s->count, 160000u);
    EXPECT_EQ(s->sampleRate, 192000.0f);
    EXPECT_EQ(s->selectionMode, 2);

    // The left part: the sum of the 136 tones at -36 dB with start phases rand() / 32767 * 2 pi
    // (seed 1), faded in over 100 samples and out over the 100 before sample 72000.
    const ToneTable tones = MakeCtToneTable(192000.0f);
    std::vector<double> phase;
    RuntimeSrand(1);
    for (int k = 0; k < kTones; ++k)
        phase.push_back(static_cast<float>(RuntimeRand() / 32767.0 * 2 * std::numbers::pi));
    auto expected = [&](int i) {
        double v = 0.0;
        for (int k = 0; k < kTones; ++k)
            v += std::pow(10.0, -36.0 / 20) *
                 std::sin(phase[static_cast<std::size_t>(k)] +
                          (i + 1) * 2 * std::numbers::pi * tones[static_cast<std::size_t>(k)].frequency / 192000);
        if (i < 100)
            v *= i / 100.0;
        if (i >= 71900)
            v *= 1.0 - (i - 71900) / 100.0;
        return v;
    };
    for (int i : {0, 1, 57, 100, 5000, 36000, 71899, 71950, 71999}) {
        EXPECT_NEAR(s->left[i], expected(i), 1e-5) << i;
        EXPECT_EQ(s->right[86400 + i], s->left[i]) << i;
    }
    for (int i : {72000, 80000, 159999})
        EXPECT_EQ(s->left[i], 0.0f) << i;
    for (int i : {0, 36000, 86399, 158400, 159999})
        EXPECT_EQ(s->right[i], 0.0f) << i;
    // The generation left its table for the analysis.
    EXPECT_EQ(CtToneTable[135].frequency, tones[135].frequency);
}

// ---- the analysis' own rules ----

// A segment whose right channel carries tone k at levels[k] dB (every tone at its CT frequency
// over the left part) and whose left channel is silent.
std::unique_ptr<CWaveformData> ToneLevelsInRight(float rate, const std::vector<double>& levels)
{
    CtToneTable = MakeCtToneTable(rate);
    auto segment = std::make_unique<CWaveformData>(kCrosstalkLength);
    segment->sampleRate = rate;
    segment->Zero(0, kCrosstalkLength);
    segment->SelectChannel(1);
    for (int k = 0; k < kTones; ++k)
        segment->AddSine(0, 72000, CtToneTable[static_cast<std::size_t>(k)].frequency,
                         static_cast<float>(levels[static_cast<std::size_t>(k)]), 0.3f * static_cast<float>(k));
    return segment;
}

TEST_F(CrosstalkTest, OneRaisedToneRaisesItsNineNeighboursByANinth)
{
    std::vector<double> levels(kTones, -96.0);
    levels[60] = -78.0;  // 18 dB above the others
    const std::unique_ptr<CWaveformData> segment = ToneLevelsInRight(48000.0f, levels);
    TFRData table(kTones);
    std::vector<float> work(kCrosstalkWorkSize);
    std::array<float, 6> figures{};
    CTestCT::AnalyzeCrosstalk(*segment, figures, table, work.data(), {100.0f, 1000.0f, 10000.0f});

    const double base = -60.0 + CoherentGainDb(60.0);
    for (int k = 50; k <= 70; ++k) {
        const double raised = std::abs(k - 60) <= 4 ? 18.0 / 9 : 0.0;
        EXPECT_NEAR(table.left[k], base + raised, 0.01) << k;
    }
    // The first and last four keep their own values: the beta-30 reading below tone 13.
    const double lowBase = -60.0 + CoherentGainDb(30.0);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(table.left[k], lowBase, 0.01) << k;
    for (int k = 132; k < kTones; ++k)
        EXPECT_NEAR(table.left[k], base, 0.01) << k;
    EXPECT_EQ(table.selected, table.left);
    EXPECT_EQ(SharedFft.size, kN);
    EXPECT_EQ(SharedFft.sampleRate, 48000.0f);
}

TEST_F(CrosstalkTest, LowTonesReadThroughTheWideWindowWithoutAJoin)
{
    // Every tone at the same level: tones 0..12 read through the beta-30 window, 13 on through
    // the beta-60 window, and nothing joins the two; the nine-point mean spreads the step over
    // tones 9..16.
    const std::vector<double> levels(kTones, -90.0);
    const std::unique_ptr<CWaveformData> segment = ToneLevelsInRight(44100.0f, levels);
    TFRData table(kTones);
    std::vector<float> work(kCrosstalkWorkSize);
    std::array<float, 6> figures{};
    CTestCT::AnalyzeCrosstalk(*segment, figures, table, work.data(), {100.0f, 1000.0f, 10000.0f});
    const double low = -54.0 + CoherentGainDb(30.0);
    const double high = -54.0 + CoherentGainDb(60.0);
    for (int k = 0; k < kTones; ++k) {
        const int lowCount = std::clamp(13 - (k - 4), 0, 9);  // tones < 13 among k-4..k+4
        const double expected = k < 4 ? low : k >= 132 ? high : (lowCount * low + (9 - lowCount) * high) / 9;
        EXPECT_NEAR(table.left[k], expected, 0.01) << k;
    }
}

}  // namespace
