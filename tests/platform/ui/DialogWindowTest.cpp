/*
 * Runs dialogs built from templates through their whole life: initialisation, the exchange of
 * values between members and controls, the modal loop, and the end with a result. DoModal does not
 * return until the dialog ends, so a test first hands its steps to WhenLoopRuns, which performs
 * them inside the loop, and checks result and members afterwards. Steps that leave the dialog open
 * must finish with EndDialog or an accepted OK, or the test would hang. Modeless tests call Create
 * instead and work on the controls directly.
 */
#include "platform/ui/DialogWindow.h"
#include "platform/ui/MessageBox.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

using namespace uitest;
using namespace ui;

namespace {

const DialogTemplate kNameDialog{
    900, 160, 80, "Name", kCaption | kCentred,
    {
        {1072, ControlKind::Edit, 10, 10, 100, 12, ""},
        {1074, ControlKind::Edit, 10, 26, 40, 12, ""},
        {1038, ControlKind::CheckBox, 10, 42, 80, 10, "Check"},
        {1006, ControlKind::DropList, 90, 26, 60, 60, ""},
        {IDOK, ControlKind::DefButton, 20, 60, 50, 14, "OK"},
        {IDCANCEL, ControlKind::Button, 90, 60, 50, 14, "Cancel"},
    }};

class NameDialog : public CDialogWindow {
public:
    explicit NameDialog(CWnd* parent = nullptr) : CDialogWindow(kNameDialog, parent) {}
    std::string name = "My sound card";
    int number = 7;
    int check = 1;
    int rate = 1;
    bool ownerEnabledDuringRun = true;

protected:
    bool OnInitDialog() override
    {
        // The rows must be there before the base class runs, because it loads the members into the
        // controls, and rate 1 can only be selected in a list that has a second row.
        Item<QComboBox>(1006)->addItems({"44.1 kHz", "48 kHz", "96 kHz"});
        return CDialogWindow::OnInitDialog();
    }
    // One function serves both directions: it fills the controls at the start and reads them back
    // on OK. The order counts, since a refused value ends the exchange: a name that is too long is
    // reported before a bad number.
    void DoDataExchange(DataExchange& dx) override
    {
        ExchangeText(dx, 1072, name);
        // On loading this limits the edit to 10 characters; on reading back it refuses a longer
        // text. It follows the exchange of the same control, whose value it checks.
        ValidateMaxChars(dx, name, 10);
        ExchangeText(dx, 1074, number);
        ExchangeCheck(dx, 1038, check);
        ExchangeComboIndex(dx, 1006, rate);
    }
};

class DialogWindowTest : public UiTest {};

TEST_F(DialogWindowTest, OkReadsTheControlsBackAndReturnsIdok)
{
    NameDialog dlg;
    WhenLoopRuns([&] {
        // The member holds 13 characters, so the limit cuts what the control shows to the first
        // 10.
        EXPECT_EQ(dlg.GetDlgItemText(1072), "My sound c") << "the edit is limited to 10 characters";
        EXPECT_EQ(dlg.GetDlgItemText(1074), "7");
        EXPECT_EQ(dlg.Item<QComboBox>(1006)->currentIndex(), 1);
        dlg.SetDlgItemText(1072, "Line-In");
        dlg.SetDlgItemText(1074, "-12");
        dlg.CheckDlgButton(1038, false);
        dlg.Item<QComboBox>(1006)->setCurrentIndex(2);
        QTest::mouseClick(dlg.Item<QPushButton>(IDOK), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.name, "Line-In");
    EXPECT_EQ(dlg.number, -12);
    EXPECT_EQ(dlg.check, 0);
    EXPECT_EQ(dlg.rate, 2);
    // Only the window is gone at this point; the dialog object lives on, which is why its members
    // can still be read after DoModal.
    EXPECT_TRUE(dlg.IsWindowDestroyed());
    EXPECT_FALSE(dlg.isVisible());
}

TEST_F(DialogWindowTest, EscapeEnterAndTheCloseBoxEndTheDialog)
{
    struct Case {
        const char* name;
        std::function<void(NameDialog&)> act;
        int result;
    };
    // Esc, the close box and the Cancel button must all end with IDCANCEL. Enter is sent to the
    // edit, not to the button, to show that the key finds its way to the default button.
    const Case cases[] = {
        {"Esc", [](NameDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](NameDialog& d) { d.close(); }, IDCANCEL},
        {"Enter presses the default button", [](NameDialog& d) { QTest::keyClick(d.Item<QLineEdit>(1072), Qt::Key_Return); },
         IDOK},
        {"Cancel button", [](NameDialog& d) { d.Item<QPushButton>(IDCANCEL)->click(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NameDialog dlg;
        dlg.name = "unchanged";
        WhenLoopRuns([&] {
            dlg.SetDlgItemText(1072, "typed");
            c.act(dlg);
        });
        EXPECT_EQ(dlg.DoModal(), c.result);
        // Every case typed into the edit first, so an unchanged member shows that cancelling skips
        // the reading back.
        EXPECT_EQ(dlg.name, c.result == IDOK ? "typed" : "unchanged");
    }
}

TEST_F(DialogWindowTest, RefusedValuesKeepTheDialogOpenWithTheStandardMessage)
{
    ScriptedMessageBoxes boxes;
    NameDialog dlg;
    WhenLoopRuns([&] {
        // The edit's own limit would cut the text to 10 characters, so it is raised to let 11
        // through and reach the check made on OK.
        dlg.Item<QLineEdit>(1072)->setMaxLength(100);
        dlg.SetDlgItemText(1072, "eleven char");
        // Both values are wrong at the first OK, yet only the name is reported; the number gets
        // its message at the second OK, once the name has exactly the 10 characters allowed. That
        // makes two messages in all.
        dlg.SetDlgItemText(1074, "12a");
        dlg.SendCommand(IDOK, Notify::Clicked);  // name too long
        dlg.SetDlgItemText(1072, "ten chars!");
        dlg.SendCommand(IDOK, Notify::Clicked);  // number refused
        EXPECT_TRUE(dlg.isVisible());
        // Blanks around the number are accepted, and the member becomes 12.
        dlg.SetDlgItemText(1074, " 12 ");
        dlg.SendCommand(IDOK, Notify::Clicked);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_EQ(boxes.Calls().size(), 2u);
    EXPECT_EQ(boxes.Calls()[0].text, "Enter no more than 10 characters.");
    EXPECT_EQ(boxes.Calls()[1].text, "Please enter an integer.");
    EXPECT_EQ(boxes.Calls()[1].owner, &dlg);
    EXPECT_EQ(dlg.name, "ten chars!");
    EXPECT_EQ(dlg.number, 12);
}

TEST_F(DialogWindowTest, TheOwnerIsDisabledDuringTheRunAndItsOwnedWindowsAreNot)
{
    MessageCounter owner(0);
    owner.show();
    auto* progress = new MessageCounter(0);
    // Qt::Window keeps this a window of its own although it has a parent, so disabling the owner
    // does not disable it as it would an ordinary child.
    progress->setParent(&owner, Qt::Window);
    progress->show();
    NameDialog dlg(&owner);
    WhenLoopRuns([&] {
        EXPECT_FALSE(owner.IsWindowEnabled());
        EXPECT_TRUE(progress->IsWindowEnabled());
        EXPECT_EQ(dlg.parentWidget(), &owner);
        dlg.EndDialog(IDCANCEL);
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(owner.IsWindowEnabled());
}

TEST_F(DialogWindowTest, WithoutParentTheMainWindowOwnsTheDialog)
{
    MessageCounter main(0);
    main.show();
    SetMainWindow(&main);
    NameDialog dlg;
    WhenLoopRuns([&] {
        EXPECT_EQ(dlg.parentWidget(), &main);
        EXPECT_FALSE(main.IsWindowEnabled());
        // The result need not be a button's id: whatever EndDialog is given comes back from
        // DoModal.
        dlg.EndDialog(5);
    });
    EXPECT_EQ(dlg.DoModal(), 5);
    EXPECT_EQ(dlg.parentWidget(), nullptr) << "detached once destroyed";
}

TEST_F(DialogWindowTest, EndDialogDuringInitialisationNeverShowsTheWindow)
{
    class Quick : public CDialogWindow {
    public:
        Quick() : CDialogWindow(kNameDialog) {}
        bool shown = false;

    protected:
        bool OnInitDialog() override
        {
            // The dialog ends before its loop has begun, so DoModal must return 3 without showing
            // the window first.
            EndDialog(3);
            return true;
        }
        // Records even a brief showing, which asking for visibility after DoModal would miss.
        void showEvent(QShowEvent*) override { shown = true; }
    };
    Quick q;
    EXPECT_EQ(q.DoModal(), 3);
    EXPECT_FALSE(q.shown);
}

TEST_F(DialogWindowTest, CloseBoxIsIgnoredWhileCancelIsDisabled)
{
    NameDialog dlg;
    bool stillOpen = false;
    WhenLoopRuns([&] {
        // Esc and the close box both act as Cancel, so disabling that button blocks them too.
        dlg.EnableDlgItem(IDCANCEL, false);
        dlg.close();
        QTest::keyClick(&dlg, Qt::Key_Escape);
        // Must be read inside the loop, as the window is hidden by the time DoModal returns.
        stillOpen = dlg.isVisible();
        dlg.EndDialog(IDOK);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(stillOpen);
}

TEST_F(DialogWindowTest, ModelessCreateBuildsTheTemplateAtItsSize)
{
    NameDialog dlg;
    dlg.Create();
    EXPECT_EQ(dlg.size(), QSize(240, 130));  // 160 x 80 units
    // OK at 20,60 50x14: left 30, top 97.5 -> 98, right 105, bottom 120.25 -> 120.
    EXPECT_EQ(dlg.GetDlgItem(IDOK)->geometry(), QRect(30, 98, 75, 22));
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(dlg.GetWindowText(), "Name");
}

TEST_F(DialogWindowTest, ListIndexExchange)
{
    // Static because a local class cannot use the automatic variables of the function around it.
    static const DialogTemplate kList{901, 100, 100, "List", kCaption,
                                      {{1061, ControlKind::ListBox, 5, 5, 90, 60, "", kSorted}}};
    class ListDialog : public CDialogWindow {
    public:
        ListDialog() : CDialogWindow(kList) {}
        int index = 1;

    protected:
        bool OnInitDialog() override
        {
            auto* list = Item<QListWidget>(1061);
            // Added out of order on purpose: the sorted list puts "1: a" first, and index 1 then
            // means "2: b", not the second row added.
            for (const char* s : {"3: c", "1: a", "2: b"})
                list->addItem(s);
            return CDialogWindow::OnInitDialog();
        }
        void DoDataExchange(DataExchange& dx) override { ExchangeListIndex(dx, 1061, index); }
    };
    ListDialog dlg;
    dlg.Create();
    auto* list = dlg.Item<QListWidget>(1061);
    EXPECT_EQ(list->item(0)->text(), QStringLiteral("1: a")) << "sorted";
    EXPECT_EQ(list->currentRow(), 1);
    // Qt keeps the current row when the selection is cleared, so the -1 below shows that the
    // exchange goes by the selection and not by the current row.
    list->clearSelection();
    ASSERT_TRUE(dlg.UpdateData(true));
    EXPECT_EQ(dlg.index, -1);
}

}  // namespace
