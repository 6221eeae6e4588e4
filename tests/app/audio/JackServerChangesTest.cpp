// The main window on a JACK server of the test's own (AsioLink.so, the real plug-in): a server
// killed during a run ends the run at once with one device-failure message and a usable window;
// one that stops answering (stopped) ends it within the streams' stall limit the same way, also
// in the level window, and a Cancel meanwhile (in the progress or the level window) ends it at
// once, untold;
// a server restarted at another rate is run at its new rate without restarting the program; the
// properties window of a server that does not run says so and lists no other server's ports; each
// server keeps the routes chosen on it, also across a restart of the program; a server that is not
// running, stops during the modes probe or while its properties window is open is told as such;
// two servers that share no rate are told as such; the rate list follows what the properties
// window and the probe learn of the server's rate; a server that hangs holds only its own devices.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ASIOPropertiesDlg.h"
#include "app/AvailModesDlg.h"
#include "app/TestHiResDlg.h"
#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/Transform.h"
#include "platform/profile/Profile.h"
#include "platform/ui/NotifyBridge.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/plugins/asio/audio/JackLoopback.h"
#include "tests/plugins/asio/audio/PrivateJackServer.h"
#include "tests/support/ResumeGuard.h"

namespace apptest {
namespace {

using namespace mainwin;
using Clock = std::chrono::steady_clock;

// The real plug-in files are not loaded: AsioLink alone, so that the window's devices are the
// servers of QUON6_JACK_SERVERS.
class JackMainWindow : public TestMainWindow {
public:
    JackMainWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override
    {
        soundManager.mainWindow = NotifyWindow();
        soundManager.LoadPlugin("AsioLink.dll");
    }
};

// The windows besides the main window that show (the level and spectrum windows of an
// adjustment).
int OtherWindowsShown(QWidget* main)
{
    int n = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        n += w != main && w->isVisible() && !w->inherits("QMenu");
    return n;
}

// Clicks Cancel in the shown meter window as the user does; false when none shows.
bool ClickMeterCancel()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* meter = dynamic_cast<CStatCalDlg*>(w); meter && meter->isVisible()) {
            QTest::mouseClick(meter->Item<QPushButton>(ui::IDCANCEL), Qt::LeftButton);
            return true;
        }
    return false;
}

class JackServerChangesTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        if (const char* old = std::getenv("QUON6_JACK_SERVERS"))
            oldServers_ = old;
        InstallUiServices();
        bridge_ = std::make_unique<NotifyBridge>();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bridge_.reset();
        RemoveUiServices();
        if (oldServers_)
            setenv("QUON6_JACK_SERVERS", oldServers_->c_str(), 1);
        else
            unsetenv("QUON6_JACK_SERVERS");
        MainWindowTest::TearDown();
    }

    // The main window on the given servers, `chosen` at `rate`, its loop-back ports routed (as
    // the properties window stores them; the server has two system ports each way), the THD test
    // alone ticked.
    void OpenOn(const std::string& servers, const std::string& chosen, int rate)
    {
        for (const char* key : {"InputChannel1", "OutputChannel1"})
            WriteProfileInt(DriverRouteSection(chosen), key, 2);
        for (const char* key : {"InputChannel2", "OutputChannel2"})
            WriteProfileInt(DriverRouteSection(chosen), key, 3);
        Start(servers, chosen, rate);
    }

    // The main window (the program started) with the routes the profile holds.
    void Start(const std::string& servers, const std::string& chosen, int rate)
    {
        setenv("QUON6_JACK_SERVERS", servers.c_str(), 1);
        WriteProfileString("WFOut", "DevName", chosen);
        WriteProfileString("WFIn", "DevName", chosen);
        WriteProfileInt("WFOut", "Samp", rate / 10);
        WriteProfileInt("WFOut", "Res", 16);
        window = std::make_unique<JackMainWindow>();
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        for (int id = kTestFR; id <= kTestMLS; ++id)
            Cell(id + 3).checked = id == kTestTHD;
        window->CheckDlgButton(kAdjustLevels, false);
        window->show();
    }

    // Runs the event loop until the window is enabled again, at most `limit`; the time it took.
    Clock::duration WaitUntilEnabled(std::chrono::seconds limit)
    {
        const auto start = Clock::now();
        while (!window->IsWindowEnabled() && Clock::now() - start < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return Clock::now() - start;
    }
    void PumpFor(std::chrono::milliseconds span)
    {
        const auto end = Clock::now() + span;
        while (Clock::now() < end)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    std::size_t BoxesWithText(const std::string& text) const
    {
        std::size_t n = 0;
        for (const ui::MessageBoxCall& c : boxes->Calls())
            n += c.text == text;
        return n;
    }
    // The main window on the server at 48 kHz, in a loop-back level adjustment whose level and
    // spectrum windows show (a fatal failure otherwise).
    void StartLevelAdjustmentOn(const std::string& server)
    {
        OpenOn(server, server, 48000);
        window->CheckDlgButton(kAdjustLevels, true);
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled()) << "the adjustment did not start";
        const auto shown = Clock::now();
        while (OtherWindowsShown(window.get()) < 2 && Clock::now() - shown < std::chrono::seconds(20))
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        ASSERT_GE(OtherWindowsShown(window.get()), 2) << "the level and spectrum windows";
    }
    // Clicks a Cancel (click: false when none shows) while the server does not answer: control
    // comes back well within the 5 s after which the stalled streams would fail by themselves.
    void CancelWhileStopped(bool (*click)(), const testsupport::ResumeGuard& guard)
    {
        const auto start = Clock::now();
        ASSERT_TRUE(click());
        WaitUntilEnabled(std::chrono::seconds(3));
        const auto took = Clock::now() - start;
        std::printf("Cancel returned control after %.3f s\n", std::chrono::duration<double>(took).count());
        std::fflush(stdout);
        ASSERT_TRUE(window->IsWindowEnabled()) << "Cancel waits for the stopped server";
        EXPECT_FALSE(guard.Fired());
    }
    // After a Cancel, once the server goes on: nothing of the cancelled run is told or left
    // showing, also past the stall limit, and the next run ends with results.
    void ExpectUntoldAndNextRunWorks()
    {
        PumpFor(std::chrono::milliseconds(6000));
        EXPECT_TRUE(boxes->Calls().empty()) << "a cancelled run is not told as failed";
        EXPECT_EQ(OtherWindowsShown(window.get()), 0);
        window->CheckDlgButton(kAdjustLevels, false);
        RunLoopbackToItsEnd();
        EXPECT_EQ(Told(), 0u);
    }
    // A loop-back run that ends with results. A run that the test server's xruns spoiled (see
    // jacktest::kRunTries) is made again.
    void RunLoopbackToItsEnd()
    {
        for (int tries = 1;; ++tries) {
            window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
            ASSERT_FALSE(window->IsWindowEnabled());
            WaitUntilEnabled(std::chrono::seconds(120));
            ASSERT_TRUE(window->IsWindowEnabled());
            if (!jacktest::RunHadXruns(window->soundManager) || tries == jacktest::kRunTries)
                break;
        }
        EXPECT_NE(window->runTests->results[kTestTHD], nullptr);
    }
    // The boxes shown, less those that told of a run's dropout (the test server's xruns).
    std::size_t Told() const
    {
        const std::string dropout = std::string(Text(547)).substr(0, std::string(Text(547)).find('%'));
        std::size_t n = 0;
        for (const ui::MessageBoxCall& c : boxes->Calls())
            n += c.text.find(dropout) == std::string::npos;
        return n;
    }
    std::string RateShown() const { return window->Item<QComboBox>(kSampleRate)->currentText().toStdString(); }

    std::unique_ptr<NotifyBridge> bridge_;
    std::optional<std::string> oldServers_;
    // A run that ends well asks for the results slot: OK (the first empty one).
    WindowAnswerer<CSelectSlotDlg> slotQuestion_{[](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); }};
};

std::string DeviceFailureText() { return std::string(Text(363)) + Text(360) + Text(460); }

TEST_F(JackServerChangesTest, ServerKilledDuringARunEndsItWithOneDeviceFailureMessage)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    ASSERT_EQ(RateShown(), "48 kHz");
    ASSERT_TRUE(boxes->Calls().empty());

    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run did not start";
    PumpFor(std::chrono::milliseconds(700));
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run ended before the server went away";
    server.Kill();
    const auto took = WaitUntilEnabled(std::chrono::seconds(30));
    std::printf("run ended %.3f s after the server was killed\n", std::chrono::duration<double>(took).count());
    std::fflush(stdout);
    ASSERT_TRUE(window->IsWindowEnabled()) << "the run hangs after its server went away";
    PumpFor(std::chrono::milliseconds(300));  // late completion messages change nothing
    EXPECT_EQ(BoxesWithText(DeviceFailureText()), 1u);
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_FALSE(window->runTests->Running());
    EXPECT_EQ(window->resultsWindow, nullptr);

    // The server back (at the same rate): the next run works.
    ASSERT_TRUE(server.Start(48000));
    RunLoopbackToItsEnd();
    EXPECT_EQ(Told(), 1u);
}

// The bounds guard against a hang; the stall limit of the streams is 5 s.
TEST_F(JackServerChangesTest, ServerThatStopsAnsweringDuringARunEndsItWithOneDeviceFailureMessage)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run did not start";
    PumpFor(std::chrono::milliseconds(700));
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run ended before the server stopped";
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&server] { server.Continue(); });
    const auto took = WaitUntilEnabled(std::chrono::seconds(30));
    std::printf("run ended %.3f s after the server stopped\n", std::chrono::duration<double>(took).count());
    std::fflush(stdout);
    ASSERT_TRUE(window->IsWindowEnabled()) << "the run waits for the stopped server";
    EXPECT_FALSE(guard.Fired());
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(BoxesWithText(DeviceFailureText()), 1u);
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_FALSE(window->runTests->Running());
    EXPECT_EQ(window->resultsWindow, nullptr);

    // The server goes on: the next run works.
    server.Continue();
    guard.Cancel();
    RunLoopbackToItsEnd();
    EXPECT_EQ(Told(), 1u);
}

TEST_F(JackServerChangesTest, CancelWhileTheServerDoesNotAnswerEndsTheRunAtOnceUntold)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run did not start";
    PumpFor(std::chrono::milliseconds(700));
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(20), [&server] { server.Continue(); });
    PumpFor(std::chrono::milliseconds(1000));
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run ended before Cancel";
    CancelWhileStopped(ClickProgressCancel, guard);
    if (HasFatalFailure())
        return;

    server.Continue();
    guard.Cancel();
    ExpectUntoldAndNextRunWorks();
}

// A run on a server that was stopped before it: the open waits for the server's answer with the
// window answering, the run does not start, the user is told once, and once the server goes on
// the next (loop-back) run ends with results.
TEST_F(JackServerChangesTest, RunOnAStoppedServerKeepsTheWindowAnsweringAndTellsOnce)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&server] { server.Continue(); });
    const EventGapMeter gaps;
    // A recording: no test signal is built before the device opens, so the events wait for the
    // server alone.
    window->SendCommand(kRecordingRun, ui::Notify::Clicked);
    EXPECT_FALSE(guard.Fired()) << "the run waited for the stopped server";
    std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
    EXPECT_LT(gaps.LongestGapMs(), 500) << "events waited while the server did not answer";
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_FALSE(window->runTests->Running());
    PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(582, "%s", ("[JACK] " + server.Name()).c_str()));

    server.Continue();
    guard.Cancel();
    PumpFor(std::chrono::milliseconds(1000));  // the open left waiting comes back and closes
    RunLoopbackToItsEnd();
    EXPECT_EQ(Told(), 1u);
}

// A stopped server chosen in the device list: reading it waits with the window answering, and the
// user is told once that it does not answer.
TEST_F(JackServerChangesTest, ChoosingAStoppedServerKeepsTheWindowAnsweringAndTellsOnce)
{
    jacktest::PrivateJackServer stopped("loss");
    jacktest::PrivateJackServer running("second");
    ASSERT_TRUE(stopped.Start(48000));
    ASSERT_TRUE(running.Start(48000));
    OpenOn(running.Name() + "," + stopped.Name(), running.Name(), 48000);
    const int index = DeviceIndex(window->soundManager.playDevices, stopped.Name().c_str());
    ASSERT_GE(index, 0);
    stopped.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&stopped] { stopped.Continue(); });
    const EventGapMeter gaps;
    window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(index);
    window->OnPlayDeviceChanged();
    EXPECT_FALSE(guard.Fired()) << "the list waited for the stopped server";
    std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
    EXPECT_LT(gaps.LongestGapMs(), 500) << "events waited while the server did not answer";
    PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(582, "%s", ("[JACK] " + stopped.Name()).c_str()));
    stopped.Continue();
}

// A server whose request thread hangs, its process running on, chosen in the device list: reading
// it waits with the window answering and tells once; the other server's devices work meanwhile,
// and once the first answers again it is chosen without a word, at its rate.
TEST_F(JackServerChangesTest, HungServerHoldsOnlyItsOwnDevices)
{
    jacktest::PrivateJackServer hung("loss");
    jacktest::PrivateJackServer running("second");
    ASSERT_TRUE(hung.Start(48000));
    ASSERT_TRUE(running.Start(48000));
    OpenOn(running.Name() + "," + hung.Name(), running.Name(), 48000);
    const int index = DeviceIndex(window->soundManager.playDevices, hung.Name().c_str());
    const int other = DeviceIndex(window->soundManager.playDevices, running.Name().c_str());
    ASSERT_GE(index, 0);
    ASSERT_GE(other, 0);
    ASSERT_TRUE(hung.HangRequests()) << "the server's request thread cannot be held here";
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&hung] { hung.AnswerAgain(); });
    const auto choosePlay = [this](int device) {
        window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(device);
        window->OnPlayDeviceChanged();
    };
    {
        const EventGapMeter gaps;
        choosePlay(index);
        std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
        EXPECT_LT(gaps.LongestGapMs(), 500) << "events waited while the server did not answer";
    }
    PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, FormatText(582, "%s", ("[JACK] " + hung.Name()).c_str()));

    choosePlay(other);
    RunLoopbackToItsEnd();
    EXPECT_EQ(Told(), 1u) << "the running server was told as not answering";
    EXPECT_FALSE(guard.Fired()) << "the run waited for the hung server";

    hung.AnswerAgain();
    guard.Cancel();
    PumpFor(std::chrono::milliseconds(1000));  // the server takes the connection left waiting
    choosePlay(index);
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Told(), 1u);
    EXPECT_EQ(RateShown(), "48 kHz");
}

// The program started with its stored device on a stopped server shows its window without
// waiting for the server.
TEST_F(JackServerChangesTest, StartedWithAStoppedServerTheWindowShowsWithoutWaitingForIt)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    server.Stop();
    // Well past the bound on the plug-ins' answers, well within JACK's own wait for a server.
    testsupport::ResumeGuard guard(std::chrono::seconds(10), [&server] { server.Continue(); });
    OpenOn(server.Name(), server.Name(), 48000);
    EXPECT_FALSE(guard.Fired()) << "the window waited for the stopped server";
    EXPECT_TRUE(window->isVisible());
    ASSERT_GE(DeviceIndex(window->soundManager.playDevices, server.Name().c_str()), 0) << "listed";
}

// Started with one of two servers stopped: both are listed at once, the other one's devices work
// while it stays stopped, and once it goes on it is chosen without a word, at its rate.
TEST_F(JackServerChangesTest, StartedWithOneOfTwoServersStoppedTheOtherWorks)
{
    jacktest::PrivateJackServer stopped("loss");
    jacktest::PrivateJackServer running("second");
    ASSERT_TRUE(stopped.Start(48000));
    ASSERT_TRUE(running.Start(48000));
    stopped.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(60), [&stopped] { stopped.Continue(); });
    const EventGapMeter gaps;
    OpenOn(stopped.Name() + "," + running.Name(), running.Name(), 48000);
    std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
    const int other = DeviceIndex(window->soundManager.playDevices, stopped.Name().c_str());
    EXPECT_GE(other, 0) << "the stopped server is listed";
    ASSERT_GE(DeviceIndex(window->soundManager.playDevices, running.Name().c_str()), 0);
    ASSERT_GE(DeviceIndex(window->soundManager.recordDevices, running.Name().c_str()), 0);
    EXPECT_TRUE(boxes->Calls().empty());
    RunLoopbackToItsEnd();
    EXPECT_TRUE(boxes->Calls().empty());
    EXPECT_FALSE(guard.Fired()) << "the run waited for the stopped server";

    stopped.Continue();
    guard.Cancel();
    ASSERT_GE(other, 0);
    window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(other);
    window->SendCommand(kPlayDevices, ui::Notify::SelChange);
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_TRUE(boxes->Calls().empty());
    EXPECT_EQ(RateShown(), "48 kHz");
}

TEST_F(JackServerChangesTest, ServerThatStopsAnsweringInTheLevelWindowEndsItWithOneMessage)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    StartLevelAdjustmentOn(server.Name());
    if (HasFatalFailure())
        return;
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&server] { server.Continue(); });
    WaitUntilEnabled(std::chrono::seconds(30));
    ASSERT_TRUE(window->IsWindowEnabled()) << "the adjustment waits for the stopped server";
    EXPECT_FALSE(guard.Fired());
    PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(OtherWindowsShown(window.get()), 0) << "the level windows are closed";
    EXPECT_EQ(BoxesWithText(DeviceFailureText()), 1u);
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_FALSE(window->runTests->Running());
    server.Continue();
}

// Cancel in the meter window while the server does not answer: well within the streams' 5 s
// stall limit the adjustment ends, both level windows close and the main window is usable,
// untold; once the server goes on, the next run works.
TEST_F(JackServerChangesTest, CancelInTheLevelWindowWhileTheServerDoesNotAnswerEndsItAtOnceUntold)
{
    // The tag the other stopped servers use: JACK's registry holds eight servers, and the
    // test programs' servers run one at a time.
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    StartLevelAdjustmentOn(server.Name());
    if (HasFatalFailure())
        return;
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(20), [&server] { server.Continue(); });
    PumpFor(std::chrono::milliseconds(1000));
    ASSERT_FALSE(window->IsWindowEnabled()) << "the adjustment ended before Cancel";

    CancelWhileStopped(ClickMeterCancel, guard);
    if (HasFatalFailure())
        return;
    EXPECT_EQ(OtherWindowsShown(window.get()), 0) << "the level windows are closed";
    EXPECT_FALSE(window->runTests->Running());
    EXPECT_TRUE(boxes->Calls().empty());

    server.Continue();
    guard.Cancel();
    ExpectUntoldAndNextRunWorks();
}

TEST_F(JackServerChangesTest, ServerRestartedAtAnotherRateIsRunAtItsNewRate)
{
    jacktest::PrivateJackServer server("rate");
    ASSERT_TRUE(server.Start(44100));
    OpenOn(server.Name(), server.Name(), 44100);
    ASSERT_EQ(RateShown(), "44.1 kHz");

    ASSERT_TRUE(server.Start(48000));
    // A run at the rate the list still shows says which rate the server runs now, and the list
    // shows it.
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EXPECT_TRUE(window->IsWindowEnabled());
    const std::string told = FormatText(501, "%s%s%s", ("[JACK] " + server.Name()).c_str(), "44.1 kHz", "48 kHz");
    EXPECT_EQ(BoxesWithText(told), 1u);
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(RateShown(), "48 kHz");

    // Started again, the run goes at the server's rate.
    RunLoopbackToItsEnd();
    EXPECT_EQ(Told(), 1u);
    ASSERT_NE(window->runTests->results[kTestTHD], nullptr);
    EXPECT_EQ(window->soundManager.playFormat.sampleRate, 48000);

    // Back at 44.1 kHz: choosing the device reads its rate again.
    ASSERT_TRUE(server.Start(44100));
    window->SendCommand(kPlayDevices, ui::Notify::SelChange);
    EXPECT_EQ(RateShown(), "44.1 kHz");
}

ASIOPropertiesDlg* ShownProperties()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<ASIOPropertiesDlg*>(w); d && d->isVisible())
            return d;
    return nullptr;
}

// The server that runs is opened first, so that its ports are the plug-in's last ones.
TEST_F(JackServerChangesTest, PropertiesOfAServerThatDoesNotRunSayItAndListNoOtherPorts)
{
    jacktest::PrivateJackServer server("props");
    ASSERT_TRUE(server.Start(48000));
    const std::string absent = server.Name() + "-absent";
    OpenOn(server.Name() + "," + absent, server.Name(), 48000);
    ASSERT_EQ(window->Item<QComboBox>(kPlayDevices)->count(), 2);
    std::string report;
    int listed = -1;
    const WindowAnswerer<ASIOPropertiesDlg> answer([&](ASIOPropertiesDlg&) {
        if (ASIOPropertiesDlg* d = ShownProperties()) {
            report = d->GetDlgItemText(ASIOPropertiesDlg::kReport);
            listed = d->Item<QComboBox>(ASIOPropertiesDlg::kInputLeft)->count() +
                     d->Item<QComboBox>(ASIOPropertiesDlg::kOutputRight)->count();
            SaveScreenshot(*d, "jack-properties-not-running.png");
            QTest::keyClick(d, Qt::Key_Escape);
        }
    });
    DevicePluginTable* plugin = window->soundManager.PluginOfPlayDevice(1);
    ASIOPropertiesDlg dialog;
    dialog.Prepare(plugin, window->soundManager.playDevices[1].deviceId, absent);
    dialog.DoModal();
    EXPECT_NE(report.find("Device: " + absent), std::string::npos) << report;
    EXPECT_NE(report.find(FormatText(582, "%s", absent.c_str())), std::string::npos) << report;
    EXPECT_EQ(listed, 0);
    // Nothing was offered, so no route is stored for it, and the other server's stay.
    EXPECT_EQ(StoredInt(DriverRouteSection(absent).c_str(), "InputChannel1"), -12345);
    EXPECT_EQ(StoredInt(DriverRouteSection(server.Name()).c_str(), "InputChannel1"), 2);
    EXPECT_EQ(StoredInt(DriverRouteSection(server.Name()).c_str(), "OutputChannel2"), 3);
}

class JackServerRoutesTest : public JackServerChangesTest {
protected:
    // Chooses device `index` for playback and recording, as the user does in the two lists.
    void ChooseDevice(int index)
    {
        for (int list : {kPlayDevices, kRecDevices}) {
            window->Item<QComboBox>(list)->setCurrentIndex(index);
            window->SendCommand(list, ui::Notify::SelChange);
        }
    }

    // Opens the chosen device's properties window with the Properties button, chooses the loop's
    // ports by name in the four lists and closes it.
    void ChooseTheLoopInProperties()
    {
        bool chosen = false;
        const WindowAnswerer<ASIOPropertiesDlg> answer([&](ASIOPropertiesDlg&) {
            ASIOPropertiesDlg* d = ShownProperties();
            if (!d)
                return;
            const std::pair<int, const char*> picks[] = {{ASIOPropertiesDlg::kInputLeft, "loopback:capture_1"},
                                                         {ASIOPropertiesDlg::kInputRight, "loopback:capture_2"},
                                                         {ASIOPropertiesDlg::kOutputLeft, "loopback:playback_1"},
                                                         {ASIOPropertiesDlg::kOutputRight, "loopback:playback_2"}};
            chosen = true;
            for (const auto& [list, name] : picks) {
                auto* combo = d->Item<QComboBox>(list);
                combo->setCurrentIndex(combo->findText(name));
                chosen = chosen && combo->currentIndex() >= 0;
            }
            QTest::keyClick(d, Qt::Key_Escape);
        });
        window->Item<QPushButton>(kProperties)->click();
        EXPECT_TRUE(chosen) << "the loop's ports were not offered";
    }

    // The routes the plug-in plays and records through now: input 1 and 2, output 1 and 2.
    std::vector<std::int32_t> PluginRoutes() const
    {
        AsioChannelRoute now{};
        window->soundManager.PluginOfPlayDevice(0)->Call(kCallGetRoutes, &now);
        return {now.inputChannel1, now.inputChannel2, now.outputChannel1, now.outputChannel2};
    }

    // A loop-back run of the THD test on the chosen device: it ends with a result and no message.
    void RunThroughTheLoop()
    {
        const std::size_t boxesBefore = boxes->Calls().size();
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled()) << "the run did not start";
        WaitUntilEnabled(std::chrono::seconds(120));
        ASSERT_TRUE(window->IsWindowEnabled());
        EXPECT_EQ(boxes->Calls().size(), boxesBefore);
        EXPECT_NE(window->runTests->results[kTestTHD], nullptr);
    }
};

// Two servers whose loops sit at different port numbers (two system ports each way on the
// first; four capture and three playback ports on the second), and a third never chosen before.
TEST_F(JackServerRoutesTest, EachServerKeepsItsOwnRoutesAcrossARestart)
{
    jacktest::PrivateJackServer first("props");
    jacktest::PrivateJackServer second("second");
    ASSERT_TRUE(first.Start(48000));
    ASSERT_TRUE(second.Start(48000, 4, 3));
    const std::string never = first.Name() + "-never";
    const std::string servers = first.Name() + "," + second.Name() + "," + never;
    const std::vector<std::int32_t> firstLoop = {2, 3, 2, 3};
    const std::vector<std::int32_t> secondLoop = {4, 5, 3, 4};
    const std::vector<std::int32_t> defaults = {0, 1, 0, 1};

    Start(servers, first.Name(), 48000);
    ASSERT_EQ(window->Item<QComboBox>(kPlayDevices)->currentIndex(), 0);
    ChooseTheLoopInProperties();
    EXPECT_EQ(PluginRoutes(), firstLoop);
    ChooseDevice(1);
    EXPECT_EQ(PluginRoutes(), defaults) << "a server chosen for the first time starts on its first ports";
    ChooseTheLoopInProperties();
    EXPECT_EQ(PluginRoutes(), secondLoop);
    ASSERT_TRUE(boxes->Calls().empty());

    // The program ends and starts again on the first server.
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Start(servers, first.Name(), 48000);
    ASSERT_EQ(window->Item<QComboBox>(kPlayDevices)->currentIndex(), 0);
    EXPECT_EQ(PluginRoutes(), firstLoop);
    RunThroughTheLoop();
    ChooseDevice(1);
    EXPECT_EQ(PluginRoutes(), secondLoop);
    RunThroughTheLoop();
    ChooseDevice(2);
    EXPECT_EQ(PluginRoutes(), defaults);
    ChooseDevice(0);
    EXPECT_EQ(PluginRoutes(), firstLoop);
}

TEST_F(JackServerChangesTest, RunOnAServerThatIsNotRunningSaysSo)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    server.Kill();
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EXPECT_TRUE(window->IsWindowEnabled());
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls().back().text, FormatText(582, "%s", ("[JACK] " + server.Name()).c_str()));
}

// Playback on a server at 48 kHz, recording on one at 44.1 kHz: the rate list shows that the pair
// offers no rate as soon as the recording server is chosen, and a run tells why.
TEST_F(JackServerChangesTest, ServersThatShareNoRateAreToldSo)
{
    jacktest::PrivateJackServer at48("rate");
    jacktest::PrivateJackServer at44("second");
    ASSERT_TRUE(at48.Start(48000));
    ASSERT_TRUE(at44.Start(44100));
    OpenOn(at48.Name() + "," + at44.Name(), at48.Name(), 48000);
    window->Item<QComboBox>(kRecDevices)->setCurrentIndex(1);
    window->SendCommand(kRecDevices, ui::Notify::SelChange);
    EXPECT_EQ(RateShown(), "") << "the pair offers no rate";
    EXPECT_EQ(window->Item<QComboBox>(kSampleRate)->count(), 0);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EXPECT_TRUE(window->IsWindowEnabled());
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls().back().text,
              FormatText(555, "%s%s%s%s", ("[JACK] " + at48.Name()).c_str(), ("[JACK] " + at44.Name()).c_str(),
                         "48 kHz", "44.1 kHz"));
    EXPECT_EQ(RateShown(), "");
}

// The properties window of a server that goes away while it is open: the lists empty and go
// off, the report says the server is not running, and the choice made before is not stored.
TEST_F(JackServerChangesTest, PropertiesWindowOfAServerThatStopsTakesNoChoice)
{
    jacktest::PrivateJackServer server("props");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    int listedAfter = -1;
    bool listsOff = false;
    std::string report;
    const WindowAnswerer<ASIOPropertiesDlg> answer([&](ASIOPropertiesDlg&) {
        ASIOPropertiesDlg* d = ShownProperties();
        if (!d)
            return;
        d->Item<QComboBox>(ASIOPropertiesDlg::kInputLeft)->setCurrentIndex(0);  // a choice, then the loss
        server.Kill();
        const auto giveUp = Clock::now() + std::chrono::seconds(10);
        while (d->Item<QComboBox>(ASIOPropertiesDlg::kInputLeft)->count() > 0 && Clock::now() < giveUp)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        listedAfter = d->Item<QComboBox>(ASIOPropertiesDlg::kInputLeft)->count() +
                      d->Item<QComboBox>(ASIOPropertiesDlg::kOutputRight)->count();
        listsOff = !d->Item<QComboBox>(ASIOPropertiesDlg::kInputLeft)->isEnabled() &&
                   !d->Item<QComboBox>(ASIOPropertiesDlg::kOutputRight)->isEnabled();
        report = d->GetDlgItemText(ASIOPropertiesDlg::kReport);
        SaveScreenshot(*d, "jack-properties-server-gone.png");
        QTest::keyClick(d, Qt::Key_Escape);
    });
    window->Item<QPushButton>(kProperties)->click();
    EXPECT_EQ(listedAfter, 0);
    EXPECT_TRUE(listsOff);
    EXPECT_EQ(report.rfind(FormatText(582, "%s", ("[JACK] " + server.Name()).c_str()), 0), 0u) << "said first: " << report;
    EXPECT_EQ(StoredInt(DriverRouteSection(server.Name()).c_str(), "InputChannel1"), 2);
}

// A progress window that stops the server once the probe has reached `percent`.
class StoppingProgress : public ProgressWindow {
public:
    StoppingProgress(jacktest::PrivateJackServer& server, int percent) : server_(server), percent_(percent) {}
    void SetText(const char*) override {}
    void SetPos(int percent) override
    {
        if (percent >= percent_ && percent < 100)
            server_.Kill();
    }
    void AnimateTo(int, float) override {}
    void StopAnimation() override {}
    void EnableDialog(bool) override {}
    void MoveUp(int) override {}

private:
    jacktest::PrivateJackServer& server_;
    int percent_;
};

class JackServerProbeTest : public JackServerChangesTest {
protected:
    void TearDown() override
    {
        SetProgressWindowFactory(nullptr);
        JackServerChangesTest::TearDown();
    }

    // The modes probe without 192 kHz; the table's 20 texts, format by format. With `longestGap`,
    // the longest wait between ticks of a 20 ms timer from the question's OK to the table.
    std::vector<std::vector<std::string>> Probe(long long* longestGap = nullptr)
    {
        std::optional<EventGapMeter> gaps;
        WindowAnswerer<CTestHiResDlg> question([&gaps](CTestHiResDlg& d) {
            d.CheckDlgButton(CTestHiResDlg::kHiResCheck, false);
            gaps.emplace();
            d.Item<QPushButton>(ui::IDOK)->click();
        });
        std::vector<std::vector<std::string>> cells;
        WindowAnswerer<CAvailModesDlg> table([&](CAvailModesDlg& d) {
            if (longestGap && gaps)
                *longestGap = gaps->LongestGapMs();
            for (int f = 0; f < 5; ++f) {
                cells.emplace_back();
                for (int r = 0; r < 4; ++r)
                    cells.back().push_back(d.GetDlgItemText(CAvailModesDlg::kCellIds[f][r]));
            }
            d.Item<QPushButton>(ui::IDOK)->click();
        });
        window->SendCommand(kModes, ui::Notify::Clicked);
        return cells;
    }

    static int Count(const std::vector<std::vector<std::string>>& cells, const std::string& text)
    {
        int n = 0;
        for (const auto& row : cells)
            for (const auto& cell : row)
                n += cell == text;
        return n;
    }
};

TEST_F(JackServerProbeTest, ProbeOfAServerThatIsNotRunningSaysItIsNotAvailable)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    server.Kill();
    const auto cells = Probe();
    EXPECT_EQ(Count(cells, "-"), 20);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls().back().text, FormatText(582, "%s", ("[JACK] " + server.Name()).c_str()));
}

TEST_F(JackServerProbeTest, ServerThatStopsDuringTheProbeIsTold)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    SetProgressWindowFactory([&server](CWnd*) { return std::make_unique<StoppingProgress>(server, 40); });
    // Cells go format by format, rate by rate: at 40 % the 48 kHz column has reached 24 bit.
    const auto cells = Probe();
    EXPECT_EQ(cells[2][1], "D") << "the server answered before it stopped";
    EXPECT_EQ(cells[4][1], "-");
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls().back().text, FormatText(558, "%s", ("[JACK] " + server.Name()).c_str()));
}

// The probe on a stopped server keeps the window answering and ends with one message.
TEST_F(JackServerProbeTest, ProbeOfAStoppedServerKeepsTheWindowAnsweringAndTellsOnce)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    server.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&server] { server.Continue(); });
    const EventGapMeter gaps;
    const auto cells = Probe();
    EXPECT_FALSE(guard.Fired()) << "the probe waited for the stopped server";
    std::printf("events waited at most %lld ms\n", static_cast<long long>(gaps.LongestGapMs()));
    EXPECT_LT(gaps.LongestGapMs(), 500) << "events waited while the server did not answer";
    EXPECT_EQ(Count(cells, "-"), 20);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls().back().text, FormatText(582, "%s", ("[JACK] " + server.Name()).c_str()));
    server.Continue();
}

// The probe on a server that answers makes dozens of opens, each back in a blink: the window
// handles its events throughout.
TEST_F(JackServerProbeTest, ProbeOfARunningServerKeepsTheWindowAnswering)
{
    jacktest::PrivateJackServer server("loss");
    ASSERT_TRUE(server.Start(48000));
    OpenOn(server.Name(), server.Name(), 48000);
    long long longest = -1;
    const auto cells = Probe(&longest);
    std::printf("events waited at most %lld ms\n", longest);
    EXPECT_GE(longest, 0) << "the table did not show";
    EXPECT_LT(longest, 500) << "events waited during the probe";
    EXPECT_EQ(Count(cells, "D"), 5) << "every format at the server's rate";
    EXPECT_TRUE(boxes->Calls().empty());
}

// The properties window of a stopped server says that it does not run; once the server goes on
// nothing of that wait is told afterwards: choosing a device shows no message.
TEST_F(JackServerChangesTest, PropertiesOfAStoppedServerLeaveNoMessageOnceItAnswers)
{
    jacktest::PrivateJackServer stopped("loss");
    jacktest::PrivateJackServer running("second");
    ASSERT_TRUE(stopped.Start(48000));
    ASSERT_TRUE(running.Start(48000));
    OpenOn(stopped.Name() + "," + running.Name(), stopped.Name(), 48000);
    stopped.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [&stopped] { stopped.Continue(); });
    std::string report;
    const WindowAnswerer<ASIOPropertiesDlg> answer([&](ASIOPropertiesDlg&) {
        if (ASIOPropertiesDlg* d = ShownProperties()) {
            report = d->GetDlgItemText(ASIOPropertiesDlg::kReport);
            stopped.Continue();
            QTest::keyClick(d, Qt::Key_Escape);
        }
    });
    window->Item<QPushButton>(kProperties)->click();
    EXPECT_NE(report.find(FormatText(582, "%s", ("[JACK] " + stopped.Name()).c_str())), std::string::npos) << report;
    PumpFor(std::chrono::milliseconds(1000));  // the open left waiting comes back
    const std::size_t toldByTheWindow = boxes->Calls().size();
    const int other = DeviceIndex(window->soundManager.playDevices, running.Name().c_str());
    ASSERT_GE(other, 0);
    window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(other);
    window->SendCommand(kPlayDevices, ui::Notify::SelChange);
    PumpFor(std::chrono::milliseconds(500));
    EXPECT_EQ(boxes->Calls().size(), toldByTheWindow) << "a wait the server has answered was told late";
    EXPECT_FALSE(guard.Fired());
}

// The server restarted at another rate: the properties window and the probe both read its new
// rate, and the rate list shows it at once.
TEST_F(JackServerProbeTest, PropertiesAndProbeBringTheRateListToTheServersRate)
{
    jacktest::PrivateJackServer server("rate");
    ASSERT_TRUE(server.Start(44100));
    OpenOn(server.Name(), server.Name(), 44100);
    ASSERT_EQ(RateShown(), "44.1 kHz");

    ASSERT_TRUE(server.Start(48000));
    const WindowAnswerer<ASIOPropertiesDlg> answer([](ASIOPropertiesDlg&) {
        if (ASIOPropertiesDlg* d = ShownProperties())
            QTest::keyClick(d, Qt::Key_Escape);
    });
    window->Item<QPushButton>(kProperties)->click();
    EXPECT_EQ(RateShown(), "48 kHz");

    ASSERT_TRUE(server.Start(44100));
    const auto cells = Probe();
    EXPECT_EQ(cells[1][0], "D");  // 16 bit at 44.1 kHz
    EXPECT_EQ(RateShown(), "44.1 kHz");
    EXPECT_TRUE(boxes->Calls().empty());
}

}  // namespace
}  // namespace apptest
