/*
 * Checks who owns a message box and what answer it gives back. Some tests use
 * ScriptedMessageBoxes, which records the owner, text, caption and flags of a call and supplies an
 * answer, so they run without a person. Others open a real QMessageBox: they first queue a
 * callback with WhenLoopRuns, then call MessageBox, which blocks in its own event loop until that
 * callback presses a button. DefaultAnswer is checked on its own as a plain table of flags.
 */
#include "platform/ui/MessageBox.h"

#include "platform/ui/WinDefs.h"
#include "tests/platform/ui/UiTestSupport.h"
#include "tests/support/TestSupport.h"

#include <QApplication>
#include <QFontMetrics>
#include <QMessageBox>
#include <QPushButton>
#include <cstring>
#include <filesystem>
#include <string>

using namespace uitest;
using namespace ui;

namespace {

class MessageBoxTest : public UiTest {};

// MessageBox hands out no pointer to its box, so the callbacks find it among the top-level
// widgets. A hidden box does not count, and null means that none is open.
QMessageBox* ShownBox()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible())
            return box;
    }
    return nullptr;
}

TEST_F(MessageBoxTest, ReportWithoutAnyWindowShowsNothingAndGivesZero)
{
    // The scripted IDOK differs from the expected 0, so a box that was shown by mistake would
    // change the result as well as the call list.
    ScriptedMessageBoxes boxes({IDOK});
    // Precondition: with an active window the report would find an owner and be shown, as the next
    // test has it.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    EXPECT_EQ(ReportMessage("text", "Warning", MB_ICONWARNING), 0);
    EXPECT_TRUE(boxes.Calls().empty());
}

TEST_F(MessageBoxTest, ReportIsOwnedByTheActiveWindowWhileNoMainWindowIsRegistered)
{
    ScriptedMessageBoxes boxes({IDYES});
    MessageCounter active(0);
    active.show();
    active.activateWindow();
    // Activation may arrive later than the call that asks for it, and the owner is chosen by the
    // active window at the time of the report.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    EXPECT_EQ(ReportMessage("Save?", "Question", MB_YESNO | MB_ICONQUESTION), IDYES);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, &active);
    EXPECT_EQ(boxes.Calls()[0].text, "Save?");
    EXPECT_EQ(boxes.Calls()[0].caption, "Question");
    EXPECT_EQ(boxes.Calls()[0].flags, MB_YESNO | MB_ICONQUESTION);
}

TEST_F(MessageBoxTest, ReportIsOwnedByTheRegisteredMainWindow)
{
    // Nothing is scripted, so the answer is the default button's: the icon flag alone leaves the
    // single OK button, hence IDOK below.
    ScriptedMessageBoxes boxes;
    MessageCounter main(0);
    MessageCounter other(0);
    SetMainWindow(&main);
    // Another window is made active to prove that the registered one wins. It wins here even
    // though it was not shown.
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    EXPECT_EQ(ReportMessage("text", "Information", MB_ICONINFORMATION), IDOK);
    ASSERT_EQ(boxes.Calls().size(), 1u);
    EXPECT_EQ(boxes.Calls()[0].owner, &main);
}

TEST_F(MessageBoxTest, AReportBelongsToTheShownWindowWhoseCodeAsked)
{
    ScriptedMessageBoxes boxes;
    constexpr unsigned kAsk = 0x402;
    MessageCounter main(0);
    MessageCounter asker(0);
    SetMainWindow(&main);
    main.show();
    asker.show();
    // Returns an LResult so that the message handler can pass it on; the click handler wraps the
    // call and drops the value.
    const auto report = [] {
        ReportMessage("text", "Information", MB_ICONINFORMATION);
        return LResult{0};
    };
    asker.OnClicked(7, [&] { report(); });
    asker.OnMessage(kAsk, [&](WParam, LParam) { return report(); });

    asker.SendCommand(7, Notify::Clicked);  // a click on one of its controls
    asker.SendMessage(kAsk);                // a message it handles at once
    asker.PostMessage(kAsk);                // and one it handles from the event loop
    // Delivers the posted message now, so that its report is the third call recorded and comes
    // before the direct one below.
    QCoreApplication::sendPostedEvents(&asker);
    report();  // no window's code: the main window
    asker.hide();
    asker.SendCommand(7, Notify::Clicked);  // a hidden window's: the main window
    ASSERT_EQ(boxes.Calls().size(), 5u);
    // The order follows the calls above: click, sent message, posted message, no window's code,
    // hidden window's click.
    const QWidget* expected[] = {&asker, &asker, &asker, &main, &main};
    for (std::size_t i = 0; i < 5; ++i)
        EXPECT_EQ(boxes.Calls()[i].owner, expected[i]) << i;
}

TEST_F(MessageBoxTest, ScriptedAnswersComeInOrderThenTheDefaultButton)
{
    // Two answers serve three boxes. The third falls back to its default button, which
    // MB_DEFBUTTON2 makes No.
    ScriptedMessageBoxes boxes({IDNO, IDCANCEL});
    EXPECT_EQ(MessageBox(nullptr, "a", "c", MB_YESNOCANCEL), IDNO);
    EXPECT_EQ(MessageBox(nullptr, "b", "c", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBox(nullptr, "c", "c", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_EQ(boxes.Calls().size(), 3u);
}

TEST(MessageBoxDefaults, DefaultAnswerFollowsButtonsAndDefaultFlags)
{
    struct Row {
        unsigned flags;
        int answer;
    };
    // The default flag counts buttons from the left: in Yes, No, Cancel the third is Cancel.
    // Without such a flag the first button is the default, and an icon flag changes nothing.
    const Row rows[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_OK | MB_ICONWARNING, IDOK},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DefaultAnswer(r.flags), r.answer) << r.flags;
}

TEST_F(MessageBoxTest, RealBoxReturnsThePressedButtonAndDisablesItsOwnerMeanwhile)
{
    MessageCounter owner(0);
    owner.show();
    bool ownerDisabled = false;
    // Must be queued before MessageBox is called, because that call does not return until a button
    // is pressed. An ASSERT in here leaves the callback, not the test.
    WhenLoopRuns([&] {
        QMessageBox* box = ShownBox();
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Question"));
        EXPECT_EQ(box->text(), QStringLiteral("Replace?"));
        EXPECT_EQ(box->icon(), QMessageBox::Question);
        // The owner is disabled only while the box is open, so its state is noted here and checked
        // after the call.
        ownerDisabled = !owner.IsWindowEnabled();
        box->button(QMessageBox::No)->click();
    });
    EXPECT_EQ(MessageBox(&owner, "Replace?", "Question", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_TRUE(ownerDisabled);
    // The owner must take input again once the box has been answered.
    EXPECT_TRUE(owner.IsWindowEnabled());
    EXPECT_EQ(ShownBox(), nullptr);
}

TEST_F(MessageBoxTest, EscapeGivesCancelOrOkAndNothingInYesNoBoxes)
{
    struct Case {
        unsigned flags;
        int result;
    };
    // In the yes/no row IDYES comes from the callback's own click on Yes: Escape has no button to
    // stand for there and leaves the box open. In the other rows Escape itself ends the box.
    const Case cases[] = {{MB_OK, IDOK}, {MB_OKCANCEL, IDCANCEL}, {MB_YESNOCANCEL, IDCANCEL}, {MB_YESNO, IDYES}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.flags);
        WhenLoopRuns([&] {
            QMessageBox* box = ShownBox();
            ASSERT_NE(box, nullptr);
            QTest::keyClick(box, Qt::Key_Escape);
            // A yes/no box is still open: answer it.
            if (QMessageBox* still = ShownBox())
                still->button(QMessageBox::Yes)->click();
        });
        EXPECT_EQ(MessageBox(nullptr, "text", "caption", c.flags), c.result);
    }
}

// A box of one short line still shows its whole title in the title bar: on a desktop the title
// is drawn in a bold font of about 15 px beside the window's icon and three buttons, each about
// 32 px square. ("Select a slot." with "Information" gave a box whose title read "In... n".)
TEST_F(MessageBoxTest, ShortMessagesKeepTheirTitleWhole)
{
    const char* const captions[] = {"Information", "Информация", "Different sample rates", "Предупреждение"};
    for (const char* caption : captions) {
        SCOPED_TRACE(caption);
        WhenLoopRuns([&] {
            QMessageBox* box = ShownBox();
            ASSERT_NE(box, nullptr);
            QFont titleFont = box->font();
            titleFont.setPixelSize(15);
            titleFont.setBold(true);
            // The least width the box may have: the caption in a bold 15 px font plus 4 * 32 = 128
            // px for the icon and the three buttons.
            const int titleBar = QFontMetrics(titleFont).horizontalAdvance(QString::fromUtf8(caption)) + 4 * 32;
            EXPECT_GE(box->width(), titleBar);
            // The text keeps its own place: one line.
            EXPECT_LE(box->height(), 160);
            const std::filesystem::path folder = testsupport::BinDir() / ".." / "screenshots";
            std::filesystem::create_directories(folder);
            // strlen counts bytes, so the two Cyrillic captions give 20 and 28 beside 11 and 22
            // for the Latin ones. A new caption of one of these lengths would overwrite a picture.
            const std::string name = "message-box-title-" + std::to_string(std::strlen(caption)) + ".png";
            // The picture has to be taken before the click below, which closes the box.
            box->grab().save(QString::fromStdString((folder / name).string()));
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ(MessageBox(nullptr, "Select a slot.", caption, MB_OK | MB_ICONINFORMATION), IDOK);
    }
}

}  // namespace
