// THD, intermodulation, dynamic range and noise end to end through the exports: generate,
// pass through a chain with known impairments, analyse, compare with first principles.
// Every test generates its signal first, which rewrites the library state its analyser reads.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "tests/testslib/ExportSupport.h"
#include "tests/testslib/Impairments.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

// kRate and kCount belong together. The tests at 48000 Hz carry their own rate and count, so a
// change here does not reach them.
constexpr float kRate = 44100.0f;
constexpr int kCount = 80000;  // the fixed-tone length at 44100 Hz
// Gives bins 44100 / 16384 = 2.69 Hz apart, and 8193 values per channel in OwnedSpectra.
constexpr int kDisplay = 16384;
const double kWeight2k = std::pow(10.0, 2.3 / 20.0); // A-weighting at 2000 Hz: +2.3 dB
// The THD tone sits on bin 372 of the display transform, so that the display reads its
// amplitude without scalloping.
constexpr float kThdTone = kRate * 372 / kDisplay; // 1001.29 Hz

// Shifts a channel later by d samples (silence in front), keeping its length.
void Delay(Channel& x, int d)
{
    // Rotating the reversed range by d brings the last d samples to the front, where the fill then
    // silences them: 1 2 3 4 with d = 1 becomes 4 1 2 3, then 0 1 2 3. d must lie between 0 and
    // the channel length.
    std::rotate(x.rbegin(), x.rbegin() + d, x.rend());
    std::fill(x.begin(), x.begin() + d, 0.0f);
}

// The harmonics are ratios to the fundamental after the gain, while noise is an absolute level
// that the gain does not scale.
struct ThdCase {
    std::string name;
    double gain;
    double h2;    // second harmonic, relative to the fundamental
    double h3;    // third harmonic
    double noise; // RMS
    int delay;
    bool limitTo20k;
};

class ThdChain : public ::testing::TestWithParam<ThdCase> {};

INSTANTIATE_TEST_SUITE_P(
    Impairments, ThdChain,
    ::testing::Values(ThdCase{"SecondHarmonic", 0.5, 0.01, 0.0, 0.0, 0, false},
                      ThdCase{"TwoHarmonicsAndNoise", 1.0, 0.005, 0.003, 1e-4, 0, false},
                      ThdCase{"NoiseOnlyLimited", 1.0, 0.0, 0.0, 1e-3, 0, true},
                      ThdCase{"DelayedThirdHarmonic", 0.8, 0.0, 0.002, 0.0, 1234, false}),
    CaseName());

// Builds the expected figures from the power of each added part: mean squares add, and a
// percentage is the root of the unwanted share over the root of the whole signal.
TEST_P(ThdChain, FiguresFollowTheHarmonicsAndNoise)
{
    const ThdCase c = GetParam();
    Stereo s(kCount);
    THDGenerateOutput(s.left.data(), s.right.data(), kCount, kRate, 0, kThdTone, 3.0f);
    // The 3 dB must match the level passed to THDGenerateOutput. It gives 0.708, or 0.354 with a
    // gain of 0.5.
    const double a = c.gain * std::pow(10.0, -3.0 / 20.0); // fundamental amplitude
    for (Channel* ch : {&s.left, &s.right}) {
        // The gain comes first so that it scales the generated tone alone, and the delay last so
        // that tone, harmonics and noise all shift together.
        Gain(*ch, c.gain);
        AddTone(*ch, 2.0 * kThdTone, c.h2 * a, kRate);
        AddTone(*ch, 3.0 * kThdTone, c.h3 * a, kRate);
        AddNoise(*ch, c.noise, ch == &s.left ? 1u : 2u);
        if (c.delay > 0)
            Delay(*ch, c.delay);
    }
    OwnedSpectra spectra(kDisplay);
    ThdResult r{};
    // The result only points at the spectra, whose arrays belong to the OwnedSpectra object. That
    // object must therefore outlive the analysis and the reads of bin 372 below.
    r.spectra = &spectra.pair;
    THDAnalyzeInput(s.left.data(), s.right.data(), kCount, kRate, 0, &r, kThdTone, 0, kDisplay,
                    c.limitTo20k ? 1 : 0);

    // Mean squares: a sinusoid of amplitude x has x^2 / 2.
    const double harmonics = (c.h2 * c.h2 + c.h3 * c.h3) * a * a / 2.0;
    // White noise spreads evenly up to 22050 Hz, so the band from 20 to 20000 Hz holds 19980 /
    // 22050 = 0.906 of its power. Without the limit the part below 20 Hz is under 0.1 % and is
    // ignored.
    const double bandShare = c.limitTo20k ? 19980.0 / 22050.0 : 1.0;
    const double noise = c.noise * c.noise;
    // The reference is the whole signal, fundamental and full-band noise included. A second
    // harmonic of 0.01 therefore reads 0.99995 %, not exactly 1 %.
    const double total = std::sqrt(a * a / 2.0 + harmonics + noise);
    const double thd = 100.0 * std::sqrt(harmonics) / total;
    const double thdN = 100.0 * std::sqrt(harmonics + noise * bandShare) / total;
    // 2 % of the value, and the window's floor of about 1e-5 %. Noise alone reads as some
    // THD: each harmonic band sits on the largest noise peak near its harmonic.
    for (const float value : {r.thdLeft, r.thdRight}) {
        // A tolerance relative to zero would be useless, so the noise-only case gets an upper
        // bound: its thdN is about 0.19 %, which allows a THD reading up to about 0.048 %.
        if (thd > 0.0)
            EXPECT_NEAR(value, thd, 0.02 * thd + 2e-5);
        else
            EXPECT_LT(value, 0.25 * thdN);
    }
    for (const float value : {r.thdNoiseLeft, r.thdNoiseRight})
        EXPECT_NEAR(value, thdN, 0.02 * thdN + 2e-5);
    // A single weighting factor fits only when the residual sits at one frequency, which leaves
    // out the noisy cases and those with a third harmonic.
    if (c.noise == 0.0 && c.h3 == 0.0) {
        // Only the second harmonic, at 2002.6 Hz: weighted by +2.3 dB (+-0.003 dB).
        EXPECT_NEAR(r.weightedThdNoiseLeft, thdN * kWeight2k, 0.02 * thdN);
    }
    // The display spectrum shows the fundamental at its amplitude (unit-mean window).
    EXPECT_NEAR(spectra.left[372], Db(a), 0.01);
    EXPECT_NEAR(spectra.right[372], Db(a), 0.01);
}

// A silent input has neither residual nor total, so the ratio would be 0 / 0. The exact comparison
// pins all six figures to 100 and would also fail on NaN.
TEST(ThdExports, SilenceGivesOneHundredPercent)
{
    Stereo s(kCount);
    NsGenerateOutput(s.left.data(), s.right.data(), kCount, kRate, 0);
    OwnedSpectra spectra(kDisplay);
    ThdResult r{};
    r.spectra = &spectra.pair;
    THDAnalyzeInput(s.left.data(), s.right.data(), kCount, kRate, 0, &r, 1000.0f, 0, kDisplay,
                    0);
    for (const float v : {r.thdLeft, r.thdRight, r.thdNoiseLeft, r.thdNoiseRight,
                          r.weightedThdNoiseLeft, r.weightedThdNoiseRight})
        EXPECT_EQ(v, 100.0f);
}

TEST(ThdExports, GeneratedSineRisesAndFallsLinearly)
{
    Stereo s(kCount);
    THDGenerateOutput(s.left.data(), s.right.data(), kCount, kRate, 0, 1000.0f, 6.0f);
    const double a = std::pow(10.0, -6.0 / 20.0);
    const double w = 2.0 * 3.14159265358979323846 * 1000.0 / kRate;
    // Pairs a sample index with the envelope expected there. The fade-out index j counts from
    // sample kCount - 500, so kCount - 250 has j = 250 and gain 0.5, and the last sample has j =
    // 499 and gain 1/500.
    struct Case {
        int i;
        double gain;
    };
    // Sample i carries a sin((i+1) w), times the fade-in i/3000 or fade-out 1 - j/500.
    for (const Case c : {Case{0, 0.0}, Case{1500, 0.5}, Case{40000, 1.0},
                         Case{kCount - 250, 0.5}, Case{kCount - 1, 1.0 / 500.0}}) {
        const auto i = static_cast<std::size_t>(c.i);
        // The phase is already one step in at sample 0, so the zero there comes from the fade-in
        // and not from the sine.
        EXPECT_NEAR(s.left[i], c.gain * a * std::sin((c.i + 1) * w), 1e-5) << c.i;
        EXPECT_EQ(s.left[i], s.right[i]);
    }
}

// Both levels are absolute here, unlike the harmonic ratios of ThdCase: the sideband is an
// amplitude and the noise an RMS value.
struct ImdCase {
    std::string name;
    double sideband; // amplitude of each of 7000 +- 60 Hz
    double noise;
    bool limitTo20k;
};

class ImdChain : public ::testing::TestWithParam<ImdCase> {};

INSTANTIATE_TEST_SUITE_P(Impairments, ImdChain,
                         ::testing::Values(ImdCase{"Sidebands", 1e-3, 0.0, false},
                                           ImdCase{"Noise", 0.0, 1e-4, false},
                                           ImdCase{"NoiseLimited", 0.0, 1e-4, true}),
                         CaseName());

// The sidebands at 7000 - 60 and 7000 + 60 Hz stand in for intermodulation products. The expected
// figure is the RMS of everything beside the two test tones, as a percentage of the RMS of the
// whole signal.
TEST_P(ImdChain, ResidualBesideTheTwoTones)
{
    const ImdCase c = GetParam();
    constexpr float rate = 48000.0f;
    // Same duration as at 44100 Hz, about 1.81 s: 80000 * 48000 / 44100 = 87074.8, cut to whole
    // samples.
    constexpr int count = 87074; // the fixed-tone length at 48000 Hz
    Stereo s(count);
    IMDGenerateOutput(s.left.data(), s.right.data(), count, rate, 0, 60.0f, 7000.0f, 5.0f,
                      17.0f);
    for (Channel* ch : {&s.left, &s.right}) {
        AddTone(*ch, 6940.0, c.sideband, rate);
        AddTone(*ch, 7060.0, c.sideband, rate);
        AddNoise(*ch, c.noise, ch == &s.left ? 3u : 4u);
    }
    OwnedSpectra spectra(kDisplay);
    ImdResult r{};
    r.spectra = &spectra.pair;
    IMDAnalyzeInput(s.left.data(), s.right.data(), count, rate, 0, &r, 60.0f, 7000.0f, 0, 0,
                    kDisplay, c.limitTo20k ? 1 : 0);

    // These levels repeat the 5 and 17 dB given to IMDGenerateOutput, so both places must change
    // together. They come to amplitudes of 0.562 and 0.141.
    const double a1 = std::pow(10.0, -5.0 / 20.0);
    const double a2 = std::pow(10.0, -17.0 / 20.0);
    const double sidebands = c.sideband * c.sideband; // two of x^2 / 2
    const double noise = c.noise * c.noise;
    // The residual runs from 20 Hz up to 20000 Hz or rate/2.
    const double share = ((c.limitTo20k ? 20000.0 : 24000.0) - 20.0) / 24000.0;
    const double total = std::sqrt((a1 * a1 + a2 * a2) / 2.0 + sidebands + noise);
    // For the sideband case the total is about 0.41 and the residual 0.001, which gives 0.244 %.
    // The band limit scales only the noise, since the sidebands lie inside either band.
    const double imd = 100.0 * std::sqrt(sidebands + noise * share) / total;
    EXPECT_NEAR(r.imdNoiseLeft, imd, 0.02 * imd);
    EXPECT_NEAR(r.imdNoiseRight, imd, 0.02 * imd);
    // Noise covers the whole band, where the weighting varies, so only the sideband case has a
    // simple weighted value.
    if (c.noise == 0.0) {
        // Near 7000 Hz the weighting is within 0.02 dB of 0 dB.
        EXPECT_NEAR(r.weightedLeft, imd, 0.01 * imd);
    }
}

struct DrCase {
    std::string name;
    double noise;      // RMS of white noise
    double interferer; // amplitude of a 2000 Hz tone
    double dc;
    bool limitTo20k;
};

class DrChain : public ::testing::TestWithParam<DrCase> {};

INSTANTIATE_TEST_SUITE_P(Impairments, DrChain,
                         ::testing::Values(DrCase{"WhiteNoise", 1e-5, 0.0, 0.0, false},
                                           DrCase{"WhiteNoiseLimited", 1e-5, 0.0, 0.0, true},
                                           DrCase{"ToneAndDc", 0.0, 1e-5, 0.01, false}),
                         CaseName());

// The generated tone stays in the signal but must not count towards the residual, and neither must
// the DC offset: 0.01 of DC alone would pull the range down to 40 dB.
TEST_P(DrChain, RangeIsFullScaleAgainstEverythingButTheTone)
{
    const DrCase c = GetParam();
    Stereo s(kCount);
    DRGenerateOutput(s.left.data(), s.right.data(), kCount, kRate, 0);
    for (Channel* ch : {&s.left, &s.right}) {
        AddNoise(*ch, c.noise, ch == &s.left ? 5u : 6u);
        AddTone(*ch, 2000.0, c.interferer, kRate);
        AddDc(*ch, c.dc);
    }
    OwnedSpectra spectra(kDisplay);
    DrResult r{};
    r.spectra = &spectra.pair;
    DRAnalyzeInput(s.left.data(), s.right.data(), kCount, kRate, 0, &r, kDisplay,
                   c.limitTo20k ? 1 : 0);

    const double share = c.limitTo20k ? 19980.0 / 22050.0 : 1.0;
    const double residual =
        std::sqrt(c.noise * c.noise * share + c.interferer * c.interferer / 2.0);
    // Full scale is 0 dB, so the range is the residual level with its sign turned. Noise of 1e-5
    // gives 100 dB, or 100.43 dB when limited to 20 kHz, and the 2000 Hz tone of amplitude 1e-5
    // gives 103.01 dB.
    for (const float v : {r.dynamicRangeLeft, r.dynamicRangeRight})
        EXPECT_NEAR(v, -Db(residual), 0.1);
    if (c.noise == 0.0) {
        // The weighting lifts the 2000 Hz residual by 2.3 dB and so lowers the range, from 103.01
        // to 100.71 dB.
        for (const float v : {r.weightedLeft, r.weightedRight})
            EXPECT_NEAR(v, -Db(residual * kWeight2k), 0.1);
    }
    // DC is reported as a percentage of full scale, so an offset of 0.01 reads 1.
    EXPECT_NEAR(r.dcLeft, 100.0 * c.dc, 1e-4);
    EXPECT_NEAR(r.dcRight, 100.0 * c.dc, 1e-4);
}

// Unlike the THD signal this one has no fade-in, so sample 0 already carries 0.001 sin(w), about
// 0.000142.
TEST(DrExports, GeneratesAMinusSixtyDecibelToneFromTheFirstSample)
{
    Stereo s(1000);
    DRGenerateOutput(s.left.data(), s.right.data(), 1000, kRate, 0);
    const double w = 2.0 * 3.14159265358979323846 * 1000.0 / kRate;
    for (const int i : {0, 1, 10, 999})
        EXPECT_NEAR(s.left[static_cast<std::size_t>(i)], 0.001 * std::sin((i + 1) * w), 1e-8)
            << i;
    EXPECT_EQ(s.left, s.right);
}

// The channels get different noise and only the left gets DC, so results swapped between left and
// right would fail.
struct NoiseCase {
    std::string name;
    double noiseLeft;
    double noiseRight;
    double tone; // 2000 Hz amplitude on both channels
    double dcLeft;
    bool limitTo20k;
};

class NoiseChain : public ::testing::TestWithParam<NoiseCase> {};

INSTANTIATE_TEST_SUITE_P(Impairments, NoiseChain,
                         ::testing::Values(NoiseCase{"WhiteNoiseAndDc", 1e-4, 3e-5, 0.0, 0.002,
                                                     false},
                                           NoiseCase{"Tone", 0.0, 0.0, 1e-3, 0.0, false},
                                           NoiseCase{"ToneLimited", 0.0, 0.0, 1e-3, 0.0, true}),
                         CaseName());

// Checks the RMS level, the peak and the DC offset separately, because the offset must appear in
// the DC figure without raising the other two.
TEST_P(NoiseChain, LevelsPeaksAndDc)
{
    const NoiseCase c = GetParam();
    constexpr float rate = 48000.0f;
    constexpr int count = 87074;
    Stereo s(count);
    NsGenerateOutput(s.left.data(), s.right.data(), count, rate, 0);
    AddNoise(s.left, c.noiseLeft, 7u);
    AddNoise(s.right, c.noiseRight, 8u);
    AddTone(s.left, 2000.0, c.tone, rate);
    AddTone(s.right, 2000.0, c.tone, rate);
    AddDc(s.left, c.dcLeft);
    // Copied before the analysis, so that the expected peaks rest on the samples as sent, whatever
    // happens to the buffers during the call.
    const Stereo sent = s;
    OwnedSpectra spectra(kDisplay);
    NoiseResult r{};
    r.spectra = &spectra.pair;
    NsAnalyzeInput(s.left.data(), s.right.data(), count, rate, 0, &r, kDisplay,
                   c.limitTo20k ? 1 : 0);

    const double share = c.limitTo20k ? 19980.0 / 24000.0 : 1.0;
    // Adds noise and tone as powers. The band share applies to the noise alone because 2000 Hz
    // lies inside the limited band, so a tone of amplitude 1e-3 reads -63.01 dB with or without
    // the limit.
    const auto level = [&](double noise) {
        return Db(std::sqrt(noise * noise * share + c.tone * c.tone / 2.0));
    };
    EXPECT_NEAR(r.noiseLeft, level(c.noiseLeft), 0.1);
    EXPECT_NEAR(r.noiseRight, level(c.noiseRight), 0.1);
    // Holds for the two tone cases, where neither channel has noise. level(0.0) then leaves just
    // the tone, and the weighting adds 2.3 dB to it.
    if (c.noiseLeft == 0.0) {
        EXPECT_NEAR(r.weightedLeft, level(0.0) + Db(kWeight2k), 0.1);
        EXPECT_NEAR(r.weightedRight, level(0.0) + Db(kWeight2k), 0.1);
    }
    // Peaks over samples 3000 .. count-2001 after each channel's mean there is removed.
    const auto peakDb = [&](const Channel& x) {
        double mean = 0.0;
        for (int i = 3000; i < count - 2000; ++i)
            mean += x[static_cast<std::size_t>(i)];
        // The range from 3000 up to count - 2000 holds count - 5000 = 82074 samples. The divisor
        // must follow if either bound changes.
        mean /= count - 5000;
        double peak = 0.0;
        for (int i = 3000; i < count - 2000; ++i)
            peak = std::max(peak, std::fabs(x[static_cast<std::size_t>(i)] - mean));
        return Db(peak);
    };
    EXPECT_NEAR(r.peakLeft, peakDb(sent.left), 0.01);
    EXPECT_NEAR(r.peakRight, peakDb(sent.right), 0.01);
    // The left offset of 0.002 reads 0.2 %. The tolerance leaves room for the small mean that the
    // noise itself has over a finite length.
    EXPECT_NEAR(r.dcLeft, 100.0 * c.dcLeft, 1e-3);
    EXPECT_NEAR(r.dcRight, 0.0, 1e-3);
}

// The logarithm of zero has no finite value, so silence is expected to read exactly -400 dB, in
// the levels and peaks as well as in the display spectrum, while the DC figures stay at 0.
TEST(NoiseExports, DigitalSilenceIsBelowEveryLevel)
{
    constexpr int count = 87074;
    Stereo s(count);
    NsGenerateOutput(s.left.data(), s.right.data(), count, 48000.0f, 0);
    OwnedSpectra spectra(kDisplay);
    NoiseResult r{};
    r.spectra = &spectra.pair;
    NsAnalyzeInput(s.left.data(), s.right.data(), count, 48000.0f, 0, &r, kDisplay, 1);
    for (const float v : {r.noiseLeft, r.noiseRight, r.weightedLeft, r.weightedRight,
                          r.peakLeft, r.peakRight})
        EXPECT_EQ(v, -400.0f);
    EXPECT_EQ(r.dcLeft, 0.0f);
    EXPECT_EQ(r.dcRight, 0.0f);
    EXPECT_EQ(spectra.left[100], -400.0f);
}

}  // namespace
}  // namespace testslib_test
