// The main window on a JACK server of the test's own (AsioLink.so, the real plug-in): a server
// killed during a run ends the run at once with one device-failure message and a usable window;
// one that stops answering (stopped) ends it within the streams' stall limit the same way, also
// in the level window, and a Cancel meanwhile (in the progress or the level window) ends it at
// once, untold;
// a server restarted at another rate is run at its new rate without restarting the program; the
// properties window of a server that does not run says so and lists no other server's ports.
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "app/ASIOPropertiesDlg.h"
#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/profile/Profile.h"
#include "platform/ui/NotifyBridge.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"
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

    // The main window on the given servers, the first chosen at `rate`, its loop-back ports
    // routed (as the properties window stores them), the THD test alone ticked.
    void OpenOn(const std::string& servers, const std::string& chosen, int rate)
    {
        setenv("QUON6_JACK_SERVERS", servers.c_str(), 1);
        WriteProfileString("WFOut", "DevName", chosen);
        WriteProfileString("WFIn", "DevName", chosen);
        WriteProfileInt("WFOut", "Samp", rate / 10);
        WriteProfileInt("WFOut", "Res", 16);
        for (const char* key : {"InputChannel1", "OutputChannel1"})
            WriteProfileInt("JACK", key, 2);
        for (const char* key : {"InputChannel2", "OutputChannel2"})
            WriteProfileInt("JACK", key, 3);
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
        EXPECT_TRUE(boxes->Calls().empty());
    }
    // A loop-back run that ends with results.
    void RunLoopbackToItsEnd()
    {
        window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
        ASSERT_FALSE(window->IsWindowEnabled());
        WaitUntilEnabled(std::chrono::seconds(120));
        ASSERT_TRUE(window->IsWindowEnabled());
        EXPECT_NE(window->runTests->results[kTestTHD], nullptr);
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
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    WaitUntilEnabled(std::chrono::seconds(120));
    ASSERT_TRUE(window->IsWindowEnabled());
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_NE(window->runTests->results[kTestTHD], nullptr);
}

// The bounds guard against a hang; the stall limit of the streams is 5 s.
TEST_F(JackServerChangesTest, ServerThatStopsAnsweringDuringARunEndsItWithOneDeviceFailureMessage)
{
    jacktest::PrivateJackServer server("stall");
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
    EXPECT_EQ(boxes->Calls().size(), 1u);
}

TEST_F(JackServerChangesTest, CancelWhileTheServerDoesNotAnswerEndsTheRunAtOnceUntold)
{
    jacktest::PrivateJackServer server("cancel");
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

TEST_F(JackServerChangesTest, ServerThatStopsAnsweringInTheLevelWindowEndsItWithOneMessage)
{
    jacktest::PrivateJackServer server("level");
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
    // The level test's server name again: JACK keeps a few server names per shared-memory
    // folder, and the test programs' servers run one at a time.
    jacktest::PrivateJackServer server("level");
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
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    WaitUntilEnabled(std::chrono::seconds(120));
    ASSERT_TRUE(window->IsWindowEnabled());
    EXPECT_EQ(boxes->Calls().size(), 1u);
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
    QTimer::singleShot(0, [&] {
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
    dialog.Prepare(plugin, window->soundManager.playDevices[1].deviceId);
    dialog.DoModal();
    EXPECT_NE(report.find("Device: " + absent), std::string::npos) << report;
    EXPECT_NE(report.find(Text(500)), std::string::npos) << report;
    EXPECT_EQ(listed, 0);
    // Nothing was offered, so the stored routes stay.
    EXPECT_EQ(StoredInt("JACK", "InputChannel1"), 2);
    EXPECT_EQ(StoredInt("JACK", "OutputChannel2"), 3);
}

}  // namespace
}  // namespace apptest
