// A test whose test signal does not come back in the recording (a sound server that stalled, a
// cable pulled) gives no figure, and one message names every such test of the run; the noise
// test, whose signal is silence, is measured unless it was recorded after the recording stopped; a
// band-limited card's results all land.
// In mono mode the crosstalk test gives no figure either, with its own reason in that message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/Test.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/RunTests.h"
#include "engine/run/StimulusCheck.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/SyncRule.h"
#include "tests/support/SimulatedDevice.h"
#include "tests/support/MessageLines.h"

namespace {

using testsupport::Biquad;
using testsupport::Lines;
using testsupport::DeviceImpairment;
using runtest::Fake;

constexpr int kStimulusTests[] = {kTestFR, kTestDR, kTestTHD, kTestIMD, kTestCT,
                                  kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS};

// A band-limited card: an 8th-order Butterworth low-pass with its -3 dB point at 0.45 fs (the
// lowest corner a card's anti-alias filter has), and a 5 Hz DC-blocking high-pass twice (output
// and input coupling).
std::vector<Biquad> BandLimit(double fs)
{
    std::vector<Biquad> filters = testsupport::ButterworthLowPass(8, 0.45 * fs, fs);
    filters.push_back(Biquad::FirstOrderHighPass(5.0, fs));
    filters.push_back(Biquad::FirstOrderHighPass(5.0, fs));
    return filters;
}

DeviceImpairment BandLimitedCard(double fs)
{
    DeviceImpairment card;
    card.left.filters = card.right.filters = BandLimit(fs);
    card.formatCode = kFormatFloat32;
    return card;
}

// The test of TestId id with the parameters a run pushes, ready at rate.
std::unique_ptr<CTest> PreparedTest(int id, int rate)
{
    const RunTestEntry* entry = FindRunTestEntry(id);
    std::unique_ptr<CTest> test = entry->create();
    entry->pushParameters(*test, kRunLoopback);
    test->signalFormat = test->analysisFormat = runtest::StreamFormat(rate, kFormatFloat32);
    test->dither = false;
    test->Prepare(static_cast<float>(rate));
    return test;
}

// ---- the response of a recording to the played signal ----

enum class Chain { Exact, SixDbQuieter, BandLimited, SilentFromTheMiddle, CablePulled };

struct ChainCase {
    const char* name;
    Chain chain;
};

std::unique_ptr<CWaveformData> Through(const CWaveformData& played, Chain chain)
{
    const double fs = played.sampleRate;
    DeviceImpairment device;
    device.formatCode = kFormatFloat32;
    if (chain == Chain::SixDbQuieter)
        device.left.gainDb = device.right.gainDb = -6.0;
    if (chain == Chain::BandLimited)
        device = BandLimitedCard(fs);
    if (chain == Chain::CablePulled) {
        // Nothing arrives but the input's own noise, as of a 16-bit card (rounding only).
        device.left.gainDb = device.right.gainDb = -400.0;
        device.left.noiseRms = device.right.noiseRms = std::ldexp(1.0, -15) / std::sqrt(12.0);
    }
    std::unique_ptr<CWaveformData> recorded = testsupport::Simulate(played, device);
    if (chain == Chain::SilentFromTheMiddle) {
        const int half = static_cast<int>(recorded->count / 2);
        recorded->Zero(half, static_cast<int>(recorded->count) - half);
    }
    return recorded;
}

// The check of one test on its own, after a sync tone that both channels carried at 0 dB: the
// test's response as a whole (the lower channel's) and the verdict on it.
struct Alone {
    std::optional<float> db;
    std::optional<StimulusVerdict> verdict;
};

Alone CheckAlone(int id, const CWaveformData& played, const CWaveformData& recorded)
{
    SyncReference reference;
    reference.carried[0] = reference.carried[1] = true;
    StimulusCheck check(reference, g_options.CalFreq);
    check.SetBlock(recorded);
    check.AddTest(id, &played, recorded, 0, true);
    Alone alone;
    for (int c = 0; c < 2; ++c)
        if (const std::optional<float> db = check.WholeResponseDb(id, c))
            alone.db = std::min(alone.db.value_or(*db), *db);
    const StimulusOutcome outcome = check.Finish(false);
    if (!outcome.refused.empty())
        alone.verdict = outcome.refused[0].verdict;
    return alone;
}

class StimulusResponse : public runtest::RunEnvironment,
                         public ::testing::WithParamInterface<std::tuple<int, ChainCase>> {};

TEST_P(StimulusResponse, OfEveryTestFollowsTheChain)
{
    const int rate = std::get<0>(GetParam());
    const ChainCase c = std::get<1>(GetParam());
    for (const int id : kStimulusTests) {
        SCOPED_TRACE(Text(FindRunTestEntry(id)->nameEntry));
        const std::unique_ptr<CTest> test = PreparedTest(id, rate);
        const std::unique_ptr<CWaveformData> played = test->GenerateOutput();
        const std::unique_ptr<CWaveformData> recorded = Through(*played, c.chain);
        const Alone alone = CheckAlone(id, *played, *recorded);
        ASSERT_TRUE(alone.db.has_value());
        switch (c.chain) {
        case Chain::Exact:
            EXPECT_NEAR(*alone.db, 0.0f, 0.01f);
            EXPECT_FALSE(alone.verdict.has_value());
            break;
        case Chain::SixDbQuieter:
            EXPECT_NEAR(*alone.db, -6.0f, 0.01f);
            EXPECT_FALSE(alone.verdict.has_value());
            break;
        case Chain::BandLimited:
            // The power mean over the whole test: the band edges weigh little.
            EXPECT_GT(*alone.db, -6.0f);
            EXPECT_LT(*alone.db, 0.5f);
            EXPECT_FALSE(alone.verdict.has_value());
            break;
        case Chain::SilentFromTheMiddle:
            EXPECT_EQ(alone.verdict, StimulusVerdict::Stopped);
            break;
        case Chain::CablePulled:
            EXPECT_LT(*alone.db, -kStimulusMarginDb - 10.0f);
            EXPECT_TRUE(alone.verdict.has_value());
            break;
        }
    }
}

class StimulusJudgement : public runtest::RunEnvironment {};

TEST_F(StimulusJudgement, OfTheNoiseTestsSilenceIsNotJudged)
{
    const std::unique_ptr<CTest> test = PreparedTest(kTestNoise, 44100);
    const std::unique_ptr<CWaveformData> played = test->GenerateOutput();
    const Alone alone = CheckAlone(kTestNoise, *played, *Through(*played, Chain::CablePulled));
    EXPECT_FALSE(alone.db.has_value());
    EXPECT_FALSE(alone.verdict.has_value());
}

TEST_F(StimulusJudgement, OfAToneAboveTheTrustedBandIsJudgedThere)
{
    // A THD tone the user set at 21 kHz at 44.1 kHz: a recording that stopped is told from one
    // that did not.
    g_options.THDF = 21000.0f;
    const std::unique_ptr<CTest> test = PreparedTest(kTestTHD, 44100);
    const std::unique_ptr<CWaveformData> played = test->GenerateOutput();
    const Alone exact = CheckAlone(kTestTHD, *played, *Through(*played, Chain::Exact));
    const Alone stopped = CheckAlone(kTestTHD, *played, *Through(*played, Chain::SilentFromTheMiddle));
    ASSERT_TRUE(exact.db.has_value());
    EXPECT_NEAR(*exact.db, 0.0f, 0.01f);
    EXPECT_FALSE(exact.verdict.has_value());
    EXPECT_EQ(stopped.verdict, StimulusVerdict::Stopped);
}

INSTANTIATE_TEST_SUITE_P(
    Chains, StimulusResponse,
    ::testing::Combine(::testing::Values(44100, 96000),
                       ::testing::Values(ChainCase{"Exact", Chain::Exact},
                                         ChainCase{"SixDbQuieter", Chain::SixDbQuieter},
                                         ChainCase{"BandLimited", Chain::BandLimited},
                                         ChainCase{"SilentFromTheMiddle", Chain::SilentFromTheMiddle},
                                         ChainCase{"CablePulled", Chain::CablePulled})),
    [](const ::testing::TestParamInfo<std::tuple<int, ChainCase>>& p) {
        return std::string(std::get<1>(p.param).name) + "At" + std::to_string(std::get<0>(p.param));
    });

// ---- the run's analysis ----

// A test as the results window and the message name it.
std::string Name(int id) { return Text(FindRunTestEntry(id)->rowEntry); }

// Every test of the program in one run: the stimulus tests and the noise test.
const std::vector<int> kRunIds = {kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT,
                                  kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS};

struct RunCase {
    const char* name;
    bool bandLimited;
    int silentFromTest;  // index into kRunIds of the test from whose middle on the recording is
                         // silent; -1: never
};

class MissingStimulusRun : public runtest::RunEnvironment, public ::testing::WithParamInterface<RunCase> {
protected:
    // The run signal of the tests through the card, and where each test's segment starts in it.
    std::unique_ptr<CWaveformData> Record(const RunCase& c, std::vector<int>& segmentStarts)
    {
        const CWaveformData* signal = driver.BuildTestSignal(kRunIds.data(), static_cast<std::uint32_t>(kRunIds.size()));
        DeviceImpairment card = c.bandLimited ? BandLimitedCard(44100.0) : DeviceImpairment{};
        card.formatCode = kFormatFloat32;
        card.left.delaySamples = card.right.delaySamples = 321;
        card.tailSamples = 44100;
        std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, card);
        const std::optional<runtest::RuleSync> sync = runtest::FindSyncByRule(*recording, driver.blockLength);
        EXPECT_TRUE(sync.has_value());
        int pos = sync ? sync->block : 0;
        for (const int id : kRunIds) {
            segmentStarts.push_back(pos);
            pos += driver.tests[static_cast<std::size_t>(id)]->length + driver.gapSamples;
        }
        return recording;
    }

    CSoundManager sound;
    RunTests driver{&sound};
};

TEST_P(MissingStimulusRun, GivesNoFigureFromSilenceAndNamesTheTestsOnce)
{
    const RunCase c = GetParam();
    sound.playFormat = sound.recordFormat = runtest::StreamFormat(44100, kFormatFloat32);
    std::vector<int> starts;
    const std::unique_ptr<CWaveformData> recording = Record(c, starts);
    std::set<std::string> missing;
    double stopSeconds = 0.0;
    if (c.silentFromTest >= 0) {
        // Every test from there on gives no figure, the noise test included.
        const auto k = static_cast<std::size_t>(c.silentFromTest);
        const int from = starts[k] + driver.tests[static_cast<std::size_t>(kRunIds[k])]->length / 2;
        recording->Zero(from, static_cast<int>(recording->count) - from);
        for (std::size_t j = k; j < kRunIds.size(); ++j)
            missing.insert(Name(kRunIds[j]));
        stopSeconds = (from - starts[0]) / 44100.0;
    }
    driver.AnalyzeResults(recording.get());

    for (const int id : kRunIds) {
        SCOPED_TRACE(Name(id));
        EXPECT_EQ(driver.results[static_cast<std::size_t>(id)] == nullptr, missing.count(Name(id)) == 1);
    }
    if (missing.empty()) {
        EXPECT_TRUE(messages.empty()) << messages[0].text;
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, Text(540));
    EXPECT_EQ(messages[0].flags, MB_ICONWARNING);
    const std::string during = Name(kRunIds[static_cast<std::size_t>(c.silentFromTest)]);
    const std::optional<double> seconds = testsupport::StoppedSeconds(messages[0].text, during);
    ASSERT_TRUE(seconds.has_value()) << messages[0].text;
    EXPECT_NEAR(*seconds, stopSeconds, 0.051);
    std::set<std::string> expected = missing;
    expected.insert(Text(541));
    expected.insert(FormatText(544, "%f%s", *seconds, during.c_str()));
    EXPECT_EQ(Lines(messages[0].text), expected);
    EXPECT_FALSE(progressLog.open);
}

INSTANTIATE_TEST_SUITE_P(Cards, MissingStimulusRun,
                         ::testing::Values(RunCase{"BandLimitedCard", true, -1},
                                           RunCase{"SilentAfterTheSync", false, 0},
                                           RunCase{"SilentFromTheDynamicRangeTest", false, 2},
                                           RunCase{"BandLimitedCardSilentFromTheSweptImd", true, 6}),
                         [](const ::testing::TestParamInfo<RunCase>& p) { return std::string(p.param.name); });

// ---- through a device ----

class MissingStimulusDeviceRun : public runtest::FakeDeviceRun {
protected:
    int Start(std::initializer_list<int> ids)
    {
        const std::vector<int> list(ids);
        return driver->RunTest(list.data(), static_cast<std::uint32_t>(list.size()), nullptr, kRunLoopback);
    }
    bool Has(int id) const { return driver->results[static_cast<std::size_t>(id)] != nullptr; }
};

// The lines of the message without the explanation that the recording stopped during `during`,
// which it must hold.
std::set<std::string> LinesBesideTheStop(const std::string& text, const std::string& during)
{
    std::set<std::string> lines = Lines(text);
    const std::optional<double> seconds = testsupport::StoppedSeconds(text, during);
    EXPECT_TRUE(seconds.has_value()) << text;
    if (seconds)
        lines.erase(FormatText(544, "%f%s", *seconds, during.c_str()));
    return lines;
}

TEST_F(MissingStimulusDeviceRun, RecordingThatStallsAfterTheSyncGivesNoFigureFromThereAndTheNextRunWorks)
{
    // The server stalls 0.25 s into the test block (the noise test's silence): digital zero
    // from there on. The noise test was recorded (in part) after the stall too.
    Fake().silentFrom = 44100;
    ASSERT_EQ(Start({kTestNoise, kTestTHD, kTestCT}), 1);
    Fake().EndPlayback();
    EXPECT_FALSE(Has(kTestNoise));
    EXPECT_FALSE(Has(kTestTHD));
    EXPECT_FALSE(Has(kTestCT));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(LinesBesideTheStop(messages[0].text, Name(kTestNoise)),
              (std::set<std::string>{Text(541), Name(kTestNoise), Name(kTestTHD), Name(kTestCT)}));
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_FALSE(driver->Running());
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());

    Fake().silentFrom = -1;
    ASSERT_EQ(Start({kTestNoise, kTestTHD, kTestCT}), 1);
    Fake().EndPlayback();
    EXPECT_TRUE(Has(kTestNoise) && Has(kTestTHD) && Has(kTestCT));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MissingStimulusDeviceRun, MonoModeGivesNoCrosstalkFigureAndSaysWhyOnce)
{
    g_options.UseMono = true;
    ASSERT_EQ(Start({kTestTHD, kTestCT}), 1);
    Fake().EndPlayback();
    EXPECT_TRUE(Has(kTestTHD));
    EXPECT_FALSE(Has(kTestCT));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, Text(540));
    EXPECT_EQ(Lines(messages[0].text), (std::set<std::string>{Text(541), Name(kTestCT), Text(543)}));

    // Mono mode shapes recordings only: a WAV file keeps its own right channel.
    const std::string path = temp.file("mono-mode.wav");
    const int ids[] = {kTestCT};
    driver->GenerateWavFile(ids, 1, path.c_str());
    driver->AnalyzeWavFile(ids, 1, path.c_str());
    EXPECT_TRUE(Has(kTestCT));
    EXPECT_EQ(messages.size(), 1u);
}

TEST_F(MissingStimulusDeviceRun, BothReasonsShareTheOneMessage)
{
    g_options.UseMono = true;
    Fake().silentFrom = 44100;
    ASSERT_EQ(Start({kTestNoise, kTestTHD, kTestCT}), 1);
    Fake().EndPlayback();
    EXPECT_FALSE(Has(kTestNoise));
    ASSERT_EQ(messages.size(), 1u);
    const std::string& text = messages[0].text;
    // The stalled tests with their reason, then the crosstalk test with its own.
    const std::string stalled = Name(kTestTHD) + "\n" + std::string(Text(544)).substr(0, std::string(Text(544)).find('%'));
    const std::string mono = Name(kTestCT) + "\n" + Text(543);
    ASSERT_NE(text.find(stalled), std::string::npos) << text;
    ASSERT_NE(text.find(mono), std::string::npos) << text;
    EXPECT_LT(text.find(stalled), text.find(mono));
}

}  // namespace
