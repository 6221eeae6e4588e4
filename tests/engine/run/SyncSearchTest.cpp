// Locating the test block in a recording by its sync tone: the run signal passes through a
// simulated device (delay, gain, polarity, noise) and the block must be found at the sample the
// search rule gives, computed here independently, with the THD figures of the offline analysis
// of the same samples.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd/TestTHD.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/SyncRule.h"
#include "tests/support/SimulatedDevice.h"

using testsupport::ChannelImpairment;
using testsupport::DeviceImpairment;
using runtest::CopyWaveform;
using runtest::FindSyncByRule;
using runtest::kSyncHalfPeriod;
using runtest::kTrueBlockStart;
using runtest::RuleSync;

namespace {

ChannelImpairment Channel(double gainDb, bool invert, double noiseRms = 0.0)
{
    ChannelImpairment c;
    c.gainDb = gainDb;
    c.invert = invert;
    c.noiseRms = noiseRms;
    return c;
}

// One row of the device table. The delay stands apart from the channels because Record writes it
// into both, over whatever their own field held.
struct SyncCase {
    const char* name;
    int delay;
    ChannelImpairment left;
    ChannelImpairment right;
    bool normalize;
};

void PrintTo(const SyncCase& c, std::ostream* os) { *os << c.name; }

// Each test gets its own sound manager and driver, and records through Record. That call also
// builds the signal, so driver.blockLength is read after it.
class SyncSearch : public runtest::RunEnvironment, public ::testing::WithParamInterface<SyncCase> {
protected:
    // The run signal of the THD test through the device, delayed on both channels.
    std::unique_ptr<CWaveformData> Record(const ChannelImpairment& left,
                                          const ChannelImpairment& right, int delay, int tail = 0)
    {
        const int ids[] = {kTestTHD};
        const CWaveformData* s = driver.BuildTestSignal(ids, 1);
        DeviceImpairment d;
        d.left = left;
        d.right = right;
        d.left.delaySamples = delay;
        d.right.delaySamples = delay;
        d.tailSamples = tail;
        return testsupport::Simulate(*s, d);
    }

    // Declared before the driver, which keeps a pointer to it: members are built in this order and
    // destroyed in reverse.
    CSoundManager sound;
    RunTests driver{&sound};
};

// Three comparisons on one recording: the rule against the known delay, RemoveSync against the
// rule sample by sample, and the driver's full analysis against a THD test fed with the same
// samples by hand.
TEST_P(SyncSearch, BlockIsFoundWhereTheRulePutsItAndAnalysedAsOffline)
{
    const SyncCase& c = GetParam();
    g_options.Normalize = c.normalize;
    const std::unique_ptr<CWaveformData> recording = Record(c.left, c.right, c.delay);
    const int blockLength = driver.blockLength;
    const std::optional<RuleSync> rule = FindSyncByRule(*recording, blockLength);
    ASSERT_TRUE(rule.has_value());
    // First principles: within a window of where the block was put.
    EXPECT_NEAR(rule->block, c.delay + kTrueBlockStart, kSyncHalfPeriod);

    // RemoveSync applies the normalisation gain to the buffer it is given, so it gets a copy and
    // the recording stays as the reference.
    const std::unique_ptr<CWaveformData> searched = CopyWaveform(*recording);
    // 7 is neither of the valid results 0 and 1, so a flag that RemoveSync left unwritten would
    // fail the checks below.
    std::uint8_t polarity[2] = {7, 7};
    const std::unique_ptr<CWaveformData> block =
        driver.RemoveSync(searched.get(), blockLength, &polarity[0], &polarity[1]);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(polarity[0], c.left.invert ? 1 : 0);
    EXPECT_EQ(polarity[1], c.right.invert ? 1 : 0);

    const float gainDb = driver.runRecord.normalizationGainDb;
    if (c.normalize)
        EXPECT_NEAR(gainDb, runtest::NormalizationByRule(*recording, *rule), 1e-4);
    else
        EXPECT_EQ(gainDb, 0.0f);
    // Taken from the driver's own gain, not from the rule's, which agrees only within 1e-4 dB.
    // That is what lets the samples below be compared for exact equality.
    const float g = DbToAmplitude(gainDb);
    ASSERT_EQ(block->count, static_cast<std::uint32_t>(blockLength));
    for (int i = 0; i < blockLength; ++i) {
        // ASSERT ends the test at the first wrong sample; a block that is off by one would
        // otherwise report nearly every index.
        ASSERT_EQ(block->left[i], recording->left[rule->block + i] * g) << i;
        ASSERT_EQ(block->right[i], recording->right[rule->block + i] * g) << i;
    }

    // The whole analysis through the driver against the THD test on the same samples.
    const std::unique_ptr<CWaveformData> analysed = CopyWaveform(*recording);
    const int ids[] = {kTestTHD};
    // This call searches for the sync tone and normalises by itself, hence the second untouched
    // copy. Handing it the searched one would apply the gain twice.
    driver.AnalyzeGeneratedSignal(analysed.get(), ids, 1);
    const auto* result = dynamic_cast<const TestDataTHD*>(driver.results[kTestTHD].get());
    ASSERT_NE(result, nullptr);

    CTestTHD offline;
    offline.signalFormat = offline.analysisFormat = sound.playFormat;
    offline.Prepare(static_cast<float>(sound.playFormat.sampleRate));
    // The length is read after Prepare. The segment starts at the block's first sample, as THD is
    // the only test in the signal.
    CWaveformData segment(offline.length);
    segment.sampleRate = recording->sampleRate;
    for (int i = 0; i < offline.length; ++i) {
        segment.left[i] = recording->left[rule->block + i] * g;
        segment.right[i] = recording->right[rule->block + i] * g;
    }
    const std::unique_ptr<TestData> expected = offline.AnalyzeInput(&segment);
    // A cast to a reference throws on a wrong type, so the test fails here instead of reading
    // through a null pointer.
    const auto& e = dynamic_cast<const TestDataTHD&>(*expected);
    for (int ch = 0; ch < 2; ++ch) {
        EXPECT_FLOAT_EQ(result->thdPercent[ch], e.thdPercent[ch]);
        EXPECT_FLOAT_EQ(result->thdNoisePercent[ch], e.thdNoisePercent[ch]);
        EXPECT_FLOAT_EQ(result->thdNoiseWeightedPercent[ch], e.thdNoiseWeightedPercent[ch]);
    }
    // The same polarity as from RemoveSync above, this time as the full analysis leaves it in the
    // run record.
    EXPECT_EQ(driver.runRecord.polarity[0], c.left.invert ? 1 : 0);
    EXPECT_EQ(driver.runRecord.polarity[1], c.right.invert ? 1 : 0);
    EXPECT_TRUE(messages.empty());
}

// The tone's RMS is -9 dBFS at 0 dB gain, so Minus8dB leaves it at -17, just 1 dB above the search
// threshold. Odd delays such as 1 and 7777 fall between the search's steps of 2. In
// NormalizeWithNoise the louder left channel decides: its tone peaks near -8 dBFS and asks for
// about +2 dB.
INSTANTIATE_TEST_SUITE_P(
    Devices, SyncSearch,
    ::testing::Values(
        SyncCase{"NoDelay", 0, Channel(0, false), Channel(0, false), false},
        SyncCase{"OneSample", 1, Channel(0, false), Channel(0, false), false},
        SyncCase{"Latency1024", 1024, Channel(0, false), Channel(0, false), false},
        SyncCase{"HalfSecond", 22050, Channel(0, false), Channel(0, false), false},
        SyncCase{"OneSecond", 44100, Channel(0, false), Channel(0, false), false},
        SyncCase{"Minus8dB", 300, Channel(-8, false), Channel(-8, false), false},
        SyncCase{"Plus2dB", 300, Channel(2, false), Channel(2, false), false},
        SyncCase{"LeftInverted", 500, Channel(0, true), Channel(0, false), false},
        SyncCase{"RightInverted", 500, Channel(0, false), Channel(0, true), false},
        SyncCase{"BothInverted", 7777, Channel(-3, true), Channel(-1, true), false},
        SyncCase{"Noise", 5000, Channel(0, false, 1e-3), Channel(0, true, 1e-3), false},
        SyncCase{"NormalizeMinus6dB", 2000, Channel(-6, false), Channel(-6, false), true},
        SyncCase{"NormalizeWithNoise", 3000, Channel(-2, false, 3e-4), Channel(-4, true, 3e-4), true}),
    [](const ::testing::TestParamInfo<SyncCase>& p) { return std::string(p.param.name); });

// Shares the recording helper and the driver, but its tests are TEST_F and have no parameter, so
// GetParam must not be called in them.
class SyncFailures : public SyncSearch {};

// The right channel keeps its full level, so the refusal also shows that a good tone there does
// not stand in for a weak one on the left.
TEST_F(SyncFailures, SyncToneBelowTheSearchThresholdIsNotFound)
{
    // At -12 dB the tone's RMS is -21 dBFS, below the -18 dBFS of the search.
    const std::unique_ptr<CWaveformData> recording = Record(Channel(-12, false), Channel(0, false), 100);
    std::uint8_t polarity[2] = {};
    try {
        driver.RemoveSync(recording.get(), driver.blockLength, &polarity[0], &polarity[1]);
        // Reached only when RemoveSync returns normally. An exception of another type passes the
        // handler below and fails the test too.
        ADD_FAILURE() << "no exception";
    } catch (const std::string& text) {
        EXPECT_EQ(text, std::string(Text(308)) + "\n" + Text(309) + "\n" + FormatText(548, "%d", 1000));
    }
}

// Unlike a missing tone, which throws its text, this case returns null and tells the user through
// a single message box. The sync tone itself is intact here, so the length alone causes the
// refusal.
TEST_F(SyncFailures, RecordingShorterThanTheBlockIsRefusedWithAMessage)
{
    const std::unique_ptr<CWaveformData> recording = Record(Channel(0, false), Channel(0, false), 0);
    std::uint8_t polarity[2] = {};
    // Room for 0.75 s and the block, less one sample.
    const int blockLength = static_cast<int>(recording->count) - kTrueBlockStart + 1;
    EXPECT_EQ(driver.RemoveSync(recording.get(), blockLength, &polarity[0], &polarity[1]), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Text(325));
    EXPECT_EQ(messages[0].caption, Text(326));
    EXPECT_EQ(messages[0].flags, MB_ICONWARNING);
}

TEST_F(SyncFailures, BlockRunningPastTheRecordingEndsInSilence)
{
    const std::unique_ptr<CWaveformData> recording = Record(Channel(0, false), Channel(0, false), 600);
    // The length fits a block that starts at 33075, but the delay of 600 moves the start to about
    // 33675. Some 600 samples at the block's end therefore have no recording behind them.
    const int blockLength = static_cast<int>(recording->count) - kTrueBlockStart;  // just fits
    const std::optional<RuleSync> rule = FindSyncByRule(*recording, blockLength);
    ASSERT_TRUE(rule.has_value());
    // Makes sure the overrun really occurs; without it the loop below could pass without reaching
    // the silent part.
    ASSERT_GT(rule->block + blockLength, static_cast<int>(recording->count));
    const std::unique_ptr<CWaveformData> copy = CopyWaveform(*recording);
    std::uint8_t polarity[2] = {};
    // Without a gain the block must equal the recording's samples as they are.
    g_options.Normalize = false;
    const std::unique_ptr<CWaveformData> block =
        driver.RemoveSync(copy.get(), blockLength, &polarity[0], &polarity[1]);
    ASSERT_NE(block, nullptr);
    const int inside = static_cast<int>(recording->count) - rule->block;
    for (int i = 0; i < blockLength; ++i) {
        // The condition also keeps the test itself from reading beyond the recording.
        const float expected = i < inside ? recording->left[rule->block + i] : 0.0f;
        ASSERT_EQ(block->left[i], expected) << i;
    }
}

TEST_F(SyncFailures, NormalizationStopsWhereTheLoudestSampleReachesFullScale)
{
    g_options.Normalize = true;
    // Sync tone peak at -12 dBFS would ask for +6 dB; a sample at 0.9 allows only -20 lg 0.9.
    std::unique_ptr<CWaveformData> recording = Record(Channel(-6, false), Channel(-6, false), 0);
    // The loud sample is negative, on the right channel and far from the tone, so the limit holds
    // only if the driver takes absolute values over both channels and the whole recording.
    recording->right[recording->count - 10] = -0.9f;
    std::uint8_t polarity[2] = {};
    ASSERT_NE(driver.RemoveSync(recording.get(), driver.blockLength, &polarity[0], &polarity[1]), nullptr);
    EXPECT_NEAR(driver.runRecord.normalizationGainDb, -20.0 * std::log10(0.9), 1e-5);
    // The gain has reached the caller's buffer: 0.9 times 1.111 gives full scale, with the sign
    // kept.
    EXPECT_NEAR(recording->right[recording->count - 10], -1.0f, 1e-6);
}

}  // namespace

namespace {

// Recordings that hold no run signal (noise bursts of random level and length, silence, an
// empty one) end in a refusal, the sync text or a block: never anything else.
TEST_F(SyncFailures, ArbitraryRecordingsAreRefusedOrSearchedCleanly)
{
    const int ids[] = {kTestTHD};
    // Called for the block length it leaves in the driver; the signal itself is not used.
    driver.BuildTestSignal(ids, 1);
    std::mt19937 rng(2024);
    // Up to three block lengths, so that recordings both shorter and longer than a block occur.
    std::uniform_int_distribution<int> length(0, 3 * driver.blockLength);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    for (int round = 0; round < 40; ++round) {
        const int n = round == 0 ? 0 : length(rng);
        CWaveformData recording(n);
        recording.sampleRate = 44100.0f;
        // Every fourth round is silent, and round 0 is empty as well.
        const float a = round % 4 == 0 ? 0.0f : level(rng);
        std::uniform_real_distribution<float> sample(-a, a);
        for (int i = 0; i < n; ++i) {
            // The left channel has 4000 samples of noise, then 8000 of silence, shifted by the
            // round: in round 1 the noise fills samples 4000 to 7999, then 16000 to 19999. Uniform
            // noise of peak a has an RMS of a/√3, so bursts above about 0.22 tend to pass the -18
            // dBFS threshold and look like a tone that ends.
            const bool burst = (i / 4000) % 3 == round % 3;
            recording.left[i] = burst ? sample(rng) : 0.0f;
            recording.right[i] = sample(rng);
        }
        std::uint8_t polarity[2] = {};
        try {
            const std::unique_ptr<CWaveformData> block =
                driver.RemoveSync(&recording, driver.blockLength, &polarity[0], &polarity[1]);
            if (block) {
                // The block has its full length even where the recording ends before it does.
                EXPECT_EQ(block->count, static_cast<std::uint32_t>(driver.blockLength));
            }
        } catch (const std::string& text) {
            EXPECT_EQ(text, std::string(Text(308)) + "\n" + Text(309) + "\n" + FormatText(548, "%d", 1000));
        }
        // Holds after a refusal or an exception too, since both flags start at 0.
        EXPECT_LE(polarity[0], 1);
        EXPECT_LE(polarity[1], 1);
    }
}

}  // namespace
