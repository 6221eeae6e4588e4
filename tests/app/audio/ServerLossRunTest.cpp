// A run whose sound server dies or stops answering in the middle, through the main window with
// the real plug-ins: the PulseAudio plug-in on a sink of the server, and the exclusive-playback
// plug-in on ALSA's pulse PCM over it. A playback whose server dies ends, the user is told once
// that the playback failed, the window is usable, and once a server answers again the next run
// plays to its end (playbacks whose server stops answering: ServerNotAnsweringTest). A Cancel of
// a recording through ALSA's pulse PCM while the server does not answer ends the run at once,
// untold, although its stop fails. A loop-back run that records the sink's monitor through
// ALSA's pulse PCM ends as a device failure, told once.
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/ui/NotifyBridge.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/app/audio/PulseMachineWindow.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ResumeGuard.h"

namespace apptest {
namespace {

using namespace mainwin;

class ServerLossRunTest : public MainWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        setenv("QUON6_EXCLUSIVE_PCMS", "pulse:loop48", 1);
        ASSERT_TRUE(server.Start());
        InstallUiServices();
        bridge = std::make_unique<NotifyBridge>();
        window = std::make_unique<PulseMachineWindow>();
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        ASSERT_TRUE(ChooseDevices(*window, GetParam(), nullptr, 16, 48000));
        window->CheckDlgButton(kAdjustLevels, false);
        TickOnly(kTestTHD);
        window->show();
    }
    void TearDown() override
    {
        EndWindowAndUiServices(window, bridge);
        unsetenv("QUON6_EXCLUSIVE_PCMS");
        MainWindowTest::TearDown();
    }

    bool WaitUntilEnabled(int limitMs) { return PumpUntil([this] { return window->IsWindowEnabled(); }, limitMs); }

    testsupport::PrivatePulseServer server{{"sink_name=loop48 rate=48000", "sink_name=loop44 rate=44100"}};
    std::unique_ptr<NotifyBridge> bridge;
};

TEST_P(ServerLossRunTest, ARunWhoseServerDiesEndsWithOneDeviceFailureMessage)
{
    ASSERT_TRUE(StartRunFor(*window, kPlaybackRun, 500));
    server.Kill();
    ASSERT_TRUE(WaitUntilEnabled(20000));
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, PlaybackFailureText());
    EXPECT_EQ(window->resultsWindow, nullptr);
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(boxes->Calls().size(), 1u) << "told once";

    ASSERT_TRUE(server.Start());
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the next run has started";
    ASSERT_TRUE(WaitUntilEnabled(60000));
    EXPECT_EQ(boxes->Calls().size(), 1u) << "the next run plays to its end";
}

// A recording through ALSA's pulse PCM from the server's monitor of loop48.
class StalledRecordingTest : public ServerLossRunTest {
protected:
    void SetUp() override
    {
        setenv("PULSE_SOURCE", "loop48.monitor", 1);
        ServerLossRunTest::SetUp();
        if (HasFatalFailure())
            return;
        const int rec = DeviceIndex(window->soundManager.recordDevices, "[ALSA] pulse");
        ASSERT_GE(rec, 0);
        window->Item<QComboBox>(kRecDevices)->setCurrentIndex(rec);
        window->OnRecDeviceChanged();
    }
    void TearDown() override
    {
        ServerLossRunTest::TearDown();
        unsetenv("PULSE_SOURCE");
    }
};

// Cancel while the server does not answer: the stop fails, yet the run ends at once without a
// box; once the server goes on, the next recording records until it is cancelled.
TEST_P(StalledRecordingTest, CancelWhileTheServerDoesNotAnswerEndsTheRecordingUntold)
{
    ASSERT_TRUE(StartRunFor(*window, kRecordingRun, 500));
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(20), [this] { server.Continue(); });
    PumpUntil([] { return false; }, 1000);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(ClickProgressCancel());
    ASSERT_TRUE(WaitUntilEnabled(3000)) << "Cancel waits for the stopped server";
    std::printf("Cancel returned control after %lld ms\n", static_cast<long long>(clock.elapsed()));
    EXPECT_FALSE(guard.Fired());
    EXPECT_TRUE(boxes->Calls().empty()) << "a cancelled run is not told";

    server.Continue();
    guard.Cancel();
    PumpUntil([] { return false; }, 6000);  // past the stall limit: nothing of the run is left
    EXPECT_TRUE(boxes->Calls().empty());
    ASSERT_TRUE(StartRunFor(*window, kRecordingRun, 500));
    ASSERT_TRUE(ClickProgressCancel());
    ASSERT_TRUE(WaitUntilEnabled(3000));
    EXPECT_TRUE(boxes->Calls().empty());
}

// Played to the sink and recorded from its monitor: the stream that notices the stopped server
// first ends the run (often the recording, whose device gives its buffer back failed), and the
// user is told once that the device failed, never that the recording could not be analysed.
TEST_P(StalledRecordingTest, ALoopbackRunWhoseServerStopsEndsWithOneDeviceFailureMessage)
{
    WindowAnswerer<CSelectSlotDlg> questions{[](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); }};
    ASSERT_TRUE(StartRunFor(*window, kLoopbackRun, 1000));
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [this] { server.Continue(); });
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(WaitUntilEnabled(30000)) << "the run waits for the stopped server";
    std::printf("the run ended %lld ms after the server stopped\n", static_cast<long long>(clock.elapsed()));
    EXPECT_FALSE(guard.Fired()) << "the run ended only when the server went on";
    PumpUntil([] { return false; }, 500);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, LoopbackFailureText());
    EXPECT_EQ(window->resultsWindow, nullptr);

    server.Continue();
    guard.Cancel();
    PumpUntil([] { return false; }, 6000);  // past the stall limit: nothing of the run is left
    EXPECT_EQ(boxes->Calls().size(), 1u) << "told once, also after the server went on";
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the next run has started";
    ASSERT_TRUE(WaitUntilEnabled(60000));
    ASSERT_TRUE(PumpUntil([&questions] { return questions.answered == 1; }, 5000)) << "the next run lands";
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_NE(window->resultsWindow->Slot(0).Result(kTestTHD - 1), nullptr);
}

// A recording on a server stopped before it: the device's open waits for the server with the
// window answering, the user is told once that the device does not answer, and once the server
// goes on the next recording records until it is cancelled.
TEST_P(StalledRecordingTest, ARecordingOnAStoppedServerKeepsTheWindowAnsweringAndTellsOnce)
{
    const std::string device = window->Item<QComboBox>(kRecDevices)->currentText().toStdString();
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(30), [this] { server.Continue(); });
    const EventGapMeter gaps;
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    EXPECT_FALSE(guard.Fired()) << "the recording waited for the stopped server";
    std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
    EXPECT_LT(gaps.LongestGapMs(), 500) << "events waited while the server did not answer";
    EXPECT_TRUE(window->IsWindowEnabled());
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(559, "%s", device.c_str()));

    server.Continue();
    guard.Cancel();
    PumpUntil([] { return false; }, 2000);  // the open left waiting comes back and is closed
    ASSERT_TRUE(StartRunFor(*window, kRecordingRun, 500));
    ASSERT_TRUE(ClickProgressCancel());
    ASSERT_TRUE(WaitUntilEnabled(3000));
    EXPECT_EQ(boxes->Calls().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Recorder, StalledRecordingTest, ::testing::Values("[PulseAudio] Null Output (loop48)"),
                         [](const ::testing::TestParamInfo<const char*>&) { return std::string("AlsaPulse"); });

std::string CaseName(const ::testing::TestParamInfo<const char*>& p)
{
    return std::strstr(p.param, "PulseAudio") ? "PulseAudio" : "AlsaExclusive";
}

INSTANTIATE_TEST_SUITE_P(Players, ServerLossRunTest,
                         ::testing::Values("[PulseAudio] Null Output (loop48)", "[ALSA exclusive] pulse:loop48"),
                         CaseName);

}  // namespace
}  // namespace apptest
