/*
 * Drives CWnd through real Qt widgets and checks control notifications, enabling, messages,
 * timers, anchored layout, scrolling and destruction. A test builds its own window, registers
 * handlers or overrides that write to a log or counter, provokes input or calls the window, and
 * compares the record. Posted messages arrive only when the event loop turns, so those tests pump
 * it themselves, while SendMessage and DispatchTimer act within the call.
 */
#include "platform/ui/DialogTemplate.h"
#include "platform/ui/Wnd.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QThread>
#include <atomic>
#include <thread>

using namespace uitest;
using ui::ControlKind;

namespace {

class WndTest : public UiTest {};

// Returns a new window that the caller owns; the tests here put it straight into a unique_ptr.
// They rely on the ids 1001 to 1004 and on the text "Run".
CWnd* WindowWithControls()
{
    auto* w = new CWnd;
    w->resize(300, 200);
    w->AddControl({1001, ControlKind::Button, 5, 5, 50, 14, "Run"});
    w->AddControl({1002, ControlKind::DropList, 5, 25, 80, 60, ""});
    w->AddControl({1003, ControlKind::Edit, 5, 45, 80, 12, ""});
    w->AddControl({1004, ControlKind::CheckBox, 5, 65, 80, 10, "Tick"});
    return w;
}

TEST_F(WndTest, ClicksSelectionsAndEditsReachTheHandlersOfTheirIds)
{
    std::unique_ptr<CWnd> w(WindowWithControls());
    std::vector<std::string> log;
    w->OnClicked(1001, [&] { log.push_back("clicked 1001"); });
    w->OnSelChange(1002, [&] { log.push_back("selchange 1002"); });
    w->OnEditChange(1003, [&] { log.push_back("edit 1003"); });
    w->OnClicked(1004, [&] { log.push_back("clicked 1004"); });
    w->show();

    QTest::mouseClick(w->Item<QPushButton>(1001), Qt::LeftButton);
    auto* combo = w->Item<QComboBox>(1002);
    combo->addItems({"a", "b"});
    combo->setCurrentIndex(1);  // by the program: no notification
    emit combo->activated(0);   // as the user's choice
    // Text set by the program must not notify either: the log expects a single "edit 1003", from
    // the one key typed next. That key lands after the existing text, giving "by programx".
    w->SetDlgItemText(1003, "by program");
    QTest::keyClicks(w->Item<QLineEdit>(1003), "x");
    // Clicks near the left edge because a QCheckBox reacts only over its indicator and label, and
    // the middle of this wide control may lie beyond the short text.
    QTest::mouseClick(w->Item<QCheckBox>(1004), Qt::LeftButton, {}, QPoint(6, 6));

    const std::vector<std::string> expected{"clicked 1001", "selchange 1002", "edit 1003", "clicked 1004"};
    EXPECT_EQ(log, expected);
    EXPECT_TRUE(w->IsDlgButtonChecked(1004));
    EXPECT_EQ(w->GetDlgItemText(1003), "by programx");
}

TEST_F(WndTest, DisabledWindowIgnoresInputButKeepsItsLookAndItsOwnedWindows)
{
    std::unique_ptr<CWnd> w(WindowWithControls());
    int clicks = 0;
    w->OnClicked(1001, [&] { ++clicks; });
    // Qt::Window keeps this a top-level window although it has a parent; the parent still deletes
    // it, so there is no delete here.
    auto* owned = new CWnd(w.get(), Qt::Window);
    owned->AddControl({7, ControlKind::Button, 0, 0, 40, 14, "Owned"});
    int ownedClicks = 0;
    owned->OnClicked(7, [&] { ++ownedClicks; });
    w->show();
    owned->show();

    // EnableWindow returns whether the window was disabled before the call: false here, true when
    // it is enabled again below.
    EXPECT_TRUE(w->EnableWindow(false) == false);  // was enabled
    QTest::mouseClick(w->Item<QPushButton>(1001), Qt::LeftButton);
    QTest::keyClick(w->Item<QPushButton>(1001), Qt::Key_Space);
    QTest::mouseClick(owned->Item<QPushButton>(7), Qt::LeftButton);
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(ownedClicks, 1);
    // The button still reports itself enabled, so it is not drawn greyed. Disabling the whole
    // window with QWidget::setEnabled would break this, since Qt passes that state on to child
    // widgets.
    EXPECT_TRUE(w->Item<QPushButton>(1001)->isEnabled());
    EXPECT_TRUE(owned->IsWindowEnabled());

    EXPECT_TRUE(w->EnableWindow(true));  // was disabled
    QTest::mouseClick(w->Item<QPushButton>(1001), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
}

TEST_F(WndTest, DisablingAChildControlDisablesOnlyIt)
{
    std::unique_ptr<CWnd> w(WindowWithControls());
    // Without Qt::Window the child is embedded in its parent, and there EnableWindow(false) does
    // show in Qt's own isEnabled().
    auto* child = new CWnd(w.get());
    child->EnableWindow(false);
    EXPECT_FALSE(child->isEnabled());
    EXPECT_FALSE(child->IsWindowEnabled());
    EXPECT_TRUE(w->IsWindowEnabled());
}

TEST_F(WndTest, MessagesPostedFromAnotherThreadArriveInOrderOnTheUiThread)
{
    MessageCounter w(ui::WM_USER + 3);
    std::vector<ui::WParam> order;
    w.OnMessage(ui::WM_USER + 3, [&](ui::WParam p, ui::LParam) {
        order.push_back(p);
        EXPECT_EQ(QThread::currentThread(), w.thread());
        return ui::LResult{0};
    });
    std::thread poster([&] {
        for (ui::WParam i = 0; i < 50; ++i)
            w.PostMessage(ui::WM_USER + 3, i, 0);
    });
    // Joining first means all 50 messages are already posted, so an empty order proves that
    // posting runs no handler on the calling thread. It also lets order go without a lock.
    poster.join();
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    // Must be an ASSERT: the loop below would index past the end of a shorter vector.
    ASSERT_EQ(order.size(), 50u);
    for (ui::WParam i = 0; i < 50; ++i)
        EXPECT_EQ(order[i], i);
}

TEST_F(WndTest, SendMessageRunsTheHandlerAtOnceAndUnhandledGivesZero)
{
    CWnd w;
    w.OnMessage(0x453, [](ui::WParam a, ui::LParam b) { return static_cast<ui::LResult>(a) + b; });
    EXPECT_EQ(w.SendMessage(0x453, 40, 2), 42);
    EXPECT_EQ(w.SendMessage(0x454, 1, 1), 0);
}

TEST_F(WndTest, MessagesToADestroyedWindowAreDropped)
{
    MessageCounter w(ui::WM_USER + 21);
    // The message is still queued when the window is destroyed, so processEvents is its first
    // chance to arrive. The window is a local whose count is read afterwards, so DestroyWindow
    // must leave the object itself alive.
    w.PostMessage(ui::WM_USER + 21);
    w.DestroyWindow();
    QCoreApplication::processEvents();
    EXPECT_EQ(w.count, 0);
}

class TimerWindow : public CWnd {
public:
    std::vector<int> ticks;

protected:
    void OnTimer(int id) override { ticks.push_back(id); }
};

TEST_F(WndTest, TimersAreKeptPerIdAndReplacedBySetTimer)
{
    // Ticks now come from DispatchTimer, not the clock, which makes the list of ticks exact.
    // Setting id 100 again replaces 375 by 100 instead of adding a second timer.
    ui::SetManualTimers(true);
    TimerWindow w;
    w.SetTimer(1, 700);
    w.SetTimer(100, 375);
    w.SetTimer(100, 100);
    EXPECT_EQ(w.TimerPeriod(1), 700);
    EXPECT_EQ(w.TimerPeriod(100), 100);
    EXPECT_TRUE(w.DispatchTimer(100));
    EXPECT_TRUE(w.KillTimer(1));
    EXPECT_FALSE(w.KillTimer(1));
    EXPECT_FALSE(w.DispatchTimer(1));
    EXPECT_EQ(w.ticks, std::vector<int>{100});
}

TEST_F(WndTest, RealTimersTickUntilKilled)
{
    TimerWindow w;
    w.SetTimer(5, 10);
    QTRY_VERIFY(w.ticks.size() >= 3);
    w.KillTimer(5);
    const auto seen = w.ticks.size();
    // Waits five periods of 10 ms, long enough for a timer that survived KillTimer to add ticks.
    QTest::qWait(50);
    EXPECT_EQ(w.ticks.size(), seen);
}

// The two trailing pairs are percentages of the growth, across and down, added to the top left and
// bottom right corners. With growth 100 x 60, {50, 0} for both corners moves the control 50 right
// at its old size, while {0, 0} with {100, 100} stretches it by 100 x 60.
TEST_F(WndTest, AnchorsMoveCornersByTheirShareOfTheGrowth)
{
    CWnd w;
    w.resize(300, 200);
    w.AddControl({1, ControlKind::Button, 10, 10, 20, 10, "fixed"});
    w.AddControl({2, ControlKind::Button, 10, 10, 20, 10, "stretch", 0, {0, 0}, {100, 100}});
    w.AddControl({3, ControlKind::Button, 10, 10, 20, 10, "half", 0, {50, 0}, {50, 0}});
    w.AddControl({4, ControlKind::Button, 10, 10, 20, 10, "corner", 0, {100, 100}, {100, 100}});
    // Qt delivers a resize event at once only to a visible widget, so the window is shown before
    // it grows.
    w.show();
    const QRect base = w.GetDlgItem(1)->geometry();  // 15,16 30x16
    w.resize(400, 260);                              // grows 100 x 60
    EXPECT_EQ(w.GetDlgItem(1)->geometry(), base);
    EXPECT_EQ(w.GetDlgItem(2)->geometry(), base.adjusted(0, 0, 100, 60));
    EXPECT_EQ(w.GetDlgItem(3)->geometry(), base.translated(50, 0));
    EXPECT_EQ(w.GetDlgItem(4)->geometry(), base.translated(100, 60));
}

TEST_F(WndTest, SubclassDlgItemPutsTheNewControlInPlace)
{
    std::unique_ptr<CWnd> w(WindowWithControls());
    const QRect where = w->GetDlgItem(1001)->geometry();
    int clicks = 0;
    // Registered before the swap on purpose: handlers belong to the id, so the replacement must
    // reach this one without being registered again.
    w->OnClicked(1001, [&] { ++clicks; });
    auto* replacement = new QPushButton;
    EXPECT_EQ(w->SubclassDlgItem(1001, replacement), replacement);
    EXPECT_EQ(w->GetDlgItem(1001), replacement);
    EXPECT_EQ(replacement->geometry(), where);
    EXPECT_EQ(replacement->text(), QStringLiteral("Run"));
    replacement->click();
    EXPECT_EQ(clicks, 1);
}

TEST_F(WndTest, ScrollBarRequestsArriveWithTheirCodes)
{
    CWnd w;
    w.resize(300, 100);
    auto* bar = static_cast<QScrollBar*>(w.AddControl({1304, ControlKind::HScrollBar, 0, 0, 100, 10, ""}));
    bar->setRange(0, 100);
    std::vector<int> codes;
    w.OnScroll(1304, [&](int code, int) { codes.push_back(code); });
    // A horizontal bar reports the same line and page codes as a vertical one: a step forward is
    // SB_LINEDOWN, a page back SB_PAGEUP.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    bar->triggerAction(QAbstractSlider::SliderPageStepSub);
    bar->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(codes, (std::vector<int>{ui::SB_LINEDOWN, ui::SB_PAGEUP, ui::SB_BOTTOM}));
}

TEST_F(WndTest, DestroyWindowDestroysOwnedWindowsFirst)
{
    std::vector<std::string> order;
    class Logged : public CWnd {
    public:
        // The log is held by reference, so it must be declared before the windows that write to
        // it. Only a window with an owner gets Qt::Window, which keeps it top-level.
        Logged(std::vector<std::string>& log, std::string name, QWidget* owner)
            : CWnd(owner, owner ? Qt::Window : Qt::WindowFlags{}), log_(log), name_(std::move(name)) {}

    protected:
        void OnDestroy() override { log_.push_back(name_); }

    private:
        std::vector<std::string>& log_;
        std::string name_;
    };
    Logged main(order, "main", nullptr);
    auto* owned = new Logged(order, "owned", &main);
    EXPECT_TRUE(main.DestroyWindow());
    // A second call returns false and must not run OnDestroy again; the list below holds each name
    // once.
    EXPECT_FALSE(main.DestroyWindow());
    EXPECT_EQ(order, (std::vector<std::string>{"owned", "main"}));
    EXPECT_TRUE(owned->IsWindowDestroyed());
}

}  // namespace
