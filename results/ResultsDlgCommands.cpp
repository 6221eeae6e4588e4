// The commands of the results window: graphs and statistics of one cell, the row graph buttons
// with their comparisons, saving and loading results files, the microphone correction, the
// subtraction of two frequency responses and the HTML report button.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/slots/MicrophoneData.h"
#include "engine/slots/ResultsFile.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "results/DialogTexts.h"
#include "results/ResultsDlg.h"
#include "results/SavFileDialogs.h"
#include "results/SlotDialogs.h"

namespace {

constexpr const char* kSaveFilter = "SAV files (*.sav)|*.sav||";
constexpr const char* kOpenFilter =
    "SAV file (*.sav)|*.sav|SAC (acoustic test) file (*.sac)|*.sac|Microphone Data File (*.mdf)|*.mdf||";
constexpr int kMicrophoneFilter = 3;
static_assert(CResultsDlg::kOpenFilterCount == 3, "kOpenFilter lists three file types");

HtmlReportCommand& ReportCommand()
{
    static HtmlReportCommand command;
    return command;
}

// Disables a window for the life of a command; every exit enables it again.
class DisabledDuring {
public:
    explicit DisabledDuring(CWnd& window) : window_(&window) { window_->EnableWindow(false); }
    ~DisabledDuring() { Release(); }
    DisabledDuring(const DisabledDuring&) = delete;
    DisabledDuring& operator=(const DisabledDuring&) = delete;
    void Release()
    {
        if (window_)
            window_->EnableWindow(true);
        window_ = nullptr;
    }

private:
    CWnd* window_;
};

ResultPointers PointersOf(const ResultArray& results)
{
    ResultPointers p{};
    for (std::size_t i = 0; i < results.size(); ++i)
        p[i] = results[i].get();
    return p;
}

TestData* FirstPresent(const ResultArray& results)
{
    for (const auto& r : results)
        if (r)
            return r.get();
    return nullptr;
}

// Whether the chosen file is read as microphone data: a name whose extension names a kind
// (.sav, .sac, .mdf, in any case) is read as that kind, whatever "Files of type" shows; any
// other name as the chosen file type says.
bool IsMicrophoneFile(const std::string& path, int chosenFilter)
{
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) {
        std::string ext = path.substr(dot + 1);
        for (char& c : ext)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == "sav" || ext == "sac")
            return false;
        if (ext == "mdf")
            return true;
    }
    return chosenFilter == kMicrophoneFilter;
}

// True when a results file would hold one of the slot's results: it has no block for the last
// row, the impulse response.
bool HoldsStoredResult(const ResultSlot& slot)
{
    for (int row = 0; row < kTestMLS - 1; ++row)
        if (slot.Result(row) != nullptr)
            return true;
    return false;
}

}  // namespace

void SetHtmlReportCommand(HtmlReportCommand command) { ReportCommand() = std::move(command); }

// ---- one cell ----

void CResultsDlg::OnShowGraph()
{
    if (MenuResult() != nullptr)
        ShowSlotGraph(menuSlot_, menuRow_, false);
}

void CResultsDlg::OnShowDetails()
{
    if (TestData* r = MenuResult())
        r->Show(this, true, false);
}

void CResultsDlg::OnShowGraphAndDetails()
{
    if (MenuResult() != nullptr)
        ShowSlotGraph(menuSlot_, menuRow_, true);
}

void CResultsDlg::ShowSlotGraph(int slot, int row, bool details)
{
    if (TestData* r = Slot(slot).Result(row))
        slotGraphs_.Track({slot}, row, [&] { r->Show(this, details, true); });
}

void CResultsDlg::ShowSlotComparison(const std::vector<int>& slotList, int row)
{
    std::vector<TestData*> list;
    for (const int slot : slotList)
        list.push_back(Slot(slot).Result(row));
    const std::vector<GraphWindow*> made = slotGraphs_.Track(
        slotList, row, [&] { list.front()->ShowComparison(this, static_cast<int>(list.size()), list.data()); });
    // Curves of slots with the same name are told apart by the slot number, as the slot choosers
    // name slots ("3: name"), in the legend and in the cursor read-out.
    std::vector<std::string> names;
    for (const TestData* r : list)
        names.emplace_back(r->name);
    const std::vector<std::string> labels = SlotLabels(slotList, names);
    const int count = std::min(static_cast<int>(list.size()), GraphWindow::kLabelCount);
    for (int i = 0; i < count; ++i) {
        const auto k = static_cast<std::size_t>(i);
        if (labels[k] != names[k])
            for (GraphWindow* window : made)
                window->SetCurveLabel(i, labels[k].c_str());
    }
}

// ---- row buttons ----

void CResultsDlg::ShowTestGraphs(int row)
{
    UpdateData(true);
    std::vector<int> holding;
    bool anyTicked = false;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (Slot(slot).Result(row) != nullptr)
            holding.push_back(slot);
        anyTicked = anyTicked || Slot(slot).selected != 0;
    }
    if (holding.empty()) {
        InformUser(336);
        return;
    }
    if (holding.size() == 1) {
        ShowSlotGraph(holding.front(), row, false);
        return;
    }

    std::vector<int> chosen;
    if (anyTicked)
        for (const int slot : holding)
            if (Slot(slot).selected != 0)
                chosen.push_back(slot);
    // No tick at all, or ticks only on slots without this test: the user picks from the slots
    // that hold it.
    if (chosen.empty()) {
        CSelectMultipleSlotsDlg choice(this);
        choice.count = static_cast<int>(holding.size());
        for (std::size_t i = 0; i < holding.size(); ++i)
            choice.entries[i] = SlotEntryText(holding[i], Slot(holding[i]).name);
        if (choice.DoModal() != ui::IDOK)
            return;
        for (int i = 0; i < choice.selectedCount; ++i)
            chosen.push_back(holding[static_cast<std::size_t>(choice.selectedIndices[static_cast<std::size_t>(i)])]);
    }
    if (chosen.size() == 1) {
        ShowSlotGraph(chosen.front(), row, false);
        return;
    }

    const int rate = Slot(chosen.front()).Result(row)->format.sampleRate;
    for (const int slot : chosen) {
        if (Slot(slot).Result(row)->format.sampleRate != rate) {
            g_options.ReportError(Text(337), Text(338), MB_ICONWARNING);
            return;
        }
    }
    ShowSlotComparison(chosen, row);
}

// ---- results files ----

void CResultsDlg::OnSave()
{
    DisabledDuring disabled(*this);
    const int filled = FilledSlotCount();
    if (filled == 0) {
        InformUser(347);
        return;
    }
    const int slot = filled == 1 ? FirstFilledSlot() : ChooseSlot();
    if (slot < 0)
        return;
    const ResultSlot& s = Slot(slot);
    if (!HoldsStoredResult(s)) {
        InformUser(596);  // only an impulse response, which results files do not store
        return;
    }

    CSavedSAVFileDlg texts(this);
    texts.deviceName = s.name;
    texts.conditions = s.samplingMode;
    texts.comments.clear();
    if (texts.DoModal() != ui::IDOK)
        return;
    SavHeader header("");
    header.SetDevice(texts.deviceName.c_str());
    header.SetConditions(texts.conditions.c_str());
    header.SetComments(texts.comments.c_str());

    const std::string defaultName = SanitizeFileName(s.name) + " " + s.samplingMode;
    CXDlg2 chooser(false, "sav", defaultName.c_str(), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, kSaveFilter, this);
    chooser.SetInitialFolder(*lastFolder);
    if (chooser.DoModal() != 1)
        return;
    const std::string path = chooser.GetPathName();
    *lastFolder = DirectoryOf(path);
    // The writer has told its failure; a name that is not a regular file needs no second word.
    const SavWriteStatus status = WriteSavFileStatus(path.c_str(), header, PointersOf(s.results), s.params);
    if (status == SavWriteStatus::kFailed)
        InformUser(348);
    else if (status == SavWriteStatus::kWritten && s.Result(kTestMLS - 1))
        InformUser(519);  // the file format has no block for the impulse response
}

void CResultsDlg::OnOpen()
{
    DisabledDuring disabled(*this);
    CXDlg2 chooser(true, "sav", "", OFN_HIDEREADONLY, kOpenFilter, this);
    chooser.SetInitialFolder(*lastFolder);
    chooser.SetFilterIndex(*filterIndex);
    if (chooser.DoModal() != 1)
        return;
    const std::string path = chooser.GetPathName();
    *filterIndex = chooser.GetFilterIndex();
    *lastFolder = DirectoryOf(path);

    ResultArray loaded;
    SlotParams params{};
    if (!IsMicrophoneFile(path, chooser.GetFilterIndex())) {
        // A file that cannot be read has been told by the reader; only the user's No gets 339.
        const SavReadStatus status = ReadSavFileStatus(path.c_str(), loaded, params, true);
        if (status != SavReadStatus::kRead) {
            if (status == SavReadStatus::kDeclined)
                InformUser(339);
            return;
        }
    } else {
        InformUser(340);
        const int slot = ChooseSlot();
        if (slot < 0)
            return;
        const auto* response = dynamic_cast<const TestDataFR*>(Slot(slot).Result(0));
        if (response == nullptr) {
            WarnUser(341);
            return;
        }
        // A file that cannot be read has been told by the reader, once.
        if (!LoadMicrophoneData(path.c_str(), loaded, *response))
            return;
    }
    disabled.Release();
    const TestData* first = FirstPresent(loaded);
    if (first == nullptr) {
        InformUser(339);
        return;
    }
    AddResults(PointersOf(loaded), params, std::string(first->name, strnlen(first->name, sizeof first->name)), true);
}

// ---- subtraction of two frequency responses ----

void CResultsDlg::OnCorrect()
{
    UpdateData(true);
    DisabledDuring disabled(*this);
    if (FilledSlotCount() < 2) {
        InformUser(354);
        return;
    }
    // Each chooser says which slot it asks for; a slot is not its own reference.
    std::array<int, kSlotCount> slotOfEntry{};
    CSelectSlotSaveDlg first(this);
    ListFilledSlots(first.entries, slotOfEntry, first.count);
    first.caption = TextOr(620, "Select the slot to be corrected");
    first.prompt = TextOr(621, "Please select the slot whose frequency response is to be corrected:");
    if (first.DoModal() != ui::IDOK)
        return;
    CSelectSlotSaveDlg second(this);
    ListFilledSlots(second.entries, slotOfEntry, second.count);
    second.caption = TextOr(622, "Select the reference slot");
    second.prompt = TextOr(623, "Please select the reference slot, whose response is subtracted:");
    second.refusedEntry = first.selected;
    second.refusedMessage = 624;
    if (second.DoModal() != ui::IDOK)
        return;

    const int correctedSlot = slotOfEntry[static_cast<std::size_t>(first.selected)];
    auto* corrected = dynamic_cast<TestDataFR*>(Slot(correctedSlot).Result(0));
    const auto* reference =
        dynamic_cast<const TestDataFR*>(Slot(slotOfEntry[static_cast<std::size_t>(second.selected)]).Result(0));
    if (corrected == nullptr || reference == nullptr) {
        InformUser(355);
        return;
    }
    if (corrected->format.sampleRate != reference->format.sampleRate) {
        InformUser(356);
        return;
    }
    const FRData* ref = reference->curves.get();
    FRData* cor = corrected->curves.get();
    if (ref == nullptr || cor == nullptr || ref->pointCount != cor->pointCount || ref->curveCount != cor->curveCount) {
        InformUser(357);
        return;
    }
    for (int c = 0; c < cor->curveCount; ++c)
        for (int p = 0; p < cor->pointCount; ++p)
            cor->curves[c][p] -= ref->curves[c][p];
    corrected->UpdateSpreadsFromCurves();
    // A channel read on an input that recorded nothing in either response holds no response.
    corrected->inputsWithoutSignal |= reference->inputsWithoutSignal;
    corrected->UpdateSummary();
    slotGraphs_.CloseShowing(correctedSlot, 0);
    RefreshSlotInfo();
    InformUser(358);
}

// ---- HTML report ----

void CResultsDlg::OnHtmlReport()
{
    if (const HtmlReportCommand command = ReportCommand()) {
        command(*this);
        return;
    }
    RunHtmlReport(*this);
}
