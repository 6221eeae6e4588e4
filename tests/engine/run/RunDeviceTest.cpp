// Runs through the sound manager on an in-process plug-in: the start of the streams in each run
// mode, their completion messages delivered nested or through the event loop, Cancel, the
// failure paths, and the analysis at the end.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/files/WaveFile.h"
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyMessages.h"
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
constexpr int kThdLength = 80000;  // the THD test at 44100 Hz
// The frame of 41895 samples (0.95 s), one second and the test: 165995 samples, about 3.76 s.
constexpr int kSignalLength = 41895 + kRate + kThdLength;
constexpr double kSecondHarmonic = 0.0028;  // about 0.1 % THD on the -3 dB sine

class RunDevices : public runtest::FakeDeviceRun {
protected:
    void SetUp() override
    {
        // The base goes first, so nothing in its set-up can replace the cable values below. The
        // delay of 1500 samples is about 34 ms, so the recording does not line up with the played
        // signal and the test has to be found in it.
        FakeDeviceRun::SetUp();
        Fake().cable.left.delaySamples = Fake().cable.right.delaySamples = 1500;
        Fake().cable.left.polynomial = Fake().cable.right.polynomial = {kSecondHarmonic};
    }

    // The null path makes this a run on the device and not a file. The result is 1 when the
    // streams have started, with the outcome following through completion messages, and 0 when
    // opening or starting failed.
    int StartThd(int mode)
    {
        const int ids[] = {kTestTHD};
        return driver->RunTest(ids, 1, nullptr, mode);
    }

    // Null both for an empty slot and for a result of another type. The driver owns the object, so
    // the pointer must not be kept beyond the next run, which clears the results.
    const TestDataTHD* ThdResult() const
    {
        return dynamic_cast<const TestDataTHD*>(driver->results[kTestTHD].get());
    }

    // Looks at the whole array, not just the THD slot, so a result that lands under a wrong id is
    // noticed too.
    bool NoResults() const
    {
        for (const auto& r : driver->results)
            if (r)
                return false;
        return true;
    }
};

class RunDevicesBothDeliveries : public RunDevices, public ::testing::WithParamInterface<Delivery> {
protected:
    void SetUp() override
    {
        // The delivery is chosen after the common set-up and before a run starts, so it applies to
        // the run's first completion message.
        RunDevices::SetUp();
        Fake().delivery = GetParam();
    }
};

TEST_P(RunDevicesBothDeliveries, LoopbackRunEndsInTheAnalysisOfTheRecording)
{
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    EXPECT_TRUE(driver->busy);
    EXPECT_EQ(driver->signal, nullptr);  // the plug-in has its own copy
    // The recording gets four seconds more than the signal: 165995 + 176400 = 342395 frames. This
    // leaves room for the cable's delay and for recording that goes on after playback has ended.
    EXPECT_EQ(Fake().recordFrames, kSignalLength + 4 * kRate);
    EXPECT_EQ(Fake().played->count, static_cast<std::uint32_t>(kSignalLength));
    EXPECT_TRUE(progressLog.open);
    EXPECT_TRUE(progressLog.enabled);  // Cancel can be pressed
    EXPECT_EQ(progressLog.texts, (Calls{Text(250), Text(252), Text(253)}));
    EXPECT_EQ(progressLog.animateTarget, 85);
    // The animation lasts as long as the block, without the frame: (44100 + 80000) / 44100 = about
    // 2.81 s.
    EXPECT_FLOAT_EQ(progressLog.animateSeconds, static_cast<float>(kRate + kThdLength) / kRate);

    Fake().EndPlayback();
    // With nested delivery the completions have already run inside EndPlayback; with queued
    // delivery they run here. The checks below hold for both, so they have to come after this
    // call.
    PumpMessages();

    // Recording starts before playback, so the sync tone cannot be missed. At the end playback is
    // closed first, and then the recording is finished, taken and closed.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay",
                                   "PlayFinished", "CloseWavePlay", "FinishRec", "RecFinished",
                                   "CloseWaveRec"}));
    EXPECT_EQ(window->recordTaken, 1);
    EXPECT_EQ(window->lastPlayResult, 1);
    const TestDataTHD* thd = ThdResult();
    ASSERT_NE(thd, nullptr);
    // Squaring a sine of amplitude A gives A * A / 2 at twice the frequency, so the ratio to the
    // fundamental is 0.0028 * A / 2. With A = 0.708 for -3 dB this is 0.00099, or 0.099 %. The
    // measurement may differ from it by a thousandth of its value.
    const double expected = 100.0 * kSecondHarmonic * std::pow(10.0, -3.0 / 20.0) / 2;
    EXPECT_NEAR(thd->thdPercent[0], expected, 1e-3 * expected);
    EXPECT_NEAR(thd->thdPercent[1], expected, 1e-3 * expected);
    EXPECT_FALSE(progressLog.open);
    EXPECT_FALSE(driver->busy);
    EXPECT_TRUE(Fake().Idle());
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(window->thrown.empty());

    WaveFile received;
    const std::unique_ptr<CWaveformData> saved = received.Read("Receive.wav");
    ASSERT_NE(saved, nullptr) << received.errorText;
    // The saved file holds the whole record buffer, 342395 frames, and is not cut to the test
    // signal.
    EXPECT_EQ(saved->count, static_cast<std::uint32_t>(kSignalLength + 4 * kRate));
    EXPECT_EQ(received.format.formatCode, 16);
}

TEST_P(RunDevicesBothDeliveries, CancelStopsTheRunWithoutAnalysis)
{
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    window->PressCancel();
    PumpMessages();

    EXPECT_EQ(window->lastStopResult, 1);
    // Cancel adds just FinishPlay. The stopped playback then reports its end, and the run closes
    // by the same steps as one that ended by itself.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay",
                                   "FinishPlay", "PlayFinished", "CloseWavePlay", "FinishRec",
                                   "RecFinished", "CloseWaveRec"}));
    EXPECT_TRUE(NoResults());
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
    // The recording is still taken and saved after Cancel; the analysis is the step left out.
    EXPECT_TRUE(std::filesystem::exists("Receive.wav"));
    EXPECT_EQ(progressLog.texts.back(), Text(262));
    EXPECT_TRUE(messages.empty());
}

// Runs with one stream: Cancel stops that stream before the device ends it, and the recording
// of a recording-only run is not analysed although it holds the whole test signal.
TEST_P(RunDevicesBothDeliveries, CancelStopsASingleStreamRunWithoutAnalysis)
{
    const struct {
        int mode;
        Calls calls;
    } cases[] = {
        {kRunPlaybackOnly, {"OpenWavePlay", "StartPlay", "FinishPlay", "PlayFinished", "CloseWavePlay"}},
        {kRunRecordOnly, {"OpenWaveRec", "StartRec", "FinishRec", "FinishRec", "RecFinished", "CloseWaveRec"}},
    };
    // Both cases use the same driver and window, so the second also shows that a cancelled run
    // leaves nothing behind that hinders the next. The messages and thrown texts checked below add
    // up over both.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        runtest::PlayTestSignalIntoTheInput(*sound, kTestTHD);
        // Removes the calls of the preparation and of the previous case, so the list compared
        // below belongs to this run alone.
        Fake().calls.clear();

        ASSERT_EQ(StartThd(c.mode), 1);
        ASSERT_TRUE(progressLog.enabled);
        window->PressCancel();
        PumpMessages();

        EXPECT_EQ(window->lastStopResult, 1);
        // A recording-only run has FinishRec twice here: once from Cancel, which stops the stream,
        // and once from the handling of the completion message, as in a run that ends by itself.
        EXPECT_EQ(Fake().calls, c.calls);
        EXPECT_TRUE(NoResults());
        EXPECT_FALSE(progressLog.open);
        EXPECT_FALSE(driver->busy);
        EXPECT_FALSE(driver->Running());
        EXPECT_TRUE(Fake().Idle());
        EXPECT_TRUE(messages.empty());
        EXPECT_TRUE(window->thrown.empty());
    }
}

TEST_P(RunDevicesBothDeliveries, FullRecordBufferBeforePlaybackEndsStillGivesTheAnalysis)
{
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    // The buffer fills while playback is still going, so the first completion message is the
    // recording's and the driver has to stop playback itself.
    Fake().FillRecordBuffer();
    PumpMessages();

    // The recording is finished before it is taken: the plug-in learns its length there.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay", "FinishRec",
                                   "FinishPlay", "CloseWavePlay", "RecFinished", "CloseWaveRec"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(window->recordTaken, 1);
    // The message reached the window, but PlayFinished is missing from the calls above: playback
    // was already closed when it was handled.
    EXPECT_EQ(window->playMessages, 1);  // the stopped playback's message, dropped
    EXPECT_NE(ThdResult(), nullptr);
    EXPECT_FALSE(driver->busy);
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
}

TEST_P(RunDevicesBothDeliveries, MessagesAfterTheRunAreDropped)
{
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    PumpMessages();
    // Kept for comparing addresses: a second analysis would put a new object into the slot.
    const TestData* result = driver->results[kTestTHD].get();
    const std::size_t calls = Fake().calls.size();

    SendNotifyMessage(window->Handle(), MM_WIM_DATA, 0, 0);
    SendNotifyMessage(window->Handle(), MM_WOM_DONE, 0, 0);
    // The window counts the late message as received, 2 after the run's own one, while the number
    // of recordings taken stays at 1.
    EXPECT_EQ(window->recordMessages, 2);
    EXPECT_EQ(window->recordTaken, 1);
    EXPECT_EQ(driver->results[kTestTHD].get(), result);
    EXPECT_EQ(Fake().calls.size(), calls);
    // No Cancel went through the window in this test, which the stub shows as -1. The OnStop below
    // is called on the driver directly and does not change it.
    EXPECT_EQ(window->lastStopResult, -1);
    EXPECT_EQ(driver->OnStop(), 1);  // nothing runs any more
    EXPECT_EQ(Fake().calls.size(), calls);
}

TEST_P(RunDevicesBothDeliveries, PlaybackOnlyRunEndsWhenPlaybackEnds)
{
    ASSERT_EQ(StartThd(kRunPlaybackOnly), 1);
    EXPECT_TRUE(progressLog.enabled);  // Cancel can be pressed
    EXPECT_EQ(progressLog.texts, (Calls{Text(250), Text(252), Text(255)}));
    EXPECT_TRUE(driver->busy);
    Fake().EndPlayback();
    PumpMessages();
    // No recording call appears in this mode, so there is nothing to analyse, and the end of
    // playback alone ends the run.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWavePlay", "StartPlay", "PlayFinished", "CloseWavePlay"}));
    EXPECT_FALSE(progressLog.open);
    EXPECT_FALSE(driver->busy);
    EXPECT_TRUE(NoResults());
    EXPECT_TRUE(Fake().Idle());
}

TEST_P(RunDevicesBothDeliveries, RecordingOnlyRunAnalysesWhatArrives)
{
    runtest::PlayTestSignalIntoTheInput(*sound, kTestTHD);
    Fake().cable.left.delaySamples = Fake().cable.right.delaySamples = 30000;

    ASSERT_EQ(StartThd(kRunRecordOnly), 1);
    // With no playback to end the run, the length is fixed in advance: twice the block, 2 * 124100
    // = 248200 frames. The signal of 165995 samples, delayed by 30000, ends at 195995 and so fits.
    EXPECT_EQ(Fake().recordFrames, 2 * (kRate + kThdLength));
    EXPECT_EQ(progressLog.texts, (Calls{Text(259), Text(260), Text(261)}));
    EXPECT_TRUE(progressLog.enabled);
    // A full buffer is the normal end of this mode, whereas in a loopback run the end of playback
    // comes first.
    Fake().FillRecordBuffer();
    PumpMessages();

    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "StartRec", "FinishRec", "RecFinished", "CloseWaveRec"}));
    EXPECT_NE(ThdResult(), nullptr);
    EXPECT_FALSE(driver->busy);
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
    EXPECT_TRUE(messages.empty());
}

TEST_P(RunDevicesBothDeliveries, PlaybackFailureAtTheEndClosesEverythingWithoutAnalysis)
{
    Fake().failPlayFinished = true;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    PumpMessages();
    EXPECT_EQ(window->lastPlayResult, 0);
    // The recording is still finished and closed, but RecFinished is missing: after the failed
    // playback its data is not fetched.
    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay",
                                   "PlayFinished", "CloseWavePlay", "FinishRec", "CloseWaveRec"}));
    EXPECT_EQ(window->recordTaken, 0);
    EXPECT_TRUE(NoResults());
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
}

TEST_P(RunDevicesBothDeliveries, RecordingThatCannotBeFinishedIsClosed)
{
    Fake().failFinishRec = true;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    PumpMessages();
    // The failure arises while the end of playback is handled, since that is where the recording
    // is finished, so it comes back as the result of the playback message.
    EXPECT_EQ(window->lastPlayResult, 0);
    EXPECT_EQ(Fake().calls.back(), "CloseWaveRec");
    EXPECT_EQ(window->recordMessages, 1);  // the closed recording's message, dropped
    EXPECT_EQ(window->recordTaken, 0);
    EXPECT_TRUE(NoResults());
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
}

// A recording-only run whose device failed: the run ends as a device failure (the main window
// tells it), with no attempt to analyse what never came.
TEST_P(RunDevicesBothDeliveries, RecordingOnlyRunWhoseDeviceFailedEndsAsADeviceFailure)
{
    Fake().failFinishRec = true;
    ASSERT_EQ(StartThd(kRunRecordOnly), 1);
    Fake().FillRecordBuffer();
    PumpMessages();
    // The flag outlasts the run, so the window can still read it once everything is closed. The
    // driver itself shows no message.
    EXPECT_TRUE(driver->deviceFailed);
    EXPECT_EQ(Fake().calls, (Calls{"OpenWaveRec", "StartRec", "FinishRec", "CloseWaveRec"}));
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(NoResults());
    EXPECT_FALSE(progressLog.open);
    EXPECT_FALSE(driver->Running());
    EXPECT_TRUE(Fake().Idle());
}

// Runs each TEST_P above once per delivery. The lambda's text becomes part of the test name, which
// may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Deliveries, RunDevicesBothDeliveries,
                         ::testing::Values(Delivery::Nested, Delivery::Queued),
                         [](const ::testing::TestParamInfo<Delivery>& p) { return DeliveryName(p.param); });

// ---- failures to open or start ----

struct StartFailure {
    // Goes into the test name, so it must be unique in the table and free of spaces and
    // punctuation.
    const char* name;
    int mode;
    // Points to the flag of the fake device that makes one call fail. This lets the table name the
    // failing step as data, and one test body serves every row.
    bool runtest::FakeDevice::*failure;
    // The exact calls expected, from the first open through the failing call to the clean-up.
    Calls calls;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StartFailure. Without it a failing case would be printed as raw bytes.
void PrintTo(const StartFailure& f, std::ostream* os) { *os << f.name; }

class RunStartFailures : public RunDevices,
                         public ::testing::WithParamInterface<std::tuple<StartFailure, Delivery>> {};

TEST_P(RunStartFailures, LeaveNothingOpenAndNoCompletionIsTaken)
{
    const StartFailure& f = std::get<0>(GetParam());
    Fake().delivery = std::get<1>(GetParam());
    Fake().*f.failure = true;
    EXPECT_EQ(StartThd(f.mode), 0);
    PumpMessages();

    // A stream whose open failed is not closed, while one that opened is, even if its start
    // failed. Where the recording was already running, as in LoopbackStartPlay, it is finished
    // before the streams are closed, playback first.
    EXPECT_EQ(Fake().calls, f.calls);
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(progressLog.open);
    EXPECT_EQ(driver->signal, nullptr);
    EXPECT_FALSE(driver->busy);
    EXPECT_EQ(window->recordTaken, 0);
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(driver->PlaybackActive());
    EXPECT_FALSE(driver->RecordingActive());
    // A late message of the device is dropped.
    SendNotifyMessage(window->Handle(), MM_WOM_DONE, 0, 0);
    SendNotifyMessage(window->Handle(), MM_WIM_DATA, 0, 0);
    EXPECT_EQ(window->recordTaken, 0);
    EXPECT_EQ(Fake().calls, f.calls);
    EXPECT_FALSE(progressLog.open);
}

using FD = runtest::FakeDevice;
// Eight failures times two deliveries make 16 tests. A new row needs the complete call list, as
// the comparison is exact.
INSTANTIATE_TEST_SUITE_P(
    Table, RunStartFailures,
    ::testing::Combine(
        ::testing::Values(
            StartFailure{"LoopbackOpenRec", kRunLoopback, &FD::failOpenRec, {"OpenWaveRec"}},
            StartFailure{"LoopbackOpenPlay", kRunLoopback, &FD::failOpenPlay,
                         {"OpenWaveRec", "OpenWavePlay", "CloseWaveRec"}},
            StartFailure{"LoopbackStartRec", kRunLoopback, &FD::failStartRec,
                         {"OpenWaveRec", "OpenWavePlay", "StartRec", "CloseWavePlay", "CloseWaveRec"}},
            StartFailure{"LoopbackStartPlay", kRunLoopback, &FD::failStartPlay,
                         {"OpenWaveRec", "OpenWavePlay", "StartRec", "StartPlay", "FinishRec",
                          "CloseWavePlay", "CloseWaveRec"}},
            StartFailure{"PlaybackOpenPlay", kRunPlaybackOnly, &FD::failOpenPlay, {"OpenWavePlay"}},
            StartFailure{"PlaybackStartPlay", kRunPlaybackOnly, &FD::failStartPlay,
                         {"OpenWavePlay", "StartPlay", "CloseWavePlay"}},
            StartFailure{"RecordingOpenRec", kRunRecordOnly, &FD::failOpenRec, {"OpenWaveRec"}},
            StartFailure{"RecordingStartRec", kRunRecordOnly, &FD::failStartRec,
                         {"OpenWaveRec", "StartRec", "CloseWaveRec"}}),
        ::testing::Values(Delivery::Nested, Delivery::Queued)),
    [](const ::testing::TestParamInfo<std::tuple<StartFailure, Delivery>>& p) {
        // The first name is a plain character pointer, so it is turned into a string before the
        // other is appended.
        return std::string(std::get<0>(p.param).name) + DeliveryName(std::get<1>(p.param));
    });

// ---- single cases ----

TEST_F(RunDevices, CancelWhenNothingRunsDoesNothing)
{
    EXPECT_EQ(driver->OnStop(), 1);
    EXPECT_TRUE(Fake().calls.empty());
    // A press while idle must leave no request behind that a later run could pick up.
    EXPECT_FALSE(driver->stopRequested);
}

TEST_F(RunDevices, StopThatFailsIsReportedAndTheRunEndsWithoutAnalysis)
{
    Fake().failFinishPlay = true;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    window->PressCancel();
    PumpMessages();
    EXPECT_EQ(window->lastStopResult, 0);
    // The failed stop leaves playback going, so the run stays busy until the device ends it. The
    // request is remembered all the same, and the recording that arrives is not analysed.
    EXPECT_TRUE(driver->busy);
    Fake().EndPlayback();
    PumpMessages();
    EXPECT_TRUE(NoResults());
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
}

TEST_F(RunDevices, SaveWavOffersTheRecordingInTheLastFolder)
{
    g_options.SaveWAV = true;
    std::string lastFolder = "/start/folder";
    // The driver is given a pointer to the caller's string. It reads the folder to start in from
    // it and, once a file is chosen, writes that file's folder back.
    driver->lastFolder = &lastFolder;
    const std::string kept = temp.file("kept.wav");
    chooserAnswer = {1, {kept}, 1};
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    // No messages are pumped here: the checks follow at once and rely on the fixture delivering
    // the completions nested, within this call.
    Fake().EndPlayback();

    ASSERT_EQ(chooserRequests.size(), 1u);
    const FileChooserRequest& r = chooserRequests[0];
    EXPECT_FALSE(r.openDialog);
    EXPECT_EQ(r.defaultExtension, "wav");
    EXPECT_EQ(r.fileName, "Result_44kHz");
    // The mask checks just these two flags, so others may be set as well.
    EXPECT_EQ(r.flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    EXPECT_EQ(r.filter, "WAV files (*.wav)|*.wav||");
    EXPECT_EQ(r.initialFolder, "/start/folder");
    EXPECT_EQ(r.owner, nullptr);
    EXPECT_EQ(lastFolder, temp.path().string());
    WaveFile file;
    const std::unique_ptr<CWaveformData> saved = file.Read(kept.c_str());
    ASSERT_NE(saved, nullptr);
    EXPECT_EQ(saved->count, static_cast<std::uint32_t>(kSignalLength + 4 * kRate));
    EXPECT_NE(ThdResult(), nullptr);
}

TEST_F(RunDevices, SaveWavDeclinedWritesNothing)
{
    g_options.SaveWAV = true;
    std::string lastFolder = "/start/folder";
    driver->lastFolder = &lastFolder;
    // The answer 2 stands for a dialog that was declined, against 1 in the test above. The folder
    // then stays as it was, and the analysis still takes place.
    chooserAnswer = {2, {}, 1};
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    EXPECT_EQ(chooserRequests.size(), 1u);
    EXPECT_EQ(lastFolder, "/start/folder");
    EXPECT_NE(ThdResult(), nullptr);
}

TEST_F(RunDevices, NoRecordingFromThePluginEndsWithAMessage)
{
    Fake().recordNothing = true;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    // Asserted, not just expected, because the next line reads the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Text(321));
    EXPECT_TRUE(NoResults());
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(std::filesystem::exists("Receive.wav"));
}

TEST_F(RunDevices, SyncFailureInsideNestedMessagesReachesTheWindowWithEverythingClosed)
{
    // A gain of -20 dB leaves a tenth of the amplitude: the sync tone, played at -6 dB, arrives at
    // -26 dB.
    Fake().cable.left.gainDb = Fake().cable.right.gainDb = -20.0;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    // The driver throws the text out of the message handler, and the window catches it there. The
    // run must already be closed by then, as no later message would do it.
    EXPECT_EQ(window->thrown, (Calls{std::string(Text(308)) + "\n" + Text(309) + "\n" + FormatText(548, "%d", 1000)}));
    EXPECT_TRUE(messages.empty()) << "the window tells the thrown text, the only message";
    EXPECT_FALSE(progressLog.open);
    EXPECT_TRUE(Fake().Idle());
    EXPECT_TRUE(NoResults());
}

TEST_F(RunDevices, RunRecordOfTheLastRunIsNotCarriedIntoTheNext)
{
    Fake().cable.right.invert = true;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    Fake().EndPlayback();
    // The first run has to leave nonzero values, or the zeros checked after the second would prove
    // nothing.
    EXPECT_EQ(driver->runRecord.polarity[1], 1);
    EXPECT_NE(driver->runRecord.levelChange[1], 0.0f);

    // The right channel now stays silent: its polarity cannot be measured. The right input
    // recorded nothing of the test signal from the start: the left's figure lands, and one
    // message says so.
    Fake().cable.right.gainDb = -400.0;
    ASSERT_EQ(StartThd(kRunLoopback), 1);
    // Read before playback ends, so nothing has been measured yet: the record is cleared when the
    // run starts, not when its results arrive.
    EXPECT_EQ(driver->runRecord.polarity[1], 0);
    Fake().EndPlayback();
    EXPECT_EQ(driver->runRecord.polarity[0], 0);
    EXPECT_EQ(driver->runRecord.polarity[1], 0);
    EXPECT_NE(ThdResult(), nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, Text(540));
    EXPECT_EQ(messages[0].text, Text(545));
}

}  // namespace
