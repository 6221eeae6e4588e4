// A loop-back run through a real sound server whose recording goes silent part-way: a private
// PulseAudio daemon's null sink is played through ALSA and recorded from its monitor, and the
// monitor is muted in the middle of the run (the recording then reads digital zero). The THD
// test gives no figure from the silence, the user is told once which test and why, the window is
// usable, and once the monitor is unmuted the next run lands its figure.
#include <QComboBox>
#include <QCoreApplication>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>

#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/ui/NotifyBridge.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/MessageLines.h"

namespace apptest {
namespace {

using namespace mainwin;

// ALSA's default device reaches the server.
constexpr const char* kDevice = "[ALSA] Default device";

class MutedRecordingRunTest : public MainWindowTest {
protected:
    void SetUp() override
    {
        MainWindowTest::SetUp();
        setenv("PULSE_SINK", "loop48", 1);
        setenv("PULSE_SOURCE", "loop48.monitor", 1);
        ASSERT_TRUE(server.Start());
        InstallUiServices();
        bridge = std::make_unique<NotifyBridge>();
        window = std::make_unique<WaveDeviceMainWindow>();
        window->languageFolder = SourceLanguageFolder();
        window->Create(nullptr);
        ASSERT_TRUE(ChooseDevices(*window, kDevice, kDevice, 16, 48000));
        window->CheckDlgButton(kAdjustLevels, false);
        TickOnly(kTestTHD);
        window->show();
    }
    void TearDown() override
    {
        EndWindowAndUiServices(window, bridge);
        unsetenv("PULSE_SINK");
        unsetenv("PULSE_SOURCE");
        MainWindowTest::TearDown();
    }

    bool RunToItsEnd() { return PumpUntil([this] { return window->IsWindowEnabled(); }, 60000); }
    static bool MuteMonitor(bool mute)
    {
        const std::string command = std::string("pactl set-source-mute loop48.monitor ") + (mute ? "1" : "0");
        return std::system(command.c_str()) == 0;
    }

    testsupport::PrivatePulseServer server{{"sink_name=loop48 rate=48000"}};
    std::unique_ptr<NotifyBridge> bridge;
    WindowAnswerer<CSelectSlotDlg> questions{[](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); }};
};

TEST_F(MutedRecordingRunTest, GivesNoFigureFromTheSilenceAndTheNextRunLandsIt)
{
    // A first run lands its figure (and warms the freshly loaded sink up).
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled()) << "the run has started";
    ASSERT_TRUE(RunToItsEnd());
    ASSERT_TRUE(PumpUntil([this] { return questions.answered == 1; }, 5000));
    ASSERT_TRUE(boxes->Calls().empty()) << boxes->Calls()[0].text;
    ASSERT_NE(window->resultsWindow->Slot(0).Result(kTestTHD - 1), nullptr);

    // The sync tone lies 0.5 s into the signal, the THD test's segment at 0.75 .. 2.56 s: the
    // monitor goes mute 2 s after the start, well after the sync and before the segment's end.
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    PumpUntil([] { return false; }, 2000);
    ASSERT_FALSE(window->IsWindowEnabled()) << "still running";
    ASSERT_TRUE(MuteMonitor(true));
    ASSERT_TRUE(RunToItsEnd());
    PumpUntil([] { return false; }, 300);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].caption, Text(540));
    // The THD test as the results window names it, recorded when the monitor went mute.
    const std::string& text = boxes->Calls()[0].text;
    const std::optional<double> stop = testsupport::StoppedSeconds(text, Text(167));
    ASSERT_TRUE(stop.has_value()) << text;
    EXPECT_EQ(text, std::string(Text(541)) + "\n\n" + Text(167) + "\n" + FormatText(544, "%f%s", *stop, Text(167)));
    EXPECT_EQ(questions.answered, 1) << "no result is handed over";
    EXPECT_EQ(window->runTests->results[kTestTHD], nullptr);

    ASSERT_TRUE(MuteMonitor(false));
    window->SendCommand(kLoopbackRun, ui::Notify::Clicked);
    ASSERT_FALSE(window->IsWindowEnabled());
    ASSERT_TRUE(RunToItsEnd());
    ASSERT_TRUE(PumpUntil([this] { return questions.answered == 2; }, 5000));
    EXPECT_EQ(boxes->Calls().size(), 1u);
    EXPECT_NE(window->resultsWindow->Slot(1).Result(kTestTHD - 1), nullptr);
}

}  // namespace
}  // namespace apptest
