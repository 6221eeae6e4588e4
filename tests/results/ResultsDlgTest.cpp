// The results window: placing runs into slots, the grid texts, names and ticks, the row graph
// buttons and the cell menu, results files and microphone data through a scripted file chooser,
// the subtraction of two responses, closing, and a screenshot.
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "engine/dsp/FFT.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/views/GraphWindow.h"
#include "engine/signals/Multitone.h"
#include "engine/slots/ResultsFile.h"
#include "engine/views/StatisticsWindows.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/ResultsDlg.h"
#include "results/SavFileDialogs.h"
#include "results/ShowNcWindow.h"
#include "results/SlotDialogs.h"
#include "results/SpectrumWindow.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/RecordingGraphWindow.h"
#include "tests/support/TestSupport.h"

using resultstest::DialogScript;
using namespace resultswin;

namespace {

constexpr int kFrRow = kTestFR - 1;
constexpr int kThdRow = kTestTHD - 1;

// Qt deletes a widget marked for later deletion when control returns to the event loop, and a test
// body does not return there. This sends the pending deletions at once, with null standing for
// every receiver.
void FlushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

template <class R>
std::unique_ptr<R> Fresh(const R& r)
{
    // A private copy of a shared measurement. AddResults writes the slot's name into the results
    // it is given, and several tests also free theirs to show that the window kept copies.
    return std::make_unique<R>(r);
}

// The summary is a fixed array, so the read stops at its end even if no terminator is found.
std::string Summary(const TestData& r) { return std::string(r.summary, strnlen(r.summary, sizeof r.summary)); }

// Measured once: the real tests through the simulated device.
struct Measured {
    // Three results at 44.1 kHz can be compared with or subtracted from one another, as far as
    // their kind allows. The two at 48 kHz serve the cases in which different rates are refused.
    std::unique_ptr<TestDataTHD> thd44, thd48;
    std::unique_ptr<TestDataFR> flat44, peak44, flat48;
};
Measured* g_measured = nullptr;

// Each test gets a main window with an open results window in it. File choosers, message boxes,
// statistics windows and the message sink are replaced by recorders. Modal dialogs are answered by
// a DialogScript, which has to be set up before the call that opens them, because that call
// returns only after the dialog has closed.
class ResultsDlgTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The process state is reset before measuring, so that the figures do not depend on tests
        // that ran earlier, and again afterwards, so that the measurements leave nothing behind.
        ResetProcessState();
        g_measured = new Measured;
        g_measured->thd44 = resultstest::MeasureThd(44100, 16, 0.1);
        g_measured->thd48 = resultstest::MeasureThd(48000, 16, 0.3);
        g_measured->flat44 = resultstest::MeasureFr(44100, 16, 0.0);
        g_measured->peak44 = resultstest::MeasureFr(44100, 16, 6.0);
        g_measured->flat48 = resultstest::MeasureFr(48000, 16, 0.0);
        ResetProcessState();
    }
    static void TearDownTestSuite()
    {
        // The pointer is cleared after the deletion, so a later use would fail at once instead of
        // reading freed results.
        delete g_measured;
        g_measured = nullptr;
    }
    // Puts back what the process shares between tests: the options, both sources of random
    // numbers, the tone table and the shared FFT. The options are cleared first and then given
    // their built-in values.
    static void ResetProcessState()
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetRuntimeRandom();
        ResetRandomTable();
        ResetFrToneTable();
        ResetSharedFft();
    }

    void SetUp() override
    {
        ResetProcessState();
        ResetLanguages();
        resultstest::LoadEnglish();
        ResetProfile();
        // Settings go to a temporary folder of this test, so neither the user's own settings nor
        // those of another test are read or changed.
        SetProfileFolder(config.path());
        SetProfileProgram("Quon6");
        // Messages that the engine reports through the options end up in the same scripted boxes
        // as the window's own, so the tests can check the order across both.
        GlobalOptions::SetMessageSink(
            [](const char* text, const char* caption, unsigned flags) { return ui::ReportMessage(text, caption, flags); });
        // Records the call in place of opening a window. The lambda holds the fixture's address,
        // which is why TearDown has to take it out again.
        SetStatisticsWindowOpener([this](CWnd* parent, const StatisticsTexts& texts) {
            statistics.push_back({parent, texts.kind});
        });
        main.resize(500, 300);
        main.show();
        ui::SetMainWindow(&main);
        OpenWindow();
    }
    void TearDown() override
    {
        // A test may have closed the window already. If not, the closing question is switched off
        // first, since there is no script left to answer it.
        if (window) {
            window->askOnClose = 0;
            window->DestroyWindow();
        }
        FlushDeletes();
        // The window was given the address of this pointer and clears it when it goes. A pointer
        // still set here means that the window was not deleted.
        EXPECT_EQ(window, nullptr);
        // These hooks live longer than the fixture, while the installed functions refer to the
        // fixture or to a test's local variables. All of them are taken out before those go.
        SetFileChooserBackend(nullptr);
        SetHtmlReportCommand(nullptr);
        ResetSavHeaderConfirmation();
        ResetStatisticsWindowOpener();
        ResetGraphWindowFactory();
        GlobalOptions::SetMessageSink(nullptr);
        ResetProfile();
        ResetLanguages();
        ui::ResetUiState();
        g_options.Reset();
    }

    void OpenWindow()
    {
        // The window gets the address of the fixture's pointer, so the tests learn from a null
        // that it is gone.
        window = new CResultsDlg(&main, &window);
        window->Create(&main);
        // The folder and the file type are remembered outside the window, in variables of the
        // fixture, so a test can set them beforehand and read them after a command.
        window->lastFolder = &lastFolder;
        window->filterIndex = &filterIndex;
        ShowNcWindow(window, ui::SW_SHOW);
    }

    // Adds results to the first empty slot without asking.
    void Fill(std::vector<std::pair<int, TestData*>> rows, const std::string& name, SlotParams params = {})
    {
        // All rows start as null, and only the rows named by the caller are filled.
        ResultPointers run{};
        for (const auto& [row, r] : rows)
            run[static_cast<std::size_t>(row)] = r;
        // A failed check here only leaves this helper, and the test goes on after the call.
        ASSERT_TRUE(window->AddResults(run, params, name, false));
    }

    // The file chooser answers with path and filter index, or cancels when path is empty.
    void ChooseFile(const std::string& path, int filter = 1)
    {
        // The answer stays in force for all further requests until it is replaced, so one call can
        // serve several commands. Path and filter are captured by value, as they must outlive this
        // function.
        SetFileChooserBackend([this, path, filter](const FileChooserRequest& r) {
            requests.push_back(r);
            // The first field is the dialog's result, 2 for Cancel and 1 for OK. A cancelled
            // chooser hands the requested file type back unchanged.
            if (path.empty())
                return FileChooserAnswer{2, {}, r.filterIndex};
            return FileChooserAnswer{1, {path}, filter};
        });
    }

    std::string Cell(int slot, int row) const { return window->GetDlgItemText(CellId(slot, row)); }
    QCheckBox* SelectBox(int slot) const { return window->Item<QCheckBox>(kSelectBoxes[static_cast<std::size_t>(slot)]); }
    void Tick(int slot, bool on)
    {
        // Setting the box from code is followed by the click notification, which is what a user's
        // click would send to the window.
        SelectBox(slot)->setChecked(on);
        window->SendCommand(kSelectBoxes[static_cast<std::size_t>(slot)], ui::Notify::Clicked);
    }
    void TypeName(int slot, const std::string& name)
    {
        // As with Tick, the text is set first and the notification sent after it, so the handler
        // reads the new name.
        window->SetDlgItemText(kNameEdits[static_cast<std::size_t>(slot)], name);
        window->SendCommand(kNameEdits[static_cast<std::size_t>(slot)], ui::Notify::EditChange);
    }

    struct StatisticsCall {
        CWnd* parent;
        StatisticsKind kind;
    };

    // The layer starts from its start state before the boxes below are scripted.
    struct UiStartState {
        // Members are built in the order in which they are declared. This one must stay above the
        // scripted boxes, or the reset would run after they were installed.
        UiStartState() { ui::ResetUiState(); }
    } uiStartState;
    // Every message box is answered at once and recorded: no test waits on one.
    ui::ScriptedMessageBoxes boxes;
    testsupport::TempDir config;
    testsupport::TempDir files;
    CWnd main;
    CResultsDlg* window = nullptr;
    // A folder that does not exist: enough to see that it is passed to the chooser, and that it
    // changes only after a file was chosen.
    std::string lastFolder = "/start";
    int filterIndex = 1;
    std::vector<FileChooserRequest> requests;
    std::vector<StatisticsCall> statistics;
};

// ---- placing results ----

TEST_F(ResultsDlgTest, FirstRunFillsSlotOneNamedAfterTheDevice)
{
    auto fr = Fresh(*g_measured->flat44);
    auto thd = Fresh(*g_measured->thd44);
    ResultPointers run{};
    run[kFrRow] = fr.get();
    run[kThdRow] = thd.get();
    SlotParams params{};
    params.polarity[1] = 1;
    params.levelChange[0] = -0.5f;

    DialogScript script;
    script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
        // The list shows all eight slots, counted from 1 for the user, and opens on the first
        // empty one. The device name is offered as the slot's name.
        const auto* list = d.Item<QListWidget>(1061);
        EXPECT_EQ(list->count(), 8);
        EXPECT_EQ(list->currentRow(), 0);
        EXPECT_EQ(list->item(0)->text().toStdString(), "1: [Empty]");
        EXPECT_EQ(d.GetDlgItemText(1066), "Virtual loop-back");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    window->askOnClose = 1;
    ASSERT_TRUE(window->AddResults(run, params, "Virtual loop-back", true));
    EXPECT_TRUE(script.Done());

    const ResultSlot& slot = window->Slot(0);
    EXPECT_EQ(slot.name, "Virtual loop-back");
    EXPECT_EQ(window->GetDlgItemText(kNameEdits[0]), "Virtual loop-back");
    EXPECT_EQ(window->GetDlgItemText(kModeTexts[0]), "16-bit, 44.1 kHz");
    // A slot that receives results becomes selectable and is ticked at once, while the empty slots
    // stay disabled.
    EXPECT_TRUE(SelectBox(0)->isEnabled());
    EXPECT_TRUE(SelectBox(0)->isChecked());
    EXPECT_FALSE(SelectBox(1)->isEnabled());
    EXPECT_EQ(slot.params.polarity[1], 1);
    EXPECT_EQ(slot.params.levelChange[0], -0.5f);
    // The caller's results carry the slot name; the window holds copies of them.
    EXPECT_STREQ(fr->name, "Virtual loop-back");
    EXPECT_NE(slot.Result(kFrRow), fr.get());
    // The texts are taken before the caller's results are freed. The cells read afterwards must
    // still show them, which they can only do from the window's own copies.
    const std::string frSummary = Summary(*fr);
    const std::string thdSummary = Summary(*thd);
    EXPECT_FALSE(frSummary.empty());
    EXPECT_FALSE(thdSummary.empty());
    fr.reset();
    thd.reset();
    EXPECT_EQ(Cell(0, kFrRow), frSummary);
    EXPECT_EQ(Cell(0, kThdRow), thdSummary);
    // The other eight of the ten rows, all without a result.
    for (int row : {1, 2, 4, 5, 6, 7, 8, 9})
        EXPECT_EQ(Cell(0, row), "") << row;
    EXPECT_STREQ(slot.Result(kThdRow)->name, "Virtual loop-back");
}

// Stores twice into a slot that is already filled. OK in the question that follows keeps the
// slot's other results, and Esc replaces them.
TEST_F(ResultsDlgTest, AddKeepsTheSlotsOtherResultsAndClearReplacesThem)
{
    auto fr = Fresh(*g_measured->flat44);
    SlotParams first{};
    first.polarity[0] = 1;
    Fill({{kFrRow, fr.get()}}, "Card A", first);

    auto thd = Fresh(*g_measured->thd48);
    ResultPointers run{};
    run[kThdRow] = thd.get();
    SlotParams second{};
    second.normalizationGainDb = 1.5f;
    {
        DialogScript script;
        script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
                  // Slot 1 is filled, so the choice opens on the second. Going back to the filled
                  // one is what brings up the second question.
                  EXPECT_EQ(d.Item<QListWidget>(1061)->currentRow(), 1) << "the first empty slot";
                  d.Item<QListWidget>(1061)->setCurrentRow(0);
                  d.SetDlgItemText(1066, "Card A+");
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              })
            .Then<CBlendDlg>([](CBlendDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        ASSERT_TRUE(window->AddResults(run, second, "Card B", true));
        EXPECT_TRUE(script.Done());
    }
    EXPECT_NE(window->Slot(0).Result(kFrRow), nullptr);
    EXPECT_NE(window->Slot(0).Result(kThdRow), nullptr);
    EXPECT_EQ(window->Slot(0).name, "Card A+");
    // The parameters describe the last run even when results are added, so the polarity of the
    // first run is gone.
    EXPECT_EQ(window->Slot(0).params.polarity[0], 0);
    EXPECT_EQ(window->Slot(0).params.normalizationGainDb, 1.5f);
    // The slot now holds a response at 44.1 kHz and a distortion result at 48 kHz. The mode text
    // names only the first of them.
    EXPECT_EQ(window->GetDlgItemText(kModeTexts[0]), "16-bit, 44.1 kHz") << "from the first present row";
    EXPECT_FALSE(window->Slot(1).HasResults());

    {
        DialogScript script;
        script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
                  d.Item<QListWidget>(1061)->setCurrentRow(0);
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              })
            .Then<CBlendDlg>([](CBlendDlg& d) { resultstest::PressKey(&d, Qt::Key_Escape); });
        // The same run again, now with the question answered by Esc: the response is dropped, and
        // the mode text changes to 48 kHz because the distortion result is the only one left.
        ASSERT_TRUE(window->AddResults(run, second, "Card C", true));
    }
    EXPECT_EQ(window->Slot(0).Result(kFrRow), nullptr);
    EXPECT_NE(window->Slot(0).Result(kThdRow), nullptr);
    EXPECT_EQ(Cell(0, kFrRow), "");
    EXPECT_EQ(window->GetDlgItemText(kModeTexts[0]), "16-bit, 48 kHz");
}

TEST_F(ResultsDlgTest, WithAllSlotsFullTheUserMustPickOne)
{
    auto thd = Fresh(*g_measured->thd44);
    // A script without steps counts any dialog that shows as unexpected.
    DialogScript quiet;  // no dialog while empty slots remain and nobody asks
    for (int i = 0; i < 8; ++i)
        Fill({{kThdRow, thd.get()}}, "Card " + std::to_string(i + 1));
    EXPECT_EQ(quiet.Unexpected(), 0);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(window->Slot(i).name, "Card " + std::to_string(i + 1));
    // -1 stands for no empty slot, and it is what makes the next run ask, although the caller
    // passed false for asking.
    EXPECT_EQ(window->FindFirstEmptySlot(), -1);

    auto fr = Fresh(*g_measured->flat44);
    ResultPointers run{};
    run[kFrRow] = fr.get();
    DialogScript script;
    // With no empty slot there is nothing to preselect. OK without a choice brings a message and
    // leaves the dialog open, so the same step can choose slot 5 and confirm again.
    script.Then<CSelectSlotDlg>([&](CSelectSlotDlg& d) {
              auto* list = d.Item<QListWidget>(1061);
              EXPECT_TRUE(list->selectedItems().isEmpty());
              EXPECT_EQ(list->item(4)->text().toStdString(), "5: Card 5");
              d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              EXPECT_TRUE(d.isVisible());
              list->setCurrentRow(4);
              d.SendCommand(ui::IDOK, ui::Notify::Clicked);
          })
        .Then<CBlendDlg>([](CBlendDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
    ASSERT_TRUE(window->AddResults(run, {}, "Card 9", false));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(368));
    // Cancel in the second question means replacing, not giving up: the run is stored and the
    // slot's earlier distortion result is gone.
    EXPECT_EQ(window->Slot(4).name, "Card 9");
    EXPECT_NE(window->Slot(4).Result(kFrRow), nullptr);
    EXPECT_EQ(window->Slot(4).Result(kThdRow), nullptr);
}

// Esc in the choice of a slot makes AddResults return false. The user gets one notice, and all
// slots and the first tick box stay as they were.
TEST_F(ResultsDlgTest, CancelledSlotChoiceChangesNothing)
{
    auto thd = Fresh(*g_measured->thd44);
    ResultPointers run{};
    run[kThdRow] = thd.get();
    DialogScript script;
    script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) { resultstest::PressKey(&d, Qt::Key_Escape); });
    EXPECT_FALSE(window->AddResults(run, {}, "Card", true));
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(333));
    EXPECT_EQ(boxes.Calls()[0].caption, Text(334));
    EXPECT_EQ(boxes.Calls()[0].flags, unsigned(MB_ICONINFORMATION));
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_FALSE(window->Slot(slot).HasResults());
    EXPECT_FALSE(SelectBox(0)->isEnabled());
}

TEST_F(ResultsDlgTest, LongDeviceNamesAreOfferedCutToSixtyCharacters)
{
    // A hundred letters that run through the alphabet, so a cut at another place would give a
    // different text.
    std::string longName;
    for (int i = 0; i < 100; ++i)
        longName += static_cast<char>('a' + i % 26);
    auto thd = Fresh(*g_measured->thd44);
    ResultPointers run{};
    run[kThdRow] = thd.get();
    DialogScript script;
    script.Then<CSelectSlotDlg>([&](CSelectSlotDlg& d) {
        EXPECT_EQ(d.GetDlgItemText(1066), longName.substr(0, 60));
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    ASSERT_TRUE(window->AddResults(run, {}, longName, true));
    EXPECT_EQ(window->Slot(0).name, longName.substr(0, 60));
}

// A typed name goes to the slot, to each of its results and to the labels of graphs opened later,
// without a separate confirmation.
TEST_F(ResultsDlgTest, EditingANameRenamesTheSlotsResultsAtOnce)
{
    testsupport::RecordingGraphWindows graphs;
    auto a = Fresh(*g_measured->thd44);
    auto b = Fresh(*g_measured->thd44);
    Fill({{kThdRow, a.get()}, {kFrRow, g_measured->flat44.get()}}, "Card A");
    Fill({{kThdRow, b.get()}}, "Card B");
    // The name is a single line, so the break turns into one space.
    TypeName(0, "Desk\nmixer");
    EXPECT_EQ(window->Slot(0).name, "Desk mixer") << "line breaks become spaces";
    EXPECT_STREQ(window->Slot(0).Result(kThdRow)->name, "Desk mixer");
    EXPECT_STREQ(window->Slot(0).Result(kFrRow)->name, "Desk mixer");

    // 130 characters are cut to the slot limit of 126, and the shortened name is written back into
    // the field. This limit is higher than the 60 characters to which an offered device name is
    // cut.
    TypeName(1, std::string(130, 'x'));
    EXPECT_EQ(window->Slot(1).name, std::string(126, 'x'));
    EXPECT_EQ(window->GetDlgItemText(kNameEdits[1]), std::string(126, 'x'));

    window->ShowTestGraphs(kThdRow);
    ASSERT_EQ(graphs.records.size(), 1u);
    EXPECT_EQ(graphs.records[0]->labels[0], "Desk mixer");
    EXPECT_EQ(graphs.records[0]->labels[1], std::string(126, 'x'));
}

// ---- graphs ----

TEST_F(ResultsDlgTest, RowButtonsShowOneGraphOrAComparisonOfTheChosenSlots)
{
    // Graph windows are recorded instead of opened for as long as this object lives.
    testsupport::RecordingGraphWindows graphs;
    Fill({{kFrRow, g_measured->flat44.get()}}, "Slot 1");
    Fill({{kThdRow, g_measured->thd44.get()}}, "Slot 2");
    Fill({{kThdRow, g_measured->thd44.get()}}, "Slot 3");

    // The test in one slot only: its graph at once, even unticked.
    Tick(0, false);
    window->SendCommand(kRowButtons[kFrRow], ui::Notify::Clicked);
    ASSERT_EQ(graphs.records.size(), 1u);
    // The graph belongs to the results window, and a response comes with its curves attached.
    EXPECT_EQ(graphs.records[0]->parent, window);
    EXPECT_NE(graphs.records[0]->curves, nullptr);
    EXPECT_EQ(graphs.records[0]->labels[0], "") << "a single result's graph has no result labels";

    // Only slot 3 ticked: slot 3 alone.
    Tick(1, false);
    window->SendCommand(kRowButtons[kThdRow], ui::Notify::Clicked);
    ASSERT_EQ(graphs.records.size(), 2u);
    EXPECT_NE(graphs.records[1]->labels[0], "Slot 2");

    // Slots 2 and 3 ticked: one comparison of both.
    Tick(1, true);
    // Ticks on two slots that both hold the test give one window with a label for each, not two
    // windows.
    window->SendCommand(kRowButtons[kThdRow], ui::Notify::Clicked);
    ASSERT_EQ(graphs.records.size(), 3u);
    EXPECT_EQ(graphs.records[2]->labels[0], "Slot 2");
    EXPECT_EQ(graphs.records[2]->labels[1], "Slot 3");

    // No tick: the user picks among the slots holding the test, all offered.
    for (int slot = 0; slot < 3; ++slot)
        Tick(slot, false);
    {
        DialogScript script;
        script.Then<CSelectMultipleSlotsDlg>([](CSelectMultipleSlotsDlg& d) {
            const auto* list = d.Item<QListWidget>(1061);
            // Slot 1 has no distortion result and is not offered. A failed ASSERT in this function
            // only leaves the step; the test itself continues.
            ASSERT_EQ(list->count(), 2);
            EXPECT_EQ(list->item(0)->text().toStdString(), "2: Slot 2");
            EXPECT_EQ(list->selectedItems().size(), 2);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->SendCommand(kRowButtons[kThdRow], ui::Notify::Clicked);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_EQ(graphs.records.size(), 4u);
    EXPECT_EQ(graphs.records[3]->labels[1], "Slot 3");

    // Ticks only on a slot without the test: the choice again, cancelled here.
    Tick(0, true);
    {
        DialogScript script;
        script.Then<CSelectMultipleSlotsDlg>([](CSelectMultipleSlotsDlg& d) { resultstest::PressKey(&d, Qt::Key_Escape); });
        window->SendCommand(kRowButtons[kThdRow], ui::Notify::Clicked);
        EXPECT_TRUE(script.Done());
    }
    // Cancelling the choice opens no graph and shows no message: the first message of the whole
    // test is the one for the empty row below.
    EXPECT_EQ(graphs.records.size(), 4u);

    // A row no slot holds.
    window->SendCommand(kRowButtons[2], ui::Notify::Clicked);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(336));
    EXPECT_EQ(graphs.records.size(), 4u);
}

// The two results have the same kind but different rates, 44.1 and 48 kHz. One warning is shown,
// and no graph window is asked for at all.
TEST_F(ResultsDlgTest, ComparisonOfDifferentSampleRatesIsRefused)
{
    testsupport::RecordingGraphWindows graphs;
    Fill({{kThdRow, g_measured->thd44.get()}}, "44.1");
    Fill({{kThdRow, g_measured->thd48.get()}}, "48");
    window->ShowTestGraphs(kThdRow);
    EXPECT_TRUE(graphs.records.empty());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(337));
    EXPECT_EQ(boxes.Calls()[0].caption, Text(338));
    EXPECT_EQ(boxes.Calls()[0].flags, unsigned(MB_ICONWARNING));
}

TEST_F(ResultsDlgTest, TheRealGraphWindowComparesTwoSlots)
{
    // Installs the real graph windows in place of a recorder. TearDown resets the factory.
    InstallGraphWindows();
    Fill({{kThdRow, g_measured->thd44.get()}}, "Left card");
    Fill({{kThdRow, g_measured->thd44.get()}}, "Right card");
    window->ShowTestGraphs(kThdRow);
    // The window keeps no list for the tests, so the graph is found among its child objects by its
    // class.
    std::vector<CSpectrumWindow*> shown;
    for (QObject* child : window->children())
        if (auto* graph = dynamic_cast<CSpectrumWindow*>(child))
            shown.push_back(graph);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0]->isVisible());
    EXPECT_STREQ(shown[0]->plot.curveLabels[0], "Left card");
    EXPECT_STREQ(shown[0]->plot.curveLabels[1], "Right card");
    // Graph windows are owned by the results window and go with it.
    QPointer<CSpectrumWindow> graph = shown[0];
    // The QPointer turns null when its object is deleted, so it can be read after the window and
    // its children are gone. The deletion is only pending until the flush.
    window->DestroyWindow();
    FlushDeletes();
    EXPECT_TRUE(graph.isNull());
}

TEST_F(ResultsDlgTest, CellMenuShowsTheGraphOrDetailsOfThatCell)
{
    testsupport::RecordingGraphWindows graphs;
    Fill({{kFrRow, g_measured->flat44.get()}}, "A");
    Fill({{kThdRow, g_measured->thd44.get()}}, "B");

    // The event goes to the results window with the position translated into its coordinates. The
    // window has to find the cell from that position itself.
    auto rightClick = [this](QWidget* at, QPoint local) {
        QContextMenuEvent e(QContextMenuEvent::Mouse, at->mapTo(window, local), at->mapToGlobal(local));
        QApplication::sendEvent(window, &e);
    };
    QWidget* cell = window->GetDlgItem(CellId(1, kThdRow));
    {
        DialogScript script;
        script.Then<QMenu>([](QMenu& menu) { resultstest::ChooseMenuItem(menu, "Show graph..."); });
        rightClick(cell, cell->rect().center());
        EXPECT_TRUE(script.Done());
    }
    // The window remembers the cell under the menu, because the menu command carries no slot or
    // row of its own.
    EXPECT_EQ(window->MenuSlot(), 1);
    EXPECT_EQ(window->MenuRow(), kThdRow);
    ASSERT_EQ(graphs.records.size(), 1u);
    EXPECT_TRUE(statistics.empty());

    {
        DialogScript script;
        script.Then<QMenu>([](QMenu& menu) { resultstest::ChooseMenuItem(menu, "Show graph and details..."); });
        // Clicked one pixel inside the corner, so the whole area of the cell must count and not
        // just its middle.
        rightClick(cell, QPoint(1, 1));
        EXPECT_TRUE(script.Done());
    }
    // The combined command adds one graph and one statistics window, while the plain one before it
    // added only a graph.
    EXPECT_EQ(graphs.records.size(), 2u);
    ASSERT_EQ(statistics.size(), 1u);
    EXPECT_EQ(statistics[0].kind, StatisticsKind::kThd);
    EXPECT_EQ(statistics[0].parent, window);

    // An empty cell has the menu too; its commands do nothing.
    QWidget* empty = window->GetDlgItem(CellId(0, kThdRow));
    {
        DialogScript script;
        script.Then<QMenu>([](QMenu& menu) { resultstest::ChooseMenuItem(menu, "Show details..."); });
        rightClick(empty, empty->rect().center());
        EXPECT_TRUE(script.Done());
    }
    // The menu's cell changes even for an empty one. The command then finds no result there, and
    // the count of statistics windows stays at one.
    EXPECT_EQ(window->MenuSlot(), 0);
    EXPECT_EQ(statistics.size(), 1u);

    // Outside the cells, and from the keyboard: a hint instead of the menu.
    rightClick(window->GetDlgItem(kHint), QPoint(2, 2));
    // A menu request from the keyboard is not tied to a cell, so it gets the same hint as a click
    // beside the cells.
    QContextMenuEvent keyboard(QContextMenuEvent::Keyboard, QPoint(0, 0), window->mapToGlobal(QPoint(0, 0)));
    QApplication::sendEvent(window, &keyboard);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(335));
    EXPECT_EQ(boxes.Calls()[1].text, Text(335));
    EXPECT_EQ(graphs.records.size(), 2u);
}

// ---- results files ----

TEST_F(ResultsDlgTest, SavedSlotLoadsBackIntoAnotherSlot)
{
    auto thd = Fresh(*g_measured->thd44);
    auto fr = Fresh(*g_measured->peak44);
    // Each parameter gets a value other than zero and all of them can be held exactly, so the
    // loaded record can be compared for equality.
    SlotParams params{};
    params.polarity[0] = 1;
    params.levelChange[1] = -2.25f;
    params.normalizationGainDb = 0.5f;
    Fill({{kThdRow, thd.get()}, {kFrRow, fr.get()}}, "Card 1.0, line in", params);
    Fill({{kThdRow, g_measured->thd48.get()}}, "Other");

    const std::string path = files.file("card.sav");
    ChooseFile(path);
    {
        DialogScript script;
        // With two filled slots the user is asked which one to save. Only filled slots are listed,
        // hence two entries and not eight.
        script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
                  EXPECT_EQ(d.GetWindowText(), Text(222));
                  EXPECT_EQ(d.Item<QListWidget>(1061)->count(), 2);
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);  // the first entry: slot 1
              })
            .Then<CSavedSAVFileDlg>([](CSavedSAVFileDlg& d) {
                EXPECT_EQ(d.GetDlgItemText(1072), "Card 1.0, line in");
                EXPECT_EQ(d.GetDlgItemText(1074), "16-bit, 44.1 kHz");
                // The third field starts empty. What is typed here must come back when the file is
                // opened.
                EXPECT_EQ(d.GetDlgItemText(1077), "");
                d.SetDlgItemText(1077, "bench");
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            });
        window->SendCommand(kSave, ui::Notify::Clicked);
        EXPECT_TRUE(script.Done());
    }
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].openDialog);
    // The proposed file name joins the slot's name and its sampling mode. The dot and the comma in
    // the name become underscores, which gives "Card 1_0_ line in", while the mode text keeps its
    // own.
    EXPECT_EQ(requests[0].fileName, "Card 1_0_ line in 16-bit, 44.1 kHz");
    EXPECT_EQ(requests[0].defaultExtension, "sav");
    EXPECT_EQ(requests[0].filter, "SAV files (*.sav)|*.sav||");
    EXPECT_EQ(requests[0].initialFolder, "/start");
    EXPECT_EQ(requests[0].flags & (OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT), OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT);
    // The folder of the chosen file replaces the remembered one.
    EXPECT_EQ(lastFolder, files.path().string());
    EXPECT_TRUE(window->IsWindowEnabled());
    ASSERT_TRUE(std::filesystem::exists(path));

    // Loading: the file's texts first, then the destination slot, named after the file's device.
    ChooseFile(path, 1);
    // Set to 2 to show that the remembered type is sent with the request. The chooser answers 1,
    // and that must be remembered in turn.
    filterIndex = 2;
    {
        DialogScript script;
        script.Then<COpenedSAVFileDlg>([](COpenedSAVFileDlg& d) {
                  EXPECT_EQ(d.GetDlgItemText(1072), "Card 1.0, line in");
                  EXPECT_EQ(d.GetDlgItemText(1077), "bench");
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              })
            .Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
                // Two slots are filled, so the third is offered as the destination.
                EXPECT_EQ(d.Item<QListWidget>(1061)->currentRow(), 2);
                EXPECT_EQ(d.GetDlgItemText(1066), "Card 1.0, line in");
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            });
        window->OnLoadResults();
        EXPECT_TRUE(script.Done());
    }
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_TRUE(requests[1].openDialog);
    EXPECT_EQ(requests[1].filterIndex, 2) << "the remembered file type";
    EXPECT_EQ(requests[1].filter,
              "SAV file (*.sav)|*.sav|SAC (acoustic test) file (*.sac)|*.sac|Microphone Data File (*.mdf)|*.mdf||");
    EXPECT_EQ(filterIndex, 1);
    const ResultSlot& loaded = window->Slot(2);
    EXPECT_EQ(loaded.name, "Card 1.0, line in");
    EXPECT_EQ(Cell(2, kThdRow), Cell(0, kThdRow));
    EXPECT_EQ(Cell(2, kFrRow), Cell(0, kFrRow));
    // The mode text of the loaded slot has to come from the sampling format that was read with the
    // results.
    EXPECT_EQ(window->GetDlgItemText(kModeTexts[2]), "16-bit, 44.1 kHz");
    EXPECT_EQ(loaded.params.polarity[0], 1);
    EXPECT_EQ(loaded.params.levelChange[1], -2.25f);
    EXPECT_EQ(loaded.params.normalizationGainDb, 0.5f);
    // Read through the class, not only through the cell's text, so the figures themselves are
    // compared with those that were saved.
    const auto* thdBack = dynamic_cast<const TestDataTHD*>(loaded.Result(kThdRow));
    ASSERT_NE(thdBack, nullptr);
    EXPECT_EQ(thdBack->thdPercent, thd->thdPercent);
    EXPECT_TRUE(window->IsWindowEnabled());
}

// Results files have no block for the impulse response: saving a slot that holds one says so once
// and writes the slot's other results; a slot without one saves without a word.
TEST_F(ResultsDlgTest, SavingASlotWithAnImpulseResponseSaysTheFileLeavesItOut)
{
    TestDataMLS impulse;
    // The format is taken from a real measurement, and the rest of the impulse result stays as it
    // is built.
    impulse.format = g_measured->thd44->format;
    ResultPointers run{};
    run[kThdRow] = g_measured->thd44.get();
    run[kTestMLS - 1] = &impulse;
    ASSERT_TRUE(window->AddResults(run, SlotParams{}, "With impulse", false));
    Fill({{kThdRow, g_measured->thd48.get()}}, "Without");

    // Saves the slot at the given entry of the list and confirms the texts unchanged. Both slots
    // are filled each time, so the choice of a slot always comes first.
    const auto save = [&](int entry, const std::string& path) {
        ChooseFile(path);
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([entry](CSelectSlotSaveDlg& d) {
                  d.Item<QListWidget>(1061)->setCurrentRow(entry);
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              })
            .Then<CSavedSAVFileDlg>([](CSavedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        window->SendCommand(kSave, ui::Notify::Clicked);
        EXPECT_TRUE(script.Done());
        EXPECT_TRUE(window->IsWindowEnabled());
    };

    const std::string withPath = files.file("with.sav");
    save(0, withPath);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(519));
    EXPECT_NE(boxes.Calls()[0].text.find("impulse response"), std::string::npos);
    EXPECT_EQ(boxes.Calls()[0].caption, Text(334));
    EXPECT_EQ(boxes.Calls()[0].flags, unsigned(MB_ICONINFORMATION));
    ResultArray back;
    SlotParams params{};
    // The file is read back directly, without the window, so an omitted result cannot be confused
    // with one the window failed to show.
    ASSERT_TRUE(ReadSavFile(withPath.c_str(), back, params, false));
    EXPECT_NE(back[kThdRow], nullptr);
    EXPECT_EQ(back[kTestMLS - 1], nullptr);

    save(1, files.file("without.sav"));
    EXPECT_EQ(boxes.Calls().size(), 1u) << "no word for a slot without an impulse response";
    EXPECT_TRUE(std::filesystem::exists(files.file("without.sav")));
}

// A slot that holds nothing but an impulse response would give a results file with no result in
// it: nothing is written, and the user is told why, once, before any dialog.
TEST_F(ResultsDlgTest, SavingASlotWithOnlyAnImpulseResponseWritesNothingAndSaysWhy)
{
    TestDataMLS impulse;
    impulse.format = g_measured->thd44->format;
    ResultPointers run{};
    run[kTestMLS - 1] = &impulse;
    ASSERT_TRUE(window->AddResults(run, SlotParams{}, "Impulse only", false));
    // A chooser is ready with a valid path, so a request would be recorded and a file would appear
    // in the folder.
    ChooseFile(files.file("impulse.sav"));
    // This step is not meant to run, so Done is not checked. Should the dialog show, it is
    // answered instead of blocking the test, and the recorded file request below would give it
    // away.
    DialogScript script;
    script.Then<CSavedSAVFileDlg>([](CSavedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
    window->SendCommand(kSave, ui::Notify::Clicked);
    EXPECT_EQ(script.Unexpected(), 0);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(596));
    EXPECT_NE(boxes.Calls()[0].text.find("nothing was saved"), std::string::npos);
    EXPECT_TRUE(requests.empty()) << "no file is asked for";
    EXPECT_TRUE(std::filesystem::is_empty(files.path()));
    EXPECT_TRUE(window->IsWindowEnabled());
}

// A results file whose run-record size word runs past the end of the file is damaged: refused
// once with the reader's message, before its texts are shown, and no slot changes.
TEST_F(ResultsDlgTest, ResultsFileWhoseRecordRunsPastItsEndIsRefusedOnce)
{
    const std::string path = files.file("long-record.sav");
    ResultPointers run{};
    run[kThdRow] = g_measured->thd44.get();
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Card"), run, SlotParams{}), 1);
    {
        std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
        // The file ends with the size word of 4 bytes and the 16 bytes of the record, which puts
        // the word 20 bytes before the end. Opening for both reading and writing keeps the rest of
        // the file.
        f.seekp(-20, std::ios::end);  // the record's size word, before its 16 bytes
        f.write("\xFF\xFF\xFF\xFF", 4);
    }
    ChooseFile(path, 1);
    DialogScript script;
    script.Then<COpenedSAVFileDlg>([](COpenedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
    window->OnOpen();
    EXPECT_EQ(script.Unexpected(), 0);
    std::vector<std::string> texts;
    for (const auto& c : boxes.Calls())
        texts.push_back(c.text);
    // The whole list is compared, so a second message from the window on top of the reader's would
    // fail here.
    EXPECT_EQ(texts, std::vector<std::string>{Text(344)});
    for (int slot = 0; slot < kSlotCount; ++slot)
        EXPECT_FALSE(window->Slot(slot).HasResults()) << slot;
    EXPECT_TRUE(window->IsWindowEnabled());
}

// Open reads a file by the kind its name gives (.sav, .sac, .mdf, in any case), whatever the
// remembered "Files of type" choice; a name without such an extension is read as the choice says.
TEST_F(ResultsDlgTest, OpenReadsTheKindTheNameGivesWhateverTheFileTypeChosen)
{
    Fill({{kFrRow, g_measured->flat44.get()}}, "Response");
    ResultPointers run{};
    run[kThdRow] = g_measured->thd44.get();
    // Nine lines of heading, then two points: -1 dB at 20 Hz and 1 dB at 20000 Hz.
    const std::string mic = "MDF1\nx\nx\nModel=MK2\nSerial=0042\nx\nx\nPoints=2\nx\n1 20 -1 0\n2 20000 1 0\n";
    // The chosen type contradicts the name in the first four cases, so a reader that followed the
    // choice would fail on each of them. In the last two the name gives no kind, and the choice
    // has to decide.
    const struct {
        const char* name;
        int chosen;
        bool microphone;
    } cases[] = {
        {"typed.sav", 3, false}, {"typed.SAC", 3, false}, {"typed.mdf", 1, true},
        {"typed.MDF", 2, true},  {"no-extension", 1, false}, {"mic-no-extension", 3, true},
    };
    // Slot 1 holds the response that the microphone files need. Each case fills the next slot, so
    // the six cases end in slot 7 and never meet a full window.
    int slotsFilled = 1;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.file(c.name);
        if (c.microphone)
            std::ofstream(path) << mic;
        else
            ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Card"), run, SlotParams{}), 1);
        ChooseFile(path, c.chosen);
        const std::size_t before = boxes.Calls().size();
        DialogScript script;
        // The two kinds ask different first questions: microphone data needs the slot whose
        // frequencies it takes over, while a results file shows its texts. The second question,
        // for the destination, is the same.
        if (c.microphone)
            script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
                d.Item<QListWidget>(1061)->setCurrentRow(0);
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            });
        else
            script.Then<COpenedSAVFileDlg>([](COpenedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        window->OnOpen();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(script.Unexpected(), 0);
        // The file type is stored as the user chose it, even where the name led to another kind.
        EXPECT_EQ(filterIndex, c.chosen) << "the choice is remembered as made";
        const ResultSlot& loaded = window->Slot(slotsFilled++);
        if (c.microphone) {
            EXPECT_NE(loaded.Result(kFrRow), nullptr);
            // More than one message may follow for microphone data, so only the first new one is
            // compared.
            ASSERT_GT(boxes.Calls().size(), before);
            EXPECT_EQ(boxes.Calls()[before].text, Text(340));
        } else {
            EXPECT_NE(loaded.Result(kThdRow), nullptr);
            EXPECT_EQ(boxes.Calls().size(), before) << "no word for a results file read as one";
        }
    }
    EXPECT_TRUE(window->IsWindowEnabled());
}

TEST_F(ResultsDlgTest, SavingOneFilledSlotAsksNoSlotQuestionAndCancelEndsQuietly)
{
    Fill({{kThdRow, g_measured->thd44.get()}}, "Only");
    // An empty path makes the scripted chooser answer with Cancel.
    ChooseFile("");  // the file chooser is cancelled
    DialogScript script;
    script.Then<CSavedSAVFileDlg>([](CSavedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
    window->OnSave();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(script.Unexpected(), 0);
    EXPECT_EQ(requests.size(), 1u);
    EXPECT_TRUE(boxes.Calls().empty());
    // A cancelled chooser leaves the remembered folder alone.
    EXPECT_EQ(lastFolder, "/start");
    EXPECT_TRUE(window->IsWindowEnabled());
}

// Runs five failing commands in a row and compares all messages at the end, in order. Saving with
// no result at all gives 347, a declined file and a file without results give 339 each, and the
// file that cannot be created gives 298 and then 348.
TEST_F(ResultsDlgTest, FileCommandsReportWhatWentWrong)
{
    // Nothing to save.
    window->OnSave();
    // A file whose texts the user declines.
    const std::string path = files.file("a.sac");
    // All result rows are null, yet the file is valid and can be opened. It serves both the case
    // where the user declines and the case where there is nothing to load.
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("x"), {}, SlotParams{}), 1);
    ChooseFile(path, 2);
    {
        DialogScript script;
        script.Then<COpenedSAVFileDlg>([](COpenedSAVFileDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
        window->OnOpen();
    }
    // A readable file without results.
    {
        DialogScript script;
        script.Then<COpenedSAVFileDlg>([](COpenedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        // The same chooser answer is used again, so this opens the file that was declined before.
        window->OnOpen();
    }
    // A file that cannot be created.
    Fill({{kThdRow, g_measured->thd44.get()}}, "Only");
    // The folders in this path do not exist, and the writer does not create them.
    ChooseFile(files.file("missing/folder/x.sav"));
    {
        DialogScript script;
        script.Then<CSavedSAVFileDlg>([](CSavedSAVFileDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        window->OnSave();
    }
    std::vector<std::string> texts;
    for (const auto& c : boxes.Calls())
        texts.push_back(c.text);
    // The last failure gives two messages: first the writer's own, with its own caption, then the
    // one from the window.
    EXPECT_EQ(texts, (std::vector<std::string>{Text(347), Text(339), Text(339), Text(298), Text(348)}));
    EXPECT_EQ(boxes.Calls()[3].caption, Text(302)) << "the writer's own warning";
    EXPECT_FALSE(window->Slot(1).HasResults());
    EXPECT_TRUE(window->IsWindowEnabled());
}

// Opens the same microphone file twice. The first time the chosen slot has no response to take the
// frequencies from and the command ends with a warning; the second time the data becomes a new
// response in the third slot.
TEST_F(ResultsDlgTest, MicrophoneDataBecomesANewResponseOnTheSlotsAxis)
{
    Fill({{kThdRow, g_measured->thd44.get()}}, "No response");
    Fill({{kFrRow, g_measured->flat44.get()}}, "Response");
    const std::string path = files.file("mic.mdf");
    {
        std::ofstream f(path);
        // The stream is closed at the end of this block, so the text is on disk before the window
        // reads it.
        f << "MDF1\nx\nx\nModel=MK2\nSerial=0042\nx\nx\nPoints=2\nx\n1 20 -1 0\n2 20000 1 0\n";
    }
    ChooseFile(path, 3);
    {
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
            // The choice lists every filled slot, also one without a response. Picking that one is
            // what leads to message 341.
            d.Item<QListWidget>(1061)->setCurrentRow(0);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->OnOpen();
        EXPECT_TRUE(script.Done());
    }
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(340));
    EXPECT_EQ(boxes.Calls()[1].text, Text(341));
    EXPECT_EQ(boxes.Calls()[1].flags, unsigned(MB_ICONWARNING));

    {
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
                  d.Item<QListWidget>(1061)->setCurrentRow(1);
                  d.SendCommand(ui::IDOK, ui::Notify::Clicked);
              })
            .Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
                // The offered name is built from the Model and Serial lines of the file.
                EXPECT_EQ(d.GetDlgItemText(1066), "MK2 #0042");
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            });
        window->OnOpen();
        EXPECT_TRUE(script.Done());
    }
    const auto* mic = dynamic_cast<const TestDataFR*>(window->Slot(2).Result(kFrRow));
    ASSERT_NE(mic, nullptr);
    EXPECT_EQ(window->Slot(2).name, "MK2 #0042");
    // The file covers 20 Hz to 20 kHz, the 44.1 kHz axis reaches further: said once, after the
    // question for the slot holding the response and before the one for the destination.
    ASSERT_EQ(boxes.Calls().size(), 4u);
    // The text goes on with the range of the result, so only its beginning is compared: rfind from
    // position 0 finds the phrase there or not at all.
    EXPECT_EQ(boxes.Calls()[2].text, Text(340));
    EXPECT_EQ(boxes.Calls()[3].text.rfind("The microphone data file covers 20 Hz to 20000 Hz, the result ", 0), 0u)
        << boxes.Calls()[3].text;
    const auto* source = dynamic_cast<const TestDataFR*>(window->Slot(1).Result(kFrRow));
    ASSERT_EQ(mic->curves->pointCount, source->curves->pointCount);
    // Checks every seventeenth point, which covers the whole axis without thousands of separate
    // checks.
    for (int p = 0; p < mic->curves->pointCount; p += 17) {
        const double f = mic->curves->freq[p];
        EXPECT_EQ(f, source->curves->freq[p]);
        // The line through the file's two points, held beyond them.
        const double expected = std::clamp(-1.0 + 2.0 * (f - 20.0) / 19980.0, -1.0, 1.0);
        // At 10010 Hz the line gives -1 + 2 * 9990 / 19980 = 0 dB, and above 20 kHz the level
        // stays at 1 dB. The tolerance allows for the float arithmetic of the window.
        EXPECT_NEAR(mic->curves->curves[0][p], expected, 1e-4) << f;
        EXPECT_NEAR(mic->curves->curves[1][p], expected, 1e-4) << f;
    }
}

TEST_F(ResultsDlgTest, RefusedMicrophoneFileIsToldOnceAndChangesNoSlot)
{
    Fill({{kFrRow, g_measured->flat44.get()}}, "Response");
    const std::string path = files.file("descending.mdf");
    {
        std::ofstream f(path);
        // The second point lies below the first, at 20 Hz after 20000 Hz, and a response needs
        // rising frequencies.
        f << "MDF1\nx\nx\nModel=MK2\nSerial=0042\nx\nx\nPoints=2\nx\n1 20000 -1 0\n2 20 1 0\n";
    }
    ChooseFile(path, 3);
    {
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
            d.Item<QListWidget>(1061)->setCurrentRow(0);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        window->OnOpen();
        EXPECT_TRUE(script.Done());
    }
    std::vector<std::string> texts;
    for (const auto& c : boxes.Calls())
        texts.push_back(c.text);
    const std::string problem = FormatText(602, "%d", 11);
    EXPECT_NE(problem.find("line 11"), std::string::npos) << problem;
    // The choice of a slot is announced before the file's contents are refused, and no further
    // message may follow.
    EXPECT_EQ(texts, (std::vector<std::string>{Text(340), problem}));
    EXPECT_TRUE(window->Slot(0).HasResults());
    EXPECT_FALSE(window->Slot(1).HasResults());
    EXPECT_TRUE(window->IsWindowEnabled());
}

// ---- subtraction of two responses ----

TEST_F(ResultsDlgTest, CorrectionSubtractsTheReferenceResponsePointByPoint)
{
    Fill({{kFrRow, g_measured->peak44.get()}}, "Peaked");
    Fill({{kFrRow, g_measured->flat44.get()}}, "Flat");
    // The measured originals are the base of the comparison, as the slot's own copy is changed by
    // the correction.
    const auto& peaked = *g_measured->peak44->curves;
    const auto& flat = *g_measured->flat44->curves;

    DialogScript script;
    // The choice opens on the first entry, so plain OK takes the peaked response as the one to be
    // corrected.
    script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
              EXPECT_EQ(d.GetWindowText(), "Select the slot to be corrected");
              EXPECT_EQ(d.GetDlgItemText(1172), "Please select the slot whose frequency response is to be corrected:");
              d.SendCommand(ui::IDOK, ui::Notify::Clicked);
          })
        .Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
            EXPECT_EQ(d.GetWindowText(), "Select the reference slot");
            EXPECT_EQ(d.GetDlgItemText(1172), "Please select the reference slot, whose response is subtracted:");
            d.Item<QListWidget>(1061)->setCurrentRow(1);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
    window->SendCommand(kCorrect, ui::Notify::Clicked);
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(358));

    const auto* corrected = dynamic_cast<const TestDataFR*>(window->Slot(0).Result(kFrRow));
    ASSERT_NE(corrected, nullptr);
    // Starts with the limits the wrong way round, so the first point inside the band sets both.
    float lo = 1e9f, hi = -1e9f;
    for (int c = 0; c < 2; ++c) {
        for (int p = 0; p < peaked.pointCount; ++p) {
            const float expected = peaked.curves[c][p] - flat.curves[c][p];
            // Exact equality is right here: both sides are one subtraction of the same two floats.
            EXPECT_EQ(corrected->curves->curves[c][p], expected);
            // Finds the smallest and largest left-channel value from 40 Hz up to, but not
            // including, 15 kHz. The correction must work out its range over exactly these points,
            // or the figures below differ.
            if (c == 0 && peaked.freq[p] >= 40.0f && peaked.freq[p] < 15000.0f) {
                lo = std::min(lo, expected);
                hi = std::max(hi, expected);
            }
        }
    }
    EXPECT_EQ(corrected->leftRangeBand[0], lo);
    EXPECT_EQ(corrected->leftRangeBand[1], hi);
    EXPECT_GT(hi, 3.0f) << "the peak at 1 kHz remains (lowered by the normalisation to the mid-band levels)";
    // The cell must be refreshed from the new curves and not keep the text of the uncorrected
    // response.
    EXPECT_EQ(Cell(0, kFrRow), Summary(*corrected));
    EXPECT_EQ(window->Slot(1).Result(kFrRow)->summary, std::string(Summary(*g_measured->flat44)))
        << "the reference stays";
}

TEST_F(ResultsDlgTest, ASlotIsRefusedAsItsOwnReferenceWithOneMessage)
{
    Fill({{kFrRow, g_measured->peak44.get()}}, "Peaked");
    Fill({{kFrRow, g_measured->flat44.get()}}, "Flat");
    const std::string cellBefore = Cell(0, kFrRow);
    DialogScript script;
    script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); })
        .Then<CSelectSlotSaveDlg>([this](CSelectSlotSaveDlg& d) {
            // The message is checked while the question is still open, because its owner must be
            // this dialog. Cancel then ends the correction, as a refused choice does not close the
            // question.
            d.Item<QListWidget>(1061)->setCurrentRow(0);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);  // slot 1 again
            EXPECT_TRUE(d.isVisible()) << "the reference question stays";
            ASSERT_EQ(boxes.Calls().size(), 1u);
            EXPECT_EQ(boxes.Calls()[0].text, Text(624));
            EXPECT_EQ(boxes.Calls()[0].owner, &d) << "told in front of the question";
            d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
        });
    window->OnCorrect();
    EXPECT_TRUE(script.Done());
    EXPECT_EQ(boxes.Calls().size(), 1u) << "one message, no \"corrected\"";
    EXPECT_EQ(Cell(0, kFrRow), cellBefore);
    const auto* r = dynamic_cast<const TestDataFR*>(window->Slot(0).Result(kFrRow));
    ASSERT_NE(r, nullptr);
    const FRData& peaked = *g_measured->peak44->curves;
    // Not just the text but every left-channel point is compared, so a partly applied subtraction
    // would show.
    for (int p = 0; p < peaked.pointCount; ++p)
        ASSERT_EQ(r->curves->curves[0][p], peaked.curves[0][p]) << p;
}

// The reference chooser opens on a slot other than the one to be corrected, so that Return at
// once subtracts a reference instead of picking the slot it refuses.
TEST_F(ResultsDlgTest, TheReferenceChooserOpensOnAnotherSlot)
{
    Fill({{kFrRow, g_measured->peak44.get()}}, "Peaked");
    Fill({{kFrRow, g_measured->flat44.get()}}, "Flat");
    Fill({{kFrRow, g_measured->flat44.get()}}, "Flat again");
    struct Case {
        int corrected;  // entry chosen first
        int opensOn;    // entry the reference chooser opens with
    };
    // The reference choice opens on the first entry that is not the slot to be corrected: the
    // second if that is the first, and otherwise the first.
    for (const Case c : {Case{0, 1}, Case{1, 0}, Case{2, 0}}) {
        SCOPED_TRACE(c.corrected);
        // Starts at a value no list entry has, so a choice that never opened cannot pass.
        int opened = -1;
        DialogScript script;
        script
            .Then<CSelectSlotSaveDlg>([&](CSelectSlotSaveDlg& d) {
                d.Item<QListWidget>(1061)->setCurrentRow(c.corrected);
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            })
            .Then<CSelectSlotSaveDlg>([&](CSelectSlotSaveDlg& d) {
                opened = d.Item<QListWidget>(1061)->currentRow();
                // Cancelling leaves the slots as they were, so the next case starts from the same
                // list, and it gives no message.
                d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
            });
        window->OnCorrect();
        EXPECT_TRUE(script.Done());
        EXPECT_EQ(opened, c.opensOn);
    }
    EXPECT_TRUE(boxes.Calls().empty());

    // Return on the first slot and at once on the reference: the correction is made.
    DialogScript script;
    script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); })
        .Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
    window->OnCorrect();
    EXPECT_TRUE(script.Done());
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(358));
}

// Each chooser says which slot it asks for, in the language of the program, and shows its caption
// and that line whole.
TEST_F(ResultsDlgTest, TheSubtractionChoosersSayWhichSlotTheyAskForInBothLanguages)
{
    Fill({{kFrRow, g_measured->peak44.get()}}, "Peaked");
    Fill({{kFrRow, g_measured->flat44.get()}}, "Flat");
    struct Seen {
        std::string caption, prompt;
        bool whole = false;
    };
    const auto look = [](CSelectSlotSaveDlg& d) {
        const auto* label = d.Item<QLabel>(1172);
        QFont title = d.font();
        title.setBold(true);
        // The line counts as whole when its width in the label's own font fits into the label.
        const bool promptWhole = label->fontMetrics().horizontalAdvance(label->text()) <= label->width();
        // The title bar keeps room for the window manager's icon and buttons (about 110 pixels).
        const bool captionWhole = QFontMetrics(title).horizontalAdvance(d.windowTitle()) + 110 <= d.width();
        return Seen{d.GetWindowText(), d.GetDlgItemText(1172), promptWhole && captionWhole};
    };
    for (const char* language : {"English", "Russian"}) {
        SCOPED_TRACE(language);
        // Only the texts are loaded, and the results window is not refreshed. The choices read
        // their texts when they open, so they follow the language even so.
        resultstest::LoadLanguageFile(language);
        std::vector<Seen> seen;
        DialogScript script;
        script
            .Then<CSelectSlotSaveDlg>([&](CSelectSlotSaveDlg& d) {
                seen.push_back(look(d));
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            })
            .Then<CSelectSlotSaveDlg>([&](CSelectSlotSaveDlg& d) {
                seen.push_back(look(d));
                // The picture has to be taken inside the step, while the dialog is still on the
                // screen.
                resultstest::SaveScreenshot(d, (std::string("subtraction-reference-") + language + ".png").c_str());
                d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
            });
        window->OnCorrect();
        // Both choices must have been seen before the entries are read by index.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].caption, Text(620));
        EXPECT_EQ(seen[0].prompt, Text(621));
        EXPECT_EQ(seen[1].caption, Text(622));
        EXPECT_EQ(seen[1].prompt, Text(623));
        EXPECT_TRUE(seen[0].whole);
        EXPECT_TRUE(seen[1].whole);
    }
    // The loop ends with Russian, so these texts are the Russian ones. They show that the second
    // pass did not simply compare English with English.
    EXPECT_EQ(Text(620), std::string("Выберите слот для коррекции"));
    EXPECT_EQ(Text(622), std::string("Выберите опорный слот"));
}

TEST_F(ResultsDlgTest, CorrectionIsRefusedForMismatchedResponses)
{
    auto oneCurve = Fresh(*g_measured->flat44);
    // Builds a response with a single curve but the same number of points and the same
    // frequencies, so the count of curves is the only difference from the other response.
    auto fewer = std::make_unique<FRData>(1, oneCurve->curves->pointCount, 44100.0f);
    std::copy_n(oneCurve->curves->freq, fewer->pointCount, fewer->freq);
    std::copy_n(oneCurve->curves->curves[0], fewer->pointCount, fewer->curves[0]);
    oneCurve->curves = std::move(fewer);

    struct Case {
        const char* name;
        TestData* reference;
        int referenceRow;
        int entry;
    };
    // Each reference differs from the peaked response in a single respect, and the last number is
    // the message that names it.
    const Case cases[] = {
        {"no response in the reference", g_measured->thd44.get(), kThdRow, 355},
        {"other sample rate", g_measured->flat48.get(), kFrRow, 356},
        {"one curve against two", oneCurve.get(), kFrRow, 357},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts with an empty window. The old one must be gone before the next opens,
        // because both use the same pointer of the fixture and clear it when they go.
        window->askOnClose = 0;
        window->DestroyWindow();
        FlushDeletes();
        OpenWindow();
        const std::size_t before = boxes.Calls().size();
        // Asked for while all slots are still empty, so this is refused before any choice opens.
        // It accounts for the first of the two messages counted below.
        window->OnCorrect();
        Fill({{kFrRow, g_measured->peak44.get()}}, "Peaked");
        Fill({{c.referenceRow, c.reference}}, "Reference");
        const std::string cellBefore = Cell(0, kFrRow);
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); })
            .Then<CSelectSlotSaveDlg>([](CSelectSlotSaveDlg& d) {
                d.Item<QListWidget>(1061)->setCurrentRow(1);
                d.SendCommand(ui::IDOK, ui::Notify::Clicked);
            });
        window->OnCorrect();
        ASSERT_EQ(boxes.Calls().size(), before + 2);
        EXPECT_EQ(boxes.Calls()[before].text, Text(354)) << "fewer than two filled slots";
        EXPECT_EQ(boxes.Calls()[before + 1].text, Text(c.entry));
        // A refused correction leaves the text of the first slot as it was, and the window is
        // usable again.
        EXPECT_EQ(Cell(0, kFrRow), cellBefore);
        EXPECT_TRUE(window->IsWindowEnabled());
    }
}

// ---- closing ----

TEST_F(ResultsDlgTest, ClosingAsksOnlyAfterARunWasAdded)
{
    Fill({{kThdRow, g_measured->thd44.get()}}, "Loaded");
    // Adding results does not turn the question on by itself. The flag is still 0 here, as for
    // results that came from a file.
    window->close();  // the close box
    FlushDeletes();
    EXPECT_EQ(window, nullptr) << "only loaded results: no question";

    OpenWindow();
    // The caller sets this flag when the results come from a run.
    window->askOnClose = 1;
    Fill({{kThdRow, g_measured->thd44.get()}}, "Run");
    {
        DialogScript script;
        // Two steps for two attempts: the close box is answered with Cancel and the Esc key with
        // Esc. Either answer must keep the window.
        script.Then<CCloseResultsDlg>([](CCloseResultsDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); })
            .Then<CCloseResultsDlg>([](CCloseResultsDlg& d) { resultstest::PressKey(&d, Qt::Key_Escape); });
        window->close();
        resultstest::PressKey(window, Qt::Key_Escape);  // Esc asks like the close box
        EXPECT_TRUE(script.Done());
    }
    FlushDeletes();
    // The pending deletions were sent just before, so a window that had only been marked for
    // deletion would be found out here.
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->Slot(0).HasResults());
    // Return in a name field would press a default button in an ordinary dialog; here it must
    // leave the window open.
    resultstest::PressKey(window->GetDlgItem(kNameEdits[0]), Qt::Key_Return);
    EXPECT_FALSE(window->IsWindowDestroyed()) << "Enter closes nothing";

    DialogScript script;
    script.Then<CCloseResultsDlg>([](CCloseResultsDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
    window->close();
    FlushDeletes();
    EXPECT_EQ(window, nullptr);
}

// Every way of closing a window that holds a run's results asks the same question: Esc wherever
// the focus is, the system's close request (Alt+F4, the window manager's close), the close box.
TEST_F(ResultsDlgTest, EveryWayOfClosingAsksAfterARun)
{
    window->askOnClose = 1;
    Fill({{kThdRow, g_measured->thd44.get()}}, "Run");
    struct Way {
        const char* name;
        std::function<void(CResultsDlg&)> close;
    };
    // The key is sent to different controls on purpose, since a control with the focus sees it
    // before the window does.
    const Way ways[] = {
        {"Esc on the window", [](CResultsDlg& w) { resultstest::PressKey(&w, Qt::Key_Escape); }},
        {"Esc in a slot name",
         [](CResultsDlg& w) {
             QWidget* edit = w.GetDlgItem(kNameEdits[0]);
             edit->setFocus();
             resultstest::PressKey(edit, Qt::Key_Escape);
         }},
        {"Esc on a Select box", [](CResultsDlg& w) { resultstest::PressKey(w.GetDlgItem(kSelectBoxes[0]), Qt::Key_Escape); }},
        {"Esc on a row button", [](CResultsDlg& w) { resultstest::PressKey(w.GetDlgItem(kRowButtons[3]), Qt::Key_Escape); }},
        {"the system's close request",
         [](CResultsDlg& w) {
             QCloseEvent request;
             request.setAccepted(true);
             QApplication::sendEvent(&w, &request);
         }},
        {"the close box", [](CResultsDlg& w) { w.close(); }},
    };
    // First every way is answered with Cancel on one and the same window, which must survive them
    // all with its results.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        DialogScript script;
        script.Then<CCloseResultsDlg>([](CCloseResultsDlg& d) { d.SendCommand(ui::IDCANCEL, ui::Notify::Clicked); });
        way.close(*window);
        EXPECT_TRUE(script.Done()) << "no question";
        FlushDeletes();
        ASSERT_NE(window, nullptr) << "closed without asking";
        EXPECT_FALSE(window->IsWindowDestroyed());
        EXPECT_TRUE(window->Slot(0).HasResults());
        EXPECT_TRUE(window->IsWindowEnabled());
    }
    // Then every way is confirmed. Each pass ends with the window gone, so the next one opens and
    // fills a new window; the first pass still uses the one from the loop above.
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        if (window == nullptr) {
            OpenWindow();
            window->askOnClose = 1;
            Fill({{kThdRow, g_measured->thd44.get()}}, "Run");
        }
        DialogScript script;
        script.Then<CCloseResultsDlg>([](CCloseResultsDlg& d) { d.SendCommand(ui::IDOK, ui::Notify::Clicked); });
        way.close(*window);
        EXPECT_TRUE(script.Done());
        FlushDeletes();
        // The fixture's pointer is cleared only when the window has really been deleted, which is
        // why the flush comes first.
        EXPECT_EQ(window, nullptr) << "confirmed, yet still open";
    }
}

// ---- texts, buttons, picture ----

TEST_F(ResultsDlgTest, LanguageTextsTooltipsAndTheReportHook)
{
    EXPECT_EQ(window->GetWindowText(), Text(161));
    EXPECT_EQ(window->GetDlgItemText(kDeviceLabel), Text(162));
    EXPECT_EQ(window->GetDlgItemText(kRowLabels[7]), Text(171));
    EXPECT_EQ(window->GetDlgItemText(kRowLabels[9]), "Impulse response, dB");
    EXPECT_EQ(window->GetDlgItemText(kSelectBoxes[7]), Text(180));
    EXPECT_EQ(window->GetDlgItem(kSave)->toolTip().toStdString(), "Save test results to SAV file");
    EXPECT_EQ(window->GetDlgItem(kRowButtons[5])->toolTip().toStdString(), "Show spectrum graph");
    EXPECT_TRUE(window->GetDlgItem(kRowButtons[6])->toolTip().isEmpty());
    for (const int cell : {1154, 1155, 1156})  // result cells, not the spectrum options of those ids
        EXPECT_TRUE(window->GetDlgItem(cell)->toolTip().isEmpty()) << cell;

    {
            // Without an installed command the button must still answer, with one message.
            window->SendCommand(kHtmlReport, ui::Notify::Clicked);
        EXPECT_EQ(boxes.Calls().size(), 1u);
    }
    CResultsDlg* reported = nullptr;
    // The function refers to a local variable of this test, so the hook must not outlive it.
    // TearDown takes it out.
    SetHtmlReportCommand([&](CResultsDlg& w) { reported = &w; });
    window->SendCommand(kHtmlReport, ui::Notify::Clicked);
    EXPECT_EQ(reported, window);
}

TEST_F(ResultsDlgTest, ScreenshotWithTwoFilledSlots)
{
    auto fr = Fresh(*g_measured->peak44);
    Fill({{kFrRow, fr.get()}, {kThdRow, g_measured->thd44.get()}}, "Virtual loop-back");
    Fill({{kFrRow, g_measured->flat48.get()}, {kThdRow, g_measured->thd48.get()}}, "USB audio interface, line in");
    // One slot ticked and one not, so the picture shows both states.
    Tick(1, false);
    resultstest::SaveScreenshot(*window, "results_window.png");
    resultstest::LoadLanguageFile("Russian");
    // Loading a language changes only the table of texts. A window that is already open takes them
    // over with this call.
    window->ApplyLanguage();
    EXPECT_EQ(window->GetWindowText(), Text(161));
    resultstest::SaveScreenshot(*window, "results_window_russian.png");
}

// ---- what a new user meets ----

TEST_F(ResultsDlgTest, UnreadableResultsFileShowsOneMessageAndChangesNothing)
{
    // The slot filled here is the witness: after each refused file its name and its cell must be
    // the same.
    Fill({{kThdRow, g_measured->thd44.get()}}, "Kept");
    ResultPointers run{};
    run[kThdRow] = g_measured->thd48.get();
    const std::string good = files.file("good.sav");
    ASSERT_EQ(WriteSavFile(good.c_str(), SavHeader("Card from the file"), run, SlotParams{}), 1);
    std::string bytes;
    {
        std::ifstream in(good, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Guards the cuts below, which take off 300 bytes and keep 151. On a shorter file they would
    // not end where their names say.
    ASSERT_GT(bytes.size(), 400u);
    struct Case {
        const char* name;
        std::string content;
        int entry;
    };
    // Forty sentences of 41 characters make 1640 bytes, so the file is refused for its contents
    // and not because it is shorter than a header.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "This is a text file, not a results file. ";
    // The cuts end at different places: inside a result, 3 bytes before the end of the closing
    // record, and right after the header. All count as damaged, while a missing file and a folder
    // have messages of their own.
    const Case cases[] = {
        {"text.sav", text, 344},
        {"cut-in-a-block.sav", bytes.substr(0, bytes.size() - 300), 344},
        {"cut-in-the-record.sav", bytes.substr(0, bytes.size() - 3), 344},
        {"cut-after-the-header.sav", bytes.substr(0, 151), 344},
        {"empty.sav", "", 344},
        {"missing.sav", "", 291},
        {"folder.sav", "", 523},
    };
    const std::string cellBefore = Cell(0, kThdRow);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = files.file(c.name);
        // The expected message also says what to put on disk: a folder for 523, nothing at all for
        // 291, and otherwise a file with the given content.
        if (c.entry == 523) {
            std::filesystem::create_directory(path);
        } else if (c.entry != 291) {
            std::ofstream out(path, std::ios::binary);
            out << c.content;
        }
        ChooseFile(path);
        const std::size_t before = boxes.Calls().size();
        DialogScript script;  // no step: the header question must not show
        window->OnOpen();
        FlushDeletes();
        EXPECT_EQ(script.Unexpected(), 0);
        // Exactly one message for each file, whatever is wrong with it.
        ASSERT_EQ(boxes.Calls().size(), before + 1) << "one message";
        EXPECT_EQ(boxes.Calls().back().text, Text(c.entry));
        EXPECT_EQ(window->Slot(0).name, "Kept");
        EXPECT_EQ(window->GetDlgItemText(kNameEdits[0]), "Kept");
        EXPECT_EQ(Cell(0, kThdRow), cellBefore);
        // The other slots must keep the name for an empty slot in their fields too, as a
        // half-finished load might have changed the name before it failed.
        for (int slot = 1; slot < kSlotCount; ++slot) {
            EXPECT_FALSE(window->Slot(slot).HasResults()) << slot;
            EXPECT_EQ(window->GetDlgItemText(kNameEdits[static_cast<std::size_t>(slot)]), "[Empty]") << slot;
        }
        EXPECT_TRUE(window->IsWindowEnabled());
    }
}

}  // namespace

namespace {

// Every text the window shows, by control id: its text and its tip ("text|tip").
std::map<int, std::string> ShownTexts(const CResultsDlg& window)
{
    std::map<int, std::string> texts;
    // Goes through the widgets at every depth. Those without a positive control id, such as the
    // inner parts of a control, are left out, as they have no number to be compared by.
    for (const QWidget* w : window.findChildren<QWidget*>()) {
        const int id = ui::ControlId(w);
        if (id <= 0)
            continue;
        std::string text = window.GetDlgItemText(id);
        if (const auto* check = qobject_cast<const QCheckBox*>(w))
            text = check->text().toStdString();
        texts[id] = text + "|" + w->toolTip().toStdString();
    }
    return texts;
}

// The items of the cell menu, read from the menu as it shows and closed without a choice.
std::vector<std::string> CellMenuItems(CResultsDlg& window, QWidget& cell)
{
    std::vector<std::string> items;
    DialogScript script;
    // The menu blocks until it is closed, so its items have to be read from within the step.
    // Closing it without a choice starts no command.
    script.Then<QMenu>([&items](QMenu& menu) {
        for (const QAction* a : menu.actions())
            items.push_back(a->text().toStdString());
        menu.close();
    });
    QContextMenuEvent e(QContextMenuEvent::Mouse, cell.mapTo(&window, QPoint(2, 2)), cell.mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(&window, &e);
    // A menu that never showed would leave the list empty, so its appearance is checked here as
    // well.
    EXPECT_TRUE(script.Done());
    return items;
}

}  // namespace

// In Russian no text of the window keeps its English wording but the user's own (a slot's name)
// and the figures; back in English the template's texts return, the empty slots' names included.
TEST_F(ResultsDlgTest, EveryTextFollowsTheChosenLanguage)
{
    // One filled slot beside seven empty ones, so the texts cover figures, a name typed by the
    // user and names of empty slots.
    Fill({{kThdRow, g_measured->thd44.get()}}, "Card A");
    QWidget* cell = window->GetDlgItem(CellId(0, kThdRow));
    const std::map<int, std::string> english = ShownTexts(*window);
    const std::vector<std::string> englishMenu = CellMenuItems(*window, *cell);
    EXPECT_EQ(englishMenu, (std::vector<std::string>{"Show graph...", "Show details...", "Show graph and details..."}));
    EXPECT_EQ(english.at(kRowLabels[9]), "Impulse response, dB|");
    EXPECT_EQ(english.at(kHint), " HINT: Right-click on result boxes to view the detailed reports...|");
    EXPECT_EQ(english.at(kNameEdits[1]), "[Empty]|");
    EXPECT_EQ(english.at(kModeTexts[0]), "16-bit, 44.1 kHz|");
    // The button has a tip but no text of its own, so its entry begins with the bar.
    EXPECT_EQ(english.at(kOpen), "|Load test results from SAV-file");

    resultstest::LoadLanguageFile("Russian");
    window->ApplyLanguage();
    const std::map<int, std::string> russian = ShownTexts(*window);
    for (const auto& [id, text] : english) {
        bool figure = false;
        // Only the cells of the first slot hold figures. Those of the other slots are empty and
        // are passed over as "|".
        for (int row = 0; row < kResultCount; ++row)
            figure = figure || id == CellId(0, row);
        if (text == "|" || figure || id == kNameEdits[0])
            continue;
        // Two equal texts mean a control that kept its English wording. If a control were gone in
        // Russian, at would throw and fail the test.
        EXPECT_NE(russian.at(id), text) << "control " << id << " stays English";
    }
    EXPECT_EQ(russian.at(kNameEdits[0]), "Card A|");
    EXPECT_EQ(russian.at(CellId(0, kThdRow)), english.at(CellId(0, kThdRow)));
    EXPECT_EQ(russian.at(kRowLabels[9]), "Импульсная хар-ка, дБ|");
    EXPECT_EQ(russian.at(kNameEdits[7]), "[Пусто]|");
    // The language changes the name stored in an empty slot, not just the text of its field, while
    // the filled slot keeps the name the user gave.
    EXPECT_EQ(window->Slot(7).name, "[Пусто]");
    // The mode text is made anew from the sampling format, so the units change with the language
    // and the numbers stay.
    EXPECT_EQ(russian.at(kModeTexts[0]), "16 бит, 44.1 кГц|");
    EXPECT_EQ(russian.at(kSave), "|Сохранить результаты тестов в SAV-файл");
    EXPECT_EQ(russian.at(kRowButtons[0]), "|Показать график спектра");
    EXPECT_EQ(CellMenuItems(*window, *cell),
              (std::vector<std::string>{"Показать график...", "Показать подробности...", "Показать график и подробности..."}));

    resultstest::LoadEnglish();
    window->ApplyLanguage();
    // Compares all controls at once, so a text that does not return to exactly what it was before
    // the change is found.
    EXPECT_EQ(ShownTexts(*window), english);
}
