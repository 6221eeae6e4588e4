/*
 * Checks the progress window: its layout, its Cancel button, its repaints and the timer that moves
 * the bar. The fixture shows an owner that counts the Cancel messages and opens a CTransformDialog
 * on it. Cancel, Esc and the close box post a message to the owner and leave the window open. Most
 * animation tests switch to manual timers and call DispatchTimer themselves, so the percent after
 * a tick can be compared without waiting; one test lets the real timer run.
 */
#include "platform/ui/TransformDialog.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>

using namespace uitest;

namespace {

class TransformDialogTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        owner.show();
        dialog = new CTransformDialog(&owner);
        dialog->Open();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
        QCoreApplication::processEvents();  // the first full paint after showing
    }
    void TearDown() override
    {
        // Done before the owner member is destroyed, which would otherwise delete the dialog as
        // its child. Deleting null is harmless if SetUp stopped early.
        delete dialog;
        UiTest::TearDown();
    }
    QPushButton* Cancel() const { return dialog->Item<QPushButton>(CTransformDialog::kCancelId); }
    // Ticks the animation until its timer stops; returns the percents shown after each tick.
    std::vector<int> RunAnimation(int maxTicks = 1000)
    {
        std::vector<int> shown;
        // A period of 0 means that no timer runs. The tick limit makes an animation that does not
        // end fail the comparison instead of hanging the test.
        while (dialog->TimerPeriod(CTransformDialog::kAnimationTimer) && maxTicks-- > 0) {
            dialog->DispatchTimer(CTransformDialog::kAnimationTimer);
            shown.push_back(dialog->LastPercent());
        }
        return shown;
    }

    // Constructed with the number of the message it is to count.
    MessageCounter owner{CTransformDialog::kCancelMessage};
    CTransformDialog* dialog = nullptr;
};

TEST_F(TransformDialogTest, ControlsSitAtTheTemplatePixelsInsideTheFrame)
{
    // Template 138 converted by hand: x * 1.5 and y * 1.625 per edge, halves rounded up, plus
    // the 3-pixel frame the captionless window draws.
    struct Row {
        int id;
        QRect px;
    };
    // The edges are rounded, not the sizes. For the text, top 4 * 1.625 = 6.5 gives 7 and bottom
    // 12 * 1.625 = 19.5 gives 20, so the height is 13. For the bar, left is 12 and right 177 * 1.5
    // = 265.5 gives 266, so the width is 254.
    const Row rows[] = {
        {CTransformDialog::kTextId, QRect(3 + 9, 3 + 7, 288, 13)},      // 6,4 192x8
        {CTransformDialog::kBarId, QRect(3 + 12, 3 + 26, 254, 20)},     // 8,16 169x12
        {CTransformDialog::kPercentId, QRect(3 + 266, 3 + 29, 36, 13)}, // 177,18 24x8
        {CTransformDialog::kCancelId, QRect(3 + 114, 3 + 52, 75, 23)},  // 76,32 50x14
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.id);
        ASSERT_NE(dialog->GetDlgItem(r.id), nullptr);
        EXPECT_EQ(dialog->GetDlgItem(r.id)->geometry(), r.px);
    }
    // 202 * 1.5 = 303 and 49 * 1.625 = 79.625, rounded to 80; the frame adds 3 px on either side.
    EXPECT_EQ(dialog->size(), QSize(303 + 6, 80 + 6));  // 202 x 49 units
    EXPECT_TRUE(dialog->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(dialog->GetDlgItemText(CTransformDialog::kPercentId), "0 %");
    EXPECT_EQ(dialog->Item<QProgressBar>(CTransformDialog::kBarId)->value(), 0);
}

TEST_F(TransformDialogTest, CancelIsInertUntilEnabledThenPostsOneMessagePerClick)
{
    QTest::mouseClick(Cancel(), Qt::LeftButton);
    // Without this a message posted by mistake would still be waiting, and the count of 0 would
    // prove nothing.
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.count, 0);

    dialog->EnableDialog(true);
    QTest::mouseClick(Cancel(), Qt::LeftButton);
    QTest::mouseClick(Cancel(), Qt::LeftButton);
    EXPECT_EQ(owner.count, 0) << "posted, not sent";
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.count, 2);
    EXPECT_EQ(owner.lastWParam, 0u);
    EXPECT_EQ(owner.lastLParam, 0);
    EXPECT_EQ(CTransformDialog::kCancelMessage, 0x415u);
}

// The work goes on until the owner ends the window: its close box (Alt+F4) and Esc do not close
// it; while Cancel is live they ask for the Cancel, as the button does.
TEST_F(TransformDialogTest, TheCloseBoxAndEscActAsCancelAndLeaveTheWindowOpen)
{
    for (const bool cancelLive : {false, true}) {
        SCOPED_TRACE(cancelLive ? "Cancel live" : "Cancel inert");
        dialog->EnableDialog(cancelLive);
        owner.count = 0;
        dialog->close();
        QTest::keyClick(dialog, Qt::Key_Escape);
        QCoreApplication::processEvents();
        EXPECT_TRUE(dialog->isVisible());
        // Two when live: one from the close box and one from Esc.
        EXPECT_EQ(owner.count, cancelLive ? 2 : 0);
    }
}

TEST_F(TransformDialogTest, CancelWorksWhileTheOwnerIsDisabled)
{
    // Disabling a window stops its mouse and keyboard input, not the messages posted to it, so the
    // Cancel still arrives.
    owner.EnableWindow(false);
    dialog->EnableDialog(true);
    QTest::mouseClick(Cancel(), Qt::LeftButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(owner.count, 1);
    EXPECT_FALSE(owner.IsWindowEnabled());
    EXPECT_TRUE(Cancel()->isEnabled()) << "the button keeps its look, as in a disabled window";
}

TEST_F(TransformDialogTest, SamePercentTwiceRepaintsOnce)
{
    // Begins to count after the first paint, which SetUp has already let through.
    PaintCounter paints(dialog);
    dialog->SetPos(40);
    // Read without running the event loop: the repaint happens inside SetPos, and the label and
    // the bar share one.
    EXPECT_EQ(paints.count, 1);
    EXPECT_EQ(dialog->GetDlgItemText(CTransformDialog::kPercentId), "40 %");
    EXPECT_EQ(dialog->Item<QProgressBar>(CTransformDialog::kBarId)->value(), 40);
    dialog->SetPos(40);
    // An unchanged percent must not paint again; the new text below does.
    EXPECT_EQ(paints.count, 1);
    dialog->SetText("Generating");
    EXPECT_EQ(paints.count, 2);
    EXPECT_EQ(dialog->GetDlgItemText(CTransformDialog::kTextId), "Generating");
}

TEST_F(TransformDialogTest, AnimationTimingRules)
{
    ui::SetManualTimers(true);
    struct Case {
        const char* name;
        int from, target;
        float seconds;
        int period;          // ms
        std::vector<int> shown;  // percent after each tick
    };
    // 80 percent in 30 s is 375 ms for one percent, so the timer uses that period and shows 6 to
    // 85 in 80 ticks.
    std::vector<int> slow;
    for (int p = 6; p <= 85; ++p)
        slow.push_back(p);
    // 80 percent in 2 s would be 25 ms for one percent. The period stays at 100 ms and the step
    // grows to 4 instead: 9, 13 and so on up to 85, in 20 ticks.
    std::vector<int> fast;
    for (int p = 9; p <= 85; p += 4)
        fast.push_back(p);
    const Case cases[] = {
        {"85 % over 30 s: one percent per 375 ms", 5, 85, 30.0f, 375, slow},
        {"85 % over 2 s: 4 percent per 100 ms", 5, 85, 2.0f, 100, fast},
        {"target equal to the position stops at the first tick", 40, 40, 5.0f, 100, {40}},
        {"time 0 reaches the target at the first tick", 10, 70, 0.0f, 100, {70}},
        {"target below the position reaches it at the first tick", 60, 20, 3.0f, 100, {20}},
        {"target equal and time 0 together", 30, 30, 0.0f, 100, {30}},
        {"negative time", 10, 50, -1.0f, 100, {50}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own start, since the one before left the bar at its target.
        dialog->SetPos(c.from);
        dialog->AnimateTo(c.target, c.seconds);
        EXPECT_EQ(dialog->TimerPeriod(CTransformDialog::kAnimationTimer), c.period);
        EXPECT_EQ(RunAnimation(), c.shown);
        EXPECT_EQ(dialog->TimerPeriod(CTransformDialog::kAnimationTimer), 0) << "the timer stopped";
    }
}

TEST_F(TransformDialogTest, TargetEqualToPositionDoesNotRepaint)
{
    ui::SetManualTimers(true);
    dialog->SetPos(40);
    // Set up after SetPos, so that only paints caused by the animation are counted.
    PaintCounter paints(dialog);
    dialog->AnimateTo(40, 2.0f);
    dialog->DispatchTimer(CTransformDialog::kAnimationTimer);
    EXPECT_EQ(paints.count, 0);
    EXPECT_EQ(dialog->TimerPeriod(CTransformDialog::kAnimationTimer), 0);
}

TEST_F(TransformDialogTest, StopAnimationEndsOnlyARunningAnimation)
{
    ui::SetManualTimers(true);
    dialog->SetPos(5);
    dialog->AnimateTo(85, 30.0f);
    dialog->DispatchTimer(CTransformDialog::kAnimationTimer);
    dialog->StopAnimation();
    EXPECT_EQ(dialog->TimerPeriod(CTransformDialog::kAnimationTimer), 0);
    // One tick has moved 5 to 6; stopping keeps that position and does not jump to the target.
    EXPECT_EQ(dialog->LastPercent(), 6);

    // Reached: a new timer 100 that another caller starts is left alone.
    dialog->AnimateTo(6, 1.0f);
    // The target equals the position, so this tick ends the animation and frees the timer id.
    dialog->DispatchTimer(CTransformDialog::kAnimationTimer);
    dialog->SetTimer(CTransformDialog::kAnimationTimer, 500);
    // Has to go by whether an animation is running, not by whether a timer with this id exists;
    // otherwise it would stop the other caller's.
    dialog->StopAnimation();
    EXPECT_EQ(dialog->TimerPeriod(CTransformDialog::kAnimationTimer), 500);
}

TEST_F(TransformDialogTest, RealTimerMovesTheBar)
{
    dialog->SetPos(5);
    dialog->AnimateTo(8, 0.3f);  // 100 ms per percent
    // No manual timers here: the macro runs the event loop and looks again until the value fits or
    // its time is up.
    QTRY_COMPARE(dialog->LastPercent(), 8);
    QTRY_COMPARE(dialog->TimerPeriod(CTransformDialog::kAnimationTimer), 0);
}

TEST_F(TransformDialogTest, PercentOutsideTheRangeShowsAsGivenWithTheBarClamped)
{
    dialog->SetPos(120);
    EXPECT_EQ(dialog->GetDlgItemText(CTransformDialog::kPercentId), "120 %");
    // The label shows the number as given, while the bar stops at its maximum.
    EXPECT_EQ(dialog->Item<QProgressBar>(CTransformDialog::kBarId)->value(), 100);
}

TEST_F(TransformDialogTest, MoveUpKeepsTheSize)
{
    const QRect before = dialog->geometry();
    dialog->MoveUp(30);
    // The shift is in pixels, and up means a smaller y.
    EXPECT_EQ(dialog->geometry(), before.translated(0, -30));
}

TEST_F(TransformDialogTest, IsOwnedByTheOwnersWindowAndGoesWithIt)
{
    EXPECT_EQ(dialog->parentWidget(), &owner);
    EXPECT_TRUE(dialog->isWindow());
    QPointer<CTransformDialog> watch = dialog;
    auto* second = new MessageCounter(0);
    auto* other = new CTransformDialog(second);
    QPointer<CTransformDialog> watchOther = other;
    other->Open();
    // Deleting the second owner takes its own dialog along and must leave the fixture's dialog,
    // which has another owner.
    delete second;
    EXPECT_TRUE(watchOther.isNull());
    EXPECT_FALSE(watch.isNull());
}

}  // namespace
