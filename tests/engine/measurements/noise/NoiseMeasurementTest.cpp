// The noise level test end to end: its signal through a simulated device with known noise,
// gain, DC and quantisation, the analysis, and the levels compared with what the impairments
// imply.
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
#include "engine/measurements/StandardLengthTest.h"
#include "engine/measurements/noise/TestDataNoise.h"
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

// The expected band shares and the hand-built window of the display spectrum check both use this
// value, so it must match the analysis or both references drift.
constexpr double kBeta = 4.0;  // the Kaiser window of the noise analysis

// One row describes a whole run. The dither depth of the signal and the format of the recording
// are separate because the dither passes through the device's gain before the recording is
// quantised. limitTo20k comes last with a default so that rows can leave it out.
struct Case {
    const char* name;
    int rate;
    int signalFormat;   // the depth of the test signal's dither
    bool dither;        // the NL_DS option
    int deviceFormat;   // the recording's format
    bool deviceDither;  // dithered rounding in the device
    ChannelImpairment left;
    ChannelImpairment right;
    bool limitTo20k = true;
};

// The arguments of NoisyChannel are noise RMS, gain in dB and DC offset. In
// DitherThroughGainFloat48k the device adds no noise of its own, so the gains of 6 and -12 dB
// should leave the channels about 18 dB apart.
const Case kCases[] = {
    {"WhiteNoiseFloat48k", 48000, 33, false, 33, false, NoisyChannel(1e-4), NoisyChannel(3e-5)},
    {"WhiteNoiseFloat44k", 44100, 33, false, 33, false, NoisyChannel(1e-3), NoisyChannel(1e-5)},
    {"WhiteNoiseFullBandFloat192k", 192000, 33, false, 33, false, NoisyChannel(2e-5), NoisyChannel(2e-5), false},
    {"WhiteNoiseFloat96k", 96000, 33, false, 33, false, NoisyChannel(5e-6), NoisyChannel(5e-5)},
    // Quantisation noise of a 16-bit chain.
    {"DitheredSilence16BitUndithered44k", 44100, 16, true, 16, false, NoisyChannel(0), NoisyChannel(0)},
    {"DitheredSilence16BitDithered48k", 48000, 16, true, 16, true, NoisyChannel(0), NoisyChannel(0)},
    {"Silence16BitDithered96k", 96000, 16, false, 16, true, NoisyChannel(0), NoisyChannel(0)},
    {"DitheredSilence16BitFullBand192k", 192000, 16, true, 16, false, NoisyChannel(0), NoisyChannel(0), false},
    {"Silence24BitDithered192k", 192000, 24, false, 24, true, NoisyChannel(0), NoisyChannel(0)},
    // Gain acts on the test signal's dither only; the device adds its noise after the gain.
    {"DitherThroughGainFloat48k", 48000, 16, true, 33, false, NoisyChannel(0, 6), NoisyChannel(0, -12)},
    {"NoiseThroughGain16Bit48k", 48000, 16, true, 16, true, NoisyChannel(1e-4, 10), NoisyChannel(1e-4, -10)},
    // DC is measured and then removed from the noise figures.
    {"DcOffsetFloat48k", 48000, 33, false, 33, false, NoisyChannel(1e-4, 0, 0.005), NoisyChannel(1e-4, 0, -0.002)},
    {"DcOffset16BitFullBand44k", 44100, 16, true, 16, true, NoisyChannel(3e-5, 0, -0.01), NoisyChannel(3e-5, 0, 0.02), false},
};

// GoogleTest finds this overload by argument lookup and prints the row's name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

// Generates the signal, simulates the device and analyses the recording, all with the settings of
// one row. Range2020 is not set here, so a caller that needs a certain band sets it first. The
// result is null if the analysis does not return a TestDataNoise.
std::unique_ptr<TestDataNoise> RunThroughDevice(const Case& c, std::vector<float>* recordedLeft,
                                                std::vector<float>* recordedRight)
{
    CTestNoise test;
    test.signalFormat = Format(c.rate, c.signalFormat);
    test.analysisFormat = Format(c.rate, c.deviceFormat);
    test.dither = c.dither;
    // Prepare fixes the length for this rate, so it has to come before GenerateOutput.
    test.Prepare(static_cast<float>(c.rate));
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    DeviceImpairment device;
    device.left = c.left;
    device.right = c.right;
    device.formatCode = c.deviceFormat;
    device.dither = c.deviceDither;
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
    // The samples are copied before AnalyzeInput gets its non-const pointer, so the reference peak
    // rests on what the device recorded, whatever the analysis does with the buffer.
    recordedLeft->assign(recording->left, recording->left + recording->count);
    recordedRight->assign(recording->right, recording->right + recording->count);
    std::unique_ptr<TestData> result = test.AnalyzeInput(recording.get());
    return std::unique_ptr<TestDataNoise>(dynamic_cast<TestDataNoise*>(result.release()));
}

// Naive reference: the largest deviation from the mean over samples 3000 .. count-2001, in dB.
double PeakAboutMeanDb(const std::vector<float>& x)
{
    const auto first = x.begin() + 3000;
    // The end is exclusive, so the last sample used is count-2001. The input must be longer than
    // 5000 samples or the range is empty or reversed.
    const auto last = x.end() - 2000;
    double mean = 0;
    for (auto it = first; it != last; ++it)
        mean += *it;
    mean /= static_cast<double>(last - first);
    double peak = 0;
    for (auto it = first; it != last; ++it)
        peak = std::max(peak, std::fabs(*it - mean));
    // A constant input would give minus infinity here, not the -400 floor of the analysis, so this
    // reference suits only recordings that contain some noise.
    return 20 * std::log10(peak);
}

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the fixture already has.
class NoiseThroughDevice : public QuietAnalysisTest, public ::testing::WithParamInterface<Case> {};

TEST_P(NoiseThroughDevice, LevelsFollowFromTheImpairments)
{
    const Case& c = GetParam();
    // Set before the run so that the analysis works on the same band as the expected shares below.
    g_options.Range2020 = c.limitTo20k;
    std::vector<float> recorded[2];
    const std::unique_ptr<TestDataNoise> r = RunThroughDevice(c, &recorded[0], &recorded[1]);
    ASSERT_NE(r, nullptr);

    const double lo = c.limitTo20k ? 20.0 : 0.0;
    const double hi = c.limitTo20k ? 20000.0 : c.rate / 2.0;
    // The share is the part of the total noise power that falls into the band. At 48 kHz the
    // limited band covers about 19980 of 24000 Hz, or -0.8 dB, so white noise of RMS 1e-4 should
    // read about -80.8 dB.
    const auto plain = quietband::Share(c.rate, Band{lo, hi, false}, kBeta);
    const auto weighted = quietband::Share(c.rate, Band{lo, hi, true}, kBeta);
    const double cells = c.dither ? quietband::kPeriodicDitherCells : 1.0;
    const ChannelImpairment* channels[2] = {&c.left, &c.right};
    for (std::size_t ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        // The total before any band limit or weighting. The same figure feeds both levels and the
        // DC tolerance, so an error in the model shows up in all three.
        const double power = quietband::RecordedNoisePower(*channels[ch], c.signalFormat, c.dither,
                                                           c.deviceFormat, c.deviceDither);
        EXPECT_NEAR(r->noiseDb[ch], 10 * std::log10(power * plain.share),
                    quietband::ToleranceDb(plain, cells));
        EXPECT_NEAR(r->noiseWeightedDb[ch], 10 * std::log10(power * weighted.share),
                    quietband::ToleranceDb(weighted, cells));
        // The mean of n independent samples of that noise scatters by sqrt(power / n).
        const double n = std::min(c.rate * 80000.0 / 44100 - 5000, c.dither ? quietband::kPeriodicDitherSamples : 1e9);
        // The tolerance is five standard deviations of the mean, in percent. For DcOffsetFloat48k
        // n is about 87075 - 5000 = 82075, which gives 500 * 1e-4 / 286 = 1.7e-4 around an
        // expected 0.5 on the left. The added 1e-6 leaves room for rounding when the noise is
        // tiny.
        EXPECT_NEAR(r->dcPercent[ch], 100 * channels[ch]->dcOffset, 5 * 100 * std::sqrt(power / n) + 1e-6);
        // The impairments do not determine the largest value of random noise, so the peak is
        // checked against the recorded samples themselves, which allows a much tighter tolerance.
        EXPECT_NEAR(r->peakDb[ch], PeakAboutMeanDb(recorded[ch]), 1e-3);
    }
    EXPECT_EQ(r->format.sampleRate, c.rate);
    EXPECT_EQ(r->format.formatCode, c.deviceFormat);
    EXPECT_EQ(r->spectrum->fftSize, CTest::FftSizeForRate(c.rate));
}

// GoogleTest accepts only unique names made of letters, digits and underscores here, so every row
// name must keep to that.
INSTANTIATE_TEST_SUITE_P(Table, NoiseThroughDevice, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

// ---- the signal ----

using NoiseTest = QuietAnalysisTest;

TEST_F(NoiseTest, SignalIsSilenceOrDitherOnly)
{
    CTestNoise test;
    test.signalFormat = Format(96000, 16);
    // 96000 * 80000 / 44100 is 174149.66, and the length drops the fraction.
    EXPECT_EQ(test.Prepare(96000.0f), 174149);
    test.dither = false;
    const std::unique_ptr<CWaveformData> silence = test.GenerateOutput();
    ASSERT_EQ(silence->count, 174149u);
    EXPECT_EQ(silence->sampleRate, 96000.0f);
    EXPECT_TRUE(std::all_of(silence->left, silence->left + silence->count, [](float v) { return v == 0.0f; }));
    EXPECT_TRUE(std::all_of(silence->right, silence->right + silence->count, [](float v) { return v == 0.0f; }));

    // Only the option changes; the length from the earlier Prepare still holds for the second
    // signal.
    test.dither = true;
    const std::unique_ptr<CWaveformData> dither = test.GenerateOutput();
    // Triangular over one 16-bit step on each channel: within +-1 step, variance step^2 / 6.
    const double lsb = Lsb(16);
    for (const float* x : {dither->left, dither->right}) {
        double power = 0;
        for (std::uint32_t k = 0; k < dither->count; ++k) {
            // ASSERT stops at the first sample out of range, where EXPECT could report every one
            // of them.
            ASSERT_LE(std::fabs(x[k]), lsb) << k;
            power += static_cast<double>(x[k]) * x[k];
        }
        // Two independent uniform values one step wide add up to a variance of 2 / 12 = 1/6. A
        // single uniform dither would give 1/12 and fail. The mean is not subtracted, so a DC
        // offset would raise the figure too.
        EXPECT_NEAR(power / dither->count / (lsb * lsb), 1.0 / 6, 0.01);
    }
    // Fails if both channels were given the same dither sequence, which the power check cannot
    // notice.
    EXPECT_NE(dither->left[1000], dither->right[1000]);
}

// ---- the analysis' own rules ----

// A segment of the length the test asks for at rate, silent.
std::unique_ptr<CWaveformData> SilentSegment(float rate)
{
    const int count = StandardTestLength(rate);
    auto segment = std::make_unique<CWaveformData>(count);
    segment->sampleRate = rate;
    segment->Zero(0, count);
    return segment;
}

// Analyses a hand-made segment without Prepare or GenerateOutput, so the outcome depends on the
// samples, their rate and the options alone. The caller keeps ownership of the segment.
std::unique_ptr<TestDataNoise> Analyse(CWaveformData& segment)
{
    CTestNoise test;
    test.analysisFormat = Format(static_cast<int>(segment.sampleRate), 24);
    std::unique_ptr<TestData> result = test.AnalyzeInput(&segment);
    return std::unique_ptr<TestDataNoise>(dynamic_cast<TestDataNoise*>(result.release()));
}

TEST_F(NoiseTest, DigitalSilenceReadsMinus400)
{
    const std::unique_ptr<CWaveformData> segment = SilentSegment(44100.0f);
    const std::unique_ptr<TestDataNoise> r = Analyse(*segment);
    for (std::size_t ch = 0; ch < 2; ++ch) {
        // The logarithm of zero power would be minus infinity. Exact equality shows that the floor
        // itself is returned and not some very small level.
        EXPECT_EQ(r->noiseDb[ch], -400.0f);
        EXPECT_EQ(r->noiseWeightedDb[ch], -400.0f);
        EXPECT_EQ(r->peakDb[ch], -400.0f);
        EXPECT_EQ(r->dcPercent[ch], 0.0f);
    }
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < r->spectrum->binCount; ++k)
            ASSERT_EQ(r->spectrum->rows[row][k], -400.0f) << row << " " << k;
    EXPECT_STREQ(r->summary, "-400.0");
    EXPECT_EQ(r->rating, 0);
    // SharedFft is global, so it still shows the size and rate that the analysis set last.
    EXPECT_EQ(SharedFft.size, quietband::kN);
    EXPECT_EQ(SharedFft.sampleRate, 44100.0f);
}

TEST_F(NoiseTest, PeakAndDcCoverOnlyTheAnalysedRange)
{
    const std::unique_ptr<CWaveformData> segment = SilentSegment(48000.0f);
    const int count = static_cast<int>(segment->count);
    // 3000 samples are skipped at the start and 2000 at the end.
    const int n = count - 5000;
    // Spikes just outside 3000 .. count-2001 are ignored; those inside count.
    for (int k = 0; k < count; ++k)
        segment->left[k] = 0.001f;
    segment->left[2999] = 0.9f;
    segment->left[40000] = 0.25f;
    segment->right[3000] = -0.125f;
    // The last sample inside the range. It is too small to set the peak, but leaving it out would
    // double the size of the right mean, and the DC check would catch that.
    segment->right[count - 2001] = 0.0625f;
    segment->right[count - 2000] = -0.9f;
    const std::unique_ptr<TestDataNoise> r = Analyse(*segment);

    // The constant 0.001 plus one spike that stands 0.249 above it, spread over n samples.
    const double leftMean = 0.001 + 0.249 / n;
    const double rightMean = (-0.125 + 0.0625) / n;
    EXPECT_NEAR(r->dcPercent[0], 100 * leftMean, 1e-6);
    EXPECT_NEAR(r->dcPercent[1], 100 * rightMean, 1e-6);
    EXPECT_NEAR(r->peakDb[0], 20 * std::log10(0.25 - leftMean), 1e-4);
    // The peak is the distance of -0.125 from the mean. The mean is negative, so adding it makes
    // the distance slightly smaller than 0.125. The result is near -18.1 dB; had the -0.9 spike
    // counted, it would be near -0.9 dB.
    EXPECT_NEAR(r->peakDb[1], 20 * std::log10(0.125 + rightMean), 1e-4);
}

TEST_F(NoiseTest, ASineCountsWithItsRmsAndItsWeight)
{
    // A 1 kHz sine of amplitude 0.01 is all the "noise": its RMS, and its RMS times the
    // A-weighting gain at 1 kHz.
    for (const float rate : {44100.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        const std::unique_ptr<CWaveformData> segment = SilentSegment(rate);
        // Mode 2 makes AddSine write both channels, which the loop over ch below relies on.
        segment->SelectChannel(2);
        segment->AddSine(0, static_cast<int>(segment->count), 1000.0f, -40.0f, 0.0f);
        const std::unique_ptr<TestDataNoise> r = Analyse(*segment);
        const double rmsDb = -40.0 - 10 * std::log10(2.0);
        const std::vector<double> g2 = quietband::SquaredGains(rate, true);
        // The gains are squared, hence 10 * log10, and are looked up at the bin nearest to 1 kHz.
        // The sine spreads over neighbouring bins with slightly different gains, so the weighted
        // level gets a wider tolerance than the plain one.
        const double gainDb = 10 * std::log10(g2[static_cast<std::size_t>(std::lround(1000.0 * quietband::kN / rate))]);
        for (std::size_t ch = 0; ch < 2; ++ch) {
            EXPECT_NEAR(r->noiseDb[ch], rmsDb, 0.002);
            EXPECT_NEAR(r->noiseWeightedDb[ch], rmsDb + gainDb, 0.01);
            // At 44.1 kHz ten periods take 441 samples, so some sample lies within pi / 441 rad of
            // the crest and reads at most about 0.0002 dB low.
            EXPECT_NEAR(r->peakDb[ch], -40.0, 0.001);
        }
    }
}

TEST_F(NoiseTest, DisplaySpectrumHoldsTheMeanAmplitudeOfTheNoise)
{
    // White noise of RMS s through a unit-mean window of N points: each frame's bin is Rayleigh
    // distributed with mean s sqrt(pi mean(w^2) / N); the display averages frames.
    const Case c{"", 48000, 33, false, 33, false, NoisyChannel(1e-3), NoisyChannel(1e-4)};
    std::vector<float> recorded[2];
    const std::unique_ptr<TestDataNoise> r = RunThroughDevice(c, &recorded[0], &recorded[1]);
    const int n = 16384;
    // The reference below is built for n points and n bounds the bins read, so another size has to
    // end the test here.
    ASSERT_EQ(r->spectrum->fftSize, n);
    double sum = 0;
    double sum2 = 0;
    for (int i = 0; i < n; ++i) {
        const double t = 2.0 * (i - (n - 1) / 2.0) / (n - 1);
        // t runs from -1 to 1, and rounding at the ends could make 1 - t * t slightly negative, so
        // it is clamped before the root. The usual division by I0(beta) is left out because the
        // ratio below cancels any scale.
        const double w = std::cyl_bessel_i(0.0, kBeta * std::sqrt(std::max(0.0, 1 - t * t)));
        sum += w;
        sum2 += w * w;
    }
    const double meanSquareOverMean2 = sum2 / n / ((sum / n) * (sum / n));
    const double rms[2] = {1e-3, 1e-4};
    for (int row = 0; row < 2; ++row) {
        double amplitude = 0;
        int bins = 0;
        // At 48000 / 16384 = 2.93 Hz per bin this covers about 1.2 to 23.4 kHz, clear of DC and of
        // half the rate. Levels are turned back into amplitudes before averaging, since a mean of
        // dB values would come out lower.
        for (int k = 400; k < 8000; ++k, ++bins)
            amplitude += std::pow(10.0, r->spectrum->rows[row][k] / 20.0);
        // The window ratio is about 1.25 for this beta, so the left channel should average about
        // 1.55e-5, or -96.2 dB, and the right 20 dB less.
        const double expected = rms[row] * std::sqrt(std::acos(-1.0) * meanSquareOverMean2 / n);
        // About 7600 bins of 9 half-overlapping frames: the mean scatters by well under 1 %.
        EXPECT_NEAR(20 * std::log10(amplitude / bins), 20 * std::log10(expected), 0.1) << row;
    }
}

TEST_F(NoiseTest, DisplaySizeFollowsRateAndMultiplierAndNew1ShiftsIt)
{
    g_options.FFTSize = 4;
    std::unique_ptr<CWaveformData> segment = SilentSegment(44100.0f);
    segment->SelectChannel(2);
    segment->AddSine(0, static_cast<int>(segment->count), 1000.0f, -20.0f, 0.0f);
    const std::unique_ptr<TestDataNoise> plain = Analyse(*segment);
    EXPECT_EQ(plain->spectrum->fftSize, 65536);

    g_options.New1 = true;
    // A new segment with the same sine, so that the second analysis starts from the same samples
    // even if the first changed its input.
    segment = SilentSegment(44100.0f);
    segment->SelectChannel(2);
    segment->AddSine(0, static_cast<int>(segment->count), 1000.0f, -20.0f, 0.0f);
    const std::unique_ptr<TestDataNoise> shifted = Analyse(*segment);
    // 48.16 - 15 gives a shift of about 33.16 dB.
    const auto offset = static_cast<float>(10 * std::log10(65536.0) - 15);
    // The shift must be the same at the first bin, at the sine (1000 * 65536 / 44100 = 1486) and
    // at half the rate, which shows that it does not depend on level or frequency.
    for (int row = 0; row < 2; ++row)
        for (int k : {0, 1486, 32768})
            EXPECT_FLOAT_EQ(shifted->spectrum->rows[row][k], plain->spectrum->rows[row][k] + offset);
}

}  // namespace
