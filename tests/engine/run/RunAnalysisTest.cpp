// Analysis of a recorded run: cutting into the tests' segments, the clipping warning, a block
// too short for its tests, failures of the sync search and of a test's analysis, and WAV files
// (RunMode 4).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/files/WaveFile.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/SyncRule.h"
#include "tests/support/SimulatedDevice.h"

using runtest::MarkerTest;

namespace {

// At 44100 Hz this is 0.3 s (0.3 * 44100), so it holds only for signals built at that rate; the
// 48000 Hz WAV test below expects 14400 instead.
constexpr int kGap = 13230;
// The three lengths differ so that a segment cut with another test's length or offset cannot pass
// unnoticed. Entry i of each of these arrays belongs to the same test, in the order the tests are
// played.
constexpr int kLengths[3] = {1000, 2500, 777};
constexpr float kMarkers[3] = {0.1f, 0.2f, 0.3f};
constexpr int kIds[3] = {kTestNoise, kTestDR, kTestIMD};

// Fixture that puts three marker tests into the driver in place of real measurements. Each marker
// test contributes a known signal and keeps the samples, rate and format it is later handed, so a
// test can build the run signal, pass it through the simulated device, let the driver analyse it
// and compare what arrived with what was recorded.
class RunAnalysis : public runtest::RunEnvironment {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        // Segments are compared with the recording sample for sample, so the levels must reach the
        // tests unscaled. Set after the base SetUp so that nothing done there can override it.
        g_options.Normalize = false;
        for (int i = 0; i < 3; ++i) {
            auto test = std::make_unique<MarkerTest>(kLengths[i], kMarkers[i]);
            // The raw pointer is taken before the move, because the driver owns the test
            // afterwards. It stays valid as long as that slot of driver.tests is not replaced.
            markers[i] = test.get();
            driver.tests[static_cast<std::size_t>(kIds[i])] = std::move(test);
        }
    }

    // The three marker tests' run signal, delayed by the device, as recorded.
    std::unique_ptr<CWaveformData> Record(int delay)
    {
        // Besides returning the signal, this call prepares the driver for the analysis: the tests
        // read driver.blockLength only after Record.
        const CWaveformData* s = driver.BuildTestSignal(kIds, 3);
        testsupport::DeviceImpairment d;
        d.left.delaySamples = delay;
        d.right.delaySamples = delay;
        d.tailSamples = 44100;
        return testsupport::Simulate(*s, d);
    }

    // AnalyzeResults is called directly here, so the window its caller would have opened is opened
    // by hand. Without it, a check that the window is closed at the end would prove nothing.
    void OpenProgress() { driver.progress.Begin(GetMainWindow()); }

    CSoundManager sound;
    // Declared after sound because it holds a pointer to it: members are destroyed in reverse
    // order, so the driver goes first.
    RunTests driver{&sound};
    MarkerTest* markers[3] = {};
};

TEST_F(RunAnalysis, EachSegmentIsCutAtTheBlockStartPlusItsOffset)
{
    // A delay other than zero makes the block start depend on where the sync tone is found, not on
    // a fixed position.
    const std::unique_ptr<CWaveformData> recording = Record(1234);
    const std::optional<runtest::RuleSync> rule = runtest::FindSyncByRule(*recording, driver.blockLength);
    ASSERT_TRUE(rule.has_value());
    // AnalyzeResults gets a copy because it takes a pointer to non-const samples; the untouched
    // recording remains the reference for the comparison below.
    const std::unique_ptr<CWaveformData> analysed = runtest::CopyWaveform(*recording);
    OpenProgress();
    driver.AnalyzeResults(analysed.get());

    // Runs through 0, 14230 (1000 + 13230) and 29960 (14230 + 2500 + 13230), relative to the block
    // start.
    int offset = 0;
    for (int i = 0; i < 3; ++i) {
        const MarkerTest& m = *markers[i];
        ASSERT_EQ(m.receivedLeft.size(), static_cast<std::size_t>(kLengths[i]));
        for (int k = 0; k < kLengths[i]; ++k) {
            ASSERT_EQ(m.receivedLeft[k], recording->left[rule->block + offset + k]) << i << " " << k;
            ASSERT_EQ(m.receivedRight[k], recording->right[rule->block + offset + k]) << i << " " << k;
        }
        EXPECT_EQ(m.receivedRate, 44100.0f);
        // Only the last Prepare call counts here, the one in force when the segment was analysed.
        EXPECT_EQ(m.prepareRates.back(), 44100.0f);
        EXPECT_NE(driver.results[static_cast<std::size_t>(kIds[i])], nullptr);
        offset += kLengths[i] + kGap;
    }
    EXPECT_FALSE(progressLog.open);
    EXPECT_EQ(progressLog.texts.back(), Text(264));
    // The last three values fit 90 + 10 * i / 3 in whole numbers for i = 0, 1, 2; another number
    // of tests would give other steps.
    EXPECT_EQ(progressLog.percents, (std::vector<int>{90, 90, 93, 96}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunAnalysis, ClippedSamplesAreReportedOnceAndTheAnalysisGoesOn)
{
    std::unique_ptr<CWaveformData> recording = Record(0);
    const std::optional<runtest::RuleSync> rule = runtest::FindSyncByRule(*recording, driver.blockLength);
    ASSERT_TRUE(rule.has_value());
    // One sample in a hundred of the block beyond 0.99 on the right channel.
    int clipped = 0;
    // The count is the block length divided by 100, rounded up: a block of 250 samples would get 3
    // (k = 0, 100, 200), which is 1.2 %. The negative value on the right channel alone shows that
    // magnitude counts and that both channels are looked at.
    for (int k = 0; k < driver.blockLength; k += 100, ++clipped)
        recording->right[rule->block + k] = -0.995f;
    driver.AnalyzeResults(recording.get());

    ASSERT_EQ(messages.size(), 1u);
    // The share is of the block's length, not of the samples of both channels together, which
    // would halve it.
    const double percent = clipped * 100.0 / driver.blockLength;
    EXPECT_EQ(messages[0].text, FormatText(323, "%f", percent));
    EXPECT_EQ(messages[0].caption, Text(322));
    EXPECT_EQ(messages[0].flags, MB_ICONWARNING);
    for (int id : kIds)
        EXPECT_NE(driver.results[static_cast<std::size_t>(id)], nullptr);
}

TEST_F(RunAnalysis, SamplesAtTheClippingLimitAreNotClipped)
{
    std::unique_ptr<CWaveformData> recording = Record(0);
    const std::optional<runtest::RuleSync> rule = runtest::FindSyncByRule(*recording, driver.blockLength);
    ASSERT_TRUE(rule.has_value());
    // The limit itself still passes, so the comparison must be strict and made in float: 0.99f is
    // about 0.9900000095, which is already greater than the double 0.99.
    recording->left[rule->block + 5] = 0.99f;
    driver.AnalyzeResults(recording.get());
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunAnalysis, TestWhoseSegmentPassesTheBlockEndAndLaterOnesGetNoResult)
{
    const std::unique_ptr<CWaveformData> recording = Record(0);
    // One sample less than the third segment needs: it ends at 29960 + 777 = 30737 and the block
    // at 30736. Set after Record, since building the signal comes first and the analysis goes by
    // this value.
    driver.blockLength = kLengths[0] + kGap + kLengths[1] + kGap + kLengths[2] - 1;
    OpenProgress();
    driver.AnalyzeResults(recording.get());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Text(324));
    EXPECT_EQ(messages[0].caption, Text(302));
    EXPECT_NE(driver.results[kTestNoise], nullptr);
    EXPECT_NE(driver.results[kTestDR], nullptr);
    EXPECT_EQ(driver.results[kTestIMD], nullptr);
    // The third test was not handed a truncated segment; it received no samples at all.
    EXPECT_TRUE(markers[2]->receivedLeft.empty());
    EXPECT_FALSE(progressLog.open);
}

// Silence long enough for the block, and silence too short for it (a device that gave little
// back): both say that the sync tone was not found, never that the recording is too short.
TEST_F(RunAnalysis, RecordingWithoutSyncTonePassesItsTextOnAsTheOnlyMessage)
{
    // The recording is dropped; the call is made for the state that building the signal leaves in
    // the driver.
    Record(0);
    for (const int count : {300000, 40000, 0}) {
        SCOPED_TRACE(count);
        CWaveformData silence(count);
        silence.sampleRate = 44100.0f;
        silence.Zero(0, count);
        // Opened anew in each pass, because the failure of the pass before has closed it.
        OpenProgress();
        try {
            driver.AnalyzeResults(&silence);
            ADD_FAILURE() << "no exception";
        } catch (const std::string& text) {
            EXPECT_EQ(text, std::string(Text(308)) + "\n" + Text(309) + "\n" + FormatText(548, "%d", 1000));
        }
        EXPECT_TRUE(messages.empty()) << "the caller shows the specific text, once";
        EXPECT_FALSE(progressLog.open);
        for (const auto& result : driver.results)
            EXPECT_EQ(result, nullptr);
    }
}

TEST_F(RunAnalysis, TestAnalysisFailureClosesTheProgressWindowAndPassesOn)
{
    const std::unique_ptr<CWaveformData> recording = Record(0);
    // The middle test fails, so the result stored before it must survive while its own slot stays
    // empty.
    markers[1]->throwOnAnalyze = true;
    OpenProgress();
    try {
        driver.AnalyzeResults(recording.get());
        ADD_FAILURE() << "no exception";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "analysis failed");
    }
    EXPECT_FALSE(progressLog.open);
    EXPECT_NE(driver.results[kTestNoise], nullptr);
    EXPECT_EQ(driver.results[kTestDR], nullptr);
    EXPECT_TRUE(messages.empty());
}

// Here the sync tone is in the recording but the block does not fit. Unlike a missing tone, this
// is not thrown to the caller: AnalyzeResults shows the message itself and returns normally.
TEST_F(RunAnalysis, RecordingTooShortEndsWithAMessageAndNoResults)
{
    const std::unique_ptr<CWaveformData> recording = Record(0);
    CWaveformData shortRecording(40000);
    shortRecording.sampleRate = 44100.0f;
    std::copy_n(recording->left, 40000, shortRecording.left);
    std::copy_n(recording->right, 40000, shortRecording.right);
    OpenProgress();
    driver.AnalyzeResults(&shortRecording);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, Text(326));
    EXPECT_FALSE(progressLog.open);
    for (const auto& result : driver.results)
        EXPECT_EQ(result, nullptr);
}

// ---- WAV files ----

TEST_F(RunAnalysis, WavFileIsAnalysedAtItsOwnRateWithItsFinalSecond)
{
    sound.playFormat = sound.recordFormat = runtest::StreamFormat(44100, 16);
    // The signal as played at 48000 Hz elsewhere, recorded with a delay into a float file.
    RunTests generator(&sound);
    for (int i = 0; i < 3; ++i)
        generator.tests[static_cast<std::size_t>(kIds[i])] =
            std::make_unique<MarkerTest>(kLengths[i], kMarkers[i]);
    // Must precede BuildTestSignal, which takes its rate from the play format.
    sound.playFormat = runtest::StreamFormat(48000, 16);
    const CWaveformData* s = generator.BuildTestSignal(kIds, 3);
    testsupport::DeviceImpairment d;
    d.left.delaySamples = d.right.delaySamples = 4800;
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*s, d);
    const std::string path = temp.file("recorded.wav");
    WaveFile out;
    ASSERT_TRUE(WriteWave(out, path.c_str(), *recording, runtest::StreamFormat(48000, kFormatFloat32)));

    sound.playFormat = runtest::StreamFormat(44100, 16);  // the devices' format does not matter
    // A leftover result of a test that is not among kIds; the analysis must clear it too.
    driver.results[kTestFR] = std::make_unique<runtest::MarkerResult>();
    driver.AnalyzeWavFile(kIds, 3, path.c_str());

    EXPECT_EQ(driver.results[kTestFR], nullptr);
    EXPECT_EQ(driver.gapSamples, 14400);
    // 81077 samples: one second at 48000 Hz, the two gaps between three tests, and the three
    // lengths. A driver that used the devices' 44100 Hz would get 13230 for the gap.
    EXPECT_EQ(driver.blockLength, 48000 + 2 * 14400 + 1000 + 2500 + 777);
    for (int i = 0; i < 3; ++i) {
        const MarkerTest& m = *markers[i];
        EXPECT_NE(driver.results[static_cast<std::size_t>(kIds[i])], nullptr);
        EXPECT_EQ(m.receivedRate, 48000.0f);
        EXPECT_EQ(m.prepareRates.back(), 48000.0f);
        EXPECT_EQ(m.analysisFormat.formatCode, kFormatFloat32);  // the float file's format code
        ASSERT_EQ(m.receivedLeft.size(), static_cast<std::size_t>(kLengths[i]));
        // The middle of each segment lies well inside the test's signal.
        EXPECT_EQ(m.receivedLeft[kLengths[i] / 2], kMarkers[i]);
        // The right channel carries the negated marker, so swapped channels would show.
        EXPECT_EQ(m.receivedRight[kLengths[i] / 2], -kMarkers[i]);
    }
    // The complete list of texts, with no OpenProgress before it: AnalyzeWavFile opens the window
    // itself.
    EXPECT_EQ(progressLog.texts, (std::vector<std::string>{Text(248), Text(249), Text(264)}));
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunAnalysis, UnreadableWavFileShowsTheReadersText)
{
    // Checked again at the end: old results go even when the file cannot be read, so they cannot
    // be taken for those of the new file.
    driver.results[kTestNoise] = std::make_unique<runtest::MarkerResult>();
    driver.AnalyzeWavFile(kIds, 3, temp.file("none.wav").c_str());
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Text(291));
    EXPECT_EQ(messages[0].caption, Text(301));
    EXPECT_EQ(messages[0].flags, MB_ICONWARNING);
    EXPECT_EQ(driver.results[kTestNoise], nullptr);
    EXPECT_FALSE(progressLog.open);
}

TEST_F(RunAnalysis, WavFileWithoutTestSignalShowsOneAnalysisMessage)
{
    CWaveformData silence(400000);
    silence.sampleRate = 44100.0f;
    silence.Zero(0, 400000);
    const std::string path = temp.file("silence.wav");
    WaveFile out;
    ASSERT_TRUE(WriteWave(out, path.c_str(), silence, runtest::StreamFormat(44100, 16)));
    driver.AnalyzeWavFile(kIds, 3, path.c_str());
    ASSERT_EQ(messages.size(), 1u) << "one message, the one of the WAV file";
    // The text that AnalyzeResults throws when it finds no sync tone, here caught by
    // AnalyzeWavFile and shown behind its own introduction.
    EXPECT_EQ(messages[0].text, std::string(Text(303)) + "\n\n" + Text(308) + "\n" + Text(309) + "\n" +
                                    FormatText(548, "%d", 1000));
    EXPECT_EQ(messages[0].caption, Text(302));
    EXPECT_EQ(messages[0].flags, MB_ICONWARNING);
    EXPECT_FALSE(progressLog.open);
}

}  // namespace
