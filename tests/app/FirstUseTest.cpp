// What a new user meets first in the main window: Esc and Enter end nothing, the close box saves
// and asks about unsaved results, a device that cannot open is named, and the first start picks a
// device that opens.
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/UiServices.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/profile/Profile.h"
#include "platform/ui/NotifyBridge.h"
#include "results/ResultsDlg.h"
#include "results/SlotDialogs.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

// Presses button `id` of the first visible dialog of type W that appears while a modal loop runs.
template <class W>
class ModalAnswer {
public:
    // Polls every 20 ms from the event loop, so it also runs inside the nested loop of a modal
    // dialog, while the test itself is blocked in the call that opened it. The object must
    // therefore exist before that call.
    explicit ModalAnswer(int id)
    {
        QObject::connect(&timer_, &QTimer::timeout, [this, id] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<W*>(w); d && d->isVisible() && !answered) {
                    // Set before the press, so that a tick arriving while the command is still
                    // being handled finds nothing left to do.
                    answered = true;
                    d->SendCommand(id, ui::Notify::Clicked);
                }
        });
        timer_.start(20);
    }
    // Read after the blocking call returns; still false if no visible dialog of type W was found.
    bool answered = false;

private:
    // Ends with the object, so a block around a ModalAnswer limits how long it polls.
    QTimer timer_;
};

// The id is what the fake plug-in's refusal lists are matched against; it is not the position in
// the device list.
DeviceInfo Device(const std::string& name, std::int32_t id)
{
    DeviceInfo d = MakeDevice(name, name, {8, 16, 24, 32, 33}, {44100, 48000}, 4, 0);
    d.deviceId = id;
    return d;
}

class FirstUseTest : public ServicesMainWindowTest {
protected:

    // Play: a default device, the loop-back and a card; record: a default device and the loop-back.
    void OpenWithThreeDevices()
    {
        // In both lists the position is the id plus one: the card with id 1 stands at position 2
        // of the play list, the loop-back with id 0 at position 1.
        Open({Device("[ALSA] Default device", -1), Device("[ALSA] Virtual loop-back", 0), Device("[ALSA] hw:0", 1)},
             {Device("[ALSA] Default device", -1), Device("[ALSA] Virtual loop-back", 0)}, true);
        window->show();
    }

    // Takes list positions, not device ids. setCurrentIndex does not emit the signal of a user's
    // choice (activated), so the change handlers are called by hand.
    void SelectDevices(int play, int record)
    {
        window->Item<QComboBox>(kPlayDevices)->setCurrentIndex(play);
        window->OnPlayDeviceChanged();
        window->Item<QComboBox>(kRecDevices)->setCurrentIndex(record);
        window->OnRecDeviceChanged();
    }
};

TEST_F(FirstUseTest, EscAndEnterEndNothingAndTheCloseBoxSavesEverything)
{
    OpenWithThreeDevices();
    SelectDevices(2, 1);
    // Return is the key of the main block and Enter that of the keypad; Qt reports them
    // separately. Each goes to the window and to a child control, because a key the child ignores
    // is passed up to its parent.
    for (int key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        QTest::keyClick(window.get(), static_cast<Qt::Key>(key));
        QTest::keyClick(window->GetDlgItem(kPlayDevices), static_cast<Qt::Key>(key));
        EXPECT_TRUE(window->isVisible());
    }
    // -12345 is what StoredInt gives for an entry that was never written.
    EXPECT_EQ(StoredInt("System", "Width"), -12345) << "nothing saved by a key";
    CloseWithCloseBox();
    EXPECT_GT(StoredInt("System", "Width"), 0);
    EXPECT_EQ(StoredString("WFOut", "DevName"), "[ALSA] hw:0");
    EXPECT_EQ(StoredString("WFIn", "DevName"), "[ALSA] Virtual loop-back");
    EXPECT_EQ(StoredInt("WFOut", "Res"), 16);
}

TEST_F(FirstUseTest, ClosingWithUnsavedResultsAsksFirst)
{
    OpenWithThreeDevices();
    window->OpenResultsWindow();
    ASSERT_NE(window->resultsWindow, nullptr);
    // No measurement is needed: the flag alone makes the close ask.
    window->resultsWindow->askOnClose = 1;
    {
        // Cancel is tried first because OK ends the window. The block stops this timer before the
        // second answer is set up.
        ModalAnswer<CCloseResultsDlg> cancel(ui::IDCANCEL);
        window->close();
        EXPECT_TRUE(cancel.answered);
    }
    EXPECT_TRUE(window->isVisible()) << "Cancel keeps the program and its results";
    EXPECT_NE(window->resultsWindow, nullptr);
    // A cancelled close must not save either: the width is still unwritten.
    EXPECT_EQ(StoredInt("System", "Width"), -12345);
    {
        ModalAnswer<CCloseResultsDlg> ok(ui::IDOK);
        window->close();
        EXPECT_TRUE(ok.answered);
    }
    EXPECT_FALSE(window->isVisible());
    EXPECT_GT(StoredInt("System", "Width"), 0);
}

TEST_F(FirstUseTest, FirstStartChoosesADeviceThatOpensTheLoopbackLast)
{
    // Set before opening, since the device is chosen while the window starts. With id -1 refused,
    // playback can still use the loop-back at position 1 or the card at position 2, while
    // recording has just the loop-back at position 1.
    PluginLog().refusedPlayIds = {-1};
    PluginLog().refusedRecIds = {-1};
    OpenWithThreeDevices();
    EXPECT_EQ(window->soundManager.playFormat.deviceListIndex, 2) << "the card before the loop-back";
    EXPECT_EQ(window->soundManager.recordFormat.deviceListIndex, 1) << "the loop-back when nothing else opens";
    EXPECT_EQ(window->Item<QComboBox>(kPlayDevices)->currentText().toStdString(), "[ALSA] hw:0");
    Destroy();

    // Once a device is stored, the start keeps it and opens nothing.
    PluginLog() = FakePluginLog{};
    // The stored card would now be refused. The fresh log holds nothing of the first start, so an
    // empty openedPlayIds below shows that this start tried no device, and position 2 that it kept
    // the stored one.
    PluginLog().refusedPlayIds = {1};
    OpenWithThreeDevices();
    EXPECT_EQ(window->soundManager.playFormat.deviceListIndex, 2);
    EXPECT_TRUE(PluginLog().openedPlayIds.empty());
    EXPECT_TRUE(boxes->Calls().empty());
}

TEST_F(FirstUseTest, ARunWhoseDeviceCannotOpenNamesTheDevice)
{
    WriteProfileString("WFOut", "DevName", "[ALSA] hw:0");  // not a first start
    PluginLog().refusedPlayIds = {1};
    PluginLog().refusedRecIds = {-1};
    OpenWithThreeDevices();
    // One checked test is enough to start a run. The cell of a test id lies three further on, as
    // in Cell(id + 3).
    for (int id = kTestFR; id <= kTestMLS; ++id)
        Cell(id + 3).checked = id == kTestTHD;
    struct Case {
        int button;
        bool adjustLevels;
        int play, record;
        int entry;        // the message
        const char* name;  // the device it names
    };
    // Play position 2 is the refused id 1, and record position 0 the refused id -1. Entry 480
    // names the playback device, 481 the recording one. In the first case both are refused and the
    // recording device is the one named; the last two go through the level adjustment.
    const Case cases[] = {
        {kLoopbackRun, false, 2, 0, 481, "[ALSA] Default device"},
        {kLoopbackRun, false, 2, 1, 480, "[ALSA] hw:0"},
        {kPlaybackRun, false, 2, 1, 480, "[ALSA] hw:0"},
        {kRecordingRun, false, 1, 0, 481, "[ALSA] Default device"},
        {kLoopbackRun, true, 2, 1, 480, "[ALSA] hw:0"},
        {kRecordingRun, true, 0, 0, 481, "[ALSA] Default device"},
    };
    std::size_t expected = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.button << " levels " << c.adjustLevels << " " << c.name);
        SelectDevices(c.play, c.record);
        window->CheckDlgButton(kAdjustLevels, c.adjustLevels);
        window->SendCommand(c.button, ui::Notify::Clicked);
        // The recorded calls pile up over the cases, so the count must grow by exactly one each
        // time: a second message for the same failure would fail here.
        ASSERT_EQ(boxes->Calls().size(), ++expected);
        EXPECT_EQ(boxes->Calls().back().text, FormatText(c.entry, "%s", c.name));
        // The failed start has to leave the window usable, with no calibration pending, or the
        // next case could not press its button.
        EXPECT_TRUE(window->IsWindowEnabled());
        EXPECT_FALSE(window->calibrateFirst);
    }
    EXPECT_EQ(window->resultsWindow, nullptr);
}

TEST_F(FirstUseTest, TheDeviceMessageIsRussianInRussian)
{
    // Written before opening, because the stored language is read at the start.
    WriteProfileString("TestOptions", "Language", "Russian");
    WriteProfileString("WFOut", "DevName", "[ALSA] hw:0");
    PluginLog().refusedPlayIds = {1};
    OpenWithThreeDevices();
    SelectDevices(2, 1);
    window->CheckDlgButton(kAdjustLevels, false);
    window->SendCommand(kPlaybackRun, ui::Notify::Clicked);
    ASSERT_EQ(boxes->Calls().size(), 1u);
    EXPECT_EQ(boxes->Calls()[0].text, "Не удалось открыть или запустить устройство воспроизведения «[ALSA] hw:0».");
}

}  // namespace
}  // namespace apptest
