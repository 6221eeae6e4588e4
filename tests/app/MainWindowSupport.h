#pragma once
// Fixtures of the main-window tests: a fresh profile under a temporary XDG_CONFIG_HOME, scripted
// message boxes, and a main window whose devices come from the test instead of the plug-in files.
#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QTreeWidgetItem>
#include <functional>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/OptionsTree.h"
#include "app/QuonDlg.h"
#include "core/FileChooser.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/NotifyBridge.h"
#include "tests/support/TestSupport.h"

namespace apptest {

// A device record as a plug-in would fill it.
DeviceInfo MakeDevice(const std::string& displayName, const std::string& deviceName,
                      std::vector<std::int32_t> formats = {16}, std::vector<std::int32_t> rates = {44100, 48000},
                      std::int32_t flags = 0, std::int32_t pluginIndex = -1);

// What the fake plug-in table of the tests records.
struct FakePluginLog {
    int channels = 2;                      // GetChannels' answer
    std::vector<std::int32_t> callCodes;   // Call codes, in order
    std::vector<std::int32_t> lastRoute;   // words 0-4 of the last route record (code 7)
    std::vector<std::int32_t> refusedPlayIds;  // device ids whose OpenWavePlay answers 0
    std::vector<std::int32_t> refusedRecIds;   // device ids whose OpenWaveRec answers 0
    std::vector<std::int32_t> openedPlayIds;   // OpenWavePlay calls, in order
    std::vector<std::int32_t> openedRecIds;    // OpenWaveRec calls, in order
    // What the driver calls answer: the report (code 3), the channel names (code 5) and the
    // routes (code 6, words 0-4).
    std::string report;
    std::vector<std::string> inputNames = {"in 1", "in 2", "in 3", "in 4", "in 5", "in 6", "in 7", "in 8"};
    std::vector<std::string> outputNames = {"out 1", "out 2", "out 3", "out 4", "out 5", "out 6", "out 7", "out 8"};
    std::vector<std::int32_t> routes = {0, 0, 1, 0, 1};
};
FakePluginLog& PluginLog();

// A main window whose BindPlugins lists the given devices; with withPlugin, one fake plug-in
// table (GetChannels, Call and the opens and closes answered from PluginLog) is bound as
// plug-in 0. An open the log refuses returns 0 and leaves nothing open, as a real plug-in does.
class TestMainWindow : public CQuonDlg {
public:
    TestMainWindow(std::vector<DeviceInfo> play, std::vector<DeviceInfo> record, bool withPlugin);

protected:
    void BindPlugins() override;

private:
    std::vector<DeviceInfo> play_;
    std::vector<DeviceInfo> record_;
    bool withPlugin_;
};

// A main window on the wave-device plug-in alone (its ALSA devices and the virtual loop-back).
class WaveDeviceMainWindow : public TestMainWindow {
public:
    WaveDeviceMainWindow() : TestMainWindow({}, {}, false) {}

protected:
    void BindPlugins() override;
};

// The index of the first device whose display name contains name; -1 when none does.
int DeviceIndex(const std::vector<DeviceInfo>& devices, const char* name);
// The index of value in a zero-terminated list of at most 16 entries; -1 when absent.
int IndexOf(const std::int32_t* list, std::int32_t value);
// Runs the event loop until done() holds; false after limitMs (a guard against a hang).
bool PumpUntil(const std::function<bool()>& done, int limitMs);

// How long the user-interface thread left its events waiting while the meter lived: the longest
// time between two ticks of a short timer (up to now).
class EventGapMeter {
public:
    EventGapMeter();
    std::int64_t LongestGapMs() const;

private:
    QTimer timer_;
    std::int64_t last_ = 0;
    std::int64_t longest_ = 0;
};
// Chooses, as the user would, the play device whose display name contains playName and, when
// recordName is given, the record device likewise, then the play device's sample format (code)
// and rate. A failure when a device is missing.
::testing::AssertionResult ChooseDevices(TestMainWindow& window, const char* playName, const char* recordName,
                                         int code, int rate);
// Starts a run with the command of its button and lets it go on for runMs: a failure when it did
// not start (the window stayed enabled) or had ended by then.
::testing::AssertionResult StartRunFor(TestMainWindow& window, int command, int runMs);
// Ends a window of a test that installed the program's UI services and a notify bridge: the
// window, its deferred deletions, the bridge, then the services.
void EndWindowAndUiServices(std::unique_ptr<TestMainWindow>& window, std::unique_ptr<NotifyBridge>& bridge);

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Opens the main window (modeless, so the test keeps control) on the program's language
    // files unless languageFolder is given.
    TestMainWindow& Open(std::vector<DeviceInfo> play = {}, std::vector<DeviceInfo> record = {},
                         bool withPlugin = false, std::optional<std::string> languageFolder = std::nullopt);
    // The close box, then the end of the object (its destructor writes the settings).
    void CloseWithCloseBox();
    // Ends the object without the close box (as OK or Cancel would).
    void Destroy();

    QTreeWidgetItem* Row(int group, int child = -1) const { return window->OptionsTree()->Row(group, child); }
    GridCell& Cell(int group, int child = -1) const { return window->OptionsTree()->Cell(Row(group, child)); }
    std::string ValueText(int group, int child = -1) const;
    // Ticks testId alone among the tests of the options tree.
    void TickOnly(int testId) const;

    static std::int32_t StoredInt(const char* section, const char* key, std::int32_t fallback = -12345);
    static std::string StoredString(const char* section, const char* key);

    testsupport::TempDir config;
    std::unique_ptr<ui::ScriptedMessageBoxes> boxes;
    std::unique_ptr<TestMainWindow> window;

private:
    std::optional<std::string> oldXdg_;
};

// A main-window test with the program's UI services installed (real progress windows, graph and
// statistics windows, file chooser) and the notify messages delivered from the event loop.
class ServicesMainWindowTest : public MainWindowTest {
protected:
    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<NotifyBridge> bridge;
};

// The program's language folder in the source tree.
std::string SourceLanguageFolder();
// Saves a picture of the window under $QUON_BIN_DIR/../screenshots/.
void SaveScreenshot(QWidget& window, const char* name);
// Clicks Cancel in the visible progress window as the user does; false when none shows.
bool ClickProgressCancel();

// Installs a file chooser that records each request and answers from the front of answers
// (cancel when it is empty). Both containers must outlive the chooser's use.
void InstallScriptedFileChooser(std::deque<FileChooserAnswer>& answers, std::vector<FileChooserRequest>& requests);

// Acts once on every visible, enabled top-level window of type W as it shows (polled from the
// event loop, also inside modal loops): the slot question, the level windows, the dialogs of the
// tools.
template <class W>
class WindowAnswerer {
public:
    explicit WindowAnswerer(std::function<void(W&)> act) : act_(std::move(act))
    {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* d = dynamic_cast<W*>(w); d && d->isVisible() && d->isEnabled() && !Seen(d)) {
                    ++answered;
                    seen_.push_back(d);
                    act_(*d);
                }
        });
        timer_.start(20);
    }
    int answered = 0;

private:
    bool Seen(QWidget* w) const
    {
        for (const auto& p : seen_)
            if (p == w)
                return true;
        return false;
    }
    std::function<void(W&)> act_;
    std::vector<QPointer<QWidget>> seen_;
    QTimer timer_;
};

}  // namespace apptest
