// The calibration signals: the continuous tone of loop-back rounds and the ten left/right burst
// pairs, sample by sample against a tone built here from its definition.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/measurements/calibration/TestCalibrat.h"
#include "tests/engine/run/RunTestEnvironment.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
const double kAmplitude = std::pow(10.0, -1.0 / 20.0);  // -1 dB
constexpr double kFloatTolerance = 1e-6;  // float rounding; float dither is far below it

// A tone at CalFreq: count samples from start, sample start + i = A sin((i + 1) w), faded in
// linearly over fadeIn samples and out linearly over fadeOutCount samples from fadeOutStart.
struct ToneSpan {
    int start;
    int count;
    int fadeIn;
    int fadeOutStart;
    int fadeOutCount;
};

void AddReferenceTone(std::vector<double>& channel, double rate, const ToneSpan& t)
{
    const double w = 2.0 * kPi * 1000.0 / rate;
    for (int i = 0; i < t.count; ++i)
        channel[static_cast<std::size_t>(t.start + i)] += kAmplitude * std::sin((i + 1) * w);
    for (int i = 0; i < t.fadeIn; ++i)
        channel[static_cast<std::size_t>(t.start + i)] *= static_cast<double>(i) / t.fadeIn;
    for (int i = 0; i < t.fadeOutCount; ++i)
        channel[static_cast<std::size_t>(t.fadeOutStart + i)] *= 1.0 - static_cast<double>(i) / t.fadeOutCount;
}

// Largest difference between a channel of the signal and the reference.
double MaxError(const float* channel, const std::vector<double>& reference)
{
    double worst = 0.0;
    for (std::size_t i = 0; i < reference.size(); ++i)
        worst = std::max(worst, std::fabs(channel[i] - reference[i]));
    return worst;
}

class CalibrationSignal : public runtest::RunEnvironment {
protected:
    std::unique_ptr<CWaveformData> Continuous(int rate, int formatCode = kFormatFloat32)
    {
        test.signalFormat = runtest::StreamFormat(rate, formatCode);
        return test.GenerateOutput();
    }
    std::unique_ptr<CWaveformData> Bursts(int rate, int formatCode = kFormatFloat32)
    {
        test.signalFormat = runtest::StreamFormat(rate, formatCode);
        return test.GenerateCalibrationWaveform();
    }

    CTestCalibrat test;
};

TEST_F(CalibrationSignal, ContinuousToneAt44100IsTheFadedToneOnBothChannels)
{
    test.levelLeft = test.levelRight = -3.0f;
    const std::unique_ptr<CWaveformData> s = Continuous(44100);
    ASSERT_EQ(s->count, 44100u);
    EXPECT_EQ(s->sampleRate, 44100.0f);
    EXPECT_EQ(test.length, 44100);
    EXPECT_EQ(test.burstUnit, 22050);
    EXPECT_EQ(test.levelLeft, -400.0f);
    EXPECT_EQ(test.levelRight, -400.0f);

    // Tone over 2205 .. 19844, 441 samples of fade-in, fade-out over 19404 .. 19845.
    std::vector<double> reference(44100, 0.0);
    AddReferenceTone(reference, 44100.0, {2205, 17640, 441, 19404, 442});
    EXPECT_LT(MaxError(s->left, reference), kFloatTolerance);
    EXPECT_LT(MaxError(s->right, reference), kFloatTolerance);
}

TEST_F(CalibrationSignal, TenBurstPairsAt44100AlternateLeftAndRight)
{
    test.length = 7;
    const std::unique_ptr<CWaveformData> s = Bursts(44100);
    ASSERT_EQ(s->count, 441000u);
    EXPECT_EQ(test.length, 44100);
    EXPECT_EQ(test.burstUnit, 22050);

    std::vector<double> left(441000, 0.0);
    std::vector<double> right(441000, 0.0);
    for (int k = 0; k < 10; ++k) {
        const int pair = 44100 * k;
        AddReferenceTone(left, 44100.0, {pair + 2205, 8820, 441, pair + 10584, 442});
        AddReferenceTone(right, 44100.0, {pair + 11025, 8820, 441, pair + 19404, 442});
    }
    EXPECT_LT(MaxError(s->left, left), kFloatTolerance);
    EXPECT_LT(MaxError(s->right, right), kFloatTolerance);
    // Pair 3: the left tone's first sample is faded to 0, the next one is not.
    EXPECT_LT(std::fabs(s->left[134505]), kFloatTolerance);
    EXPECT_GT(std::fabs(s->left[134506]), 0.0f);
    EXPECT_LT(std::fabs(s->left[134504]), kFloatTolerance);
    EXPECT_GT(std::fabs(s->right[143326]), 0.0f);
    EXPECT_LT(std::fabs(s->right[143324]), kFloatTolerance);
}

struct LengthCase {
    int rate;
    int length;     // of the continuous tone
    int toneStart;  // 0.1 h
    int toneEnd;    // 0.9 h, the first sample after the tone
};

class CalibrationLength : public CalibrationSignal, public ::testing::WithParamInterface<LengthCase> {};

TEST_P(CalibrationLength, ContinuousToneLengthFollowsTheRate)
{
    const LengthCase& c = GetParam();
    const std::unique_ptr<CWaveformData> s = Continuous(c.rate);
    ASSERT_EQ(s->count, static_cast<std::uint32_t>(c.length));
    EXPECT_EQ(test.length, c.length);
    EXPECT_EQ(test.burstUnit, c.rate / 2);
    auto silent = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (std::fabs(s->left[i]) > kFloatTolerance || std::fabs(s->right[i]) > kFloatTolerance)
                return false;
        return true;
    };
    EXPECT_TRUE(silent(0, c.toneStart + 1));
    EXPECT_TRUE(silent(c.toneEnd, c.length));
    const int middle = (c.toneStart + c.toneEnd) / 2;
    float peak = 0.0f;
    for (int i = middle; i < middle + c.rate / 1000; ++i)
        peak = std::max(peak, std::fabs(s->left[i]));
    EXPECT_NEAR(peak, kAmplitude, 0.01);

    // The burst signal keeps length at the rate whatever the continuous tone's length.
    EXPECT_EQ(Bursts(c.rate)->count, static_cast<std::uint32_t>(10 * c.rate));
    EXPECT_EQ(test.length, c.rate);
}

INSTANTIATE_TEST_SUITE_P(Rates, CalibrationLength,
                         ::testing::Values(LengthCase{44100, 44100, 2205, 19845},
                                           LengthCase{60000, 60000, 3000, 27000},
                                           LengthCase{96000, 192000, 4800, 43200},  // 0.45 s
                                           LengthCase{120000, 240000, 6000, 54000},
                                           LengthCase{192000, 768000, 9600, 86400}),
                         [](const ::testing::TestParamInfo<LengthCase>& p) { return std::to_string(p.param.rate); });

TEST_F(CalibrationSignal, BothSignalsAreDitheredAtTheFormatDepthWhateverTheDitherFlag)
{
    test.dither = false;
    const double step = std::ldexp(1.0, -15);  // one 16-bit step
    for (const auto& s : {Continuous(48000, 16), Bursts(48000, 16)}) {
        // Where no tone plays: only the triangular dither, within one step, on both channels.
        double largest = 0.0;
        int nonzeroLeft = 0;
        int nonzeroRight = 0;
        for (int i = 0; i < 2000; ++i) {
            largest = std::max({largest, std::fabs(double{s->left[i]}), std::fabs(double{s->right[i]})});
            nonzeroLeft += s->left[i] != 0.0f ? 1 : 0;
            nonzeroRight += s->right[i] != 0.0f ? 1 : 0;
        }
        EXPECT_LE(largest, step);
        EXPECT_GT(nonzeroLeft, 1900);
        EXPECT_GT(nonzeroRight, 1900);
    }
}

TEST_F(CalibrationSignal, ToneFollowsTheCalibrationFrequency)
{
    g_options.CalFreq = 440.0f;
    const std::unique_ptr<CWaveformData> s = Continuous(44100);
    // Zero crossings from rising to falling over the steady part: one per period.
    int rising = 0;
    for (int i = 3000; i < 3000 + 44100 / 4; ++i)
        rising += s->left[i - 1] < 0.0f && s->left[i] >= 0.0f ? 1 : 0;
    EXPECT_NEAR(rising, 440 / 4, 1);
}

}  // namespace
