// A test whose test signal does not come back in the recording (a sound server that stalled, a
// cable pulled) gives no figure, and one message names every such test of the run; the noise
// test, whose signal is silence, is measured as always; a band-limited card's results all land.
// In mono mode the crosstalk test gives no figure either, with its own reason in that message.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <set>
#include <sstream>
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

namespace {

using testsupport::Biquad;
using testsupport::DeviceImpairment;
using runtest::Fake;

constexpr int kStimulusTests[] = {kTestFR, kTestDR, kTestTHD, kTestIMD, kTestCT,
                                  kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS};

// Second-order Butterworth section (cookbook low-pass) of quality q.
Biquad LowPass(double fc, double q, double fs)
{
    const double w = 2 * std::numbers::pi * fc / fs;
    const double alpha = std::sin(w) / (2 * q);
    const double a0 = 1 + alpha;
    Biquad b;
    b.b0 = (1 - std::cos(w)) / 2 / a0;
    b.b1 = (1 - std::cos(w)) / a0;
    b.b2 = b.b0;
    b.a1 = -2 * std::cos(w) / a0;
    b.a2 = (1 - alpha) / a0;
    return b;
}

// First-order high-pass by the bilinear transform.
Biquad HighPass(double fc, double fs)
{
    const double k = std::tan(std::numbers::pi * fc / fs);
    Biquad b;
    b.b0 = 1 / (1 + k);
    b.b1 = -b.b0;
    b.a1 = (k - 1) / (k + 1);
    return b;
}

// A band-limited card: an 8th-order Butterworth low-pass with its -3 dB point at 0.45 fs (the
// lowest corner a card's anti-alias filter has), and a 5 Hz DC-blocking high-pass twice (output
// and input coupling).
std::vector<Biquad> BandLimit(double fs)
{
    std::vector<Biquad> filters;
    for (const double q : {0.5098, 0.6013, 0.9000, 2.5629})
        filters.push_back(LowPass(0.45 * fs, q, fs));
    filters.push_back(HighPass(5.0, fs));
    filters.push_back(HighPass(5.0, fs));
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
        const std::optional<float> db = WeakestStimulusResponseDb(*played, *recorded, true);
        ASSERT_TRUE(db.has_value());
        switch (c.chain) {
        case Chain::Exact:
            EXPECT_NEAR(*db, 0.0f, 0.01f);
            break;
        case Chain::SixDbQuieter:
            EXPECT_NEAR(*db, -6.0f, 0.01f);
            break;
        case Chain::BandLimited:
            // Far inside the margin: the band edges weigh little in the power mean.
            EXPECT_GT(*db, -6.0f);
            EXPECT_LT(*db, 0.5f);
            break;
        case Chain::SilentFromTheMiddle:
            EXPECT_EQ(*db, -400.0f);
            break;
        case Chain::CablePulled:
            EXPECT_LT(*db, -kStimulusMarginDb - 10.0f);
            break;
        }
    }
}

class StimulusJudgement : public runtest::RunEnvironment {};

TEST_F(StimulusJudgement, OfTheNoiseTestsSilenceIsNotJudged)
{
    const std::unique_ptr<CTest> test = PreparedTest(kTestNoise, 44100);
    const std::unique_ptr<CWaveformData> played = test->GenerateOutput();
    const std::unique_ptr<CWaveformData> recorded = Through(*played, Chain::CablePulled);
    EXPECT_FALSE(WeakestStimulusResponseDb(*played, *recorded, true).has_value());
}

TEST_F(StimulusJudgement, OfAToneAboveTheTrustedBandIsJudgedThere)
{
    // A THD tone the user set at 21 kHz at 44.1 kHz: the band-limited card passes almost none of
    // it, and a recording that stopped is told from one that did not.
    g_options.THDF = 21000.0f;
    const std::unique_ptr<CTest> test = PreparedTest(kTestTHD, 44100);
    const std::unique_ptr<CWaveformData> played = test->GenerateOutput();
    const std::optional<float> exact = WeakestStimulusResponseDb(*played, *Through(*played, Chain::Exact), true);
    const std::optional<float> stopped =
        WeakestStimulusResponseDb(*played, *Through(*played, Chain::SilentFromTheMiddle), true);
    ASSERT_TRUE(exact && stopped);
    EXPECT_NEAR(*exact, 0.0f, 0.01f);
    EXPECT_EQ(*stopped, -400.0f);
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

// The lines of a message.
std::set<std::string> Lines(const std::string& text)
{
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty())
            lines.insert(line);
    return lines;
}

std::string Name(int id) { return Text(FindRunTestEntry(id)->nameEntry); }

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
    if (c.silentFromTest >= 0) {
        const auto k = static_cast<std::size_t>(c.silentFromTest);
        const int from = starts[k] + driver.tests[static_cast<std::size_t>(kRunIds[k])]->length / 2;
        recording->Zero(from, static_cast<int>(recording->count) - from);
        for (std::size_t j = k; j < kRunIds.size(); ++j)
            if (kRunIds[j] != kTestNoise)
                missing.insert(Name(kRunIds[j]));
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
    std::set<std::string> expected = missing;
    expected.insert(Text(541));
    expected.insert(FormatText(542, "%d", kStimulusMarginDb));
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

TEST_F(MissingStimulusDeviceRun, RecordingThatStallsAfterTheSyncLandsTheNoiseOnlyAndTheNextRunWorks)
{
    // The server stalls 0.25 s into the test block (the noise test's silence): digital zero
    // from there on.
    Fake().silentFrom = 44100;
    ASSERT_EQ(Start({kTestNoise, kTestTHD, kTestCT}), 1);
    Fake().EndPlayback();
    EXPECT_TRUE(Has(kTestNoise));
    EXPECT_FALSE(Has(kTestTHD));
    EXPECT_FALSE(Has(kTestCT));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Lines(messages[0].text),
              (std::set<std::string>{Text(541), Name(kTestTHD), Name(kTestCT), FormatText(542, "%d", kStimulusMarginDb)}));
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
    EXPECT_TRUE(Has(kTestNoise));
    ASSERT_EQ(messages.size(), 1u);
    const std::string& text = messages[0].text;
    // The stalled tests with their reason, then the crosstalk test with its own.
    const std::string stalled = Name(kTestTHD) + "\n" + FormatText(542, "%d", kStimulusMarginDb);
    const std::string mono = Name(kTestCT) + "\n" + Text(543);
    ASSERT_NE(text.find(stalled), std::string::npos) << text;
    ASSERT_NE(text.find(mono), std::string::npos) << text;
    EXPECT_LT(text.find(stalled), text.find(mono));
}

}  // namespace
