#pragma once
// CResultsDlg: the modeless "Test results" window that keeps the results of up to eight runs side
// by side. Each of its eight columns is a ResultSlot; a grid of ten test rows by eight slots
// shows the summary of each result. The window owns copies of everything it shows, so the test
// driver may delete its own results at the next run.
//
// The main window creates it once, on first need:
//     auto* w = new CResultsDlg(mainWindow, &mainWindow->resultsWindow);
//     w->Create(mainWindow);
//     w->lastFolder = &mainWindow->lastFolder;  w->filterIndex = &mainWindow->filterIndex;
//     ShowNcWindow(w, SW_SHOW);
// and hands it every finished run:
//     w->askOnClose = 1;
//     w->AddResults(tenResults, runRecord, playDeviceName, true);
// The window deletes itself when destroyed and then clears the main window's pointer. UI thread
// only.
#include <QPoint>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/ModelessDlg.h"
#include "results/ResultSlot.h"
#include "results/SlotGraphWindows.h"

class QContextMenuEvent;

// Control ids of the results window (template 149).
namespace resultswin {
constexpr int kTemplateId = 149;
constexpr int kDeviceLabel = 1172;
constexpr int kModeLabel = 1173;
constexpr int kHint = 1073;
constexpr int kOpen = 1011;
constexpr int kSave = 1013;
constexpr int kHtmlReport = 1016;
constexpr int kCorrect = 1019;
constexpr std::array<int, kSlotCount> kNameEdits{1063, 1065, 1068, 1071, 1404, 1405, 1406, 1407};
constexpr std::array<int, kSlotCount> kModeTexts{1095, 1096, 1098, 1101, 1408, 1409, 1410, 1411};
constexpr std::array<int, kSlotCount> kSelectBoxes{1087, 1089, 1091, 1093, 1400, 1401, 1402, 1403};
constexpr std::array<int, kResultCount> kRowLabels{1174, 1175, 1183, 1184, 1185, 1186, 1187, 1188, 1190, 1191};
constexpr std::array<int, kResultCount> kRowButtons{1075, 1078, 1079, 1082, 1083, 1085, 1086, 1092, 1094, 1097};
// The result cell of a slot (0-7) and row (0-9).
int CellId(int slot, int row);
// Popup menu 150 of the result cells.
constexpr int kShowGraph = 32771;
constexpr int kShowDetails = 32772;
constexpr int kShowGraphAndDetails = 32773;
}  // namespace resultswin

class CResultsDlg;

// The HTML report command (button 1016): without one installed (tests install their own) the
// button writes the report of the chosen slots (RunHtmlReport).
using HtmlReportCommand = std::function<void(CResultsDlg& window)>;
void SetHtmlReportCommand(HtmlReportCommand command);
// The report command itself: one slot's report or the comparison of the chosen slots.
void RunHtmlReport(CResultsDlg& window);

class CResultsDlg : public CModelessDlg {
public:
    // openSlot: the main window's pointer to this window, cleared when the window is destroyed.
    CResultsDlg(CWnd* parent, OpenSlot openSlot);
    ~CResultsDlg() override;

    static const ui::DialogTemplate& Template149();

    // Language texts of the caption, the labels, the check boxes, the hint, the names of the
    // slots that hold nothing and the sampling modes (after a language change).
    void ApplyLanguage();

    // Places a run's results, or a loaded file's, into a slot chosen with CSelectSlotDlg (shown
    // when askSlot is set or no slot is empty; else the first empty slot is used). An occupied
    // slot asks "How to paste results?": Add keeps its other rows, Clear empties it first. name
    // (cut to 60 characters) is offered as the slot name. Writes the slot name into each given
    // result and recomputes its summary; stores copies, so the caller keeps ownership. False
    // when the user cancelled the slot choice (entry 333) or no result was given.
    bool AddResults(const ResultPointers& results, const SlotParams& params, const std::string& name, bool askSlot);
    // Replaces (or in add mode, adds to) the slot's results by copies and takes params.
    // Graph windows of the results replaced close.
    void StoreSlotResults(const ResultPointers& results, const SlotParams& params, int slot, bool addMode);
    // Recomputes the cell and sampling-mode texts and writes every member to the controls.
    void RefreshSlotInfo();
    // The first slot holding no result; -1 when all hold results.
    int FindFirstEmptySlot() const;
    // Asks for one of the slots that hold results; -1 when cancelled. With none holding results
    // nothing is asked and slot 1 (which holds none) is returned.
    int ChooseSlot();

    // Commands: the popup menu of a result cell (on the remembered cell), the row graph buttons,
    // save, open (also the main window's load-results button), correct, HTML report.
    void OnShowGraph();
    void OnShowDetails();
    void OnShowGraphAndDetails();
    void ShowTestGraphs(int row);
    void OnSave();
    void OnOpen();
    void OnLoadResults() { OnOpen(); }
    void OnCorrect();
    void OnHtmlReport();
    // The HTML report of one slot (ResultsDlgReports.cpp); language: the options dialog's first
    // choice. The comparison report of slotList[0..count-1] (ascending). Each asks for the options and
    // the file; 1 when the report was written, 0 when the user cancelled or it could not be
    // written (the user was told).
    int WriteHtmlReport(int slot, int language);
    int WriteComparisonReport(const int* slotList, int count);

    // The question of the close box: true when the window may close (askOnClose is clear, or the
    // user confirmed "Close results?"). The question belongs to the window that asks: this one,
    // or asker (the main window when the program closes).
    bool ConfirmClose(CWnd* asker = nullptr);

    const ResultSlot& Slot(int slot) const { return slots_.at(static_cast<std::size_t>(slot)); }
    ResultSlot& Slot(int slot) { return slots_.at(static_cast<std::size_t>(slot)); }
    // The cell text of a slot and row as last computed.
    const std::string& CellText(int slot, int row) const;
    // Shows the graph of a slot's result of a row, or the comparison of the results of a row in
    // slots (the first one's ShowComparison), as windows that close when one of those results
    // changes.
    void ShowSlotGraph(int slot, int row, bool details);
    void ShowSlotComparison(const std::vector<int>& slotList, int row);
    // The cell found by the last context menu (slot, row); -1 before any.
    int MenuSlot() const { return menuSlot_; }
    int MenuRow() const { return menuRow_; }

    // Told when the question of ConfirmClose shows (true) and when it has been answered (false),
    // before the window closes: while it waits, the windows that could change the results (the
    // main window's runs, analyses and loads) hold back. The window itself takes no input then.
    std::function<void(bool asking)> onCloseQuestion;

    // Nonzero: closing the window asks "Close results?". The main window sets it before every run
    // it adds; nothing clears it.
    int askOnClose = 0;
    // The main window's last folder and file-filter index (profile "LastDir": "Dir", "Filter"),
    // read and updated by the file commands. Until the main window sets them the window uses its
    // own.
    std::string* lastFolder = &ownLastFolder_;
    int* filterIndex = &ownFilterIndex_;
    // Entries of the open dialog's file-type list (1-based): .sav, .sac, .mdf.
    static constexpr int kOpenFilterCount = 3;

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // The close box: asks first when askOnClose is set.
    void OnClose() override;
    // Esc closes like the close box; Enter (no default button here) does nothing.
    void OnCancel() override;
    void OnOK() override;
    void OnContextMenu(QWidget* control, QPoint globalPos) override;
    void contextMenuEvent(QContextMenuEvent* e) override;

private:
    void RegisterHandlers();
    void OnSlotNameChanged(int slot);
    void ReadSelectBoxes();
    // The remembered cell's result; null when it holds none.
    TestData* MenuResult() const;
    // The cell whose screen rectangle contains the point: true with slot and row set.
    bool FindCell(QPoint globalPos, int& slot, int& row) const;
    // "%d: %s" for every slot holding results, and the slot of each entry.
    void ListFilledSlots(std::array<std::string, kSlotCount>& entries, std::array<int, kSlotCount>& slotOfEntry,
                         int& count) const;
    int FilledSlotCount() const;
    // The first slot holding results; -1 for none.
    int FirstFilledSlot() const;

    std::array<ResultSlot, kSlotCount> slots_;
    // The graph windows opened on the slots: those of a slot result that changes are closed.
    SlotGraphWindows slotGraphs_;
    std::array<std::array<std::string, kResultCount>, kSlotCount> cells_;
    int menuSlot_ = -1;
    int menuRow_ = -1;
    // The empty-slot name last put into the slots that hold nothing (ApplyLanguage).
    std::string shownEmptyName_ = kEmptySlotName;
    std::string ownLastFolder_;
    int ownFilterIndex_ = 1;
};
