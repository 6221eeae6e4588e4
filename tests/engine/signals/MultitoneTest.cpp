// The frequency-response multitone: its tone table at every rate and its signal, checked
// against the grid rules and the seed-1 runtime generator worked out here.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/signals/Multitone.h"

namespace {

// The runtime generator, written out: state * 214013 + 2531011, value (state >> 16) & 32767.
class Lcg {
public:
    int Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<int>((state_ >> 16) & 32767u);
    }

private:
    std::uint32_t state_ = 1;
};

struct Tone {
    double frequency;
    double level;
};

// The table from the grid rules: x runs by steps rounded to float, the groups end on x, the
// frequency is a * x, the last seven tones step evenly towards half the rate.
std::vector<Tone> ExpectedTable(float rate)
{
    std::vector<Tone> t;
    const float a = rate / 44100.0f;
    float x = 4.0f;
    for (int k = 0; x < 20.0f; ++k, x = static_cast<float>(x + 5.4027389584))
        t.push_back({a * x, -46.0 + 2.0 * k});
    x = 20.0f;
    for (int k = 0; x < 50.0f; ++k, x = static_cast<float>(x + 5.1025867940))
        t.push_back({a * x, 5.0 * std::sqrt(k) - 38.0});
    x = 50.0f;
    for (int k = 0; x < 100.0f; ++k, x = static_cast<float>(x * 1.1005579360))
        t.push_back({a * x, -26.0 + 0.25 * k});
    for (int k = 0; x < 1000.0f; ++k, x = static_cast<float>(x * 1.1005579360))
        t.push_back({a * x, -24.0 - 0.25 * k});
    for (int k = 0; x < 10000.0f; ++k, x = static_cast<float>(x * 1.0505325752))
        t.push_back({a * x, -29.0 - k / 5.0});
    for (int k = 0; x < 20000.0f; ++k, x = static_cast<float>(x * 1.0158149749))
        t.push_back({a * x, -40.0 - k * k / 200.0});
    // Each next frequency is the previous one plus the step, rounded to float.
    const float w = a * x;
    const float step = (rate / 2.0f - w) / 7.0f;
    float f = w;
    for (int k = 0; k < 7; ++k, f += step)
        t.push_back({f, -50.0 - (static_cast<double>(f) - w) * 10.0 / 20000.0});
    return t;
}

class MultitoneTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRuntimeRandom();
        ResetFrToneTable();
    }
    void TearDown() override
    {
        ResetRuntimeRandom();
        ResetFrToneTable();
    }
};

TEST_F(MultitoneTest, TableFollowsTheGridRulesAtEveryRate)
{
    for (float rate : {44100.0f, 48000.0f, 88200.0f, 96000.0f, 176400.0f, 192000.0f}) {
        const std::vector<Tone> expected = ExpectedTable(rate);
        ASSERT_EQ(expected.size(), 136u) << rate;
        const ToneTable table = MakeFrToneTable(rate);
        for (int k = 0; k < 136; ++k) {
            const ToneEntry& e = table[static_cast<std::size_t>(k)];
            EXPECT_FLOAT_EQ(e.frequency, static_cast<float>(expected[k].frequency)) << rate << " " << k;
            EXPECT_NEAR(e.level, expected[k].level, 1e-4) << rate << " " << k;
            if (k > 0) {
                EXPECT_GT(e.frequency, table[static_cast<std::size_t>(k - 1)].frequency) << rate << " " << k;
            }
        }
        EXPECT_LT(table[135].frequency, rate / 2) << rate;
    }
}

TEST_F(MultitoneTest, KnownEntriesAt44100And48000)
{
    const ToneTable t = MakeFrToneTable(44100.0f);
    EXPECT_FLOAT_EQ(t[0].frequency, 4.0f);
    EXPECT_NEAR(t[16].frequency, 97.78, 0.005);
    EXPECT_NEAR(t[40].frequency, 974.92, 0.005);
    EXPECT_NEAR(t[86].frequency, 9863.06, 0.005);
    EXPECT_NEAR(t[128].frequency, 19716.07, 0.005);
    EXPECT_NEAR(t[135].frequency, 21761.13, 0.01);
    EXPECT_NEAR(t[135].level, -50.87, 0.005);
    EXPECT_FLOAT_EQ(t[0].level, -46.0f);
    EXPECT_FLOAT_EQ(t[3].level, -38.0f);
    EXPECT_FLOAT_EQ(t[129].level, -50.0f);

    const ToneTable u = MakeFrToneTable(48000.0f);
    EXPECT_NEAR(u[0].frequency, 4.354, 0.0005);
    EXPECT_NEAR(u[135].frequency, 23685.57, 0.01);
}

TEST_F(MultitoneTest, SignalIsTheSumOfTheTonesWithSeedOnePhases)
{
    const int count = 20000;
    const float rate = 48000.0f;
    CWaveformData signal(count);
    signal.sampleRate = rate;
    GenerateFrMultitone(signal);

    // The generation left its table for the analysis.
    const std::vector<Tone> tones = ExpectedTable(rate);
    for (int k = 0; k < 136; ++k)
        EXPECT_NEAR(FrToneTable[static_cast<std::size_t>(k)].frequency, tones[k].frequency,
                    1e-6 * tones[k].frequency);

    Lcg lcg;
    std::vector<double> phase(136);
    for (double& p : phase)
        p = static_cast<float>(lcg.Next() / 32767.0 * 2.0 * std::numbers::pi);
    // Sample 5000 + i carries sin(phase + (i + 1) w) of each tone at its level - 3 dB.
    const auto expectedAt = [&](int index) {
        double sum = 0.0;
        for (int j = 0; j < 136; ++j) {
            const double w = 2.0 * std::numbers::pi * tones[j].frequency / rate;
            const double amplitude = std::pow(10.0, (tones[j].level - 3.0) / 20.0);
            sum += amplitude * std::sin(phase[j] + (index - 5000 + 1) * w);
        }
        return sum;
    };
    for (int i = 0; i < 5000; ++i) {
        ASSERT_EQ(signal.left[i], 0.0f) << i;
        ASSERT_EQ(signal.right[i], 0.0f) << i;
    }
    // Faded in over samples 5000..5099 and out over the last 100.
    for (int index : {5000, 5050, 5100, 6000, 12345, 18000, count - 101, count - 50}) {
        double gain = 1.0;
        if (index < 5100)
            gain = static_cast<float>(index - 5000) / 100.0f;
        if (index >= count - 100)
            gain = 1.0f - static_cast<float>(index - (count - 100)) / 100.0f;
        EXPECT_NEAR(signal.left[index], gain * expectedAt(index), 2e-6) << index;
        EXPECT_EQ(signal.right[index], signal.left[index]) << index;
    }
    // The generator was reseeded with 1: the next value is the 137th of that sequence.
    EXPECT_EQ(RuntimeRand(), lcg.Next());
}

TEST_F(MultitoneTest, SignalMatchesTheToneByToneSine)
{
    const int count = 60000;
    CWaveformData signal(count);
    signal.sampleRate = 96000.0f;
    GenerateFrMultitone(signal);

    // The same tones added one at a time by the waveform's own sine.
    CWaveformData reference(count);
    reference.sampleRate = 96000.0f;
    reference.SelectChannel(2);
    reference.Zero(0, count);
    Lcg lcg;
    for (const ToneEntry& tone : FrToneTable) {
        const auto phase = static_cast<float>(lcg.Next() / 32767.0 * 2.0 * std::numbers::pi);
        reference.AddSine(5000, count - 5000, tone.frequency, tone.level - 3.0f, phase);
    }
    reference.FadeIn(5000, 100);
    reference.FadeOut(count - 100, 100);
    double worst = 0.0;
    for (int i = 0; i < count; ++i)
        worst = std::max(worst, std::fabs(static_cast<double>(signal.left[i]) - reference.left[i]));
    EXPECT_LT(worst, 1e-6);
}

TEST_F(MultitoneTest, ResetClearsTheTable)
{
    FrToneTable = MakeFrToneTable(44100.0f);
    ResetFrToneTable();
    for (const ToneEntry& e : FrToneTable) {
        EXPECT_EQ(e.frequency, 0.0f);
        EXPECT_EQ(e.level, 0.0f);
    }
}

}  // namespace
