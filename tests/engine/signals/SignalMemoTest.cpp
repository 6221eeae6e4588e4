// The generators that keep their last signal: a signal asked for again, after others, is the
// one computed afresh, and the state a generator leaves (its table, the runtime generator) is
// the same whether the samples were computed or copied.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/signals/ExpSweep.h"
#include "engine/signals/Multitone.h"
#include "engine/signals/SignalMemo.h"
#include "engine/signals/SweptSine.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"
#include "engine/measurements/thd-tones/TestThdAc.h"
#include "engine/signals/ThdAcPlan.h"

namespace {

// Checks that a signal copied from a memo cannot be told from one computed afresh. Each test first
// generates its signals with the memos emptied, keeps them as Generated records, then makes the
// same requests again without emptying and compares the two with ExpectSame. Requests with other
// rates, lengths or parameters come in between, so a memo that matched on too little would hand
// back the wrong signal. The memos, the runtime generator and the tone table outlive a single
// test, which is why the fixture resets them first.
class SignalMemoTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSignalMemos();
        ResetRuntimeRandom();
        ResetFrToneTable();
    }
    void TearDown() override { ResetSignalMemos(); }
};

// The samples are copied out because the CWaveformData they come from is freed when Generate
// returns.
struct Generated {
    std::vector<float> left;
    std::vector<float> right;
    int selectionMode;
    int nextRandom;  // the runtime generator's next value after the generation
};

template <class Generator>
Generated Generate(int count, float rate, Generator generate)
{
    auto signal = std::make_unique<CWaveformData>(count);
    signal->sampleRate = rate;
    signal->SelectChannel(0);
    generate(*signal);
    // The braces are evaluated left to right, so the random draw comes last; it also moves the
    // runtime generator on by one value.
    Generated g{std::vector<float>(signal->left, signal->left + count),
                std::vector<float>(signal->right, signal->right + count), signal->selectionMode,
                RuntimeRand()};
    return g;
}

// Samples are compared with exact equality and no tolerance: a copy has to match value for value.
void ExpectSame(const Generated& a, const Generated& b, const char* what)
{
    EXPECT_EQ(a.left, b.left) << what;
    EXPECT_EQ(a.right, b.right) << what;
    EXPECT_EQ(a.selectionMode, b.selectionMode) << what;
    EXPECT_EQ(a.nextRandom, b.nextRandom) << what;
}

}  // namespace

TEST_F(SignalMemoTest, EachGeneratorGivesTheFreshSignalAgainAfterOthers)
{
    const auto multitone = [](CWaveformData& s) { GenerateFrMultitone(s); };
    const auto sweep = [](CWaveformData& s) { GenerateSineSweep(s); };
    const auto expSweep = [](CWaveformData& s) { GenerateExpSweep(s.left, s.right, static_cast<int>(s.count), s.sampleRate); };
    // Fresh: every memo empty before each generation.
    std::vector<Generated> fresh;
    // Pushes three entries per rate and length, in the order multitone, sine sweep, exponential
    // sweep: 12 in all.
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const int count : {9000, 12000}) {
            ResetSignalMemos();
            fresh.push_back(Generate(count, rate, multitone));
            const ToneTable table = FrToneTable;
            ResetSignalMemos();
            fresh.push_back(Generate(count, rate, sweep));
            ResetSignalMemos();
            fresh.push_back(Generate(count, rate, expSweep));
            EXPECT_EQ(table[5].frequency, MakeFrToneTable(rate)[5].frequency);
        }
    }
    // Kept: the same requests twice each, in turn; the second of each pair is a copy.
    std::size_t i = 0;
    for (const float rate : {44100.0f, 96000.0f}) {
        for (const int count : {9000, 12000}) {
            for (int repeat = 0; repeat < 2; ++repeat) {
                // With the table reset here, what is checked below is the table this generation
                // left, even when its samples were copied, and not a leftover of an earlier one.
                ResetFrToneTable();
                ExpectSame(Generate(count, rate, multitone), fresh[i], "multitone");
                EXPECT_EQ(FrToneTable[100].frequency, MakeFrToneTable(rate)[100].frequency);
                ExpectSame(Generate(count, rate, sweep), fresh[i + 1], "sine sweep");
                ExpectSame(Generate(count, rate, expSweep), fresh[i + 2], "exponential sweep");
            }
            // The loops must run in the order that filled the fresh list: 96000 Hz with 9000
            // samples starts at i = 6.
            i += 3;
        }
    }
}

TEST_F(SignalMemoTest, CrosstalkAndSweptTwinToneGiveTheFreshSignalAgain)
{
    const auto crosstalk = [](CWaveformData& s) { CTestCT::GenerateMultitone(s); };
    // The level is captured by value because the returned lambda outlives this parameter.
    const auto twinTone = [](float level) {
        return [level](CWaveformData& s) { GenerateSweptTwinTone(s, level); };
    };
    const Generated ctFresh = Generate(20000, 48000.0f, crosstalk);
    ResetSignalMemos();
    const Generated loudFresh = Generate(30000, 48000.0f, twinTone(-3.0f));
    ResetSignalMemos();
    const Generated quietFresh = Generate(30000, 48000.0f, twinTone(-20.0f));
    // The two twin tones share length and rate and differ in level alone, so the level has to take
    // part in the match.
    for (int repeat = 0; repeat < 2; ++repeat) {
        ExpectSame(Generate(20000, 48000.0f, crosstalk), ctFresh, "crosstalk");
        ExpectSame(Generate(30000, 48000.0f, twinTone(-3.0f)), loudFresh, "twin tone -3 dB");
        ExpectSame(Generate(30000, 48000.0f, twinTone(-20.0f)), quietFresh, "twin tone -20 dB");
    }
    // Without this, a generator that ignored the level would pass the comparisons above.
    EXPECT_NE(loudFresh.left, quietFresh.left);
}

TEST_F(SignalMemoTest, SetOfTonesGivesTheFreshSignalAndPlanAgain)
{
    struct Plan {
        float f1, f2;
        int tones;
        float lowDb;
    };
    // The four later plans each differ from the first in one field: lowDb, f1, f2, then the number
    // of tones.
    const Plan plans[] = {{100.0f, 5000.0f, 4, -30.0f}, {100.0f, 5000.0f, 4, -20.0f},
                          {200.0f, 5000.0f, 4, -30.0f}, {100.0f, 6000.0f, 4, -30.0f},
                          {100.0f, 5000.0f, 5, -30.0f}};
    struct Made {
        Generated signal;
        ThdAcSignalState state;
    };
    const auto make = [](const Plan& p) {
        ResetRuntimeRandom();  // the generator draws nothing: the next value is the first
        const int count = CTestThdAc::SignalLength(48000.0f, p.f1, p.f2, p.tones, p.lowDb);
        // The signal member is initialised before the state, so ThdAcSignal is copied after
        // MakeSignal has run; with the members swapped, the old state would be kept.
        Made m{Generate(count, 48000.0f,
                        [&](CWaveformData& s) { CTestThdAc::MakeSignal(s, p.f1, p.f2, p.tones, p.lowDb); }),
               ThdAcSignal};
        // Clearing the global makes the next call fill it again, whether its samples are computed
        // or copied.
        ThdAcSignal = ThdAcSignalState{};
        return m;
    };
    std::vector<Made> fresh;
    for (const Plan& p : plans) {
        ResetSignalMemos();
        fresh.push_back(make(p));
    }
    // Each plan twice in turn: the second is a copy; a change of any parameter is not.
    for (std::size_t i = 0; i < std::size(plans); ++i) {
        for (int repeat = 0; repeat < 2; ++repeat) {
            const Made m = make(plans[i]);
            ExpectSame(m.signal, fresh[i].signal, "set of tones");
            EXPECT_EQ(m.state.toneCount, fresh[i].state.toneCount);
            EXPECT_EQ(m.state.rmsDb, fresh[i].state.rmsDb);
            EXPECT_EQ(m.state.lowDb, fresh[i].state.lowDb);
            EXPECT_EQ(m.state.f1, fresh[i].state.f1);
            EXPECT_EQ(m.state.f2, fresh[i].state.f2);
            // Entries from toneCount on are not compared.
            for (int t = 0; t < m.state.toneCount; ++t)
                EXPECT_EQ(m.state.tones[static_cast<std::size_t>(t)], fresh[i].state.tones[static_cast<std::size_t>(t)]);
        }
    }
    EXPECT_NE(fresh[0].signal.left, fresh[1].signal.left);
    EXPECT_NE(fresh[0].state.rmsDb, fresh[1].state.rmsDb);
}
