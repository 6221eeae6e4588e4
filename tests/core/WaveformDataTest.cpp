#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "core/Level.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"

namespace {

// The runtime generator from seed 1, written out from its formula independently of the code
// under test.
std::vector<float> GeneratorValues(std::size_t n)
{
    std::vector<float> values(n);
    std::uint32_t state = 1;
    for (float& v : values) {
        state = state * 214013u + 2531011u;
        v = static_cast<float>((state >> 16) & 32767u);
    }
    return values;
}

class WaveformTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRuntimeRandom();
        ResetRandomTable();
    }

    static std::unique_ptr<CWaveformData> Zeroed(int count, float rate = 48000.0f)
    {
        auto w = std::make_unique<CWaveformData>(count);
        w->sampleRate = rate;
        w->Zero(0, count);
        return w;
    }

    static std::unique_ptr<CWaveformData> Filled(int count, float value)
    {
        auto w = Zeroed(count);
        for (int i = 0; i < count; ++i)
            w->left[i] = w->right[i] = value;
        return w;
    }

    // Silence with left samples [begin, end) at full scale.
    static std::unique_ptr<CWaveformData> LoudLeft(int count, int begin, int end)
    {
        auto w = Zeroed(count);
        for (int i = begin; i < end; ++i)
            w->left[i] = 1.0f;
        return w;
    }
};

TEST_F(WaveformTest, FieldOrderIsTheOneThePluginsShare)
{
    CWaveformData w(4);
    auto at = [&w](const void* field) {
        return static_cast<const char*>(field) - reinterpret_cast<const char*>(&w);
    };
    // A vtable pointer, then the fields in declaration order at natural alignment.
    EXPECT_EQ(at(&w.left), 8);
    EXPECT_EQ(at(&w.right), 16);
    EXPECT_EQ(at(&w.scratch), 24);
    EXPECT_EQ(at(&w.count), 32);
    EXPECT_EQ(at(&w.sampleRate), 36);
    EXPECT_EQ(at(&w.peakIndexRight), 40);
    EXPECT_EQ(at(&w.peakIndexLeft), 44);
    EXPECT_EQ(at(&w.selected), 48);
    EXPECT_EQ(at(&w.selectionMode), 56);
    EXPECT_EQ(sizeof(CWaveformData), 64u);
}

TEST_F(WaveformTest, ConstructionAllocatesFourTimesTheCountAndSelectsLeft)
{
    auto w = Zeroed(100);
    EXPECT_EQ(w->count, 100u);
    EXPECT_EQ(w->selectionMode, 0);
    EXPECT_EQ(w->selected, w->left);
    EXPECT_EQ(w->peakIndexLeft, 0);
    EXPECT_EQ(w->peakIndexRight, 0);
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(w->left) % 64, 0u);
    // The whole room is writable (the sanitizer build checks the bounds).
    w->Zero(0, 400);
    w->scratch[399] = 1.0f;
    for (int mode : {1, 2}) {
        w->SelectChannel(mode);
        EXPECT_EQ(w->selected, w->right);
    }
}

TEST_F(WaveformTest, SineFollowsTheExactSineOverLongSignals)
{
    // The rotation restarts from the exact value every 1024 samples and runs in double
    // precision in between: every sample stays within 1e-13 of the amplitude of the exact
    // value, so it is the exact value rounded to float (within half a float step, plus that
    // margin), however long the signal.
    struct Case {
        float frequency, levelDb, phase, rate;
    } cases[] = {
        {997.0f, -3.0f, 0.0f, 48000.0f},
        {1000.0f, 0.0f, 1.25f, 44100.0f},
        {19999.5f, -20.0f, -0.7f, 96000.0f},
        {12.5f, -0.5f, 3.0f, 192000.0f},
    };
    constexpr int kCount = 800000;
    for (const Case& c : cases) {
        auto w = Zeroed(kCount, c.rate);
        w->AddSine(0, kCount, c.frequency, c.levelDb, c.phase);
        const long double a = DbToAmplitude(c.levelDb);
        const long double step = 2 * std::acos(-1.0L) * c.frequency / c.rate;
        int worst = 0;
        long double worstExcess = -1;
        for (int k = 0; k < kCount; ++k) {
            const long double exact = a * std::sin(c.phase + (k + 1) * step);
            const float nearest = static_cast<float>(exact);
            const long double halfStep =
                (std::nextafter(std::fabs(nearest), INFINITY) - std::fabs(nearest)) / 2.0L;
            const long double excess = std::fabs(w->left[k] - exact) - halfStep;
            if (excess > worstExcess) {
                worstExcess = excess;
                worst = k;
            }
        }
        EXPECT_LE(worstExcess, 1e-13L * a) << "frequency " << c.frequency << " at sample " << worst;
        EXPECT_EQ(w->right[kCount / 2], 0.0f);  // mode 0 leaves the right channel alone
    }
}

TEST_F(WaveformTest, SineOnBothChannelsFromAnOffsetKeepsItsBound)
{
    // A range that starts inside the buffer and ends partway through a run of the rotation,
    // on both channels over what was there: each channel gains the exact sine.
    constexpr int kStart = 37;
    constexpr int kCount = 5000;  // 4 restarts and 904 samples, not a whole number of lanes
    constexpr float kRate = 44100.0f;
    const float frequency = 4567.8f;
    const float levelDb = -1.5f;
    const float phase = 2.5f;
    auto w = Filled(kStart + kCount + 10, 0.125f);
    w->sampleRate = kRate;
    w->SelectChannel(2);
    w->AddSine(kStart, kCount, frequency, levelDb, phase);
    const long double a = DbToAmplitude(levelDb);
    const long double step = 2 * std::acos(-1.0L) * frequency / kRate;
    const auto halfStep = [](long double v) {
        const float f = std::fabs(static_cast<float>(v));
        return (std::nextafter(f, INFINITY) - f) / 2.0L;
    };
    for (int k = 0; k < kCount; ++k) {
        const long double sine = a * std::sin(phase + (k + 1) * step);
        const long double exact = 0.125L + sine;
        // The sine rounded to float, then the sum rounded once more.
        const long double bound = halfStep(sine) + halfStep(exact) + 1e-13L * a;
        ASSERT_LE(std::fabs(w->left[kStart + k] - exact), bound) << k;
        ASSERT_EQ(w->right[kStart + k], w->left[kStart + k]) << k;
    }
    EXPECT_EQ(w->left[kStart - 1], 0.125f);
    EXPECT_EQ(w->right[kStart + kCount], 0.125f);
}

TEST_F(WaveformTest, DitherAndNoiseInRunsAreTheDrawByDrawValues)
{
    // Past the end of the table (wrapping more than once) and in both channel modes, every
    // sample is the float formula of its draws, exactly.
    constexpr int kCount = 70000;
    const std::vector<float> r = GeneratorValues(65536);  // the table after one construction
    for (const int mode : {0, 2}) {
        SetUp();
        auto dithered = Zeroed(kCount);
        dithered->SelectChannel(mode);
        dithered->AddDither(16);
        const float e = std::ldexp(1.0f, -15) / 32767.0f;
        int p = 1;
        const auto next = [&] {
            const float v = r[static_cast<std::size_t>(p)];
            p = (p + 1) % 65536;
            return v;
        };
        for (int k = 0; k < kCount; ++k) {
            const float r1 = next();
            const float r2 = next();
            ASSERT_EQ(dithered->left[k], e * (r1 - r2)) << mode << " " << k;
            if (mode == 2) {
                const float r3 = next();
                const float r4 = next();
                ASSERT_EQ(dithered->right[k], e * (r3 - r4)) << k;
            }
        }
        SetUp();
        auto noisy = Zeroed(kCount);
        noisy->SelectChannel(mode);
        noisy->AddNoise(0, kCount, -6.0f);
        const float a = DbToAmplitude(-6.0f);
        p = 1;
        for (int k = 0; k < kCount; ++k) {
            ASSERT_EQ(noisy->left[k], a * ((next() - 16383.5f) / 32767.0f * 2.0f)) << mode << " " << k;
            if (mode == 2) {
                ASSERT_EQ(noisy->right[k], a * ((next() - 16383.5f) / 32767.0f * 2.0f)) << k;
            }
        }
    }
}

TEST_F(WaveformTest, SineAtAQuarterOfTheRateStartsOneStepPastThePhase)
{
    auto w = Zeroed(8, 48000.0f);
    w->AddSine(0, 8, 12000.0f, 0.0f, 0.0f);
    const float expected[] = {1, 0, -1, 0, 1, 0, -1, 0};
    for (int i = 0; i < 8; ++i)
        EXPECT_NEAR(w->left[i], expected[i], 1e-6) << i;
}

TEST_F(WaveformTest, SineAddsToTheSelectedChannelsFromStart)
{
    auto w = Filled(20, 0.25f);
    w->SelectChannel(2);
    w->AddSine(10, 5, 12000.0f, 0.0f, 0.0f);
    EXPECT_EQ(w->left[9], 0.25f);
    EXPECT_NEAR(w->left[10], 1.25f, 1e-6);
    EXPECT_NEAR(w->right[12], -0.75f, 1e-6);
    EXPECT_EQ(w->right[15], 0.25f);

    w->SelectChannel(1);
    w->AddSine(0, 1, 12000.0f, 0.0f, 0.0f);
    EXPECT_EQ(w->left[0], 0.25f);
    EXPECT_NEAR(w->right[0], 1.25f, 1e-6);
}

TEST_F(WaveformTest, NoiseDrawsTheTableFromPositionOneAndWraps)
{
    // The constructor filled the table with the first 65536 generator values; noise starts at
    // the second and wraps to the first after the last.
    constexpr int kCount = 70000;
    const std::vector<float> r = GeneratorValues(65536);
    auto w = Zeroed(kCount);
    const float levelDb = -6.0f;
    const double a = DbToAmplitude(levelDb);
    w->AddNoise(0, kCount, levelDb);
    for (int k = 0; k < kCount; ++k) {
        const double expected = a * ((r[(k + 1) % 65536] - 16383.5) / 32767.0 * 2.0);
        ASSERT_NEAR(w->left[k], expected, 2e-7) << k;
    }
    EXPECT_EQ(w->right[0], 0.0f);
}

TEST_F(WaveformTest, NoiseInBothChannelsDrawsLeftThenRight)
{
    const std::vector<float> r = GeneratorValues(64);
    auto w = Zeroed(20);
    w->SelectChannel(2);
    w->AddNoise(5, 10, 0.0f);
    for (int k = 0; k < 10; ++k) {
        EXPECT_NEAR(w->left[5 + k], (r[1 + 2 * k] - 16383.5) / 32767.0 * 2.0, 2e-7);
        EXPECT_NEAR(w->right[5 + k], (r[2 + 2 * k] - 16383.5) / 32767.0 * 2.0, 2e-7);
    }
    EXPECT_EQ(w->left[4], 0.0f);
    EXPECT_EQ(w->left[15], 0.0f);
}

TEST_F(WaveformTest, EveryConstructionRefillsTheSharedTable)
{
    const std::vector<float> r = GeneratorValues(3 * 65536);
    auto first = Zeroed(4);
    { CWaveformData dropped(1); }  // values 65536..131071, then destroyed
    auto third = Zeroed(1);        // values 131072..
    first->AddNoise(0, 4, 0.0f);
    for (int k = 0; k < 4; ++k)
        EXPECT_NEAR(first->left[k], (r[2 * 65536 + 1 + k] - 16383.5) / 32767.0 * 2.0, 2e-7);
}

TEST_F(WaveformTest, NoiseWithoutATableAddsExactlyMinusTheAmplitude)
{
    auto w = Filled(16, 0.5f);
    ResetRandomTable();
    const float a = DbToAmplitude(-10.0f);
    w->AddNoise(0, 16, -10.0f);
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(w->left[k], 0.5f - a);
}

TEST_F(WaveformTest, DitherIsTheDifferenceOfTwoDrawsScaledToOneStep)
{
    struct Case {
        int bits, mode;
    } cases[] = {{16, 0}, {24, 1}, {33, 2}, {8, 2}};
    for (const Case& c : cases) {
        SetUp();
        const std::vector<float> r = GeneratorValues(65536);
        auto w = Zeroed(1000);
        w->SelectChannel(c.mode);
        w->AddDither(c.bits);
        const double stepSize = std::ldexp(1.0, -(c.bits - 1));
        const double e = stepSize / 32767.0;
        const int perSample = c.mode == 2 ? 4 : 2;
        float* first = c.mode == 1 ? w->right : w->left;
        for (int k = 0; k < 1000; ++k) {
            const int p = 1 + perSample * k;
            EXPECT_NEAR(first[k], e * (r[p] - r[p + 1]), stepSize * 1e-6);
            EXPECT_LE(std::fabs(first[k]), stepSize);
            if (c.mode == 2) {
                EXPECT_NEAR(w->right[k], e * (r[p + 2] - r[p + 3]), stepSize * 1e-6);
            }
        }
        if (c.mode == 0) {
            EXPECT_EQ(w->right[500], 0.0f);
        }
        if (c.mode == 1) {
            EXPECT_EQ(w->left[500], 0.0f);
        }
    }
}

TEST_F(WaveformTest, FadesScaleTheRangeInFloatAndLeaveTheRestAlone)
{
    constexpr int kStart = 10, kN = 7;
    auto in = Filled(30, 1.0f);
    in->FadeIn(kStart, kN);
    auto out = Filled(30, 1.0f);
    out->FadeOut(kStart, kN);
    for (int i = 0; i < kN; ++i) {
        EXPECT_EQ(in->left[kStart + i], static_cast<float>(i) / 7.0f);
        EXPECT_EQ(in->right[kStart + i], static_cast<float>(i) / 7.0f);
        EXPECT_EQ(out->left[kStart + i], 1.0f - static_cast<float>(i) / 7.0f);
    }
    EXPECT_EQ(out->left[kStart], 1.0f);
    EXPECT_NEAR(out->right[kStart + kN - 1], 1.0 / kN, 1e-7);
    for (int i : {kStart - 1, kStart + kN}) {
        EXPECT_EQ(in->left[i], 1.0f);
        EXPECT_EQ(out->left[i], 1.0f);
        EXPECT_EQ(out->right[i], 1.0f);
    }
}

TEST_F(WaveformTest, GainRampInterpolatesInDecibels)
{
    auto w = Filled(120, 1.0f);
    w->GainRamp(10, 100, -40.0f, 0.0f);
    for (int i = 0; i < 100; i += 7) {
        const double db = -40.0 * (100 - i) / 100.0;
        EXPECT_NEAR(w->left[10 + i], std::pow(10.0, db / 20.0), 1e-5 * std::pow(10.0, db / 20.0));
        EXPECT_EQ(w->right[10 + i], w->left[10 + i]);
    }
    EXPECT_EQ(w->left[10], DbToAmplitude(-40.0f));
    EXPECT_EQ(w->left[9], 1.0f);
    EXPECT_EQ(w->left[110], 1.0f);
}

TEST_F(WaveformTest, GainRampGivesEverySampleTheGainOfItsFloatLevel)
{
    // Over several runs of the computation: each gain is DbToAmplitude of the level rounded to
    // float, to within one float step (the power is taken in vector registers, within a few
    // units in the last place of the library's in double).
    constexpr int kStart = 3;
    constexpr int kLength = 2000;
    auto w = Filled(kStart + kLength + 1, 0.75f);
    w->GainRamp(kStart, kLength, -63.5f, 6.0f);
    for (int i = 0; i < kLength; ++i) {
        const double db = (static_cast<double>(kLength - i) * -63.5f + static_cast<double>(i) * 6.0f) / kLength;
        const float want = 0.75f * DbToAmplitude(static_cast<float>(db));
        ASSERT_LE(std::fabs(w->left[kStart + i] - want), std::nextafter(want, INFINITY) - want) << i;
        ASSERT_EQ(w->right[kStart + i], w->left[kStart + i]) << i;
    }
    EXPECT_EQ(w->left[kStart + kLength], 0.75f);
}

TEST_F(WaveformTest, RemoveDcTakesTheMeanOfTheRangeFromTheWholeChannel)
{
    auto w = Zeroed(100);
    for (int i = 0; i < 100; ++i) {
        w->left[i] = 0.001f * i;
        w->right[i] = 0.5f;
    }
    w->right[15] = 1.5f;  // right mean over [10, 20) is 0.6
    w->RemoveDC(10, 10);
    const double leftMean = 0.001 * (10 + 19) / 2.0;
    for (int i : {0, 10, 19, 99})
        EXPECT_NEAR(w->left[i], 0.001 * i - leftMean, 1e-7) << i;
    EXPECT_NEAR(w->right[0], -0.1, 1e-7);
    EXPECT_NEAR(w->right[15], 0.9, 1e-7);
    EXPECT_NEAR(w->right[99], -0.1, 1e-7);
    EXPECT_EQ(w->selectionMode, 1);
    EXPECT_EQ(w->selected, w->right);
}

TEST_F(WaveformTest, MeanAccumulatesInDoubleAndClipsItsRange)
{
    // A float accumulator drifts by about 1% over a million additions of 0.1.
    constexpr int kCount = 1 << 20;
    auto w = Filled(kCount, 0.1f);
    EXPECT_NEAR(w->Mean(0, kCount), 0.1f, 1e-8);

    for (int i = kCount - 10; i < kCount; ++i)
        w->left[i] = 0.7f;
    EXPECT_FLOAT_EQ(w->Mean(kCount - 10, 1000), 0.7f);
    EXPECT_EQ(w->Mean(kCount, 10), 0.0f);
    EXPECT_EQ(w->Mean(5, 0), 0.0f);
}

TEST_F(WaveformTest, RmsDbOfKnownSignals)
{
    auto w = Zeroed(4800, 48000.0f);
    w->AddSine(0, 4800, 1000.0f, 0.0f, 0.0f);  // 100 whole periods
    EXPECT_NEAR(w->RmsDb(0, 4800), -3.0103, 1e-3);

    auto c = Filled(100, 0.5f);
    c->SelectChannel(1);
    for (int i = 90; i < 100; ++i)
        c->right[i] = 0.25f;
    EXPECT_NEAR(c->RmsDb(0, 90), -6.0206, 1e-3);
    EXPECT_NEAR(c->RmsDb(90, 1000), -12.0412, 1e-3);  // cut at the end
    EXPECT_EQ(c->RmsDb(100, 10), -400.0f);
    EXPECT_EQ(c->RmsDb(3, 0), -400.0f);
    EXPECT_EQ(Zeroed(10)->RmsDb(0, 10), -400.0f);
}

TEST_F(WaveformTest, PeakDbLooksAtTheSelectedChannels)
{
    auto w = Zeroed(50);
    w->left[20] = -0.5f;
    w->right[30] = 0.25f;
    EXPECT_NEAR(w->PeakDb(0, 50), -6.0206, 1e-3);
    w->SelectChannel(1);
    EXPECT_NEAR(w->PeakDb(0, 50), -12.0412, 1e-3);
    EXPECT_EQ(w->PeakDb(0, 30), -400.0f);
    w->SelectChannel(2);
    EXPECT_NEAR(w->PeakDb(25, 1000), -12.0412, 1e-3);
    EXPECT_NEAR(w->PeakDb(0, 50), -6.0206, 1e-3);
    EXPECT_EQ(w->PeakDb(50, 10), -400.0f);
    EXPECT_EQ(w->PeakDb(80, 10), -400.0f);
}

TEST_F(WaveformTest, FindPeaksNeedsAMarginOnTheLeftOnly)
{
    auto w = Zeroed(20);
    const float samples[] = {0.5f, 0.5005f, -0.502f};
    const int at[] = {3, 5, 7};
    for (int i = 0; i < 3; ++i)
        w->left[at[i]] = w->right[at[i]] = samples[i];
    EXPECT_EQ(w->FindPeaks(), 0);
    EXPECT_EQ(w->peakIndexLeft, 7);
    EXPECT_EQ(w->peakIndexRight, 7);

    w->left[7] = 0.0f;
    w->right[7] = 0.0f;
    w->FindPeaks();
    EXPECT_EQ(w->peakIndexLeft, 3);   // 0.5005 is not 0.001 above 0.5
    EXPECT_EQ(w->peakIndexRight, 5);  // but it is larger

    auto quiet = Zeroed(20);
    quiet->left[4] = 0.001f;
    quiet->right[6] = 0.0001f;
    quiet->peakIndexLeft = 77;
    quiet->FindPeaks();
    EXPECT_EQ(quiet->peakIndexLeft, 77);
    EXPECT_EQ(quiet->peakIndexRight, 6);
}

TEST_F(WaveformTest, FindSignalStartStepsByATenthOfTheWindow)
{
    auto w = LoudLeft(3000, 1100, 3000);
    // One loud sample in a window of 50 is -17 dB: the first position (from 1000 in steps of 5)
    // whose window reaches 1100 is 1055.
    EXPECT_EQ(w->FindSignalStart(1000, 2000, -20, 50), 1055);
    // A window of 5 steps by 1: the first window that holds sample 1100 starts at 1096.
    EXPECT_EQ(w->FindSignalStart(1000, 2000, -20, 5), 1096);
    // Strictly above the threshold.
    EXPECT_EQ(w->FindSignalStart(1090, 2000, 0, 10), -1);
    // Never before start, even when the signal is loud there.
    EXPECT_EQ(w->FindSignalStart(2000, 500, -20, 50), 2000);
}

TEST_F(WaveformTest, FindSignalStartRejectsRangesShorterThanAWindow)
{
    auto w = Filled(100, 1.0f);
    EXPECT_EQ(w->FindSignalStart(100, 10, -20, 5), -1);
    EXPECT_EQ(w->FindSignalStart(0, 4, -20, 5), -1);
    EXPECT_EQ(w->FindSignalStart(95, 50, -20, 6), -1);  // cut to 5
    EXPECT_EQ(w->FindSignalStart(0, 5, -20, 5), -1);    // no position before n - window
    EXPECT_EQ(w->FindSignalStart(0, 6, -20, 5), 0);
}

TEST_F(WaveformTest, FindLevelBelowStepsByWholeWindows)
{
    auto w = LoudLeft(5000, 0, 2050);
    EXPECT_EQ(w->FindLevelBelow(0, 5000, -20.0f, 100), 2100);
    EXPECT_EQ(w->FindLevelBelow(30, 5000, -20.0f, 100), 2130);
    EXPECT_EQ(w->FindLevelBelow(0, 2000, -20.0f, 100), -1);
    EXPECT_EQ(w->FindLevelBelow(4950, 100, -20.0f, 100), -1);  // p not below end
    EXPECT_EQ(w->FindLevelBelow(6000, 100, -20.0f, 100), -1);
}

TEST_F(WaveformTest, FindLevelBelowWithAnEmptyWindowEnds)
{
    // An empty window measures -400 dB; one that is never below the threshold must not hang.
    auto w = Zeroed(100);
    EXPECT_EQ(w->FindLevelBelow(10, 50, -20.0f, 0), 10);
    EXPECT_EQ(w->FindLevelBelow(10, 50, -500.0f, 0), -1);
}

TEST_F(WaveformTest, FindLevelBelowShortensTheLastWindow)
{
    // end = 1000 - 300 = 700: positions 0, 300, 600; the last window covers [600, 700) only.
    auto w = Filled(1000, 1.0f);
    for (int i = 600; i < 700; ++i)
        w->left[i] = 0.0f;
    EXPECT_EQ(w->FindLevelBelow(0, 1000, -20.0f, 300), 600);
    // With an end beyond the signal, it is moved back to count - window.
    EXPECT_EQ(w->FindLevelBelow(0, 5000, -20.0f, 300), 600);
}

TEST_F(WaveformTest, CopyLeftToRightCopiesTheWholeSignal)
{
    auto w = Zeroed(64);
    for (int i = 0; i < 64; ++i)
        w->left[i] = static_cast<float>(i);
    w->right[64] = 9.0f;
    w->CopyLeftToRight();
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(w->right[i], static_cast<float>(i));
    EXPECT_EQ(w->right[64], 9.0f);
}

}  // namespace
