/*
 * Runs the main window: it restores devices, formats and options from the profile, reacts to the
 * controls and saves the settings at the end. OnInitDialog works in a fixed order: language,
 * options tree, plug-ins, stored devices, RunTests, device lists. Only a start that gets through
 * sets initialised_, without which the destructor writes no settings. Device messages enter
 * through DeliverNotify and become window messages for the handlers registered in the constructor.
 * OnClose takes the last values out of the controls and ends the dialog; the destructor then saves
 * from the members and frees languages, tests and the notify handle.
 */
#include "app/QuonDlg.h"

#include <algorithm>
#include <string_view>

#include <QAbstractButton>
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QScreen>

#include "app/AboutDlg.h"
#include "app/AppIcons.h"
#include "app/DeviceText.h"
#include "app/OptionsTree.h"
#include "app/QtTranslations.h"
#include "app/SplashDlg.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyMessages.h"
#include "platform/profile/Profile.h"
#include "platform/sys/Library.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "platform/ui/UiText.h"
#include "results/ResultsDlg.h"
#include "results/SpectrumWindow.h"

namespace {

using namespace mainwin;

// Controls whose caption is a language entry: the entry is the index here (0-10).
constexpr int kCaptionControls[11] = {kModes,         kPing,     kDeviceGroup,  kProperties, kOptionsGroup, kResetDefaults,
                                      kCheckAll,      kAdjustLevels, kRunGroup, kFileGroup,  kAbout};

}  // namespace

CQuonDlg::CQuonDlg(CWnd* parent) : CDialogWindow(Template(), parent), languageFolder(ProgramFolder() + "/Language")
{
    g_options.Cpu = StartupDispatchStatus();
    RegisterHandlers();
}

CQuonDlg::~CQuonDlg()
{
    // The tree's callbacks capture this, so they are cut off before the window and its controls
    // are taken down.
    if (tree_)
        tree_->DetachNotifications();
    // Owned windows (the results window) go while the members they point into still live.
    if (IsCreated() && !IsWindowDestroyed())
        DestroyWindow();
    splash_.reset();
    // Cleared only when it is this window, since a start without a language ends before
    // SetMainWindow is called.
    if (ui::MainWindow() == this)
        ui::SetMainWindow(nullptr);
    // A start that ended early has not read the stored settings; writing now would replace them
    // with defaults.
    if (initialised_) {
        WriteSettings();
        TellProfileProblems(nullptr);
    }
    // Has to follow TellProfileProblems, which takes its messages from the language texts.
    FreeLanguages();
    // RunTests was given pointers to soundManager and lastFolder; both are still alive here,
    // whatever the order of the members.
    runTests.reset();
    // Messages still queued for this window are dropped; a late send from a plug-in returns 0.
    DestroyNotifyHandle(notifyHandle_);
    notifyHandle_ = nullptr;
}

void CQuonDlg::RegisterHandlers()
{
    OnClicked(kStartCalibration, [this] { StartCalibration(); });
    OnClicked(kCheckAll, [this] { OnCheckAll(); });
    OnClicked(kAbout, [this] { OnAbout(); });
    OnClicked(kLoadResults, [this] { OnLoadResults(); });
    OnClicked(kLoopbackRun, [this] { OnRunLoopback(); });
    OnClicked(kPlaybackRun, [this] { OnRunPlayback(); });
    OnClicked(kRecordingRun, [this] { OnRunRecording(); });
    OnClicked(kGenerateWav, [this] { OnGenerateWav(); });
    OnClicked(kAnalyzeWav, [this] { OnAnalyzeWav(); });
    OnClicked(kPing, [this] { OnPing(); });
    OnClicked(kModes, [this] { OnTestModes(); });
    OnClicked(kWavSpectrum, [this] { OnWavSpectrum(); });
    OnClicked(kProperties, [this] { OnDeviceProperties(); });
    OnClicked(kResetDefaults, [this] { OnResetDefaults(); });
    OnClicked(kProcessorInfo, [this] { OnIppInfo(); });
    OnSelChange(kPlayDevices, [this] { OnPlayDeviceChanged(); });
    OnSelChange(kRecDevices, [this] { OnRecDeviceChanged(); });
    OnSelChange(kPlayChannelPair, [this] { OnChannelPairChanged(); });
    OnMessage(MM_WOM_DONE, [this](ui::WParam w, ui::LParam l) { return OnPlaybackDone(w, l); });
    OnMessage(MM_WIM_DATA, [this](ui::WParam w, ui::LParam l) { return OnRecordingDone(w, l); });
    OnMessage(WM_PROGRESS_CANCEL, [this](ui::WParam w, ui::LParam l) { return OnCancelTests(w, l); });
}

// The context is the dialog pointer given to CreateNotifyHandle, so the handle must not outlive
// the dialog; the destructor sees to that. Between the destruction of the window and that of the
// handle, messages are dropped here.
void CQuonDlg::DeliverNotify(void* context, NotifyHandle, std::uint32_t message, NotifyWParam wParam,
                             NotifyLParam lParam)
{
    auto* self = static_cast<CQuonDlg*>(context);
    if (!self->IsWindowDestroyed())
        self->SendMessage(message, wParam, lParam);
}

// Serves both directions: UpdateData(false) fills the controls from the members, UpdateData(true)
// reads them back. The two channel-pair lists are not part of it; they are read straight from
// their combo boxes.
void CQuonDlg::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeCheck(dx, kCheckAll, checkAllState);
    ui::ExchangeCheck(dx, kAdjustLevels, adjustLevelsState);
    ui::ExchangeComboIndex(dx, kPlayDevices, playDeviceChoice);
    ui::ExchangeComboIndex(dx, kBitDepth, bitDepthChoice);
    ui::ExchangeComboIndex(dx, kSampleRate, sampleRateChoice);
    ui::ExchangeComboIndex(dx, kRecDevices, recDeviceChoice);
}

QComboBox* CQuonDlg::Combo(int id) const { return Item<QComboBox>(id); }

bool CQuonDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    tree_ = new CMyTreeGrid;
    SubclassDlgItem(kOptionsTree, tree_);
    tree_->onLanguageLoaded = [this] { ApplyLanguage(); };
    tree_->onCellEdited = [this](QTreeWidgetItem* row) {
        // Group 3 holds the display options. They are read from the tree first, so the open
        // spectrum windows are then given the new values at once, without a new test.
        if (row && row->parent() == Row(3)) {
            ReadDisplayOptionsFromTree();
            CSpectrumWindow::ApplyDisplayOptionsToOpenWindows();
        }
        if (row && row->parent() == nullptr)
            ShowWhetherAllTestsTicked();  // a test ticked or cleared
    };
    testRowIcon = tree_->AddIcon(TestRowIcon());

    if (!LoadStartLanguage()) {
        // Before the main window exists message boxes have no owner.
        ui::MessageBox(nullptr, "Error load language file!", "Warning", ui::MB_ICONWARNING);
        // CQuonApp picks this up after DoModal. Returning here leaves initialised_ false, so the
        // destructor does not touch the stored settings.
        exitCode_ = 1;
        EndDialog(ui::IDCANCEL);
        return true;
    }
    // Message boxes and progress windows without an owner of their own belong to this window
    // from now on, also while another program is active.
    ui::SetMainWindow(this);
    InitOptionsTree();
    ApplyTemplateLook();

    splash_ = std::make_unique<CSplashDlg>(this);
    splash_->Create(this);
    splash_->ShowWindow(ui::SW_SHOW);
    SetSplashStatus(95);
    SetSplashStatus(97);
    SetSplashStatus(98);

    ReadDeviceSettings();
    // The handle comes first because LoadAllPlugins is given it; the device lists are searched
    // only after the plug-ins are loaded.
    notifyHandle_ = CreateNotifyHandle(&CQuonDlg::DeliverNotify, this);
    BindPlugins();
    std::string replaced;
    standInPlay_ = !RestoreDeviceIndex(soundManager.playDevices, "WFOut", soundManager.playFormat.deviceListIndex);
    if (standInPlay_)
        replaced = ReplacedDeviceText(502, soundManager.playDevices, soundManager.playFormat.deviceListIndex, "WFOut");
    standInRecord_ = !RestoreDeviceIndex(soundManager.recordDevices, "WFIn", soundManager.recordFormat.deviceListIndex);
    // Both directions share one message, playback first, with a line break between them. It is
    // kept until the end of OnInitDialog, when the window is ready.
    if (standInRecord_)
        replaced += (replaced.empty() ? "" : "\n") +
                    ReplacedDeviceText(503, soundManager.recordDevices, soundManager.recordFormat.deviceListIndex, "WFIn");
    // Only when neither direction has a stored name does the program look for devices itself; one
    // stored name is enough to let both restored choices stand.
    if (GetProfileString("WFOut", "DevName", "").empty() && GetProfileString("WFIn", "DevName", "").empty())
        ChooseOpenableDevices();
    runMode = GetProfileInt("TestOptions", "TestingMode", 0);
    // The graph window's size, fitted to the screen.
    const QRect screen = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->availableGeometry()
                                                          : QRect(0, 0, 1024, 768);
    // The upper limit is raised to the lower one where needed, since std::clamp requires low <=
    // high. On a screen 1920 pixels wide a stored 3000 becomes 1920; on one only 160 wide the
    // result is 200.
    g_options.SpecWinW = std::clamp(GetProfileInt("TestOptions", "SpecWinW", 544), 200, std::max(200, screen.width()));
    g_options.SpecWinH = std::clamp(GetProfileInt("TestOptions", "SpecWinH", 406), 150, std::max(150, screen.height()));
    adjustLevelsState = GetProfileInt("TestOptions", "AdjustLevels", 1);
    SetSplashStatus(99);

    // Comes after ApplyTemplateLook, which sets the minimum size that PlaceWindow reads.
    PlaceWindow();
    ApplyLanguage();
    UpdateData(false);
    ShowWhetherAllTestsTicked();
    // Must exist before RestoreChannelPairs, which writes runTests->channelPair without checking
    // the pointer.
    runTests = std::make_unique<RunTests>(&soundManager);
    runTests->lastFolder = &lastFolder;
    SetSplashStatus(100);
    UpdateData(false);
    ApplyTooltips();
    SetSplashStatus(101);
    FillDeviceCombos();
    SetSplashStatus(100);
    UpdateData(false);
    const std::int32_t play = soundManager.playFormat.deviceListIndex;
    // RestoreDeviceIndex gives 0 even for an empty list, so the index is checked before it is
    // used.
    if (play >= 0 && static_cast<std::size_t>(play) < soundManager.playDevices.size())
        deviceName = FieldText(soundManager.playDevices[static_cast<std::size_t>(play)].displayName);
    splash_.reset();
    FillModesForDevice(false);
    // Stored pairs are checked against the number of items in the lists, so the lists must be
    // filled by now.
    RestoreChannelPairs();
    // From here on the destructor saves the settings. Set earlier, it would let a start that was
    // cut short store half-restored values.
    initialised_ = true;
    if (soundManager.ListingsPending())
        SetTimer(kLateDevicesTimer, kLateDevicesMs);
    RepaintNow();
    // The warnings wait until the splash window is gone and the main window is painted, so they do
    // not hold up the start or cover an empty window.
    TellLanguageProblems();
    TellProfileProblems(this);
    if (!replaced.empty())
        ui::MessageBox(this, replaced, Text(302), ui::MB_ICONWARNING);
    return true;
}

// On success languageIndex is the language really loaded, which may differ from the stored one.
// False means that the listing failed or that no file could be loaded, and OnInitDialog then gives
// up.
bool CQuonDlg::LoadStartLanguage()
{
    if (!EnumerateLanguages(languageFolder.c_str()))
        return false;
    const std::string stored = GetProfileString("TestOptions", "Language", "English");
    // A stored name that is no longer listed leaves index 0, the first file found, which need not
    // be English.
    languageIndex = 0;
    for (int i = 0; i < LanguageCount; ++i) {
        if (stored == LanguageNames[i]) {
            languageIndex = i;
            break;
        }
    }
    if (LoadLanguage(languageIndex))
        return true;
    // The stored language was refused (told once the window is up): English, else the first
    // other file that loads.
    const auto isEnglish = [](int i) { return std::string_view(LanguageNames[i]) == "English"; };
    // Two passes over the same list: the first tries only English, the second only the others, and
    // both skip the index already refused. With German, English and French listed and German
    // refused, English is tried next, then French.
    for (const bool english : {true, false}) {
        for (int i = 0; i < LanguageCount; ++i) {
            if (i != languageIndex && isEnglish(i) == english && LoadLanguage(i)) {
                languageIndex = i;
                return true;
            }
        }
    }
    return false;
}

void CQuonDlg::ApplyTemplateLook()
{
    SetWindowText(kTitle);
    for (int id : {kDeviceGroup, kOptionsGroup, kRunGroup, kFileGroup})
        if (auto* box = Item<QGroupBox>(id))
            box->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    setWindowIcon(AppIcon(appicons::kProgram));
    constexpr int kIcons[7] = {appicons::kLoopback,   appicons::kPlayback,    appicons::kRecording,
                               appicons::kGenerateWav, appicons::kAnalyzeWav, appicons::kLoadResults,
                               appicons::kWavSpectrum};
    // kIcons runs parallel to kIconButtons: the icon at position i belongs to the button at
    // position i, so the two tables have to change together.
    for (int i = 0; i < 7; ++i) {
        if (auto* button = Item<QAbstractButton>(kIconButtons[i])) {
            button->setIcon(AppIcon(kIcons[i]));
            button->setIconSize(QSize(32, 32));
        }
    }
    setMinimumSize(TemplateClientSize());
}

void CQuonDlg::SetSplashStatus(int entry)
{
    if (splash_)
        splash_->SetStatus(Text(entry));
}

void CQuonDlg::ReadDeviceSettings()
{
    lastFolder = GetProfileString("LastDir", "Dir", "");
    // Filters count from 1, so 0 is as invalid as a number above kOpenFilterCount; both give the
    // first filter.
    const std::int32_t filter = GetProfileInt("LastDir", "Filter", 1);
    filterIndex = filter >= 1 && filter <= CResultsDlg::kOpenFilterCount ? filter : 1;
    // Formats the plug-ins know; rates stored in tens of hertz, from 8 kHz to 384 kHz.
    const auto format = [](const char* section) {
        const std::int32_t code = GetProfileInt(section, "Res", 16);
        // A code outside this set, such as 20, becomes 16, so the rest of the program starts with
        // a known format.
        return code == 8 || code == 16 || code == 24 || code == 32 || code == 33 ? code : 16;
    };
    const auto rate = [](const char* section) {
        const std::int32_t tens = GetProfileInt(section, "Samp", 4410);
        // The range is checked before the multiplication, so a huge stored number cannot overflow:
        // 4800 gives 48000, while 100 falls back to 4410 and gives 44100.
        return (tens >= 800 && tens <= 38400 ? tens : 4410) * 10;
    };
    soundManager.playFormat.formatCode = format("WFOut");
    soundManager.recordFormat.formatCode = format("WFIn");
    soundManager.playFormat.sampleRate = rate("WFOut");
    soundManager.recordFormat.sampleRate = rate("WFIn");
}

void CQuonDlg::BindPlugins() { soundManager.LoadAllPlugins(notifyHandle_); }

bool CQuonDlg::RestoreDeviceIndex(const std::vector<DeviceInfo>& devices, const char* section, std::int32_t& index)
{
    // An index past the list (devices gone since) gives the first device.
    const std::int32_t stored = GetProfileInt(section, "Dev", 0);
    index = stored >= 0 && static_cast<std::size_t>(stored) < devices.size() ? stored : 0;
    const std::string name = GetProfileString(section, "DevName", "");
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (name == FieldText(devices[i].deviceName)) {
            index = static_cast<std::int32_t>(i);
            return true;
        }
    }
    // Without a stored name no device has been replaced, so the index chosen above stands and the
    // user is told nothing.
    if (name.empty())
        return true;
    // The stored device is not listed now (its card is gone, its server did not answer): the
    // system's default device stands in for it, the first list entry when there is none.
    index = 0;
    for (std::size_t i = 0; i < devices.size(); ++i) {
        if (devices[i].deviceId == kSystemDefaultDeviceId) {
            index = static_cast<std::int32_t>(i);
            break;
        }
    }
    return false;
}

std::string CQuonDlg::ReplacedDeviceText(int entry, const std::vector<DeviceInfo>& devices, std::int32_t index,
                                         const char* section)
{
    // Entry 482 takes the place of the device name when the index lies outside the list, as it
    // does with an empty list.
    const std::string chosen = index >= 0 && static_cast<std::size_t>(index) < devices.size()
                                   ? FieldText(devices[static_cast<std::size_t>(index)].displayName)
                                   : std::string(Text(482));
    // Named as the list showed it; a profile of an older version has only the device's own name.
    std::string stored = GetProfileString(section, kStoredDisplayNameKey, "");
    if (stored.empty())
        stored = GetProfileString(section, "DevName", "");
    return FormatText(entry, "%s%s", stored.c_str(), chosen.c_str());
}

void CQuonDlg::PlaceWindow()
{
    int width = GetProfileInt("System", "Width", 800);
    int height = GetProfileInt("System", "Height", 600);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        // Never larger than the screen, so the centred window lies on it (its frame may overhang).
        const QRect area = screen->availableGeometry();
        // These floors win over the screen: with a minimum width of 700 and an area 640 wide, the
        // window gets 700. Raising the upper limit to the floor also keeps std::clamp within its
        // precondition.
        const int minWidth = std::max(200, minimumWidth());
        const int minHeight = std::max(150, minimumHeight());
        width = std::clamp(width, minWidth, std::max(minWidth, area.width()));
        height = std::clamp(height, minHeight, std::max(minHeight, area.height()));
    }
    resize(width, height);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        // Follows the resize because centring needs the new frame size: an area 1920 wide and a
        // frame of 800 leave (1920 - 800) / 2 = 560 on the left. The area's own origin is added,
        // as a panel at the screen's edge can shift it from 0.
        move(area.x() + (area.width() - frameGeometry().width()) / 2,
             area.y() + (area.height() - frameGeometry().height()) / 2);
    }
}

void CQuonDlg::RestoreChannelPairs()
{
    // A stored pair the device does not offer gives the first pair, never no selection (-1).
    const auto stored = [](const QComboBox& pairs, const char* key) {
        const std::int32_t pair = GetProfileInt("WFIn", key, 0);
        return pair >= 0 && pair < pairs.count() ? pair : 0;
    };
    if (QComboBox* pairs = Combo(kPlayChannelPair)) {
        pairs->setCurrentIndex(stored(*pairs, "PC"));
        // Copied by hand, so runTests has the pair whether or not the selection set from code
        // reaches OnChannelPairChanged.
        runTests->channelPair = pairs->currentIndex();
    }
    if (QComboBox* pairs = Combo(kRecChannelPair))
        pairs->setCurrentIndex(stored(*pairs, "RC"));
}

// Runs once during the start and again after each language loaded from the tree, so it has to cope
// with windows that are not open, such as the results window.
void CQuonDlg::ApplyLanguage()
{
    const int loaded = LoadedLanguage();
    LoadQtTranslations(loaded >= 0 && loaded < LanguageCount ? LanguageNames[loaded] : "");
    // The entry number is also the position in kCaptionControls: entry 3 goes to kProperties.
    // Moving a control within that table changes its caption.
    for (int entry = 0; entry < 11; ++entry)
        SetDlgItemText(kCaptionControls[entry], Text(entry));
    SetDlgItemText(kPlayLabel, Text(484));
    SetDlgItemText(kRecLabel, Text(485));
    // What the rate list shows when the chosen pair offers no rate.
    if (QComboBox* rates = Combo(kSampleRate))
        rates->setPlaceholderText(ui::ToQt(Text(611)));
    ApplyTreeLanguage();
    ApplyTooltips();
    ApplyFormatListLanguage();
    if (resultsWindow)
        RefreshResultsWindowTexts();
    CSpectrumWindow::ApplyLanguageToOpenWindows();
}

void CQuonDlg::RefreshResultsWindowTexts()
{
    if (resultsWindow)
        resultsWindow->ApplyLanguage();
}

void CQuonDlg::ApplyTooltips()
{
    // Buttons 0 to 6 take entries 88 to 94, in the order of kIconButtons.
    for (int i = 0; i < 7; ++i)
        if (QWidget* button = GetDlgItem(kIconButtons[i]))
            button->setToolTip(ui::ToQt(Text(88 + i)));
    // The processor-information button names what it shows: the processor and FFTW.
    SetDlgItemText(kProcessorInfo, Text(426));
    if (QWidget* button = GetDlgItem(kProcessorInfo))
        button->setToolTip(ui::ToQt(Text(427)));
}

void CQuonDlg::OnChannelPairChanged()
{
    // runTests is created late in OnInitDialog; a change before that is not lost, since
    // RestoreChannelPairs sets the pair afterwards.
    if (runTests)
        runTests->channelPair = Combo(kPlayChannelPair)->currentIndex();
}

void CQuonDlg::OnAbout()
{
    CAboutDlg about(this);
    about.DoModal();
}

void CQuonDlg::OnClose()
{
    // Asked before anything is read or written, so a refusal leaves the program running as it was.
    if (resultsWindow && !resultsWindow->ConfirmClose(this))
        return;
    // WriteSettings runs in the destructor, after the window has been destroyed, so the choices
    // must be moved from the controls into the members now.
    UpdateData(true);
    ApplyAudioFormat();
    {
        // The window size and the channel pairs exist only in the widgets, which is why they are
        // written here and not in WriteSettings. The block ends the batch before the dialog is
        // closed.
        ProfileWriteBatch batch;
        WriteProfileInt("System", "Width", width());
        WriteProfileInt("System", "Height", height());
        WriteProfileInt("WFIn", "PC", Combo(kPlayChannelPair)->currentIndex());
        WriteProfileInt("WFIn", "RC", Combo(kRecChannelPair)->currentIndex());
    }
    EndDialog(ui::IDCANCEL);
}

// A settings file that could not be read or written is told once, with its path.
void CQuonDlg::TellProfileProblems(CWnd* owner)
{
    // Several bits can be set at once, so each is tested on its own and up to three messages may
    // follow one another.
    const unsigned problems = TakeProfileProblems();
    const std::string where = "\n" + ProfilePath().string();
    if (problems & kProfileUnreadable)
        ui::MessageBox(owner, Text(461) + where, Text(302), ui::MB_ICONWARNING);
    if (problems & kProfileNotRegularFile)
        ui::MessageBox(owner, Text(kNotRegularFileEntry) + where, Text(302), ui::MB_ICONWARNING);
    if (problems & kProfileUnwritable)
        ui::MessageBox(owner, Text(462) + where, Text(302), ui::MB_ICONWARNING);
}

void CQuonDlg::WriteSettings()
{
    ProfileWriteBatch batch;
    const AudioFormat& play = soundManager.playFormat;
    const AudioFormat& rec = soundManager.recordFormat;
    WriteProfileInt("WFOut", "Res", play.formatCode);
    WriteProfileInt("WFIn", "Res", rec.formatCode);
    // Stored in tens of hertz, as ReadDeviceSettings expects: 48000 is written as 4800 and
    // multiplied by 10 on the next start.
    WriteProfileInt("WFOut", "Samp", play.sampleRate / 10);
    WriteProfileInt("WFIn", "Samp", rec.sampleRate / 10);
    // A device standing in since the start for a stored one that was not available leaves the
    // stored choice alone: it is chosen again on a start where it is listed.
    const auto writeDevice = [](const char* section, const std::vector<DeviceInfo>& devices, std::int32_t index) {
        WriteProfileInt(section, "Dev", index);
        // With an index outside the list the names in the profile stay as they were, so a later
        // start can still find the device by its name.
        if (index < 0 || static_cast<std::size_t>(index) >= devices.size())
            return;
        const DeviceInfo& device = devices[static_cast<std::size_t>(index)];
        WriteProfileString(section, "DevName", FieldText(device.deviceName));
        WriteProfileString(section, kStoredDisplayNameKey, FieldText(device.displayName));
    };
    if (!standInPlay_)
        writeDevice("WFOut", soundManager.playDevices, play.deviceListIndex);
    if (!standInRecord_)
        writeDevice("WFIn", soundManager.recordDevices, rec.deviceListIndex);
    // The sections and keys from here on must match those read in ReadDeviceSettings and
    // OnInitDialog, or a value would fall back to its default on the next start.
    WriteProfileString("LastDir", "Dir", lastFolder);
    WriteProfileInt("LastDir", "Filter", filterIndex);
    WriteProfileInt("TestOptions", "TestingMode", runMode);
    WriteProfileInt("TestOptions", "SpecWinW", g_options.SpecWinW);
    WriteProfileInt("TestOptions", "SpecWinH", g_options.SpecWinH);
    WriteProfileInt("TestOptions", "AdjustLevels", adjustLevelsState);
    // The batch is still open here and ends with the function, so the tree's options are written
    // within it too.
    WriteOptionsTree();
}
