// The slot and results-file dialogs: what they list and select, what OK and Cancel give back,
// the refusals that keep them open, and their language texts.
#include <QListWidget>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/slots/ResultsFile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/SavFileDialogs.h"
#include "results/SlotDialogs.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/TestSupport.h"

using resultstest::DialogScript;

namespace {

// Each test follows one path: it fills the fields of a dialog object, queues a step in a
// DialogScript, and calls DoModal. The step runs against the open dialog, checks its controls,
// acts as the user and must end by closing it. DoModal then returns, and the test checks the
// result code and what was written back to the fields. The step therefore has to be queued before
// DoModal. The fixture gives every test the same start: fresh UI state, options and languages,
// English texts, and a visible main window.
class SlotDialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ui::ResetUiState();
        g_options.Reset();
        ResetLanguages();
        // English is loaded after the language reset. The tests compare captions both with literal
        // English strings and with Text(id), so both must come from the same language.
        resultstest::LoadEnglish();
        GlobalOptions::SetMessageSink(
            [](const char* text, const char* caption, unsigned flags) { return ui::ReportMessage(text, caption, flags); });
        main.resize(400, 300);
        main.show();
        // The fixture owns this window and hands over only its address. TearDown resets the UI
        // state while main still exists, because members are destroyed only after TearDown has
        // run.
        ui::SetMainWindow(&main);
    }
    void TearDown() override
    {
        // Run after every test, although only the opened-file test installs the header dialog, so
        // that no later ReadSavFile meets it.
        ResetSavHeaderConfirmation();
        ui::ResetUiState();
        g_options.Reset();
        ResetLanguages();
    }

    static std::vector<std::string> Items(const QListWidget& list)
    {
        std::vector<std::string> out;
        for (int i = 0; i < list.count(); ++i)
            out.push_back(list.item(i)->text().toStdString());
        return out;
    }
    // Walks the rows from top to bottom, so the result is ascending whatever order the rows were
    // selected in, and can be compared with a literal vector.
    static std::vector<int> SelectedRows(const QListWidget& list)
    {
        std::vector<int> out;
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->isSelected())
                out.push_back(i);
        return out;
    }

    CWnd main;
};

// The list has this same id in all three slot choosers: destination slot, one slot and several
// slots.
constexpr int kList = 1061;

TEST_F(SlotDialogsTest, DestinationSlotListsEightSlotsAndGivesTheChoiceAndName)
{
    ui::ScriptedMessageBoxes boxes;
    CSelectSlotDlg dlg;
    // The names go in bare and the dialog adds the slot number, counted from 1: index 2 holds
    // "Card B" and is listed as "3: Card B".
    for (int i = 0; i < 8; ++i)
        dlg.slotNames[static_cast<std::size_t>(i)] = i == 2 ? "Card B" : "[Empty]";
    dlg.selectedSlot = 3;
    dlg.newName = "Line in";
    DialogScript script;
    script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "Select slot");
        EXPECT_EQ(d.GetDlgItemText(1172), "Please select the destination slot for results:");
        EXPECT_EQ(d.GetDlgItemText(1173), "New slot name:");
        const auto* list = d.Item<QListWidget>(kList);
        EXPECT_EQ(Items(*list), (std::vector<std::string>{"1: [Empty]", "2: [Empty]", "3: Card B", "4: [Empty]",
                                                         "5: [Empty]", "6: [Empty]", "7: [Empty]", "8: [Empty]"}));
        EXPECT_EQ(SelectedRows(*list), std::vector<int>{3});
        EXPECT_EQ(d.GetDlgItemText(1066), "Line in");
        resultstest::SaveScreenshot(d, "select_slot_dialog.png");
        // Row 6 is the line numbered 7. selectedSlot is zero-based like the row, so 6 is what
        // comes back.
        d.Item<QListWidget>(kList)->setCurrentRow(6);
        d.SetDlgItemText(1066, "Front panel");
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.selectedSlot, 6);
    EXPECT_EQ(dlg.newName, "Front panel");
    // An accepted OK must close the dialog without showing a message.
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(SlotDialogsTest, DestinationSlotWithoutSelectionAsksForOneAndStaysOpen)
{
    ui::ScriptedMessageBoxes boxes;
    CSelectSlotDlg dlg;
    // With -1 the dialog opens with no row selected, which is the state that OK has to refuse.
    dlg.selectedSlot = -1;
    DialogScript script;
    script.Then<CSelectSlotDlg>([&](CSelectSlotDlg& d) {
        EXPECT_TRUE(SelectedRows(*d.Item<QListWidget>(kList)).empty());
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        // SendCommand returns once the refusal's message box has been answered, so the same step
        // can check that the dialog is still open, correct the input and press OK again.
        EXPECT_TRUE(d.isVisible());
        ASSERT_EQ(boxes.Calls().size(), 1u);
        EXPECT_EQ(boxes.Calls()[0].text, Text(368));
        EXPECT_EQ(boxes.Calls()[0].caption, Text(334));
        // Compared for equality and not as a mask, so an extra flag would fail the test too.
        EXPECT_EQ(boxes.Calls()[0].flags, unsigned(MB_ICONINFORMATION));
        d.Item<QListWidget>(kList)->setCurrentRow(0);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    EXPECT_EQ(dlg.selectedSlot, 0);
}

TEST_F(SlotDialogsTest, NewSlotNameIsLimitedToSixtyCharacters)
{
    ui::ScriptedMessageBoxes boxes;
    // No slot is set here, yet the only message expected is the one about length, so a new
    // CSelectSlotDlg must open with a row already selected.
    CSelectSlotDlg dlg;
    DialogScript script;
    script.Then<CSelectSlotDlg>([&](CSelectSlotDlg& d) {
        auto* edit = d.Item<QLineEdit>(1066);
        EXPECT_EQ(edit->maxLength(), 60);
        edit->setMaxLength(100);  // text that reached the edit anyway is refused on OK
        // QLineEdit cuts setText to its maxLength. With the limit still at 60, these 61 letters
        // would arrive as 60 and the refusal would not be reached. The next try uses exactly 60,
        // the longest name accepted.
        edit->setText(QString(61, QLatin1Char('n')));
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        edit->setText(QString(60, QLatin1Char('n')));
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Enter no more than 60 characters.");
    EXPECT_EQ(dlg.newName, std::string(60, 'n'));
}

TEST_F(SlotDialogsTest, CancelLeavesTheMembersAsTheyWere)
{
    CSelectSlotDlg dlg;
    dlg.selectedSlot = 2;
    dlg.newName = "kept";
    DialogScript script;
    script.Then<CSelectSlotDlg>([](CSelectSlotDlg& d) {
        // Both controls are changed before Escape, so a dialog that wrote to its fields while the
        // user was still editing would be caught. Only OK may copy the controls back.
        d.Item<QListWidget>(kList)->setCurrentRow(5);
        d.SetDlgItemText(1066, "typed");
        resultstest::PressKey(&d, Qt::Key_Escape);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDCANCEL);
    EXPECT_EQ(dlg.selectedSlot, 2);
    EXPECT_EQ(dlg.newName, "kept");
}

TEST_F(SlotDialogsTest, OneSlotDialogShowsTheCallersCaptionOrItsOwn)
{
    for (const std::string caption : {"", "Select the reference slot"}) {
        CSelectSlotSaveDlg dlg;
        // These entries already carry their slot numbers, because the list may have gaps: rows 0,
        // 1 and 2 stand for slots 1, 4 and 6.
        dlg.entries = {"1: Card A", "4: Card D", "6: Card F"};
        dlg.count = 3;
        dlg.caption = caption;
        DialogScript script;
        script.Then<CSelectSlotSaveDlg>([&](CSelectSlotSaveDlg& d) {
            EXPECT_EQ(d.GetWindowText(), caption.empty() ? Text(222) : caption);
            EXPECT_EQ(d.GetDlgItemText(1172), Text(223));
            const auto* list = d.Item<QListWidget>(kList);
            EXPECT_EQ(Items(*list), (std::vector<std::string>{"1: Card A", "4: Card D", "6: Card F"}));
            EXPECT_EQ(SelectedRows(*list), std::vector<int>{0});
            d.Item<QListWidget>(kList)->setCurrentRow(2);
            d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        });
        EXPECT_EQ(dlg.DoModal(), ui::IDOK);
        // The dialog returns the row and not the slot number: 2 means "6: Card F". The caller has
        // to map it back to a slot.
        EXPECT_EQ(dlg.selected, 2);
    }
}

TEST_F(SlotDialogsTest, SeveralSlotsDialogStartsWithAllSelectedAndNeedsOne)
{
    ui::ScriptedMessageBoxes boxes;
    CSelectMultipleSlotsDlg dlg;
    dlg.count = 3;
    dlg.entries = {"2: B", "3: C", "7: G"};
    DialogScript script;
    script.Then<CSelectMultipleSlotsDlg>([&](CSelectMultipleSlotsDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "Select slots");
        auto* list = d.Item<QListWidget>(kList);
        EXPECT_EQ(SelectedRows(*list), (std::vector<int>{0, 1, 2}));
        // Every row starts selected, so the selection is emptied first to reach the refusal with
        // Text(367).
        list->clearSelection();
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        // The rows are selected last one first, while the checks below expect 0 and then 2:
        // selectedIndices follows the order of the list, not the order of selection. selectedCount
        // tells how many of its elements are filled.
        list->item(2)->setSelected(true);
        list->item(0)->setSelected(true);
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, Text(367));
    EXPECT_EQ(dlg.selectedCount, 2);
    EXPECT_EQ(dlg.selectedIndices[0], 0);
    EXPECT_EQ(dlg.selectedIndices[1], 2);
}

TEST_F(SlotDialogsTest, PasteQuestionGivesAddOrClearAndEscapeClears)
{
    // One way of answering the question and the DoModal result it must give: 1 for Add, 2 for
    // Clear. Escape gives 2 as well, so a caller can't tell it from a click on Clear.
    struct Case {
        const char* name;
        std::function<void(CBlendDlg&)> act;
        int result;
    };
    const Case cases[] = {
        {"Add", [](CBlendDlg& d) { d.Item<QPushButton>(ui::IDOK)->click(); }, 1},
        {"Clear", [](CBlendDlg& d) { d.Item<QPushButton>(ui::IDCANCEL)->click(); }, 2},
        {"Esc", [](CBlendDlg& d) { resultstest::PressKey(&d, Qt::Key_Escape); }, 2},
        {"Enter presses Add", [](CBlendDlg& d) { resultstest::PressKey(&d, Qt::Key_Return); }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CBlendDlg dlg;
        DialogScript script;
        script.Then<CBlendDlg>([&](CBlendDlg& d) {
            EXPECT_EQ(d.GetWindowText(), "How to paste results?");
            EXPECT_EQ(d.GetDlgItemText(ui::IDOK), "Add");
            EXPECT_EQ(d.GetDlgItemText(ui::IDCANCEL), "Clear");
            resultstest::SaveScreenshot(d, "paste_results_dialog.png");
            // Has to come last in the step, since each of these actions closes the dialog whose
            // texts are checked above.
            c.act(d);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
    }
}

TEST_F(SlotDialogsTest, CloseQuestionConfirmsWithOk)
{
    for (const int answer : {ui::IDOK, ui::IDCANCEL}) {
        CCloseResultsDlg dlg;
        DialogScript script;
        script.Then<CCloseResultsDlg>([&](CCloseResultsDlg& d) {
            EXPECT_EQ(d.GetWindowText(), Text(145));
            EXPECT_EQ(d.GetDlgItemText(1056), Text(146));
            d.SendCommand(answer, ui::Notify::Clicked);
        });
        EXPECT_EQ(dlg.DoModal(), answer);
    }
}

TEST_F(SlotDialogsTest, SavedFileTextsStartWithTheirDefaultsAndHoldFortyNineCharacters)
{
    ui::ScriptedMessageBoxes boxes;
    CSavedSAVFileDlg dlg;
    DialogScript script;
    script.Then<CSavedSAVFileDlg>([&](CSavedSAVFileDlg& d) {
        EXPECT_EQ(d.GetWindowText(), "Saving test results");
        EXPECT_EQ(d.GetDlgItemText(1072), "My sound card");
        EXPECT_EQ(d.GetDlgItemText(1074), "? Hz, ? bits");
        resultstest::SaveScreenshot(d, "saving_results_dialog.png");
        EXPECT_EQ(d.Item<QLineEdit>(1072)->maxLength(), 49);
        // Raised so that 50 characters fit into the edit and OK has to make the length check
        // itself. 49 characters then pass without a second message.
        d.Item<QLineEdit>(1072)->setMaxLength(100);
        d.SetDlgItemText(1072, std::string(50, 'd'));
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        d.SetDlgItemText(1072, std::string(49, 'd'));
        // Enter in the comments starts a new line instead of pressing OK.
        auto* comments = d.Item<QPlainTextEdit>(1077);
        comments->setFocus();
        resultstest::TypeText(comments, QStringLiteral("one"));
        resultstest::PressKey(comments, Qt::Key_Return);
        resultstest::TypeText(comments, QStringLiteral("two"));
        EXPECT_TRUE(d.isVisible());
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].text, "Enter no more than 49 characters.");
    EXPECT_EQ(dlg.deviceName, std::string(49, 'd'));
    EXPECT_EQ(dlg.comments, "one\ntwo");
}

// The results file stores 49 bytes of each header text: Cyrillic letters take two, so the edit
// takes 24 of them, and a longer text (pasted around the edit's check) is refused on OK.
TEST_F(SlotDialogsTest, SavedFileTextsAreLimitedToTheBytesTheFileStores)
{
    ui::ScriptedMessageBoxes boxes;
    CSavedSAVFileDlg dlg;
    DialogScript script;
    // 30 letters make 60 bytes. 24 letters take 48 of the 49 bytes, and a 25th would need 50. A
    // limit of 49 characters would let all 30 through, so the bytes must be counted separately.
    const QString letters = QString::fromUtf8(u8"\u0416").repeated(30);  // Zhe, 2 bytes each
    script.Then<CSavedSAVFileDlg>([&](CSavedSAVFileDlg& d) {
        auto* name = d.Item<QLineEdit>(1072);
        name->clear();
        name->setFocus();
        // Typed key by key, so the edit's own check sees each letter and stops after the 24th.
        resultstest::TypeText(name, letters);
        EXPECT_EQ(name->text(), letters.left(24));
        // Setting the text directly goes around that check: all 30 letters reach the field, and
        // the refusal on OK is what keeps them out.
        d.SetDlgItemText(1074, letters.toStdString());
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
        EXPECT_TRUE(d.isVisible());
        d.SetDlgItemText(1074, letters.left(24).toStdString());
        d.SendCommand(ui::IDOK, ui::Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), ui::IDOK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_NE(boxes.Calls()[0].text.find("at most 49 bytes"), std::string::npos) << boxes.Calls()[0].text;
    EXPECT_EQ(dlg.deviceName, letters.left(24).toStdString());
    EXPECT_EQ(dlg.conditions, letters.left(24).toStdString());
}

TEST_F(SlotDialogsTest, OpenedFileDialogShowsTheHeaderAndLoadsOnlyAfterOk)
{
    testsupport::TempDir dir;
    const std::string path = dir.file("one.sav");
    SavHeader header("Card X");
    header.SetConditions("24-bit, 96 kHz");
    header.SetComments("rack 2");
    // The file needs only its header for this test, so it is written with no results. WriteSavFile
    // returns 1 on success, and without the file the reads below would prove nothing.
    ASSERT_EQ(WriteSavFile(path.c_str(), header, {}, SlotParams{}), 1);

    // Must come before ReadSavFile, which then shows the header in this dialog and waits for the
    // answer.
    InstallSavHeaderDialog();
    for (const int answer : {ui::IDOK, ui::IDCANCEL}) {
        DialogScript script;
        script.Then<COpenedSAVFileDlg>([&](COpenedSAVFileDlg& d) {
            EXPECT_EQ(d.GetWindowText(), Text(133));
            EXPECT_EQ(d.GetDlgItemText(1072), "Card X");
            EXPECT_EQ(d.GetDlgItemText(1074), "24-bit, 96 kHz");
            EXPECT_EQ(d.GetDlgItemText(1077), "rack 2");
            EXPECT_TRUE(d.Item<QLineEdit>(1072)->isReadOnly());
            EXPECT_TRUE(d.Item<QPlainTextEdit>(1077)->isReadOnly());
            d.SendCommand(answer, ui::Notify::Clicked);
        });
        ResultArray results;
        SlotParams params{};
        // The answer decides the result: OK lets the read succeed, Cancel makes it return false
        // although the file itself is sound.
        EXPECT_EQ(ReadSavFile(path.c_str(), results, params, true), answer == ui::IDOK);
        // Proves that the dialog really opened. Without this check, a read that skipped the
        // question would still pass the OK case.
        EXPECT_TRUE(script.Done());
    }
}

}  // namespace
