/*
 * Drives a real main window in tests while devices, settings, message boxes and file choices come
 * from the test. The fixtures point the settings at a temporary folder and reset the program's
 * global state before and after a test. Device lists and a table of fake plug-in functions are put
 * into the window's sound manager, and those functions read their answers from, and write their
 * calls to, one shared log that a test edits and inspects. The remaining helpers act as the user
 * would, choosing devices, starting runs and cancelling, and keep the event loop turning while
 * they wait.
 */
#include "tests/app/MainWindowSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/QtTranslations.h"
#include "app/Skins.h"
#include "app/UiServices.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/notify/NotifyHub.h"
#include "platform/profile/Profile.h"
#include "platform/ui/TransformDialog.h"
#include "platform/ui/UiState.h"

namespace apptest {

namespace {

// Text longer than the field is cut to N - 1 characters, so the zero fill always leaves a
// terminator: "abcde" in a field of 4 becomes "abc".
template <std::size_t N>
void CopyText(char (&field)[N], const std::string& text)
{
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

std::int32_t FakeGetChannels(std::int32_t) { return PluginLog().channels; }

std::int32_t FakeCall(std::int32_t code, void* record)
{
    PluginLog().callCodes.push_back(code);
    FakePluginLog& log = PluginLog();
    if (code == kCallDriverReport && record) {
        auto* r = static_cast<AsioReportRequest*>(record);
        std::snprintf(r->text, kAsioReportChars, "%s", log.report.c_str());
    }
    // The record receives pointers into the log's own strings, not copies, so they hold only until
    // the name lists are changed or the log is reset.
    if (code == kCallChannelList && record) {
        auto* list = static_cast<AsioChannelList*>(record);
        list->words[1] = log.inputNames.size();
        list->words[2] = log.outputNames.size();
        for (std::size_t i = 0; i < log.inputNames.size(); ++i)
            list->words[kAsioFirstInputName + i] = reinterpret_cast<std::uintptr_t>(log.inputNames[i].c_str());
        for (std::size_t i = 0; i < log.outputNames.size(); ++i)
            list->words[kAsioFirstOutputName + i] = reinterpret_cast<std::uintptr_t>(log.outputNames[i].c_str());
    }
    // The whole route list is copied without a length check, so the caller's record needs room for
    // as many words as the log holds.
    if (code == kCallGetRoutes && record)
        std::copy(log.routes.begin(), log.routes.end(), static_cast<std::int32_t*>(record));
    // The five words are copied because the record belongs to the caller and may be gone when the
    // test looks.
    if (code == 7 && record) {
        const auto* words = static_cast<const std::int32_t*>(record);
        PluginLog().lastRoute.assign(words, words + 5);
    }
    return 0;
}

bool Refused(const std::vector<std::int32_t>& ids, std::int32_t id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// The id is logged before the refusal is decided, so refused attempts appear in the list too.
std::int32_t FakeOpenPlay(std::int32_t deviceId, const AudioFormat*, std::int32_t)
{
    PluginLog().openedPlayIds.push_back(deviceId);
    return Refused(PluginLog().refusedPlayIds, deviceId) ? 0 : 1;
}

std::int32_t FakeOpenRec(std::int32_t deviceId, const AudioFormat*, std::int32_t)
{
    PluginLog().openedRecIds.push_back(deviceId);
    return Refused(PluginLog().refusedRecIds, deviceId) ? 0 : 1;
}

std::int32_t FakeClose() { return 1; }

}  // namespace

// The record starts zeroed, so a list shorter than 16 entries ends in the zero at which IndexOf
// stops. Entries past the sixteenth are dropped.
DeviceInfo MakeDevice(const std::string& displayName, const std::string& deviceName, std::vector<std::int32_t> formats,
                      std::vector<std::int32_t> rates, std::int32_t flags, std::int32_t pluginIndex)
{
    DeviceInfo d{};
    d.pluginIndex = pluginIndex;
    CopyText(d.displayName, displayName);
    CopyText(d.deviceName, deviceName);
    for (std::size_t i = 0; i < formats.size() && i < 16; ++i)
        d.sampleFormats[i] = formats[i];
    for (std::size_t i = 0; i < rates.size() && i < 16; ++i)
        d.sampleRates[i] = rates[i];
    d.featureFlags = flags;
    return d;
}

FakePluginLog& PluginLog()
{
    static FakePluginLog log;
    return log;
}

TestMainWindow::TestMainWindow(std::vector<DeviceInfo> play, std::vector<DeviceInfo> record, bool withPlugin)
    : play_(std::move(play)), record_(std::move(record)), withPlugin_(withPlugin)
{
}

// calloc leaves the table entries not set here null. The device lists are copied, so the window
// keeps its own.
void TestMainWindow::BindPlugins()
{
    if (withPlugin_) {
        auto* table = static_cast<DevicePluginTable*>(std::calloc(1, sizeof(DevicePluginTable)));
        table->GetChannels = &FakeGetChannels;
        table->Call = &FakeCall;
        table->OpenWavePlay = &FakeOpenPlay;
        table->CloseWavePlay = &FakeClose;
        table->OpenWaveRec = &FakeOpenRec;
        table->CloseWaveRec = &FakeClose;
        soundManager.plugins.emplace_back(table);
    }
    soundManager.playDevices = play_;
    soundManager.recordDevices = record_;
}

void MainWindowTest::SetUp()
{
    // The old value is kept as an optional, which lets TearDown tell a variable that was unset
    // from one that was empty.
    if (const char* old = std::getenv("XDG_CONFIG_HOME"))
        oldXdg_ = old;
    setenv("XDG_CONFIG_HOME", config.path().c_str(), 1);
    ui::ResetUiState();
    ResetLanguages();
    ResetProfile();
    SetProfileProgram("Quon6");
    g_options.Reset();
    ResetSkins();
    ResetCpuDispatch();
    // The log outlives each test, so refusals and recorded calls of the previous one are wiped
    // here.
    PluginLog() = FakePluginLog{};
    boxes = std::make_unique<ui::ScriptedMessageBoxes>();
}

void MainWindowTest::TearDown()
{
    // The window goes first because its destructor writes the settings, which must still land in
    // the temporary profile, and the scripted boxes are still there for it.
    window.reset();
    // Objects handed to deleteLater are destroyed now, before the state below is reset, rather
    // than waiting for an event loop.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    boxes.reset();
    ResetQtTranslations();
    ResetNotify();
    ResetSkins();
    ResetLanguages();
    ResetProfile();
    g_options.Reset();
    ui::ResetUiState();
    if (oldXdg_)
        setenv("XDG_CONFIG_HOME", oldXdg_->c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}

// The returned reference is valid until the window is closed, destroyed or replaced by another
// Open.
TestMainWindow& MainWindowTest::Open(std::vector<DeviceInfo> play, std::vector<DeviceInfo> record, bool withPlugin,
                                     std::optional<std::string> languageFolder)
{
    window = std::make_unique<TestMainWindow>(std::move(play), std::move(record), withPlugin);
    window->languageFolder = languageFolder ? *languageFolder : SourceLanguageFolder();
    window->Create(nullptr);
    return *window;
}

void MainWindowTest::CloseWithCloseBox()
{
    window->close();
    window.reset();
}

void MainWindowTest::Destroy() { window.reset(); }

void ServicesMainWindowTest::SetUp()
{
    MainWindowTest::SetUp();
    InstallUiServices();
    bridge = std::make_unique<NotifyBridge>();
}

// The window ends before the bridge and services it works with. The base TearDown then finds no
// window, and its own reset does nothing.
void ServicesMainWindowTest::TearDown()
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bridge.reset();
    RemoveUiServices();
    MainWindowTest::TearDown();
}

std::string MainWindowTest::ValueText(int group, int child) const
{
    return window->OptionsTree()->ValueText(Row(group, child));
}

std::int32_t MainWindowTest::StoredInt(const char* section, const char* key, std::int32_t fallback)
{
    return GetProfileInt(section, key, fallback);
}

std::string MainWindowTest::StoredString(const char* section, const char* key)
{
    return GetProfileString(section, key, "<none>");
}

std::string SourceLanguageFolder() { return (testsupport::SourceDir() / "resources" / "Language").string(); }

bool ClickProgressCancel()
{
    // Returns straight after the click, since handling it may destroy windows that are still in
    // the list.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = dynamic_cast<CTransformDialog*>(w); d && d->isVisible()) {
            QTest::mouseClick(d->Item<QPushButton>(CTransformDialog::kCancelId), Qt::LeftButton);
            return true;
        }
    return false;
}

void SaveScreenshot(QWidget& window, const char* name)
{
    const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
    std::filesystem::create_directories(folder);
    // A failed assertion leaves only this function; the test is marked failed but its caller goes
    // on.
    ASSERT_TRUE(window.grab().save(QString::fromStdString((folder / name).string())));
}

void InstallScriptedFileChooser(std::deque<FileChooserAnswer>& answers, std::vector<FileChooserRequest>& requests)
{
    // Each request uses up one answer. With none left, a default-constructed answer is returned.
    SetFileChooserBackend([&answers, &requests](const FileChooserRequest& request) {
        requests.push_back(request);
        FileChooserAnswer answer;
        if (!answers.empty()) {
            answer = answers.front();
            answers.pop_front();
        }
        return answer;
    });
}

void WaveDeviceMainWindow::BindPlugins()
{
    soundManager.mainWindow = NotifyWindow();
    soundManager.LoadPlugin("MmeLink.dll");
}

int DeviceIndex(const std::vector<DeviceInfo>& devices, const char* name)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (std::strstr(devices[i].displayName, name) != nullptr)
            return static_cast<int>(i);
    return -1;
}

// Zero ends the list, so it can never be found itself. In {16, 24, 0}, 24 gives 1 and 32 gives -1.
int IndexOf(const std::int32_t* list, std::int32_t value)
{
    for (int i = 0; i < 16 && list[i] != 0; ++i)
        if (list[i] == value)
            return i;
    return -1;
}

namespace {
// The steady clock keeps gaps correct when the system time is changed.
std::int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
}  // namespace

// A blocked event loop delays the tick, so the distance between ticks shows the block: ticks at 20
// and 520 ms give a gap of 500. The first gap counts from construction.
EventGapMeter::EventGapMeter() : last_(NowMs())
{
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        const std::int64_t now = NowMs();
        longest_ = std::max(longest_, now - last_);
        last_ = now;
    });
    timer_.start(20);
}

// The time since the last tick is included, so a block is seen even when asked for before the loop
// has run again.
std::int64_t EventGapMeter::LongestGapMs() const { return std::max(longest_, NowMs() - last_); }

// done() is asked once more after the loop, so a condition met in the last round still counts, but
// it must stay true once met. The limit can be overrun by a slow event handler.
bool PumpUntil(const std::function<bool()>& done, int limitMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

::testing::AssertionResult ChooseDevices(TestMainWindow& window, const char* playName, const char* recordName,
                                         int code, int rate)
{
    const int play = DeviceIndex(window.soundManager.playDevices, playName);
    if (play < 0)
        return ::testing::AssertionFailure() << "no play device " << playName;
    window.Item<QComboBox>(mainwin::kPlayDevices)->setCurrentIndex(play);
    // The handler is called directly after the selection, and before the format and rate are set,
    // so that its work on the new device cannot undo them.
    window.OnPlayDeviceChanged();
    if (recordName != nullptr) {
        const int record = DeviceIndex(window.soundManager.recordDevices, recordName);
        if (record < 0)
            return ::testing::AssertionFailure() << "no record device " << recordName;
        window.Item<QComboBox>(mainwin::kRecDevices)->setCurrentIndex(record);
        window.OnRecDeviceChanged();
    }
    const DeviceInfo& device = window.soundManager.playDevices[static_cast<std::size_t>(play)];
    // The position in the device's list serves as the row of the box, so both must have the same
    // order. A code or rate the device lacks gives -1, which clears the selection.
    window.Item<QComboBox>(mainwin::kBitDepth)->setCurrentIndex(IndexOf(device.sampleFormats, code));
    window.Item<QComboBox>(mainwin::kSampleRate)->setCurrentIndex(IndexOf(device.sampleRates, rate));
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult StartRunFor(TestMainWindow& window, int command, int runMs)
{
    window.SendCommand(command, ui::Notify::Clicked);
    if (window.IsWindowEnabled())
        return ::testing::AssertionFailure() << "the run did not start";
    // A condition that never holds turns the pump into a plain wait of runMs during which events
    // are still handled.
    PumpUntil([] { return false; }, runMs);
    if (window.IsWindowEnabled())
        return ::testing::AssertionFailure() << "the run ended within " << runMs << " ms";
    return ::testing::AssertionSuccess();
}

void EndWindowAndUiServices(std::unique_ptr<TestMainWindow>& window, std::unique_ptr<NotifyBridge>& bridge)
{
    window.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bridge.reset();
    RemoveUiServices();
}

// The group row of a test is its id plus 3, and the ids from kTestFR to kTestMLS are taken as
// consecutive. An id outside that range unticks them all.
void MainWindowTest::TickOnly(int testId) const
{
    for (int id = kTestFR; id <= kTestMLS; ++id)
        Cell(id + 3).checked = id == testId;
}

}  // namespace apptest
