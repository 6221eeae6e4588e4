/*
 * Edits the analysis options and the graph options of spectra in two modal dialogs, and builds the
 * windows that show spectra. Dialog values travel from public fields to the controls and back
 * through DoDataExchange; the graph options are reached through a callback that copies
 * GraphSettings in and, after OK, out again. ShowSpectrumWindow calls the copying
 * PrepareSpectrumWindow, which hands its copy to the owning one. That one creates the window,
 * fills it between BeginSetup and EndSetup and leaves showing it to its caller.
 */
#include "results/SpectrumDialogs.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <string>

#include "engine/dsp/AveragedSpectrum.h"
#include "engine/results/ResultContainers.h"
#include "platform/ui/UiText.h"
#include "results/DialogTexts.h"
#include "results/ShowNcWindow.h"
#include "results/SpectrumWindow.h"
#include "results/StringResources.h"

using ui::ControlKind;

namespace {

constexpr unsigned kDialogStyle = ui::kCaption | ui::kCentred | ui::kModalFrame;

// CSpectrumAnalysisOptions
constexpr int kSizeCombo = 1080;
constexpr int kOverlapCombo = 1081;
constexpr int kResolution = 1084;
constexpr int kPaddingCombo = 1154;
constexpr int kWindowCombo = 1155;
constexpr int kBetaEdit = 1156;

// CSpectrumOptDlg
constexpr int kDeviceNameCheck = 1051;
constexpr int kInfoCheck = 1054;
constexpr int kTopsCheck = 1057;
constexpr int kOffsetEdit = 1065;
constexpr int kGraphEdit = 1066;
constexpr int kLabelsGroup = 1169;
constexpr int kGraphGroup = 1170;
constexpr int kOffsetLabel = 1171;
constexpr int kByLabel = 1175;
constexpr int kDbLabel = 1176;

// An item's position is the index the dialog stores, so reordering the texts changes what a stored
// choice means. A control that is not found is skipped.
void FillCombo(CWnd& dialog, int id, std::initializer_list<const char*> items)
{
    if (auto* combo = dialog.Item<QComboBox>(id)) {
        combo->clear();
        for (const char* item : items)
            combo->addItem(item);
    }
}

}  // namespace

// ---- CSpectrumAnalysisOptions ----

const ui::DialogTemplate& CSpectrumAnalysisOptions::Template166()
{
    static const ui::DialogTemplate t{
        166, 156, 129, "Spectrum analysis options", kDialogStyle,
        {
            {1172, ControlKind::Label, 7, 9, 55, 8, "FFT size:", ui::kNoWrap},
            {kSizeCombo, ControlKind::DropList, 64, 7, 56, 120, ""},
            {1173, ControlKind::Label, 121, 9, 33, 8, "samples", ui::kNoWrap},
            {1174, ControlKind::Label, 7, 25, 55, 8, "Resolution:", ui::kNoWrap},
            {kResolution, ControlKind::Label, 64, 25, 50, 8, "", ui::kNoWrap | ui::kRight},
            {1183, ControlKind::Label, 121, 25, 33, 8, "Hz", ui::kNoWrap},
            {1184, ControlKind::Label, 7, 41, 55, 8, "Zero padding:", ui::kNoWrap},
            {kPaddingCombo, ControlKind::DropList, 64, 39, 56, 80, ""},
            {1185, ControlKind::Label, 7, 57, 55, 8, "FFT overlap:", ui::kNoWrap},
            {kOverlapCombo, ControlKind::DropList, 64, 55, 56, 80, ""},
            {1186, ControlKind::Label, 7, 73, 55, 8, "FFT window:", ui::kNoWrap},
            {kWindowCombo, ControlKind::DropList, 64, 71, 56, 80, ""},
            {1187, ControlKind::Label, 7, 90, 84, 8, "Kaiser window beta:", ui::kNoWrap},
            {kBetaEdit, ControlKind::Edit, 96, 88, 22, 12, ""},
            {1188, ControlKind::Label, 121, 90, 33, 8, "(0 - 20)", ui::kNoWrap},
            {ui::IDOK, ControlKind::DefButton, 23, 108, 50, 14, "OK"},
            {ui::IDCANCEL, ControlKind::Button, 83, 108, 50, 14, "Cancel"},
        }};
    return t;
}

CSpectrumAnalysisOptions::CSpectrumAnalysisOptions() : CDialogWindow(Template166(), nullptr)
{
    // These handlers write sizeIndex and windowIndex while the dialog is open, so the fields may
    // have changed even if the user then cancels. Callers should take Choice() only after OK.
    OnSelChange(kSizeCombo, [this] { OnFftSizeChange(); });
    OnSelChange(kWindowCombo, [this] { OnWindowChange(); });
}

bool CSpectrumAnalysisOptions::OnInitDialog()
{
    if (auto* combo = Item<QComboBox>(kSizeCombo)) {
        combo->clear();
        // The items come straight from kSpectrumFrameLengths, so a combo index is also an index
        // into that array.
        for (int i = 0; i < kSpectrumSizeCount; ++i)
            combo->addItem(QString::number(kSpectrumFrameLengths[i]));
    }
    FillCombo(*this, kPaddingCombo, {"None", "2x", "4x", "8x"});
    FillCombo(*this, kOverlapCombo, {"50%", "75%", "87.5%", "93.75%"});
    // "Kaiser" must stand at position kSpectrumWindowKaiser, because the beta field is enabled by
    // comparing the index with that constant.
    FillCombo(*this, kWindowCombo, {"None", "Hamming", "Hann", "Kaiser"});
    EnableToolTips([](int id) { return std::string(StringResource(id)); });
    EnableDlgItem(kBetaEdit, windowIndex == kSpectrumWindowKaiser);
    // sampleRate has to be set before DoModal, as the first resolution text is worked out from it
    // here.
    UpdateResolution();
    // The base class comes after the combos and the resolution are ready, unlike in the other
    // dialogs: an index can select an item only once the items exist.
    CDialogWindow::OnInitDialog();
    ApplyLanguageTexts(*this, 226,
                       {{1172, 227}, {1173, 228}, {1174, 229}, {1183, 230}, {1184, 231}, {1185, 232},
                        {1186, 233}, {1187, 234}, {1188, 235}, {ui::IDOK, 236}, {ui::IDCANCEL, 237}});
    return true;
}

void CSpectrumAnalysisOptions::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeComboIndex(dx, kSizeCombo, sizeIndex);
    ui::ExchangeText(dx, kResolution, resolution);
    ui::ExchangeComboIndex(dx, kOverlapCombo, overlapIndex);
    ui::ExchangeComboIndex(dx, kWindowCombo, windowIndex);
    ui::ExchangeText(dx, kBetaEdit, kaiserBeta);
    // The limits are also printed in the template's "(0 - 20)" label and its language text, so
    // they have to change together. The check follows the exchange of kaiserBeta because it tests
    // the field, not the control.
    ui::ValidateMinMax(dx, kaiserBeta, 0.0f, 20.0f);
    ui::ExchangeComboIndex(dx, kPaddingCombo, paddingIndex);
}

SpectrumAnalysisChoice CSpectrumAnalysisOptions::Choice() const
{
    // The values are matched by position, so their order must follow the members of
    // SpectrumAnalysisChoice; two swapped indices would still compile.
    return {sizeIndex, overlapIndex, windowIndex, kaiserBeta, paddingIndex};
}

// The resolution text is not refreshed here; OnInitDialog works it out when the dialog opens.
void CSpectrumAnalysisOptions::SetChoice(const SpectrumAnalysisChoice& choice)
{
    sizeIndex = choice.sizeIndex;
    overlapIndex = choice.overlapIndex;
    windowIndex = choice.windowIndex;
    kaiserBeta = choice.kaiserBeta;
    paddingIndex = choice.paddingIndex;
}

void CSpectrumAnalysisOptions::UpdateResolution()
{
    // The index is limited for the lookup alone and sizeIndex keeps its value: -1, a combo without
    // a selection, reads the first length, and anything past the end reads the last. Zero padding
    // plays no part in the text.
    const int index = sizeIndex < 0 ? 0 : sizeIndex >= kSpectrumSizeCount ? kSpectrumSizeCount - 1 : sizeIndex;
    resolution = SpectrumResolutionText(sampleRate, kSpectrumFrameLengths[index]);
}

// The controls are read back without validation: a beta being typed must not stop the choice.
void CSpectrumAnalysisOptions::OnFftSizeChange()
{
    if (auto* combo = Item<QComboBox>(kSizeCombo))
        sizeIndex = combo->currentIndex();
    UpdateResolution();
    // The new text goes directly to its one label, so the other controls and what is being typed
    // there stay untouched.
    SetDlgItemText(kResolution, resolution.c_str());
}

void CSpectrumAnalysisOptions::OnWindowChange()
{
    if (auto* combo = Item<QComboBox>(kWindowCombo))
        windowIndex = combo->currentIndex();
    // Only the Kaiser window uses beta. Disabling the field leaves its number in place for a
    // return to Kaiser.
    EnableDlgItem(kBetaEdit, windowIndex == kSpectrumWindowKaiser);
}

// ---- CSpectrumOptDlg ----

const ui::DialogTemplate& CSpectrumOptDlg::Template1353()
{
    static const ui::DialogTemplate t{
        1353, 160, 137, "Spectrum window options", kDialogStyle,
        {
            {kLabelsGroup, ControlKind::GroupBox, 7, 7, 146, 42, "Labels"},
            {kDeviceNameCheck, ControlKind::CheckBox, 14, 19, 136, 10, "Display soundcard/device name"},
            {kInfoCheck, ControlKind::CheckBox, 14, 33, 136, 10, "Display additional info"},
            {kGraphGroup, ControlKind::GroupBox, 7, 55, 146, 52, "Spectrum graph"},
            {kTopsCheck, ControlKind::CheckBox, 14, 67, 136, 10, "Draw only tops of the spectrum"},
            {kOffsetLabel, ControlKind::Label, 14, 86, 60, 8, "Offset graph #", ui::kNoWrap},
            {kGraphEdit, ControlKind::Edit, 76, 84, 16, 12, ""},
            {kByLabel, ControlKind::Label, 95, 86, 12, 8, "by", ui::kNoWrap},
            {kOffsetEdit, ControlKind::Edit, 109, 84, 26, 12, ""},
            {kDbLabel, ControlKind::Label, 138, 86, 14, 8, "dB", ui::kNoWrap},
            {ui::IDOK, ControlKind::DefButton, 55, 116, 50, 14, "OK"},
        }};
    return t;
}

CSpectrumOptDlg::CSpectrumOptDlg() : CDialogWindow(Template1353(), nullptr) {}

bool CSpectrumOptDlg::OnInitDialog()
{
    // The validator stops anything but digits while typing, yet lets "0" or "11" through; the
    // range check in DoDataExchange refuses those on OK. The edit is the validator's parent and
    // deletes it.
    if (auto* edit = Item<QLineEdit>(kGraphEdit))
        edit->setValidator(new QRegularExpressionValidator(QRegularExpression("[0-9]*"), edit));
    CDialogWindow::OnInitDialog();
    ApplyLanguageTexts(*this, 238,
                       {{kLabelsGroup, 239}, {kDeviceNameCheck, 240}, {kInfoCheck, 241}, {kGraphGroup, 242},
                        {kTopsCheck, 243}, {kOffsetLabel, 244}, {kByLabel, 245}, {kDbLabel, 246}, {ui::IDOK, 247}});
    return true;
}

void CSpectrumOptDlg::DoDataExchange(ui::DataExchange& dx)
{
    ui::ExchangeCheck(dx, kInfoCheck, additionalInfo);
    ui::ExchangeCheck(dx, kDeviceNameCheck, deviceName);
    ui::ExchangeCheck(dx, kTopsCheck, topsOnly);
    ui::ExchangeText(dx, kOffsetEdit, offset);
    ui::ValidateMinMax(dx, offset, -100.0f, 100.0f);
    ui::ExchangeText(dx, kGraphEdit, graphNumber);
    ui::ValidateMinMax(dx, graphNumber, 1, 10);
}

// The dialog's names differ from those in GraphSettings: deviceName carries showLabels and
// topsOnly carries topsMode. A new option needs a line in both copies. Any result other than OK
// leaves the caller's values as they were.
void InstallSpectrumOptDlg()
{
    SetGraphSettingsDialog([](GraphSettings& values) {
        CSpectrumOptDlg dialog;
        dialog.additionalInfo = values.showInfo;
        dialog.deviceName = values.showLabels;
        dialog.topsOnly = values.topsMode;
        dialog.offset = values.offset;
        dialog.graphNumber = values.graphNumber;
        if (dialog.DoModal() != ui::IDOK)
            return;
        values.showInfo = dialog.additionalInfo;
        values.showLabels = dialog.deviceName;
        values.topsMode = dialog.topsOnly;
        values.offset = dialog.offset;
        values.graphNumber = dialog.graphNumber;
    });
}

// ---- ShowSpectrumWindow ----

CSpectrumWindow* ShowSpectrumWindow(const SpectrumData* data, CWnd* parent, int oversampling)
{
    // The window is shown after its setup is complete, so it first appears with its spectrum in
    // it.
    CSpectrumWindow* window = PrepareSpectrumWindow(data, parent, oversampling);
    window->ShowOnScreen(ui::SW_SHOWNORMAL);
    return window;
}

// data must not be null, as it is dereferenced for the copy. The caller keeps its own object and
// may change or free it afterwards.
CSpectrumWindow* PrepareSpectrumWindow(const SpectrumData* data, CWnd* parent, int oversampling)
{
    // The copy is made before the window: without memory for it, no window is made.
    return PrepareSpectrumWindow(std::make_unique<SpectrumData>(*data), parent, oversampling, {});
}

// Takes over data, which must not be null, and returns the window not yet shown. When EndSetup
// gives false the window is destroyed and the result is null, so a caller that passes stop has to
// test for it.
CSpectrumWindow* PrepareSpectrumWindow(std::unique_ptr<SpectrumData> data, CWnd* parent, int oversampling,
                                       const std::function<bool()>& stop)
{
    auto* window = new CSpectrumWindow(parent);
    window->CreateWindow(parent);
    GraphWindow* graph = window->Interface();
    // Both numbers are read before data is moved into the window, after which the pointer is
    // empty. A sample rate of 48000 gives a half of 24000.
    const float half = data->sampleRate / 2.0f;
    const float binWidth = data->binWidth;
    window->BeginSetup(stop);
    window->TakeSpectrumData(std::move(data));
    graph->SetLevelRange(-150.0f, 0.0f, -200.0f, 20.0f);
    // The frequency range starts one bin above zero and ends at half the sample rate.
    graph->SetOptionFreqRange(binWidth, half);
    graph->SetOversampling(oversampling);
    graph->SetTopsMode(false);
    if (!window->EndSetup()) {
        window->DestroyWindow();
        return nullptr;
    }
    // Placement waits until setup has succeeded, since a window given up above needs none.
    graph->PlaceDefault();
    return window;
}
