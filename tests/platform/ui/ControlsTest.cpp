/*
 * Builds controls from template entries inside a plain CWnd and checks the Qt widgets that result.
 * AddControl takes an entry of id, kind, place, text and style, and gives back the widget; the
 * tests then reach the same widget through its id, or cast it to its Qt class to read properties
 * that CWnd does not offer. Places are given in dialog units, so expected pixel values are
 * converted ones.
 */
#include "platform/ui/Controls.h"
#include "platform/ui/GlyphButton.h"

#include "tests/platform/ui/UiTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QScrollBar>

using namespace uitest;
using namespace ui;

namespace {

class ControlsTest : public UiTest {};

TEST_F(ControlsTest, EachKindBecomesItsWidgetAndCarriesItsIdAndText)
{
    CWnd w;
    struct Row {
        ControlKind kind;
        unsigned style;
        std::function<bool(QWidget*)> isExpected;
        bool hasText;
    };
    // Edit stands here twice because the style, not the kind alone, chooses the widget: kMultiLine
    // turns the one-line editor into a QPlainTextEdit. Kinds with hasText false skip the text
    // round trip below.
    const Row rows[] = {
        {ControlKind::Label, kNoStyle, [](QWidget* c) { return qobject_cast<QLabel*>(c); }, true},
        {ControlKind::GroupBox, kNoStyle, [](QWidget* c) { return qobject_cast<QGroupBox*>(c); }, true},
        {ControlKind::Button, kNoStyle, [](QWidget* c) { return qobject_cast<QPushButton*>(c); }, true},
        {ControlKind::OwnerDrawButton, kNoStyle, [](QWidget* c) { return dynamic_cast<CGlyphButton*>(c); }, true},
        {ControlKind::CheckBox, kNoStyle, [](QWidget* c) { return qobject_cast<QCheckBox*>(c); }, true},
        {ControlKind::Edit, kNoStyle, [](QWidget* c) { return qobject_cast<QLineEdit*>(c); }, true},
        {ControlKind::Edit, kMultiLine, [](QWidget* c) { return qobject_cast<QPlainTextEdit*>(c); }, true},
        {ControlKind::DropDown, kNoStyle, [](QWidget* c) { return qobject_cast<QComboBox*>(c); }, true},
        {ControlKind::DropList, kNoStyle, [](QWidget* c) { return qobject_cast<QComboBox*>(c); }, false},
        {ControlKind::ListBox, kNoStyle, [](QWidget* c) { return qobject_cast<QListWidget*>(c); }, false},
        {ControlKind::Progress, kNoStyle, [](QWidget* c) { return qobject_cast<QProgressBar*>(c); }, false},
        {ControlKind::VScrollBar, kNoStyle,
         [](QWidget* c) { return qobject_cast<QScrollBar*>(c) && static_cast<QScrollBar*>(c)->orientation() == Qt::Vertical; },
         false},
        {ControlKind::LinkButton, kNoStyle, [](QWidget* c) { return dynamic_cast<CLinkLabel*>(c); }, true},
    };
    int id = 2000;
    for (const Row& r : rows) {
        SCOPED_TRACE(static_cast<int>(r.kind));
        // The id is raised before use, so the first control gets 2001, and the checks below use
        // the same value.
        QWidget* c = w.AddControl({++id, r.kind, 0, 0, 40, 12, "", r.style});
        EXPECT_TRUE(r.isExpected(c));
        EXPECT_EQ(ControlId(c), id);
        EXPECT_EQ(KindOf(c), r.kind);
        EXPECT_EQ(w.GetDlgItem(id), c);
        if (r.hasText) {
            // Letters outside ASCII show that text survives the conversion to Qt's strings and
            // back.
            w.SetDlgItemText(id, "Текст 1");
            EXPECT_EQ(w.GetDlgItemText(id), "Текст 1");
        }
    }
    EXPECT_EQ(w.GetDlgItem(4242), nullptr);
}

TEST_F(ControlsTest, StylesOfTheTemplateApply)
{
    CWnd w;
    auto* hidden = w.AddControl({1, ControlKind::Button, 0, 0, 10, 10, "h", kHidden});
    auto* disabled = w.AddControl({2, ControlKind::Button, 0, 0, 10, 10, "d", kDisabled});
    auto* readOnly = static_cast<QLineEdit*>(w.AddControl({3, ControlKind::Edit, 0, 0, 10, 10, "", kReadOnly | kCentre}));
    auto* sorted = static_cast<QListWidget*>(w.AddControl({4, ControlKind::ListBox, 0, 0, 10, 10, "", kSorted | kMultiSelect}));
    // In Qt a child of a window that is not shown is never visible, so without this call the check
    // of the hidden button would pass whatever its style did.
    w.show();
    EXPECT_FALSE(hidden->isVisible());
    EXPECT_FALSE(disabled->isEnabled());
    EXPECT_TRUE(readOnly->isReadOnly());
    // The alignment is a set of flags that may also hold a vertical part, so only the horizontal
    // bit is tested.
    EXPECT_TRUE(readOnly->alignment() & Qt::AlignHCenter);
    EXPECT_TRUE(sorted->isSortingEnabled());
    EXPECT_EQ(sorted->selectionMode(), QAbstractItemView::MultiSelection);
}

TEST_F(ControlsTest, ToolTipsComeFromTheTextOfEachId)
{
    CWnd w;
    w.AddControl({1011, ControlKind::Button, 0, 0, 10, 10, ""});
    w.AddControl({1012, ControlKind::Button, 0, 0, 10, 10, ""});
    // The function is asked for a text by control id; an empty answer leaves the control without a
    // tool tip.
    w.EnableToolTips([](int id) { return id == 1011 ? std::string("Load test results from SAV-file") : std::string(); });
    EXPECT_EQ(w.GetDlgItem(1011)->toolTip(), QStringLiteral("Load test results from SAV-file"));
    EXPECT_TRUE(w.GetDlgItem(1012)->toolTip().isEmpty());
}

TEST_F(ControlsTest, ComboBoxesKeepOneLineAndTheirListTakesTheTemplateHeight)
{
    CWnd w;
    // The height of 82 units, about 133 pixels, is meant for the opened list, so the closed box
    // must stay far lower. The top edge converts as usual: 10 * 1.625 = 16.25, which gives 16.
    auto* combo = static_cast<QComboBox*>(w.AddControl({1, ControlKind::DropList, 10, 10, 100, 82, ""}));
    EXPECT_LT(combo->height(), 40);
    EXPECT_EQ(combo->y(), 16);
    EXPECT_GE(combo->maxVisibleItems(), 4);
}

}  // namespace
