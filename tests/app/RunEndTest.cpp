// How runs and level adjustments end in the main window when a device fails or the user
// cancels: the window is usable again, the user is told once, and a cancelled or failed
// adjustment starts no tests, then or later. The devices are the in-process fake plug-in of the
// driver's tests, its completion messages going through the window's notify handle.
#include <QApplication>
#include <QCoreApplication>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/StatCalDlg.h"
#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/notify/NotifyHub.h"
#include "platform/ui/NotifyBridge.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/engine/run/FakePlugin.h"

namespace apptest {
namespace {

using namespace mainwin;
using runtest::Delivery;
using runtest::Fake;

class FakeDeviceMainWindow : public TestMainWindow {
public:
    FakeDeviceMainWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override
    {
        runtest::InstallFakePlugin(soundManager, NotifyWindow());
        for (DeviceInfo* d : {&soundManager.playDevices[0], &soundManager.recordDevices[0]}) {
            d->sampleFormats[0] = 16;
            d->sampleRates[0] = 44100;
        }
    }
};

class RunEndTest : public MainWindowTest, public ::testing::WithParamInterface<Delivery> {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        InstallUiServices();
        bridge = std::make_unique<NotifyBridge>();
        auto* w = new FakeDeviceMainWindow();
        window.reset(w);
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        Fake().delivery = GetParam();
        Fake().cable.left.delaySamples = Fake().cable.right.delaySamples = 1000;
        for (int id = kTestFR; id <= kTestMLS; ++id)
            Cell(id + 3).checked = id == kTestTHD;
        window->CheckDlgButton(kAdjustLevels, false);
        window->show();
    }
    void TearDown() override
    {
        window.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        bridge.reset();
        RemoveUiServices();
        MainWindowTest::TearDown();
    }

    // The device ends a stream by itself; the messages are handled as the event loop would.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    void EndPlayback()
    {
        Fake().EndPlayback();
        Settle();
    }
    long Count(const char* call) const { return std::count(Fake().calls.begin(), Fake().calls.end(), call); }
    std::size_t BoxesWithText(const std::string& text) const
    {
        std::size_t n = 0;
        for (const ui::MessageBoxCall& c : boxes->Calls())
            n += c.text == text;
        return n;
    }
    // Presses a button of the meter window once it shows: 1 "Start test", 2 Cancel.
    void PressOnMeterWindow(int button)
    {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CStatCalDlg*>(w); d && d->isVisible())
                d->Item<QPushButton>(button)->click();
        Settle();
    }

    std::unique_ptr<NotifyBridge> bridge;
};

TEST_P(RunEndTest, PlaybackFailureOfALoopbackRunLeavesTheWindowUsableAndIsTold)
{
    Fake().failPlayFinished = true;
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(460)), 1u);
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(window->resultsWindow, nullptr);
}

TEST_P(RunEndTest, PlaybackFailureOfALevelAdjustmentLeavesTheWindowUsableAndRunsNoTests)
{
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();  // the first round, measured
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().failPlayFinished = true;
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(window->calibrateFirst);
    EXPECT_EQ(Count("StartPlay"), 2) << "no test run follows";
    EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(460)), 1u);
}

TEST_P(RunEndTest, CancelledAdjustmentLeavesNoTestsForALaterPlaybackRun)
{
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    EndPlayback();
    PressOnMeterWindow(2);
    EndPlayback();
    ASSERT_TRUE(window->IsWindowEnabled());
    EXPECT_FALSE(window->calibrateFirst);
    const long played = Count("StartPlay");

    window->CheckDlgButton(kAdjustLevels, false);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_EQ(Count("StartPlay"), played + 1) << "the test signal plays once";
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_P(RunEndTest, FailedPlaybackAdjustmentAsksNothingAndRunsNoTests)
{
    window->CheckDlgButton(kAdjustLevels, true);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    Fake().failStartPlay = true;  // the next round cannot start
    EndPlayback();
    EXPECT_TRUE(window->IsWindowEnabled());
    EXPECT_TRUE(Fake().Idle());
    EXPECT_FALSE(window->calibrateFirst);
    EXPECT_EQ(BoxesWithText("Press OK for starting the playback of test signal."), 0u);
    EXPECT_EQ(BoxesWithText(std::string(Text(363)) + Text(360) + Text(460)), 1u);
}

INSTANTIATE_TEST_SUITE_P(Deliveries, RunEndTest, ::testing::Values(Delivery::Nested, Delivery::Queued),
                         [](const ::testing::TestParamInfo<Delivery>& p) {
                             return p.param == Delivery::Nested ? std::string("Nested") : std::string("Queued");
                         });

}  // namespace
}  // namespace apptest
