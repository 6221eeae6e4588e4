#pragma once
// CQuonDlg: the program's main window, run modally by CQuonApp. It lets the user choose the play
// and record devices, bit depth, sample rate and output channel pair, the tests and their options
// (the options tree), and offers the run and file commands. It owns the sound manager and the
// test-run driver, and its notify handle is the window the device plug-ins report completion to.
//
// Life: constructed without a parent, DoModal (OnInitDialog builds everything, see QuonDlg.cpp),
// closed only by the close box (OnClose saves the window size and channel pairs; Esc and Enter do
// not end the program); the destructor writes every other setting to the profile, then frees the languages, the driver
// and, with the sound manager, every plug-in. UI thread only; plug-in completion messages arrive
// as window messages, possibly nested inside a call the window itself made into the driver.
#include <QPointer>
#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "platform/notify/NotifyHandle.h"
#include "platform/ui/DialogWindow.h"
#include "results/SpectrumDialogs.h"

class CMyTreeGrid;
class CResultsDlg;
class CSplashDlg;
class QComboBox;
class QTreeWidgetItem;

// Control ids of the main window (template 102).
namespace mainwin {
constexpr int kTemplateId = 102;
// Asks for device lists that came back after the start-up bound, while some have not.
constexpr int kLateDevicesTimer = 37;
constexpr int kLateDevicesMs = 250;
constexpr int kDeviceGroup = 1169;
constexpr int kPlayLabel = 1172;  // "Playback" before the play devices (entry 484)
constexpr int kRecLabel = 1173;   // "Recording" before the record devices (entry 485)
constexpr int kPlayDevices = 1017;
constexpr int kRecDevices = 1010;
constexpr int kPlayChannelPair = 1210;
constexpr int kRecChannelPair = 1211;
constexpr int kBitDepth = 1009;
constexpr int kSampleRate = 1006;
constexpr int kModes = 1064;
constexpr int kPing = 1063;
constexpr int kProperties = 1065;
constexpr int kOptionsGroup = 1170;
constexpr int kOptionsTree = 1177;
constexpr int kResetDefaults = 1049;
constexpr int kCheckAll = 1038;
constexpr int kAdjustLevels = 1144;
constexpr int kRunGroup = 1171;
constexpr int kFileGroup = 1189;
constexpr int kLoopbackRun = 1000;
constexpr int kPlaybackRun = 1020;
constexpr int kRecordingRun = 1022;
constexpr int kGenerateWav = 1024;
constexpr int kAnalyzeWav = 1041;
constexpr int kLoadResults = 1011;
constexpr int kWavSpectrum = 1012;
constexpr int kAbout = 1048;
constexpr int kProcessorInfo = 1050;
constexpr int kStartCalibration = 1007;  // a command no control carries
// The seven icon buttons in the order of their tooltips (language entries 88-94).
constexpr int kIconButtons[7] = {kLoopbackRun, kPlaybackRun, kRecordingRun, kGenerateWav,
                                 kAnalyzeWav,  kLoadResults, kWavSpectrum};
}  // namespace mainwin

// The device id of the system's default device in the wave-device plug-in's lists.
inline constexpr std::int32_t kSystemDefaultDeviceId = -1;
// The profile value (sections "WFOut", "WFIn") that keeps a chosen device's name as the lists
// showed it, beside "DevName", the device's own name that finds it again.
inline constexpr const char* kStoredDisplayNameKey = "DevTitle";

// The fixed orders in which a stored format code and rate are restored as list positions.
inline constexpr std::int32_t kBitDepthCodes[5] = {8, 16, 24, 32, 33};
inline constexpr std::int32_t kSampleRates[8] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

class CQuonDlg : public CDialogWindow {
public:
    explicit CQuonDlg(CWnd* parent = nullptr);
    ~CQuonDlg() override;

    static const ui::DialogTemplate& Template();
    static constexpr const char* kTitle = "Corvatone Audio Analyzer 6.4.1";

    // ---- window, devices and texts ----
    void ApplyLanguage();
    void FillDeviceCombos();
    void FillModesForDevice(bool recordSideChanged);
    void ApplyAudioFormat();
    // A device chosen in a list: its record is read again from its plug-in (a sound server may
    // run at another rate by now), then the lists that depend on it are filled.
    void OnPlayDeviceChanged();
    void OnRecDeviceChanged();
    // After a run's device failed to open or start (soundManager.failedSide): reads that device
    // again, and when it no longer offers the chosen rate, shows the rates it offers in the lists
    // and tells the user (once). False, with nothing shown, otherwise.
    bool TellRateNotOffered();
    // After a run's device failed to open or start: when it is a device with driver properties
    // whose driver cannot be reached (a JACK server that is not running), tells the user so
    // (once). False, with nothing shown, otherwise.
    bool TellDriverNotRunning();
    // When a device's plug-in did not answer within its bound (soundManager.notAnswering), tells
    // the user once that the device does not answer, and forgets it. False when none.
    bool TellNotAnswering();
    // After the record device of a run failed to open or start: when the play device (whose
    // rates the rate list offers) and the record device, read again, share no rate, tells the
    // user so (once). False, with nothing shown, otherwise.
    bool TellNoSharedRate();
    // When the chosen play and record devices, read again, share no rate, shows the play device's
    // rates and tells the user so (once). False, with nothing shown, otherwise. With
    // onlyWhenListedSo (before a loop-back run) the devices are read again only when their
    // records, as the lists show them, share no rate.
    bool TellIfNoSharedRate(bool onlyWhenListedSo);
    // Whether the chosen play (or record) device has driver properties and its driver cannot be
    // reached now (a JACK server that is not running).
    bool DriverUnreachable(bool play);
    // Reads the chosen devices again from their plug-ins (a server may run at another rate by
    // now) and shows the play device's formats and rates.
    void RereadChosenDevices();
    // The modes probe's word on the chosen devices whose driver could not be reached: before the
    // probe (unreachedBefore, play then record: entry 557) or after it (entry 558); empty when
    // every driver answered.
    std::string UnreachedDevicesText(const std::array<bool, 2>& unreachedBefore);
    void OnChannelPairChanged();
    void OnDeviceProperties();
    // The ASIO properties dialog for a device of that plug-in, run modally.
    void ShowAsioProperties(DevicePluginTable* plugin, const DeviceInfo& device);
    void OnAbout();

    // ---- options tree ----
    void InitOptionsTree();
    void ReadOptionsFromTree();
    // The display rows (window size, frequency range, colours, line width) into the settings
    // record: they act as soon as the user changes one, for the next graph drawn or opened.
    void ReadDisplayOptionsFromTree();
    void OnResetDefaults();
    void OnCheckAll();
    // "Check/uncheck all" shows whether every test is ticked: checked only when all ten are.
    void ShowWhetherAllTestsTicked();
    // The TestIds (1 to 10) of the ticked test rows, ascending.
    std::vector<int> SelectedTests() const;
    CMyTreeGrid* OptionsTree() const { return tree_; }

    // ---- run control: the run, file and probe commands and the completion messages ----
    void OnRunLoopback();
    void OnRunPlayback();
    void OnRunRecording();
    void StartCalibration();
    void OnGenerateWav();
    void OnAnalyzeWav();
    void RunSelectedTests();
    ui::LResult OnPlaybackDone(ui::WParam wParam, ui::LParam lParam);
    ui::LResult OnRecordingDone(ui::WParam wParam, ui::LParam lParam);
    ui::LResult OnCancelTests(ui::WParam wParam, ui::LParam lParam);
    void ShowResults();
    void OpenResultsWindow();
    void OnLoadResults();
    void OnPing();
    void PingDevices();
    void OnTestModes();
    void OnWavSpectrum();
    void OnIppInfo();
    // A finished run's results are being handed to the results window, whose slot and paste
    // questions may be waiting: the main window is disabled and no run, analysis or load starts.
    bool HandingOverResults() const { return handingOverResults_; }
    // The results may not change now: they are being handed over, or the results window's
    // "Close results?" waits for its answer. No run, analysis or load starts meanwhile.
    bool ResultsHeldBack() const { return handingOverResults_ || closeQuestionsWaiting_ > 0; }
    // Puts the loaded language's texts on the results window when it is open.
    void RefreshResultsWindowTexts();

    // The notify handle the plug-ins report to (valid from OnInitDialog on).
    NotifyHandle NotifyWindow() const { return notifyHandle_; }
    // The process exit code the start-up decided: 1 when no language file was found.
    int ExitCode() const { return exitCode_; }

    // Where the language files are looked for: the folder "Language" beside the program.
    std::string languageFolder;

    // ---- members as the design names them ----
    int languageIndex = 0;
    int testRowIcon = -1;
    CSoundManager soundManager;
    std::unique_ptr<RunTests> runTests;
    std::string lastFolder;
    int filterIndex = 1;
    int runMode = 0;
    // Dialog data.
    int playDeviceChoice = -1;
    int recDeviceChoice = -1;
    int bitDepthChoice = -1;
    int sampleRateChoice = 0;
    int checkAllState = 1;
    int adjustLevelsState = 1;
    std::string deviceName;  // display name of the chosen play device
    bool calibrateFirst = false;
    CResultsDlg* resultsWindow = nullptr;
    bool cancelled = false;
    // Set by the progress window's Cancel while the modes probe runs (read by its wait).
    std::atomic<bool> probeCancel_{false};
    // The WAV spectrum's analysis options last confirmed, offered again (this session), whether
    // the calculation then completed or was cancelled.
    std::optional<SpectrumAnalysisChoice> spectrumChoice;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // The close box: asks first when the results window holds results it would ask about, then
    // saves the size and channel pairs and ends the modal run.
    void OnClose() override;
    void OnTimer(int id) override;
    // Devices of a plug-in whose lists came back after the start-up bound join the lists; the
    // chosen devices stay chosen.
    void TakeLateDevices();
    // Esc and Enter: nothing (a stray key must not end the program without saving).
    void OnOK() override {}
    void OnCancel() override {}
    // Binds the device plug-ins to the notify handle and fills the device lists. Tests replace
    // it with their own devices.
    virtual void BindPlugins();

private:
    // The main window is disabled while a run or a level adjustment streams. Once its last
    // completion message has been handled (success, failure or Cancel) it is enabled, exactly
    // once per run: EnableAfterRun returns true for the call that did it.
    void DisableForRun();
    bool EnableAfterRun();
    // An adjustment started by a run button has ended: the tests follow unless it was
    // cancelled or failed (playback and recording-only runs ask first).
    void ContinueAfterAdjustment();
    // The proposed slot name of the results handed over: the play device's name, the record
    // device's in a recording-only run, the file's name in a WAV analysis.
    std::string ResultSlotName() const;
    void RegisterHandlers();
    bool LoadStartLanguage();
    void ApplyTemplateLook();
    void SetSplashStatus(int entry);
    void ReadDeviceSettings();
    // First start (no device stored yet): a device of each side that opens with the stored
    // format replaces a stored one that does not, the virtual loop-back last of all.
    void ChooseOpenableDevices();
    // The stored device index of a side, replaced by the first device of the stored name. False
    // when a name was stored and no device has it: the system's default device is chosen instead
    // (told by the caller), and the stored choice stays in the profile.
    bool RestoreDeviceIndex(const std::vector<DeviceInfo>& devices, const char* section, std::int32_t& index);
    // "The device X used last time is not available; Y is used instead" (entry 502 playback, 503
    // recording) for the device at index.
    static std::string ReplacedDeviceText(int entry, const std::vector<DeviceInfo>& devices, std::int32_t index,
                                          const char* section);
    void PlaceWindow();
    void RestoreChannelPairs();
    // The plug-in whose device offers the properties dialog (play side first), or null; the
    // device's record goes to *device (valid until the device lists are read again).
    DevicePluginTable* PropertiesPlugin(const DeviceInfo** device) const;
    // Sends the routes stored for the device's driver, checked against its channels, to the
    // plug-in.
    void SendAsioRoutes(DevicePluginTable* plugin, const DeviceInfo& device);
    // The bit-depth and rate lists of a play device, keeping the values shown when it offers them.
    void FillFormatLists(const DeviceInfo& device);
    // Names the items of the bit-depth and rate lists in the language loaded.
    void ApplyFormatListLanguage();
    void ApplyTooltips();
    void ApplyTreeLanguage();
    void WriteSettings();
    void TellProfileProblems(CWnd* owner);
    void WriteOptionsTree();
    QComboBox* Combo(int id) const;
    QTreeWidgetItem* Row(int group, int child = -1) const;
    static void DeliverNotify(void* context, NotifyHandle target, std::uint32_t message, NotifyWParam wParam,
                              NotifyLParam lParam);

    CMyTreeGrid* tree_ = nullptr;
    std::unique_ptr<CSplashDlg> splash_;
    NotifyHandle notifyHandle_ = nullptr;
    bool initialised_ = false;
    int exitCode_ = 0;
    bool disabledForRun_ = false;
    bool handingOverResults_ = false;
    // The play (record) device in use stands in for a stored one not listed at the start, until
    // the user chooses a device of that side: the profile keeps the stored one.
    // The results window's "Close results?" waits: the main window is disabled, and the results
    // of a run that ends meanwhile wait (handoverWaits_) until the window has acted on the answer.
    int closeQuestionsWaiting_ = 0;
    bool handoverWaits_ = false;
    void HoldForCloseQuestion(bool asking);
    bool standInPlay_ = false;
    bool standInRecord_ = false;
    std::string analysedFileName_;  // of the WAV file analysed last, without its folder
};
