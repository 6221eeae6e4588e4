// Every dialog template laid out offscreen in every shipped language: each static text, check
// box, push button and group title must fit its control with the font in use, and so must every
// caption and value of a tree grid (the main window's options) fit its column, every slot name of
// the results window its name box, and every title its title bar. The windows are listed in
// DialogLayoutRegistry.cpp.
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QStyleOptionFrame>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QPointer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QStyle>
#include <QRadioButton>
#include <QAbstractTextDocumentLayout>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTextBlock>
#include <QTextLayout>
#include <cmath>
#include <sstream>
#include <vector>

#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ModelessDlg.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/Wnd.h"
#include "app/TreeGrid.h"
#include "results/ResultsDlg.h"
#include "tests/app/DialogLayoutRegistry.h"
#include "tests/app/MainWindowSupport.h"

namespace apptest {
namespace {

// The text as shown: mnemonic ampersands dropped.
QString Shown(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

int TextWidth(const QWidget* w, const QString& text) { return QFontMetrics(w->font()).horizontalAdvance(Shown(text)); }

// Why the control's text does not fit, or empty when it does.
std::string Misfit(const QWidget* w)
{
    std::ostringstream why;
    if (const auto* label = qobject_cast<const QLabel*>(w)) {
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        if (label->wordWrap()) {
            const int needed = label->heightForWidth(label->width());
            if (needed > label->height())
                why << "needs " << needed << " px of height, has " << label->height();
        } else if (!ui::LabelTextFits(label)) {
            why << "needs " << TextWidth(label, label->text()) << " px, has " << label->contentsRect().width();
        }
    } else if (const auto* check = qobject_cast<const QCheckBox*>(w)) {
        if (!check->text().isEmpty() && check->sizeHint().width() > check->width())
            why << "needs " << check->sizeHint().width() << " px, has " << check->width();
    } else if (const auto* radio = qobject_cast<const QRadioButton*>(w)) {
        if (!radio->text().isEmpty() && radio->sizeHint().width() > radio->width())
            why << "needs " << radio->sizeHint().width() << " px, has " << radio->width();
    } else if (const auto* button = qobject_cast<const QPushButton*>(w)) {
        constexpr int kButtonPadding = 8;  // frame and a little air on both sides
        const int needed = TextWidth(button, button->text()) + kButtonPadding +
                           (button->icon().isNull() ? 0 : button->iconSize().width() + 4);
        if (!button->text().isEmpty() && needed > button->width())
            why << "needs " << needed << " px, has " << button->width();
    } else if (const auto* edit = qobject_cast<const QLineEdit*>(w)) {
        if (edit->text().isEmpty())
            return {};
        QStyleOptionFrame option;
        option.initFrom(edit);
        option.lineWidth = edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit) : 0;
        const QRect contents =
            edit->style()->subElementRect(QStyle::SE_LineEditContents, &option, edit).marginsRemoved(edit->textMargins());
        constexpr int kInnerMargin = 2;  // the line edit's own space on each side of its text
        const int has = contents.width() - 2 * kInnerMargin;
        const int needed = QFontMetrics(edit->font()).horizontalAdvance(edit->text());
        if (needed > has)
            why << "needs " << needed << " px, has " << has;
    } else if (const auto* box = qobject_cast<const QPlainTextEdit*>(w)) {
        // Text taller than a box that offers no scroll bar to reach the rest.
        const QScrollBar* bar = box->verticalScrollBar();
        if (box->isReadOnly() && bar->maximum() > 0 && !bar->isVisible())
            why << "needs " << bar->maximum() + bar->pageStep() << " lines of height, has " << bar->pageStep();
    } else if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        // Every item, since the user may choose any: the widest one sets the combo's size hint.
        if (combo->count() > 0 && combo->sizeHint().width() > combo->width())
            why << "needs " << combo->sizeHint().width() << " px, has " << combo->width();
    } else if (const auto* group = qobject_cast<const QGroupBox*>(w)) {
        constexpr int kTitleInset = 16;  // the frame's corner before the title and after it
        const int needed = TextWidth(group, group->title()) + kTitleInset;
        if (!group->title().isEmpty() && needed > group->width())
            why << "needs " << needed << " px, has " << group->width();
    }
    return why.str();
}

std::string TextOf(const QWidget* w)
{
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(w))
        return box->toPlainText().toStdString();
    if (const auto* edit = qobject_cast<const QLineEdit*>(w))
        return edit->text().toStdString();
    if (const auto* combo = qobject_cast<const QComboBox*>(w)) {
        QString widest;
        for (int i = 0; i < combo->count(); ++i)
            if (QFontMetrics(combo->font()).horizontalAdvance(combo->itemText(i)) >
                QFontMetrics(combo->font()).horizontalAdvance(widest))
                widest = combo->itemText(i);
        return widest.toStdString();
    }
    if (const auto* label = qobject_cast<const QLabel*>(w))
        return label->text().toStdString();
    if (const auto* button = qobject_cast<const QAbstractButton*>(w))
        return button->text().toStdString();
    if (const auto* group = qobject_cast<const QGroupBox*>(w))
        return group->title().toStdString();
    return {};
}

// Every cell of a tree grid whose text does not fit its column (values: every item of a list,
// since the user may choose any), as "row: why" lines.
void TreeMisfits(const CTreeGridWnd& tree, const QModelIndex& parent, std::vector<std::string>& out)
{
    const QAbstractItemModel& model = *tree.model();
    QStyleOptionViewItem option;
    option.initFrom(&tree);
    option.font = tree.font();
    option.fontMetrics = QFontMetrics(tree.font());
    const int icon = tree.style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, &tree);
    option.decorationSize = tree.iconSize().isValid() ? tree.iconSize() : QSize(icon, icon);
    for (int row = 0; row < model.rowCount(parent); ++row) {
        for (int column = 0; column < 2; ++column) {
            const QModelIndex index = model.index(row, column, parent);
            const QString shown = index.data(Qt::DisplayRole).toString();
            const int hint = tree.itemDelegate()->sizeHint(option, index).width();
            const int has = tree.visualRect(index).width();
            QStringList texts{shown};
            if (const QTreeWidgetItem* item = tree.RowOf(index); item && column == 1)
                for (const std::string& choice : tree.Cell(item).items)
                    texts << QString::fromStdString(choice);
            for (const QString& text : texts) {
                const int needed = hint - option.fontMetrics.horizontalAdvance(shown) +
                                   option.fontMetrics.horizontalAdvance(text);
                if (!text.isEmpty() && needed > has)
                    out.push_back("row \"" + model.index(row, 0, parent).data().toString().toStdString() + "\" column " +
                                  std::to_string(column) + " \"" + text.toStdString() + "\": needs " +
                                  std::to_string(needed) + " px, has " + std::to_string(has));
            }
        }
        TreeMisfits(tree, model.index(row, 0, parent), out);
    }
}

// The slot names a results window shows: the empty slots' name, a device name as the program
// offers it and the longest name it offers (60 characters). Each must show whole in its box.
void SlotNameMisfits(CResultsDlg& window, std::vector<std::string>& out)
{
    const std::string offered[] = {
        window.Slot(0).name,
        "[ALSA] HDA Intel PCH: ALC1220 Analog (hw:0,0)",
        "[PulseAudio] Built-in Audio Analog Stereo + USB Audio Codec",
    };
    const int slot = 1;
    const int id = resultswin::kNameEdits[slot];
    auto* edit = window.Item<QPlainTextEdit>(id);
    for (const std::string& name : offered) {
        window.Slot(slot).name = name;
        window.RefreshSlotInfo();
        QCoreApplication::processEvents();
        const QString shown = edit->toPlainText();
        // The edit's own layout of its lines (laid out on asking), in its font; the last block's
        // rectangle holds the bottom margin, the top one comes first.
        int lines = 0;
        double height = edit->document()->documentMargin();
        for (QTextBlock b = edit->document()->begin(); b.isValid(); b = b.next()) {
            height += edit->document()->documentLayout()->blockBoundingRect(b).height();
            lines += b.layout()->lineCount();
        }
        const int needed = static_cast<int>(std::ceil(height));
        const int has = edit->viewport()->height();
        if (shown.toStdString() != name || needed > has || edit->verticalScrollBar()->value() != 0)
            out.push_back("slot name \"" + name + "\" shows as \"" + shown.toStdString() + "\" in " +
                          std::to_string(lines) + " lines: needs " + std::to_string(needed) + " px of height, has " +
                          std::to_string(has));
    }
    window.Slot(slot).name = offered[0];
    window.RefreshSlotInfo();
}

// Fails for every control of the window whose text does not fit; where names the window and the
// state it is in.
void ControlMisfits(const QWidget& window, const std::string& where)
{
    for (const QWidget* control : window.findChildren<QWidget*>()) {
        if (ui::ControlId(control) == 0 || !control->isVisible())
            continue;
        const std::string why = Misfit(control);
        EXPECT_TRUE(why.empty()) << where << ", control " << ui::ControlId(control) << " \"" << TextOf(control)
                                 << "\": " << why;
    }
}

// Why the window's title does not show whole in its title bar on a desktop (a bold title of about
// 15 px beside the window's icon and three buttons of about 32 px), or empty when it does.
std::string TitleMisfit(const QWidget& window)
{
    if (window.windowTitle().isEmpty() || (window.windowFlags() & Qt::FramelessWindowHint))
        return {};
    QFont font = window.font();
    font.setPixelSize(15);
    font.setBold(true);
    const int needed = QFontMetrics(font).horizontalAdvance(window.windowTitle()) + 4 * 32;
    if (needed <= window.width())
        return {};
    return "title \"" + window.windowTitle().toStdString() + "\" needs " + std::to_string(needed) + " px, has " +
           std::to_string(window.width());
}

bool SelectLanguage(const std::string& name)
{
    WriteProfileString("TestOptions", "Language", name);
    if (!EnumerateLanguages(SourceLanguageFolder().c_str()))
        return false;
    for (int i = 0; i < LanguageCount; ++i)
        if (name == LanguageNames[i])
            return LoadLanguage(i);
    return false;
}

class DialogLayoutTest : public MainWindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(DialogLayoutTest, EveryLabelFitsItsControl)
{
    ASSERT_TRUE(SelectLanguage(GetParam()));
    CWnd owner;
    owner.resize(300, 200);
    owner.show();
    for (const DialogEntry& entry : DialogRegistry()) {
        SCOPED_TRACE(entry.name);
        // Each window in the language's texts: closing the main window frees them.
        ASSERT_TRUE(SelectLanguage(GetParam()));
        QPointer<CDialogWindow> window = entry.make(&owner);
        ASSERT_NE(window, nullptr);
        if (auto* main = dynamic_cast<TestMainWindow*>(window.data()))
            main->languageFolder = SourceLanguageFolder();
        ASSERT_TRUE(window->Create(nullptr));
        window->show();
        QCoreApplication::processEvents();
        const std::string where = entry.name + " (" + GetParam() + ")";
        ControlMisfits(*window, where);
        for (const ShownState& state : entry.states) {
            state.show(*window);
            QCoreApplication::processEvents();
            ControlMisfits(*window, where + ", " + state.name);
        }
        std::vector<std::string> misfits;
        if (const std::string why = TitleMisfit(*window); !why.empty())
            misfits.push_back(why);
        for (const CTreeGridWnd* tree : window->findChildren<CTreeGridWnd*>()) {
            TreeMisfits(*tree, QModelIndex(), misfits);
            const int right = tree->header()->sectionViewportPosition(1) + tree->header()->sectionSize(1);
            if (right > tree->viewport()->width())
                misfits.push_back("value column ends at " + std::to_string(right) + " px, the view at " +
                                  std::to_string(tree->viewport()->width()));
        }
        if (auto* results = dynamic_cast<CResultsDlg*>(window.data()))
            SlotNameMisfits(*results, misfits);
        // A picture of each window as last checked, to look at.
        SaveScreenshot(*window, ("layout-" + std::string(GetParam()) + "-" + entry.name + ".png").c_str());
        for (const std::string& why : misfits)
            ADD_FAILURE() << entry.name << " (" << GetParam() << "): " << why;
        const bool deletesItself = dynamic_cast<CModelessDlg*>(window.data()) != nullptr;
        window->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (window && !deletesItself)
            delete window.data();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

INSTANTIATE_TEST_SUITE_P(Languages, DialogLayoutTest, ::testing::Values("English", "Russian"),
                         [](const ::testing::TestParamInfo<const char*>& p) { return std::string(p.param); });

}  // namespace
}  // namespace apptest
