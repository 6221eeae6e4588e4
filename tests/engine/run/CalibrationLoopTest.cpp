// The level adjustment loop of the test-run driver on an in-process plug-in: rounds repeat until
// the level window ends them, then the ticked tests follow (or not, after Cancel); the
// playback-only loop until "Done"; the recording-only loop; failures to start or restart; the
// calibration signal written to a WAV file.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/WaveformData.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/calibration/TestCalibrat.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/files/WaveFile.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/run/CalibrationFakes.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/engine/run/FakePlugin.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/RunWindowStub.h"

using runtest::Delivery;
using runtest::DeliveryName;
using runtest::Fake;
using runtest::PumpMessages;
using Calls = std::vector<std::string>;

namespace {

constexpr int kRate = 44100;
// Ten seconds of bursts, 441000 samples per channel.
constexpr int kBurstsLength = 10 * kRate;
constexpr int kRecordingRound = 105840;  // 2.4 s at 44100 Hz

// Recording is opened and started before playback, so it is already running when the first sample
// of the tone is played.
const Calls kLoopbackStart{"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay"};
// Between rounds the streams are restarted but not reopened. The closing sequence below begins
// with the same three calls and differs only in closing both streams instead of starting them
// again.
const Calls kLoopbackRound{"PlayFinished", "FinishRec", "RecFinished", "StartRec", "StartPlay"};
const Calls kLoopbackEnd{"PlayFinished", "FinishRec", "RecFinished", "CloseWavePlay", "CloseWaveRec"};

// Lets a test spell out a whole run as start, rounds and end, and compare it with the device's
// call log in one step.
Calls Join(std::initializer_list<Calls> parts)
{
    Calls all;
    for (const Calls& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

class CalibrationLoop : public runtest::FakeDeviceRun {
protected:
    void SetUp() override
    {
        // The window factories are in place before the base fixture is set up and are removed
        // after it is torn down, so no real window can be asked for in between.
        windows = std::make_unique<runtest::CalibrationWindowFakes>();
        FakeDeviceRun::SetUp();
        // Different gains on the two channels make swapped channels show up in the displayed
        // levels.
        Fake().cable.left.gainDb = -2.0;
        Fake().cable.right.gainDb = -2.5;
        Fake().cable.left.delaySamples = Fake().cable.right.delaySamples = 1500;
    }
    void TearDown() override
    {
        // The driver goes first, so that the windows it closes on its way out are counted as
        // closed. The fakes go last, because the windows report to them.
        driver.reset();
        EXPECT_EQ(windows->OpenWindows(), 0);
        FakeDeviceRun::TearDown();
        windows.reset();
    }

    // A level adjustment is started like any other test, as a run with a single id. Returns what
    // RunTest returns: 1 when started, 0 when not.
    int StartCalibration(int mode)
    {
        const int ids[] = {kTestCalibration};
        return driver->RunTest(ids, 1, nullptr, mode);
    }
    // What the main window does when a level adjustment has ended: the ticked tests (here the
    // THD test) follow unless the level window was cancelled. 1 when they started.
    int FollowWithTheTickedTests(int mode)
    {
        // Nothing follows while the loop still runs or after it was cancelled.
        if (driver->calibrationLoop || driver->calibrationCancelled)
            return 0;
        const int ids[] = {kTestTHD};
        return driver->RunTest(ids, 1, nullptr, mode);
    }
    void EndPlayback()
    {
        Fake().EndPlayback();
        // With queued delivery the driver learns of the end only when messages are pumped; with
        // nested delivery it has been told inside the call above. Pumping in both cases lets the
        // tests share one body.
        PumpMessages();
    }
    void FillRecordBuffer()
    {
        Fake().FillRecordBuffer();
        PumpMessages();
    }
    // The ten bursts as another device plays them into the record input.
    void PlayBurstsElsewhere()
    {
        // A separate generator makes the signal, so the driver under test has no part in what
        // arrives at its input. It uses the play format of the sound manager, which must be set
        // before this call.
        CTestCalibrat player;
        player.signalFormat = sound->playFormat;
        Fake().incoming = player.GenerateCalibrationWaveform();
        Fake().cable.leadSamples = 9000;
    }
    // The loop counts as over only when the driver has dropped its flag and its signal, the device
    // is idle, and neither the progress window nor a level window is left open.
    bool LoopOver() const
    {
        return !driver->calibrationLoop && driver->signal == nullptr && Fake().Idle() &&
               !progressLog.open && windows->OpenWindows() == 0;
    }

    std::unique_ptr<runtest::CalibrationWindowFakes> windows;
};

// Runs each test once per delivery, because the driver has to make the same device calls whether
// the device's messages arrive inside a device call or later from the queue.
class CalibrationLoopBothDeliveries : public CalibrationLoop, public ::testing::WithParamInterface<Delivery> {
protected:
    void SetUp() override
    {
        CalibrationLoop::SetUp();
        Fake().delivery = GetParam();
    }
};

TEST_P(CalibrationLoopBothDeliveries, LoopbackRoundsRepeatUntilStartTestThenTheTestsFollow)
{
    ASSERT_EQ(StartCalibration(kRunLoopback), 1);
    EXPECT_TRUE(driver->calibrationLoop);
    EXPECT_EQ(progressLog.opened, 0);  // the level windows are the progress of a calibration
    EXPECT_FALSE(driver->busy);
    ASSERT_NE(driver->signal, nullptr);
    EXPECT_EQ(Fake().played->count, static_cast<std::uint32_t>(kRate));  // the continuous tone
    // The record buffer holds the one second of tone plus four more, 220500 frames. Playback
    // therefore normally ends first and ends the round.
    EXPECT_EQ(Fake().recordFrames, kRate + 4 * kRate);

    for (std::size_t round = 1; round <= 3; ++round) {
        EndPlayback();
        // One meter window serves the whole loop and gets one more entry per round; a second
        // window here would mean it was created again.
        ASSERT_EQ(windows->meters.size(), 1u);
        EXPECT_EQ(windows->meters[0]->rounds.size(), round);
        EXPECT_TRUE(driver->calibrationLoop);
    }
    EXPECT_EQ(Fake().calls, Join({kLoopbackStart, kLoopbackRound, kLoopbackRound, kLoopbackRound}));
    const LevelWindowRound& shown = windows->meters[0]->rounds.back();
    // The tone peaks at -1 dBFS, so the cable gains of -2.0 and -2.5 dB give -3.0 and -3.5.
    EXPECT_EQ(shown.leftLevelText, "-3.0");
    EXPECT_EQ(shown.rightLevelText, "-3.5");
    EXPECT_EQ(shown.adviceText, Text(122));
    EXPECT_EQ(windows->spectra.size(), 1u);
    // The first round sets the spectrum and the two later ones update it, so three rounds make two
    // updates in a single window.
    EXPECT_EQ(windows->spectra[0]->updates, 2);
    EXPECT_EQ(window->recordTaken, 3);

    // The button only leaves its result in the driver's slots. The round in progress still plays
    // to its end, and the driver then closes the streams instead of restarting them.
    windows->PressOk();
    EndPlayback();
    EXPECT_EQ(Fake().calls, Join({kLoopbackStart, kLoopbackRound, kLoopbackRound, kLoopbackRound, kLoopbackEnd}));
    EXPECT_TRUE(LoopOver());
    EXPECT_FALSE(driver->calibrationCancelled);
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_TRUE(messages.empty());

    ASSERT_EQ(FollowWithTheTickedTests(kRunLoopback), 1);
    EndPlayback();
    // The ticked test reuses the same driver and device, which works only if the loop released
    // both streams.
    EXPECT_NE(driver->results[kTestTHD], nullptr);
    EXPECT_TRUE(Fake().Idle());
}

// The record buffer fills before the round's tone has played: the recording is finished before
// it is taken, the playback stopped, and its message (delivered after the next round started,
// or nested and dropped) cannot end that next round.
TEST_P(CalibrationLoopBothDeliveries, FullRecordBufferEndsTheRoundAndTheStoppedPlaybackCannotEndTheNext)
{
    ASSERT_EQ(StartCalibration(kRunLoopback), 1);
    FillRecordBuffer();
    // The recording is completed before playback is stopped. FinishPlay appears where a normal
    // round has PlayFinished, and both streams then start again without being reopened.
    EXPECT_EQ(Fake().calls, Join({kLoopbackStart, {"FinishRec", "RecFinished", "FinishPlay", "StartRec", "StartPlay"}}));
    // The stopped playback did send its message, so the checks below show that the new round
    // survived it.
    EXPECT_EQ(window->playMessages, 1);
    ASSERT_EQ(windows->meters.size(), 1u);
    ASSERT_EQ(windows->meters[0]->rounds.size(), 1u);
    EXPECT_EQ(windows->meters[0]->rounds[0].leftLevelText, "-3.0");
    EXPECT_EQ(windows->meters[0]->rounds[0].rightLevelText, "-3.5");
    EXPECT_TRUE(driver->PlaybackActive());
    EXPECT_TRUE(driver->RecordingActive());
    EXPECT_TRUE(Fake().playing);
    EXPECT_TRUE(Fake().recording);

    EndPlayback();  // the second round ends by its own playback
    EXPECT_EQ(windows->meters[0]->rounds.size(), 2u);
    windows->PressCancel();
    EndPlayback();
    EXPECT_TRUE(LoopOver());
    EXPECT_TRUE(messages.empty());
}

TEST_P(CalibrationLoopBothDeliveries, CancelEndsTheLoopWithoutTheTests)
{
    ASSERT_EQ(StartCalibration(kRunLoopback), 1);
    EndPlayback();
    windows->PressCancel();
    EndPlayback();
    EXPECT_TRUE(LoopOver());
    EXPECT_TRUE(driver->calibrationCancelled);
    EXPECT_EQ(FollowWithTheTickedTests(kRunLoopback), 0);
    // Cancel and \"Start test\" lead to the same device calls. They differ only in
    // calibrationCancelled, which holds back the ticked tests.
    EXPECT_EQ(Fake().calls, Join({kLoopbackStart, kLoopbackRound, kLoopbackEnd}));
}

TEST_P(CalibrationLoopBothDeliveries, PlaybackOnlyLoopRepeatsTheBurstsUntilDone)
{
    ASSERT_EQ(StartCalibration(kRunPlaybackOnly), 1);
    EXPECT_EQ(Fake().played->count, static_cast<std::uint32_t>(kBurstsLength));
    EXPECT_TRUE(progressLog.open);
    EXPECT_FALSE(progressLog.enabled);  // no Cancel: "Done" ends the loop
    EXPECT_EQ(progressLog.texts, Calls{Text(254)});
    EXPECT_EQ(progressLog.percents, std::vector<int>{5});
    ASSERT_EQ(windows->playbacks.size(), 1u);
    EXPECT_EQ(windows->playbacks[0]->owner, nullptr);
    // The window gets the address of the driver's own pointer. \"Done\" clears it through that
    // address, and the driver can see from the null pointer that no further round is wanted.
    EXPECT_EQ(windows->playbacks[0]->openSlot, &driver->levelWindow);
    EXPECT_NE(driver->levelWindow, nullptr);

    EndPlayback();
    EndPlayback();
    EXPECT_TRUE(driver->calibrationLoop);
    EXPECT_TRUE(windows->meters.empty());  // nothing is recorded here
    windows->PressDone();
    EXPECT_EQ(driver->levelWindow, nullptr);
    EXPECT_TRUE(driver->calibrationLoop);  // until the playback that runs has ended
    EndPlayback();
    // Three playbacks run on a stream that is opened and closed once. The third was already
    // running when \"Done\" was pressed.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWavePlay", "StartPlay", "PlayFinished", "StartPlay", "PlayFinished",
                                   "StartPlay", "PlayFinished", "CloseWavePlay"}));
    EXPECT_TRUE(LoopOver());
    EXPECT_EQ(window->lastPlayResult, 1);
}

TEST_P(CalibrationLoopBothDeliveries, RecordingOnlyLoopMeasuresWhatAnotherDevicePlays)
{
    PlayBurstsElsewhere();
    ASSERT_EQ(StartCalibration(kRunRecordOnly), 1);
    EXPECT_EQ(Fake().recordFrames, kRecordingRound);
    EXPECT_EQ(progressLog.texts, (Calls{Text(256), Text(257), Text(258)}));
    EXPECT_EQ(progressLog.percents, (std::vector<int>{5, 10}));
    EXPECT_FALSE(progressLog.enabled);

    // Without a playback of its own, the loop has only the full record buffer to end a round.
    FillRecordBuffer();
    FillRecordBuffer();
    ASSERT_EQ(windows->meters.size(), 1u);
    EXPECT_EQ(windows->meters[0]->rounds.size(), 2u);
    // The bursts pass through the same cable gains as in loopback, so the same levels have to be
    // shown although the signal is a different one.
    EXPECT_EQ(windows->meters[0]->rounds[1].leftLevelText, "-3.0");
    EXPECT_EQ(windows->meters[0]->rounds[1].rightLevelText, "-3.5");
    EXPECT_EQ(Fake().recordFrames, kRecordingRound);
    EXPECT_TRUE(progressLog.open);

    windows->PressCancel();
    FillRecordBuffer();
    // The third recording was under way when Cancel was pressed; it is finished normally before
    // the stream is closed.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "StartRec", "FinishRec", "RecFinished", "StartRec", "FinishRec",
                                   "RecFinished", "StartRec", "FinishRec", "RecFinished", "CloseWaveRec"}));
    EXPECT_TRUE(LoopOver());
    EXPECT_TRUE(driver->calibrationCancelled);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, CalibrationLoopBothDeliveries,
                         ::testing::Values(Delivery::Nested, Delivery::Queued),
                         [](const ::testing::TestParamInfo<Delivery>& p) { return DeliveryName(p.param); });

// ---- failures ----

struct CalibrationFailure {
    const char* name;
    int mode;
    // Names the switch of the fake device that makes one call fail, so a table row can choose the
    // failure without code of its own.
    bool runtest::FakeDevice::*failure;
    // The complete call log, including the failing call and the clean-up after it.
    Calls calls;
};

// GoogleTest finds this by argument-dependent lookup and prints the row's name in place of the raw
// bytes of the struct.
void PrintTo(const CalibrationFailure& f, std::ostream* os) { *os << f.name; }

class CalibrationStartFailure : public CalibrationLoop, public ::testing::WithParamInterface<CalibrationFailure> {};

TEST_P(CalibrationStartFailure, LeavesNothingRunning)
{
    const CalibrationFailure& f = GetParam();
    Fake().*f.failure = true;
    EXPECT_EQ(StartCalibration(f.mode), 0);
    // Messages still queued from the failed start are delivered before the checks, so a late one
    // that restarted something would be noticed.
    PumpMessages();
    EXPECT_EQ(Fake().calls, f.calls);
    EXPECT_TRUE(LoopOver());
    // The \"Done\" window may appear only once playback has started, otherwise it would stay open
    // with nothing to end.
    EXPECT_TRUE(windows->playbacks.empty());
    EXPECT_TRUE(messages.empty());
}

using FD = runtest::FakeDevice;
// Only what was really opened or started is undone. A failed first open needs no clean-up, while a
// failed StartPlay in loopback comes when recording already runs, so that is finished before both
// streams are closed.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationStartFailure,
    ::testing::Values(
        CalibrationFailure{"LoopbackOpenRec", kRunLoopback, &FD::failOpenRec, {"OpenWaveRec"}},
        CalibrationFailure{"LoopbackStartPlay", kRunLoopback, &FD::failStartPlay,
                           {"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay", "FinishRec", "CloseWavePlay",
                            "CloseWaveRec"}},
        CalibrationFailure{"PlaybackOpenPlay", kRunPlaybackOnly, &FD::failOpenPlay, {"OpenWavePlay"}},
        CalibrationFailure{"PlaybackStartPlay", kRunPlaybackOnly, &FD::failStartPlay,
                           {"OpenWavePlay", "StartPlay", "CloseWavePlay"}},
        CalibrationFailure{"RecordingOpenRec", kRunRecordOnly, &FD::failOpenRec, {"OpenWaveRec"}},
        CalibrationFailure{"RecordingStartRec", kRunRecordOnly, &FD::failStartRec,
                           {"OpenWaveRec", "StartRec", "CloseWaveRec"}}),
    [](const ::testing::TestParamInfo<CalibrationFailure>& p) { return std::string(p.param.name); });

// Writing a WAV file uses no device, so there is no round end that could drive the loop and the
// start is refused with 0.
TEST_F(CalibrationLoop, CalibrationInAModeWithoutStreamsStartsNothing)
{
    EXPECT_EQ(StartCalibration(kRunGenerateWav), 0);
    EXPECT_TRUE(Fake().calls.empty());
    EXPECT_TRUE(LoopOver());
}

struct RestartFailure {
    const char* name;
    int mode;
    bool runtest::FakeDevice::*failure;
    // The failing call is followed only by clean-up.
    Calls lastCalls;  // from the failing round on
};

void PrintTo(const RestartFailure& f, std::ostream* os) { *os << f.name; }

class CalibrationRestartFailure : public CalibrationLoop, public ::testing::WithParamInterface<RestartFailure> {};

TEST_P(CalibrationRestartFailure, EndsTheLoopAsCancelledWithItsWindowsClosed)
{
    const RestartFailure& f = GetParam();
    if (f.mode == kRunRecordOnly)
        PlayBurstsElsewhere();
    ASSERT_EQ(StartCalibration(f.mode), 1);
    // Remembers the length of the log, so that only the calls from the failing round on are
    // compared.
    const std::size_t before = Fake().calls.size();
    // Set after a successful start, so the failure strikes at the end of the first round or at the
    // start of the second.
    Fake().*f.failure = true;
    if (f.mode == kRunRecordOnly)
        FillRecordBuffer();
    else
        EndPlayback();

    const Calls last(Fake().calls.begin() + static_cast<std::ptrdiff_t>(before), Fake().calls.end());
    EXPECT_EQ(last, f.lastCalls);
    EXPECT_TRUE(LoopOver());
    // A loop that breaks off counts as cancelled. Otherwise the ticked tests would follow on a
    // device that has just failed.
    EXPECT_TRUE(driver->calibrationCancelled);
    EXPECT_EQ(driver->levelWindow, nullptr);
    EXPECT_EQ(FollowWithTheTickedTests(f.mode), 0);
    // The next level adjustment starts afresh.
    Fake().*f.failure = false;
    Fake().calls.clear();
    if (f.mode == kRunRecordOnly)
        PlayBurstsElsewhere();
    ASSERT_EQ(StartCalibration(f.mode), 1);
    EXPECT_TRUE(driver->calibrationLoop);
    // A new start has to clear the flag left by the broken loop, or its tests would be held back
    // as well.
    EXPECT_FALSE(driver->calibrationCancelled);
    if (f.mode == kRunPlaybackOnly) {
        windows->PressDone();
        EndPlayback();
    } else {
        // One round has to end before OK can be pressed, because the meter window is created with
        // the first result. Right after the start there is no open meter, and PressOk would fail
        // its check.
        f.mode == kRunRecordOnly ? FillRecordBuffer() : EndPlayback();
        windows->PressOk();
        f.mode == kRunRecordOnly ? FillRecordBuffer() : EndPlayback();
        EXPECT_FALSE(driver->calibrationCancelled);
    }
    EXPECT_TRUE(LoopOver());
}

// The clean-up depends on how far the round got. When PlayFinished fails, playback is closed
// before the recording is finished; when FinishRec fails, the record stream is closed first and
// playback after it.
INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationRestartFailure,
    ::testing::Values(
        RestartFailure{"LoopbackRecording", kRunLoopback, &FD::failStartRec,
                       {"PlayFinished", "FinishRec", "RecFinished", "StartRec", "CloseWavePlay", "CloseWaveRec"}},
        RestartFailure{"LoopbackPlayback", kRunLoopback, &FD::failStartPlay,
                       {"PlayFinished", "FinishRec", "RecFinished", "StartRec", "StartPlay", "FinishRec",
                        "CloseWavePlay", "CloseWaveRec"}},
        RestartFailure{"LoopbackPlaybackEnd", kRunLoopback, &FD::failPlayFinished,
                       {"PlayFinished", "CloseWavePlay", "FinishRec", "CloseWaveRec"}},
        RestartFailure{"LoopbackFinishRec", kRunLoopback, &FD::failFinishRec,
                       {"PlayFinished", "FinishRec", "CloseWaveRec", "CloseWavePlay"}},
        RestartFailure{"PlaybackOnly", kRunPlaybackOnly, &FD::failStartPlay,
                       {"PlayFinished", "StartPlay", "CloseWavePlay"}},
        RestartFailure{"RecordingOnly", kRunRecordOnly, &FD::failStartRec,
                       {"FinishRec", "RecFinished", "StartRec", "CloseWaveRec"}}),
    [](const ::testing::TestParamInfo<RestartFailure>& p) { return std::string(p.param.name); });

TEST_F(CalibrationLoop, DriverGoingAwayClosesTheLevelWindows)
{
    ASSERT_EQ(StartCalibration(kRunLoopback), 1);
    EndPlayback();
    // After the first round the meter and the spectrum are open.
    EXPECT_EQ(windows->OpenWindows(), 2);
    driver.reset();
    // The closed flag is set only by the creator's Close, so this shows the driver itself ended
    // the window.
    EXPECT_TRUE(windows->meters[0]->closed);
    EXPECT_TRUE(windows->spectra[0]->gone);
}

TEST_F(CalibrationLoop, DriverGoingAwayClosesThePlaybackWindow)
{
    // No round has to end first here, as the playback window opens with the start.
    ASSERT_EQ(StartCalibration(kRunPlaybackOnly), 1);
    driver.reset();
    EXPECT_TRUE(windows->playbacks[0]->closed);
}

TEST_F(CalibrationLoop, CancelOfTheProgressWindowDoesNotStopALevelAdjustment)
{
    ASSERT_EQ(StartCalibration(kRunLoopback), 1);
    // OnStop answers 1 as if it had stopped something, yet makes no device call and leaves the
    // loop running; only the level window ends it.
    EXPECT_EQ(driver->OnStop(), 1);
    EXPECT_EQ(Fake().calls, kLoopbackStart);
    EXPECT_TRUE(driver->calibrationLoop);
    EndPlayback();
    // Tried again after a finished round, when the meter window is open and the second round is
    // running.
    EXPECT_EQ(driver->OnStop(), 1);
    EXPECT_TRUE(driver->calibrationLoop);
    windows->PressOk();
    EndPlayback();
    EXPECT_TRUE(LoopOver());
}

// ---- the calibration WAV file ----

// Peak level of a channel over [from, to), dBFS.
double PeakDb(const float* channel, int from, int to)
{
    float peak = 0.0f;
    for (int i = from; i < to; ++i)
        peak = std::max(peak, std::fabs(channel[i]));
    // The floor keeps the logarithm defined for pure silence, which then reads as -400 dB.
    return 20.0 * std::log10(std::max(peak, 1e-20f));
}

TEST_F(CalibrationLoop, CalibrationSignalFileHoldsTenBurstPairsInThePlayFormat)
{
    // The two formats differ in both rate and bit depth, so the checks on the file show which of
    // them was used.
    sound->playFormat = runtest::StreamFormat(48000, 24);
    sound->recordFormat = runtest::StreamFormat(96000, 16);  // not the file's
    const std::string path = temp.file("Calibration signal.wav");
    driver->SaveCalibrationSignal(path.c_str());
    EXPECT_TRUE(messages.empty());

    WaveFile file;
    const std::unique_ptr<CWaveformData> s = file.Read(path.c_str());
    ASSERT_NE(s, nullptr) << file.errorText;
    EXPECT_EQ(file.format.formatCode, 24);
    EXPECT_EQ(file.format.channels, 2);
    EXPECT_EQ(s->sampleRate, 48000.0f);
    // Ten seconds at 48000 Hz. Fatal on mismatch, since the loop below indexes up to the last of
    // these samples.
    ASSERT_EQ(s->count, 480000u);
    // h = 24000: the left tone from 2400 (its first sample faded to 0) to 12000, the right one
    // from 12000 to 21600 of each second; 24-bit steps elsewhere.
    const double silence = -120.0;
    for (int k = 0; k < 10; ++k) {
        SCOPED_TRACE(k);
        const int pair = 48000 * k;
        // The measured span starts 480 samples (10 ms) after the tone begins and ends 480 before
        // it stops, 2400 + 480 = 2880 and 12000 - 480 = 11520, so the edges do not affect the
        // level.
        EXPECT_NEAR(PeakDb(s->left, pair + 2880, pair + 11520), -1.0, 0.03);
        // The range includes sample 12000, the first of the right tone, which is faded to zero.
        // One 24-bit step is about -138 dB, so the -120 dB limit tolerates a few steps.
        EXPECT_LT(PeakDb(s->right, pair, pair + 12001), silence);
        EXPECT_NEAR(PeakDb(s->right, pair + 12480, pair + 21120), -1.0, 0.03);
        EXPECT_LT(PeakDb(s->left, pair + 12001, pair + 48000), silence);
        EXPECT_LT(PeakDb(s->left, pair, pair + 2401), silence);
        // A single sample, the second of the left tone, must already be audible above -80 dB. With
        // the check before it, this fixes the start of the tone to the exact sample.
        EXPECT_GT(PeakDb(s->left, pair + 2401, pair + 2402), -80.0);
        EXPECT_LT(PeakDb(s->right, pair + 21601, pair + 48000), silence);
    }
}

TEST_F(CalibrationLoop, CalibrationSignalFileThatCannotBeWrittenIsReported)
{
    // The folder does not exist, so the file cannot be created.
    const std::string path = temp.file("missing folder/Calibration signal.wav");
    driver->SaveCalibrationSignal(path.c_str());
    // Exactly one message is expected, and it has to carry a text, so the failure is neither
    // silent nor reported twice.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_FALSE(messages[0].text.empty());
    EXPECT_EQ(messages[0].caption, Text(302));
    EXPECT_EQ(messages[0].flags, static_cast<unsigned>(MB_OK));
}

}  // namespace
