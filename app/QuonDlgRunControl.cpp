// The main window's run, file and probe commands, the device plug-ins' completion messages and
// the progress window's Cancel. The driver (RunTests) does the work; these handlers fix the
// order of calls, disable the main window while streams run and enable it again when the
// completion message of the run's last stream has been handled.
//
// Completion messages may arrive nested inside a call into the driver (OnStop, FinishPlay), and
// a completion handler may start the next run from inside itself: every handler reads the
// driver's flags afresh after each call.
#include <QTimer>
#include <cstring>
#include <exception>
#include <string>
#include <utility>
#include <vector>

#include "app/DeviceText.h"
#include "app/OfferedFormats.h"
#include "app/QuonDlg.h"
#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/Transform.h"
#include "engine/results/TestData.h"
#include "platform/ui/GreyedControls.h"
#include "platform/ui/MessageBox.h"
#include "results/ResultsDlg.h"
#include "results/ShowNcWindow.h"

namespace {

constexpr const char* kWavFilter = "WAV files (*.wav)|*.wav||";
constexpr std::uint32_t kSaveFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;

// The text of whatever a driver call threw: its own text for std::string, what() for standard
// exceptions, nothing for anything else.
std::string ThrownText()
{
    try {
        throw;
    } catch (const std::string& text) {
        return text;
    } catch (const char* text) {
        return text ? text : "";
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return {};
    }
}

void Warn(CWnd* owner, const std::string& text) { ui::MessageBox(owner, text, Text(302), ui::MB_ICONWARNING); }

// A completion step failed: entry 363, entry 360, the text.
void WarnCompletion(CWnd* owner, const std::string& text)
{
    Warn(owner, std::string(Text(363)) + Text(360) + text);
}

// The default name of the generated test signal: float samples count as 32-bit.
std::string TestSignalName(const AudioFormat& play)
{
    const int bits = play.formatCode == kFormatFloat32 ? 32 : play.formatCode;
    return "Test signal (" + std::to_string(play.sampleRate / 1000) + " kHz " + std::to_string(bits) + "-bit)";
}

// Runs a WAV file dialog; the chosen path, or empty when cancelled.
std::string ChooseWav(CWnd* owner, bool open, const char* name, std::uint32_t flags, const std::string& folder,
                      const char* title)
{
    CXDlg2 dialog(open, "wav", name, flags, kWavFilter, owner);
    dialog.SetInitialFolder(folder);
    if (title)
        dialog.SetTitle(title);
    if (dialog.DoModal() != 1)
        return {};
    return dialog.GetPathName();
}

// The progress window of one ping step: entry 288 at 10 %, closed when the step ends.
struct PingProgress {
    explicit PingProgress(CWnd* owner)
    {
        window.Begin(owner);
        window.SetText(Text(288));
        window.SetPercent(10);
    }
    ~PingProgress() { window.End(); }
    PingProgress(const PingProgress&) = delete;
    PingProgress& operator=(const PingProgress&) = delete;
    CTransform window;
};

// File work and the hand-over of results: the main window is disabled for the length of a
// command and, however the command ends, enabled again when it was enabled before (the
// hand-over of a WAV analysis runs inside the analysis command's own).
class DisabledWhileBusy {
public:
    explicit DisabledWhileBusy(CWnd& window) : window_(window), wasEnabled_(window.IsWindowEnabled())
    {
        window_.EnableWindow(false);
    }
    ~DisabledWhileBusy()
    {
        if (wasEnabled_)
            window_.EnableWindow(true);
    }
    DisabledWhileBusy(const DisabledWhileBusy&) = delete;
    DisabledWhileBusy& operator=(const DisabledWhileBusy&) = delete;

private:
    CWnd& window_;
    bool wasEnabled_;
};

// A flag that is set for the length of a scope.
class SetWhile {
public:
    explicit SetWhile(bool& flag) : flag_(flag) { flag_ = true; }
    ~SetWhile() { flag_ = false; }
    SetWhile(const SetWhile&) = delete;
    SetWhile& operator=(const SetWhile&) = delete;

private:
    bool& flag_;
};

const char* YesNo(bool yes) { return Text(yes ? 372 : 371); }

// The display name of entry index of a device list; entry 482 when the index names no device.
std::string DeviceNameAt(const std::vector<DeviceInfo>& devices, std::int32_t index)
{
    if (index < 0 || static_cast<std::size_t>(index) >= devices.size())
        return Text(482);
    const DeviceInfo& d = devices[static_cast<std::size_t>(index)];
    return std::string(d.displayName, strnlen(d.displayName, sizeof d.displayName));
}

// The device's name and, when its record does not offer the format asked for, what it offers.
std::string RefusalText(int entry, const std::vector<DeviceInfo>& devices, const AudioFormat& format)
{
    std::string text = FormatText(entry, "%s", DeviceNameAt(devices, format.deviceListIndex).c_str());
    if (format.deviceListIndex >= 0 && static_cast<std::size_t>(format.deviceListIndex) < devices.size())
        if (const std::string offered = NotOfferedText(devices[static_cast<std::size_t>(format.deviceListIndex)], format);
            !offered.empty())
            text += "\n" + offered;
    return text;
}

// A start that returned 0: when a device refused to open or start, the user is told which one
// (entry 480 for playback, 481 for recording) with its name and what it offers when its record
// does not list the format asked for, that its server is not running, that the two devices share
// no rate, or the rates it offers now when the chosen one is no longer among them; a device that
// did not answer (also when reading it again for those checks) is told as such instead. Nothing
// else stays open then.
void TellFailedDevice(CQuonDlg& window)
{
    if (window.TellNotAnswering() || window.TellDriverNotRunning() || window.TellNoSharedRate() ||
        window.TellRateNotOffered() || window.TellNotAnswering())
        return;
    const CSoundManager& sm = window.soundManager;
    if (sm.failedSide == CSoundManager::FailedSide::Playback)
        Warn(&window, RefusalText(480, sm.playDevices, sm.playFormat));
    else if (sm.failedSide == CSoundManager::FailedSide::Recording)
        Warn(&window, RefusalText(481, sm.recordDevices, sm.recordFormat));
}

// What a device failure stopped: the streams of the run mode.
int DeviceFailureEntry(int mode)
{
    return mode == kRunPlaybackOnly ? 570 : mode == kRunRecordOnly ? 571 : 460;
}

// A run button: the tests at once, or the level adjustment first (the completion handlers start
// the tests when it ends).
void StartRun(CQuonDlg& window, int mode)
{
    if (window.ResultsHeldBack())
        return;
    window.UpdateData(true);
    window.runMode = mode;
    window.calibrateFirst = false;
    // A loop-back needs one rate on both devices: a device that runs at another rate than it
    // lists (the virtual loop-back opens at any) would play and record at rates that differ.
    window.ApplyAudioFormat();
    if (mode == kRunLoopback && window.TellIfNoSharedRate(true))
        return;
    if (!window.adjustLevelsState)
        return window.RunSelectedTests();
    window.calibrateFirst = true;
    window.StartCalibration();
}

}  // namespace

// ---- run buttons and the level adjustment ----

void CQuonDlg::OnRunLoopback() { StartRun(*this, kRunLoopback); }
void CQuonDlg::OnRunPlayback() { StartRun(*this, kRunPlaybackOnly); }
void CQuonDlg::OnRunRecording() { StartRun(*this, kRunRecordOnly); }

void CQuonDlg::StartCalibration()
{
    if (!runTests)
        return;
    ReadOptionsFromTree();
    ApplyAudioFormat();
    const int calibration[] = {kTestCalibration};
    soundManager.failedSide = CSoundManager::FailedSide::None;
    try {
        // 0: nothing started (the driver has closed everything); the window stays usable.
        if (runTests->RunTest(calibration, 1, nullptr, runMode) == 1)
            return DisableForRun();
        TellFailedDevice(*this);
    } catch (...) {
        Warn(this, std::string("Cannot start calibration.") + Text(360) + ThrownText());
    }
    calibrateFirst = false;  // no adjustment runs, so none ends to start the tests
}

// ---- the ticked tests: run, generate, analyse ----

void CQuonDlg::OnGenerateWav()
{
    const int previous = runMode;
    runMode = kRunGenerateWav;
    RunSelectedTests();
    runMode = previous;
}

void CQuonDlg::OnAnalyzeWav()
{
    const int previous = runMode;
    runMode = kRunAnalyseWav;
    RunSelectedTests();
    runMode = previous;
}

namespace {

// Run mode 3: the calibration signal (skippable), then the test signal of the selected tests
// (none selected: the bare preamble). True when the test signal's dialog was accepted.
bool GenerateWavFiles(CQuonDlg& window, const std::vector<int>& ids)
{
    DisabledWhileBusy busy(window);
    try {
        const std::string calibrationPath =
            ChooseWav(&window, false, TextOr(630, "Calibration signal"), kSaveFlags, window.lastFolder,
                      TextOr(628, "Save the Levels Calibration signal as (can be skipped)"));
        if (!calibrationPath.empty()) {
            window.RepaintNow();
            window.lastFolder = DirectoryOf(calibrationPath);
            window.runTests->SaveCalibrationSignal(calibrationPath.c_str());
        }
        const std::string name = TestSignalName(window.soundManager.playFormat);
        const std::string path =
            ChooseWav(&window, false, name.c_str(), kSaveFlags, window.lastFolder,
                      TextOr(629, "Save the test signal as"));
        if (path.empty())
            return false;
        window.RepaintNow();
        window.lastFolder = DirectoryOf(path);
        window.runTests->GenerateWavFile(ids.data(), static_cast<std::uint32_t>(ids.size()), path.c_str());
        return true;
    } catch (...) {
        Warn(&window, std::string(Text(362)) + "\n" + ThrownText());
        return false;
    }
}

}  // namespace

void CQuonDlg::RunSelectedTests()
{
    if (!runTests || ResultsHeldBack())
        return;
    UpdateData(true);
    ApplyAudioFormat();
    cancelled = false;
    ReadOptionsFromTree();
    const std::vector<int> ids = SelectedTests();
    const auto count = static_cast<std::uint32_t>(ids.size());

    if (runMode == kRunGenerateWav) {
        if (GenerateWavFiles(*this, ids))
            setFocus();
        return;
    }
    if (runMode == kRunAnalyseWav) {
        DisabledWhileBusy busy(*this);
        const std::string path = ChooseWav(this, true, "", OFN_HIDEREADONLY, lastFolder, nullptr);
        if (path.empty())
            return;
        RepaintNow();
        lastFolder = DirectoryOf(path);
        analysedFileName_ = path.substr(path.find_last_of("/\\") + 1);
        try {
            runTests->AnalyzeWavFile(ids.data(), count, path.c_str());
            ShowResults();
        } catch (...) {
            WarnCompletion(this, ThrownText());
        }
        return;
    }

    if (ids.empty()) {
        ui::MessageBox(this, Text(361), Text(334), ui::MB_ICONINFORMATION);
        return;
    }
    soundManager.failedSide = CSoundManager::FailedSide::None;
    try {
        // 0: a device could not be opened or started; the driver shows nothing, we say which.
        if (runTests->RunTest(ids.data(), count, nullptr, runMode) == 1)
            DisableForRun();
        else
            TellFailedDevice(*this);
    } catch (...) {
        Warn(this, std::string(Text(362)) + "\n" + ThrownText());
    }
}

// ---- completion messages and Cancel ----

void CQuonDlg::DisableForRun()
{
    disabledForRun_ = true;
    EnableWindow(false);
}

bool CQuonDlg::EnableAfterRun()
{
    if (!disabledForRun_ || (runTests && runTests->Running()))
        return false;
    disabledForRun_ = false;
    EnableWindow(closeQuestionsWaiting_ == 0);
    if (runTests && runTests->deviceFailed)
        WarnCompletion(this, Text(DeviceFailureEntry(runTests->mode)));
    return true;
}

void CQuonDlg::ContinueAfterAdjustment()
{
    const bool testsFollow = calibrateFirst && !runTests->calibrationCancelled;
    calibrateFirst = false;  // belongs to the adjustment that has just ended
    if (!testsFollow) {
        setFocus();
        return;
    }
    const char* question = nullptr;
    if (runMode == kRunPlaybackOnly)
        question = TextOr(625, "Press OK for starting the playback of test signal.");
    else if (runMode == kRunRecordOnly)
        question = TextOr(626, "Press OK to start the recording of test signal.");
    if (question &&
        ui::MessageBox(this, question, TextOr(627, "Info"), ui::MB_ICONINFORMATION | ui::MB_OKCANCEL) != ui::IDOK)
        return;
    RunSelectedTests();
}

// A message of a stream that is not running (after a failed start, or of an earlier round) is
// dropped by the driver; the run ends with whichever message leaves nothing running.
ui::LResult CQuonDlg::OnPlaybackDone(ui::WParam, ui::LParam)
{
    if (!runTests)
        return 1;
    const bool wasCalibrating = runTests->calibrationLoop;
    try {
        runTests->OnPlayDone();
    } catch (...) {
        WarnCompletion(this, ThrownText());
    }
    if (!EnableAfterRun())
        return 1;
    if (wasCalibrating)
        ContinueAfterAdjustment();
    else
        setFocus();
    return 1;
}

ui::LResult CQuonDlg::OnRecordingDone(ui::WParam, ui::LParam)
{
    if (!runTests)
        return 1;
    const bool wasCalibrating = runTests->calibrationLoop;
    try {
        runTests->OnRecordDone();
    } catch (...) {
        WarnCompletion(this, ThrownText());
        cancelled = true;
    }
    if (!EnableAfterRun())
        return 1;
    if (wasCalibrating)
        ContinueAfterAdjustment();
    else if (!cancelled && !runTests->deviceFailed)
        ShowResults();
    else
        setFocus();
    return 1;
}

ui::LResult CQuonDlg::OnCancelTests(ui::WParam, ui::LParam)
{
    cancelled = true;
    probeCancel_ = true;
    // The completion messages follow (possibly from inside OnStop) and end the run. A stop that
    // fails (a server that does not answer) is not told: the run was cancelled all the same.
    if (runTests)
        runTests->OnStop();
    return 1;
}

// ---- results ----

void CQuonDlg::ShowResults()
{
    if (!runTests)
        return;
    ResultPointers run{};
    int present = 0;
    for (int id = 1; id <= kResultCount; ++id) {
        run[static_cast<std::size_t>(id - 1)] = runTests->results[static_cast<std::size_t>(id)].get();
        present += run[static_cast<std::size_t>(id - 1)] != nullptr;
    }
    // A run of the impulse response alone lands like any other: the window has its row.
    if (present == 0)
        return;
    if (closeQuestionsWaiting_ > 0) {
        handoverWaits_ = true;  // into this window, or a new one once it has closed
        return;
    }
    OpenResultsWindow();
    if (!resultsWindow)
        return;
    resultsWindow->askOnClose = 1;
    // The window copies the results; the driver keeps its own until the next run, so none may
    // start while the slot and paste questions wait in their modal loops: the main window takes
    // no input meanwhile, and looks so.
    const SetWhile handingOver(handingOverResults_);
    const DisabledWhileBusy busy(*this);
    const ui::GreyedControls greyed(*this);
    resultsWindow->AddResults(run, runTests->runRecord, ResultSlotName(), true);
}

std::string CQuonDlg::ResultSlotName() const
{
    if (runMode == kRunAnalyseWav)
        return analysedFileName_;
    const std::int32_t record = soundManager.recordFormat.deviceListIndex;
    if (runMode == kRunRecordOnly && record >= 0 && static_cast<std::size_t>(record) < soundManager.recordDevices.size())
        return FieldText(soundManager.recordDevices[static_cast<std::size_t>(record)].displayName);
    return deviceName;
}

void CQuonDlg::OpenResultsWindow()
{
    if (resultsWindow)
        return;
    // Owned by this window (deleted with it); clears resultsWindow when destroyed.
    auto* window = new CResultsDlg(this, &resultsWindow);
    resultsWindow = window;
    window->onCloseQuestion = [this](bool asking) { HoldForCloseQuestion(asking); };
    window->Create(this);
    window->lastFolder = &lastFolder;
    window->filterIndex = &filterIndex;
    ShowNcWindow(window, ui::SW_SHOW);
}

void CQuonDlg::OnLoadResults()
{
    if (ResultsHeldBack())
        return;
    ReadOptionsFromTree();
    // The results window's file, slot and paste questions follow; the main window waits, greyed.
    DisabledWhileBusy busy(*this);
    const ui::GreyedControls greyed(*this);
    OpenResultsWindow();
    if (resultsWindow)
        resultsWindow->OnLoadResults();
}

void CQuonDlg::HoldForCloseQuestion(bool asking)
{
    if (asking) {
        ++closeQuestionsWaiting_;
        EnableWindow(false);
        return;
    }
    if (--closeQuestionsWaiting_ > 0)
        return;
    if (!disabledForRun_)
        EnableWindow(true);
    // Results that waited go to the window once it has acted on the answer (closed, or not).
    if (std::exchange(handoverWaits_, false))
        QTimer::singleShot(0, this, [this] { ShowResults(); });
}

// ---- device probes ----

void CQuonDlg::OnPing()
{
    ApplyAudioFormat();
    PingDevices();
}

// Tries the play device, the record device and both together (record opened first), each
// behind its own progress window, and tells the three answers.
void CQuonDlg::PingDevices()
{
    bool play = false;
    {
        PingProgress progressWindow(this);
        if (soundManager.OpenPlay()) {
            soundManager.ClosePlay();
            play = true;
        }
    }
    bool record = false;
    {
        PingProgress progressWindow(this);
        if (soundManager.OpenRec()) {
            soundManager.CloseRec();
            record = true;
        }
    }
    bool both = false;
    {
        PingProgress progressWindow(this);
        if (soundManager.OpenRec()) {
            progressWindow.window.SetPercent(50);
            if (soundManager.OpenPlay()) {
                progressWindow.window.SetPercent(90);
                soundManager.ClosePlay();
                both = true;
            }
            soundManager.CloseRec();
        }
    }
    TellNotAnswering();
    ui::MessageBox(this, FormatText(369, "%s%s%s", YesNo(play), YesNo(record), YesNo(both)), Text(370),
                   ui::MB_ICONINFORMATION);
}
