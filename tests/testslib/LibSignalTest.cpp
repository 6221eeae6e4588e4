/*
 * Exercises the decibel conversions, the random generator and the in-place signal edits on buffers
 * short enough to work out by hand. A SignalView points into a Buffers object, which must outlive
 * it. The selection decides which samples the sine and the level readings use: 0 is left, 1 is
 * right and 2 is both. The fades and the DC removal change both channels whatever is selected.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "testslib/LibLevel.h"
#include "testslib/LibSignal.h"

namespace testslib {
namespace {

// Two channels of `count` samples with sentinels on both sides.
struct Buffers {
    // The value is exact in float and far from any sample used here, so a plain equality test
    // detects a stray write.
    static constexpr float kSentinel = 12345.0f;
    std::vector<float> left;
    std::vector<float> right;
    int count;

    explicit Buffers(int n, float value = 0.0f) : left(static_cast<std::size_t>(n) + 2, value),
        right(static_cast<std::size_t>(n) + 2, value), count(n)
    {
        left.front() = left.back() = right.front() = right.back() = kSentinel;
    }
    SignalView View(float rate = 48000.0f)
    {
        // The view starts one element in, so index -1 and index count land on the sentinels.
        return {left.data() + 1, right.data() + 1, count, rate, 0};
    }
    bool SentinelsKept() const
    {
        return left.front() == kSentinel && left.back() == kSentinel &&
               right.front() == kSentinel && right.back() == kSentinel;
    }
};

TEST(LibLevel, ConversionsAndTheirFloor)
{
    EXPECT_EQ(AmplitudeToDb(0.0f), -400.0f);
    EXPECT_EQ(AmplitudeToDb(-1.0f), -400.0f);
    // Unclamped, 1e-21 would be -420 dB, so it falls to the floor.
    EXPECT_EQ(AmplitudeToDb(1e-21f), -400.0f);
    EXPECT_EQ(AmplitudeToDb(NAN), -400.0f);
    EXPECT_NEAR(AmplitudeToDb(1.0f), 0.0f, 1e-6f);
    EXPECT_NEAR(AmplitudeToDb(0.001f), -60.0f, 1e-4f);
    EXPECT_NEAR(DbToAmplitude(-6.0f), 0.501187f, 1e-6f);
    // -400 dB is 1e-20, still well inside the range of a normal float, so the floor does not
    // convert back to zero.
    EXPECT_GT(DbToAmplitude(-400.0f), 0.0f);
}

TEST(LibLevel, RuntimeGeneratorSequence)
{
    // Seeding restarts the generator, so the sequence does not depend on earlier draws.
    LibSrand(1);
    for (const int expected : {41, 18467, 6334, 26500, 19169})
        EXPECT_EQ(LibRand(), expected);
}

TEST(LibSignal, SineAtAQuarterOfTheRateStartsOneStepIn)
{
    Buffers b(8);
    SignalView s = b.View(48000.0f);
    s.Select(2);
    // 12000 Hz at 48000 Hz advances a quarter cycle per sample. The first output is 1 and not 0,
    // because the phase steps before the sample is written.
    SigAddSine(s, 0, 8, 12000.0f, 0.0f, 0.0f);
    const float expected[] = {1, 0, -1, 0, 1, 0, -1, 0};
    for (int i = 0; i < 8; ++i) {
        EXPECT_NEAR(s.left[i], expected[i], 1e-6f) << i;
        EXPECT_NEAR(s.right[i], expected[i], 1e-6f) << i;
    }
}

TEST(LibSignal, SineGoesToTheSelectedChannelAndKeepsItsPhaseWhenCut)
{
    // Started 3 samples before the signal: the samples inside get the same values as in an
    // uncut run, and nothing is written outside.
    Buffers whole(16);
    SignalView a = whole.View();
    a.Select(1);
    SigAddSine(a, 0, 16, 1000.0f, -6.0f, 0.5f);
    Buffers cut(13);
    SignalView b = cut.View();
    b.Select(1);
    // The run covers -3 to 16, of which 0 to 12 exist. Sample i must equal a.right[i + 3], hence
    // 16 samples in the uncut run.
    SigAddSine(b, -3, 20, 1000.0f, -6.0f, 0.5f);
    for (int i = 0; i < 13; ++i) {
        EXPECT_FLOAT_EQ(b.right[i], a.right[i + 3]);
        EXPECT_EQ(b.left[i], 0.0f);
    }
    EXPECT_TRUE(cut.SentinelsKept());
}

TEST(LibSignal, FadesAndRampScaleBothChannels)
{
    Buffers b(10, 1.0f);
    SignalView s = b.View();
    // The gain is 1 - i / n, so the last of four samples is 0.25 and silence is never reached; the
    // sample after the range keeps its level.
    SigFadeOut(s, 0, 4);
    EXPECT_FLOAT_EQ(s.left[0], 1.0f);
    EXPECT_FLOAT_EQ(s.right[3], 0.25f);
    EXPECT_FLOAT_EQ(s.left[4], 1.0f);
    // The gain is i / n counted from the range start: sample 8 is step 2 of 4, hence 0.5.
    SigFadeIn(s, 6, 4);
    EXPECT_FLOAT_EQ(s.left[6], 0.0f);
    EXPECT_FLOAT_EQ(s.right[8], 0.5f);
    // Ranges beyond the end are cut.
    SigFadeOut(s, 8, 100);
    SigGainRamp(s, -5, 100, -20.0f, 0.0f);
    EXPECT_TRUE(b.SentinelsKept());

    Buffers r(4, 1.0f);
    SignalView ramp = r.View();
    // Each sample rises 20 / 4 = 5 dB, giving -20, -15, -10 and -5; the end level would fall one
    // sample past the range.
    SigGainRamp(ramp, 0, 4, -20.0f, 0.0f);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(ramp.left[i], std::pow(10.0, (-20.0 + 5.0 * i) / 20.0), 1e-6) << i;
}

TEST(LibSignal, RemoveDcTakesTheRangeMeanFromTheWholeChannel)
{
    Buffers b(6);
    SignalView s = b.View();
    const float left[] = {9, 1, 3, 9, 9, 9};
    const float right[] = {5, -1, -3, 5, 5, 5};
    for (int i = 0; i < 6; ++i) {
        s.left[i] = left[i];
        s.right[i] = right[i];
    }
    s.Select(0);
    EXPECT_FLOAT_EQ(SigMean(s, 1, 2), 2.0f);
    // Each channel loses its own mean, 2 on the left and -2 on the right, so the right one rises
    // by 2.
    SigRemoveDc(s, 1, 2);
    // The call leaves channel 1 selected although 0 was set before, so a caller has to select
    // again afterwards.
    EXPECT_EQ(s.mode, 1);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FLOAT_EQ(s.left[i], left[i] - 2.0f);
        EXPECT_FLOAT_EQ(s.right[i], right[i] + 2.0f);
    }
}

TEST(LibSignal, LevelsOfTheSelectedChannel)
{
    Buffers b(4);
    SignalView s = b.View();
    const float left[] = {0.5f, -0.5f, 0.5f, -0.5f};
    for (int i = 0; i < 4; ++i) {
        s.left[i] = left[i];
        s.right[i] = 2.0f * left[i];
    }
    s.Select(0);
    EXPECT_NEAR(SigRmsDb(s, 0, 4), -6.0206f, 1e-3f);
    // n is not cut: the two samples left, squares 0.25 each, are divided by n = 8.
    EXPECT_NEAR(SigRmsDb(s, 2, 8), 20.0f * std::log10(std::sqrt(0.5f / 8.0f)), 1e-3f);
    EXPECT_NEAR(SigPeakDb(s, 0, 4), -6.0206f, 1e-3f);
    s.Select(2);
    // The right channel peaks at 1.0 and the left at 0.5, so the louder one sets the reading.
    EXPECT_NEAR(SigPeakDb(s, 0, 4), 0.0f, 1e-5f);
    EXPECT_EQ(SigPeakDb(s, 4, 10), -400.0f);
}

}  // namespace
}  // namespace testslib
