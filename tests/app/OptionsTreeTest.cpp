// The options tree's own behaviour: cells that act when edited, the reset, the check-all box and
// the columns that follow the width.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QPointer>
#include <QTest>

#include "app/Skins.h"
#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/profile/Profile.h"
#include "results/SpectrumWindow.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

using namespace mainwin;

TEST_F(MainWindowTest, TaggedCellsActWhenEdited)
{
    Open();
    CTreeGridWnd& tree = *window->OptionsTree();
    for (int slot = 0; slot < 4; ++slot) {
        const std::uint32_t colour = 0x010203u * static_cast<std::uint32_t>(slot + 1);
        ASSERT_TRUE(tree.UserSetColour(Row(3, 5 + slot), colour));
        EXPECT_EQ(g_options.GraphColors[slot], static_cast<std::int32_t>(colour)) << slot;
    }
    ASSERT_TRUE(tree.UserSelectItem(Row(0, 4), 3));
    EXPECT_EQ(ActiveCpuCodePath(), 3);
    ASSERT_TRUE(tree.UserSelectItem(Row(3, 9), 1));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(236, 233, 216));
    ASSERT_TRUE(tree.UserSelectItem(Row(3, 9), 0));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(194, 203, 164));
    // The THD method row is read-only: the user cannot change it; the tree set the method to 1.
    EXPECT_EQ(g_options.ThdMethod, 1);
    EXPECT_FALSE(tree.UserSelectItem(Row(12, 7), 2));
    // Untagged cells change the settings record only through the copy.
    ASSERT_TRUE(tree.UserSetChecked(Row(0, 0), true));
    EXPECT_FALSE(g_options.SaveWAV);
    window->ReadOptionsFromTree();
    EXPECT_TRUE(g_options.SaveWAV);
}

// The display rows act as soon as the user changes one: the next graph window opened reads them
// without a run or another copy of the tree in between.
TEST_F(MainWindowTest, DisplayRowsActWhenEdited)
{
    Open();
    window->ReadOptionsFromTree();
    CTreeGridWnd& tree = *window->OptionsTree();
    // A graph window already open takes the colours too: its background with its curves.
    QPointer<CSpectrumWindow> graph = new CSpectrumWindow();
    graph->CreateWindow(nullptr);
    struct Case {
        const char* row;
        int child;
        bool (*edit)(CTreeGridWnd&, QTreeWidgetItem*);
        bool (*acted)();
    };
    const Case cases[] = {
        {"smaller spectrum windows", 0, [](CTreeGridWnd& t, QTreeWidgetItem* r) { return t.UserSetChecked(r, true); },
         [] { return g_options.SmallSpec; }},
        {"full frequency range", 1, [](CTreeGridWnd& t, QTreeWidgetItem* r) { return t.UserSetChecked(r, false); },
         [] { return !g_options.FullFreqs; }},
        {"tops of spectra", 2, [](CTreeGridWnd& t, QTreeWidgetItem* r) { return t.UserSetChecked(r, false); },
         [] { return !g_options.SpectrumTops; }},
        {"inverted colours", 3, [](CTreeGridWnd& t, QTreeWidgetItem* r) { return t.UserSetChecked(r, true); },
         [] { return g_options.InvertColors; }},
        {"line width", 4, [](CTreeGridWnd& t, QTreeWidgetItem* r) { return t.UserSetNumber(r, 3); },
         [] { return g_options.LineWidth == 3; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ASSERT_FALSE(c.acted()) << "the row starts at its default";
        ASSERT_TRUE(c.edit(tree, Row(3, c.child)));
        EXPECT_TRUE(c.acted());
    }
    ASSERT_TRUE(graph);
    EXPECT_EQ(graph->plot.invertedColors, 1);
    graph->DestroyWindow();
}

TEST_F(MainWindowTest, ResetRestoresTheDefaultsButNotSelectionSkinLanguageOrCodePath)
{
    Open();
    CTreeGridWnd& tree = *window->OptionsTree();
    ASSERT_TRUE(tree.UserSetChecked(Row(0, 0), true));
    ASSERT_TRUE(tree.UserSetChecked(Row(0, 2), false));
    ASSERT_TRUE(tree.UserSetNumber(Row(2, 0), 440));
    ASSERT_TRUE(tree.UserSetNumber(Row(3, 4), 4));
    ASSERT_TRUE(tree.UserSetColour(Row(3, 6), 0xABCDEF));
    ASSERT_TRUE(tree.UserSelectItem(Row(0, 4), 2));
    ASSERT_TRUE(tree.UserSelectItem(Row(3, 9), 1));
    ASSERT_TRUE(tree.UserSetChecked(Row(4), false));
    ASSERT_TRUE(tree.UserSetChecked(Row(9), false));
    window->SendCommand(kResetDefaults, ui::Notify::Clicked);
    EXPECT_FALSE(Cell(0, 0).checked);
    EXPECT_TRUE(Cell(0, 2).checked);
    EXPECT_EQ(ValueText(2, 0), "1000");
    EXPECT_EQ(Cell(3, 4).intValue, 1);
    EXPECT_EQ(Cell(3, 6).colour, 0x00FF00u);
    EXPECT_EQ(Cell(0, 4).selected, 2);
    EXPECT_EQ(Cell(3, 9).selected, 1);
    EXPECT_EQ(window->SelectedTests(), (std::vector<int>{2, 3, 4, 5, 7, 8, 9, 10}));
    // The reset copies into the settings record but acts on no tagged cell.
    EXPECT_FLOAT_EQ(g_options.CalFreq, 1000.0f);
    EXPECT_EQ(g_options.GraphColors[1], 0x00FF00);
    EXPECT_EQ(ActiveCpuCodePath(), 2);
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(236, 233, 216));
}

TEST_F(MainWindowTest, CheckAllTicksAndClearsTheTenTestRows)
{
    Open();
    auto* box = window->Item<QCheckBox>(kCheckAll);
    box->click();  // ticked at start: the click clears it
    EXPECT_TRUE(window->SelectedTests().empty());
    for (int group = 4; group <= 13; ++group)
        EXPECT_FALSE(Cell(group).checked) << group;
    EXPECT_TRUE(Cell(0, 1).checked);  // option rows untouched
    box->click();
    EXPECT_EQ(window->SelectedTests().size(), 10u);
}

// The box shows whether every test is ticked: not at a start with three tests enabled, and it
// follows the test rows as the user ticks and clears them.
TEST_F(MainWindowTest, CheckAllShowsWhetherEveryTestIsTicked)
{
    for (const char* key : {"FR", "NL", "DR", "IMD", "CT", "SIMD", "FRS"})
        WriteProfileInt("EnabledTests", key, 0);
    Open();
    auto* box = window->Item<QCheckBox>(kCheckAll);
    EXPECT_EQ(window->SelectedTests(), (std::vector<int>{kTestTHD, kTestThdAc, kTestMLS}));
    EXPECT_FALSE(box->isChecked());
    box->click();  // ticks all ten
    EXPECT_EQ(window->SelectedTests().size(), 10u);
    EXPECT_TRUE(box->isChecked());
    Row(5)->setCheckState(1, Qt::Unchecked);  // the user clears one test
    EXPECT_EQ(window->SelectedTests().size(), 9u);
    EXPECT_FALSE(box->isChecked());
    Row(5)->setCheckState(1, Qt::Checked);
    EXPECT_TRUE(box->isChecked());
    CloseWithCloseBox();
    Open();  // all ten stored
    EXPECT_TRUE(window->Item<QCheckBox>(kCheckAll)->isChecked());
}

TEST_F(MainWindowTest, EnterInTheTreeTogglesTheRowAndLeavesTheWindowOpen)
{
    Open();
    window->show();
    CTreeGridWnd& tree = *window->OptionsTree();
    tree.setFocus();
    tree.setCurrentItem(Row(0, 0));
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_TRUE(Cell(0, 0).checked);
    EXPECT_TRUE(window->isVisible());
    tree.setCurrentItem(Row(5, 0));  // read-only: nothing changes
    QTest::keyClick(&tree, Qt::Key_Return);
    EXPECT_TRUE(Cell(5, 0).checked);
    EXPECT_TRUE(window->isVisible());
}

TEST_F(MainWindowTest, ColumnsFollowTheTreeWidth)
{
    Open();
    window->show();
    CMyTreeGrid& tree = *window->OptionsTree();
    EXPECT_TRUE(tree.WidthTracked());
    // The value column keeps one width, at least 80 px and as wide as its widest value or list
    // item; the caption column takes the rest but 18 px.
    const int valueWidth = tree.columnWidth(1);
    EXPECT_GE(valueWidth, 80);
    EXPECT_GE(valueWidth, tree.ValueColumnWidthNeeded());
    for (int windowWidth : {800, 1200, 700}) {
        window->resize(windowWidth, 600);
        EXPECT_EQ(tree.columnWidth(1), valueWidth);
        EXPECT_EQ(tree.columnWidth(0), tree.width() - 18 - valueWidth) << windowWidth;
    }
}

TEST_F(MainWindowTest, EnlargingTheWindowStretchesTheTreeAndKeepsTheButtonsInTheirCorners)
{
    Open();
    window->show();
    const QRect tree = window->GetDlgItem(kOptionsTree)->geometry();
    const QRect about = window->GetDlgItem(kAbout)->geometry();
    const QRect run = window->GetDlgItem(kLoopbackRun)->geometry();
    const QRect play = window->GetDlgItem(kPlayDevices)->geometry();
    window->resize(window->width() + 200, window->height() + 100);
    EXPECT_EQ(window->GetDlgItem(kOptionsTree)->geometry(), tree.adjusted(0, 0, 200, 100));
    EXPECT_EQ(window->GetDlgItem(kAbout)->geometry(), about.translated(200, 100));
    EXPECT_EQ(window->GetDlgItem(kLoopbackRun)->geometry(), run.translated(0, 100));
    EXPECT_EQ(window->GetDlgItem(kPlayDevices)->geometry(), play.adjusted(0, 0, 100, 0));
}

// The code path the "Optimization" row shows after a start is the one in use.
TEST_F(MainWindowTest, StoredCodePathIsInUseFromTheStart)
{
    WriteProfileInt("TestOptions", "Cpu", 2);
    Open();
    EXPECT_EQ(Cell(0, 4).selected, 2);
    EXPECT_EQ(ActiveCpuCodePath(), 2);
}

}  // namespace
}  // namespace apptest
