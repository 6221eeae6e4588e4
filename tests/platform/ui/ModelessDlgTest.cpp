/*
 * Checks the life of a modeless dialog that deletes itself. A test creates a StatsWindow on the
 * heap with an OpenSlot and a result pointer, closes it in some way, and then looks at what was
 * written. Closing clears the slot and stores the result at once, while the object itself goes
 * later, when FlushDeletes runs the deferred deletions. QPointer and g_alive show whether it is
 * really gone. The last test takes OpenSlot alone.
 */
#include "platform/ui/ModelessDlg.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <QPushButton>

using namespace uitest;
using namespace ui;

namespace {

// Holds no Cancel button, so the IDCANCEL of Esc and the close box comes without a control of that
// id.
const DialogTemplate kStats{1341, 152, 103, "Total harmonic distortion", kCaption | kCentred,
                            {
                                {1023, ControlKind::Edit, 60, 20, 40, 12, "", kReadOnly | kCentre},
                                {IDOK, ControlKind::DefButton, 50, 84, 50, 14, "OK"},
                            }};

// Windows constructed and not yet destroyed; SetUp sets it back to 0 so that one test does not
// disturb the next.
int g_alive = 0;

class StatsWindow : public CModelessDlg {
public:
    // The base writes through the slot and the result pointer when the window ends, so the
    // variables behind them must outlive it. Either may be null.
    StatsWindow(CWnd* parent, OpenSlot open, int* result) : CModelessDlg(kStats, parent, std::move(open), result)
    {
        ++g_alive;
    }
    ~StatsWindow() override { --g_alive; }
    std::string value = "0.003";

protected:
    // The id has to match the edit control in kStats.
    void DoDataExchange(DataExchange& dx) override { ExchangeText(dx, 1023, value); }
};

class ModelessDlgTest : public UiTest {
protected:
    void SetUp() override
    {
        UiTest::SetUp();
        g_alive = 0;
    }
    // The window deletes itself after closing, so a caller must not delete it and should hold it
    // in a QPointer if it looks at it after FlushDeletes.
    StatsWindow* Open(CWnd* parent = nullptr)
    {
        auto* w = new StatsWindow(parent, &openFlag, &result);
        w->Create(parent);
        w->ShowWindow(SW_SHOW);
        return w;
    }
    int openFlag = 1;
    int result = 0;
};

TEST_F(ModelessDlgTest, OkCancelAndEscWriteTheResultClearTheOpenSlotAndDeleteTheWindow)
{
    struct Case {
        const char* name;
        std::function<void(StatsWindow*)> close;
        int result;
    };
    const Case cases[] = {
        {"OK", [](StatsWindow* w) { QTest::mouseClick(w->Item<QPushButton>(IDOK), Qt::LeftButton); }, IDOK},
        {"Esc", [](StatsWindow* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL},
        {"close box", [](StatsWindow* w) { w->close(); }, IDCANCEL},
        {"Enter", [](StatsWindow* w) { QTest::keyClick(w, Qt::Key_Return); }, IDOK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set back for each case, so that the 0 and the result code seen below were written by
        // this close.
        openFlag = 1;
        result = 0;
        QPointer<StatsWindow> w = Open();
        EXPECT_TRUE(w->isVisible());
        c.close(w);
        EXPECT_EQ(openFlag, 0);
        EXPECT_EQ(result, c.result);
        EXPECT_FALSE(w.isNull()) << "deleted only when control is back in the event loop";
        FlushDeletes();
        EXPECT_TRUE(w.isNull());
        EXPECT_EQ(g_alive, 0);
    }
}

TEST_F(ModelessDlgTest, DestroyingTheParentDestroysTheWindowAndKeepsTheResult)
{
    // A value that no close writes: finding 7 afterwards proves that destruction left the result
    // alone.
    result = 7;
    {
        MessageCounter parent(0);
        parent.show();
        QPointer<StatsWindow> w = Open(&parent);
        EXPECT_EQ(w->parentWidget(), &parent);
        EXPECT_EQ(g_alive, 1);
    }
    // The parent's destructor took its child along at the closing brace, without FlushDeletes, and
    // the slot was still cleared.
    EXPECT_EQ(openFlag, 0);
    EXPECT_EQ(result, 7);
    EXPECT_EQ(g_alive, 0);
}

TEST_F(ModelessDlgTest, ParentDestroyWindowAlsoClearsTheSlot)
{
    MessageCounter parent(0);
    QPointer<StatsWindow> w = Open(&parent);
    // The parent object itself lives on; its child is closed here and deleted by the flush below.
    parent.DestroyWindow();
    EXPECT_EQ(openFlag, 0);
    EXPECT_EQ(result, 0);
    FlushDeletes();
    EXPECT_TRUE(w.isNull());
}

TEST_F(ModelessDlgTest, TheOpenSlotMayBeTheCreatorsPointerToTheWindow)
{
    StatsWindow* mine = nullptr;
    // The slot keeps the address of the variable, not its value, so it may be passed before the
    // assignment has happened.
    mine = new StatsWindow(nullptr, &mine, nullptr);
    mine->Create();
    // A second copy of the pointer, because closing sets mine to null.
    StatsWindow* const before = mine;
    EXPECT_NE(mine, nullptr);
    QTest::keyClick(before, Qt::Key_Escape);
    EXPECT_EQ(mine, nullptr);
    FlushDeletes();
    EXPECT_EQ(g_alive, 0);
}

TEST_F(ModelessDlgTest, NullSlotsCloseAndDeleteWithoutWritingAnything)
{
    QPointer<StatsWindow> w = new StatsWindow(nullptr, nullptr, nullptr);
    w->Create();
    // Sends the command straight to the window, without a mouse click on the button.
    w->SendCommand(IDOK, Notify::Clicked);
    FlushDeletes();
    EXPECT_TRUE(w.isNull());
    EXPECT_EQ(openFlag, 1);
    EXPECT_EQ(result, 0);
}

TEST_F(ModelessDlgTest, SeveralWindowsAreIndependent)
{
    int flagA = 1, flagB = 1;
    QPointer<StatsWindow> a = new StatsWindow(nullptr, &flagA, nullptr);
    QPointer<StatsWindow> b = new StatsWindow(nullptr, &flagB, nullptr);
    a->Create();
    b->Create();
    // Closing the first window must leave the second one's flag and object untouched.
    a->SendCommand(IDOK, Notify::Clicked);
    FlushDeletes();
    EXPECT_EQ(flagA, 0);
    EXPECT_EQ(flagB, 1);
    EXPECT_FALSE(b.isNull());
    b->DestroyWindow();
    FlushDeletes();
    EXPECT_EQ(g_alive, 0);
}

TEST_F(ModelessDlgTest, OpenSlotKinds)
{
    bool open = true;
    OpenSlot boolSlot(&open);
    boolSlot.Clear();
    EXPECT_FALSE(open);
    // A made-up address that is compared with null and not dereferenced.
    CWnd* wnd = reinterpret_cast<CWnd*>(0x1000);
    OpenSlot pointerSlot(&wnd);
    EXPECT_TRUE(bool(pointerSlot));
    pointerSlot.Clear();
    EXPECT_EQ(wnd, nullptr);
    wnd = reinterpret_cast<CWnd*>(0x1000);
    // The slot lets go of its variable after the first Clear, so a pointer stored there later,
    // such as one to a new window, is not wiped.
    pointerSlot.Clear();  // once only
    EXPECT_NE(wnd, nullptr);
    EXPECT_FALSE(bool(OpenSlot(nullptr)));
}

}  // namespace
