/*
 * Builds Qt widgets from template entries and gives them a uniform id, kind and text.
 * CreateControl lets MakeWidget choose the widget class, then stores id and kind as dynamic
 * properties, places the widget and applies the disabled and hidden flags. Since id and kind live
 * on the widget itself, ControlId and KindOf need only a QWidget pointer. ControlText and
 * SetControlText probe the widget's class in a fixed order to find the right accessor.
 */
#include "platform/ui/Controls.h"

#include "platform/ui/DialogUnits.h"
#include "platform/ui/GlyphButton.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QUrl>
#include <QVariant>

namespace ui {

namespace {
constexpr const char* kIdProperty = "quonControlId";
constexpr const char* kKindProperty = "quonControlKind";

// Centring wins when both kCentre and kRight are set.
Qt::Alignment HorizontalAlignment(unsigned style)
{
    if (style & kCentre)
        return Qt::AlignHCenter;
    if (style & kRight)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

QWidget* MakeLabel(const ControlTemplate& e, QWidget* parent)
{
    auto* label = new QLabel(QString::fromUtf8(e.text), parent);
    // Plain text keeps Qt from guessing the format, so a caption with angle brackets shows
    // literally.
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(HorizontalAlignment(e.style) | ((e.style & kVCentre) ? Qt::AlignVCenter : Qt::AlignTop));
    label->setWordWrap(!(e.style & kNoWrap));
    if (e.style & kSunken) {
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        label->setLineWidth(1);
    } else if (e.style & kBorder) {
        label->setFrameStyle(QFrame::Box | QFrame::Plain);
        label->setLineWidth(1);
    }
    return label;
}

// Read-only edits show the window colour behind their text, as dialogs draw them.
void ShowReadOnlyBackground(QWidget* edit)
{
    QPalette pal = edit->palette();
    // Base is the role edits fill their background with. The palette here is a copy, so the change
    // counts only once setPalette hands it back.
    pal.setColor(QPalette::Base, pal.color(QPalette::Window));
    edit->setPalette(pal);
}

QWidget* MakeEdit(const ControlTemplate& e, QWidget* parent, bool multiLine)
{
    if (multiLine) {
        auto* edit = new QPlainTextEdit(parent);
        edit->setPlainText(QString::fromUtf8(e.text));
        edit->setReadOnly(e.style & kReadOnly);
        // Without this, Tab would insert a tab character instead of moving on to the next control.
        edit->setTabChangesFocus(true);
        // CDialogWindow::BuildWindow reads this property: where it is false, Enter in the edit
        // goes to the dialog.
        edit->setProperty("quonWantReturn", bool(e.style & kWantReturn));
        if (e.style & kReadOnly)
            ShowReadOnlyBackground(edit);
        return edit;
    }
    auto* edit = new QLineEdit(QString::fromUtf8(e.text), parent);
    edit->setAlignment(HorizontalAlignment(e.style) | Qt::AlignVCenter);
    edit->setReadOnly(e.style & kReadOnly);
    if (e.style & kPassword)
        edit->setEchoMode(QLineEdit::Password);
    if (e.style & kReadOnly)
        ShowReadOnlyBackground(edit);
    return edit;
}

QWidget* MakeButton(const ControlTemplate& e, QWidget* parent)
{
    QPushButton* button = e.kind == ControlKind::OwnerDrawButton ? new CGlyphButton(parent) : new QPushButton(parent);
    button->setText(QString::fromUtf8(e.text));
    // Enter is handled by the dialog, never by Qt's auto-default machinery.
    button->setAutoDefault(false);
    // Sets the mark that CDialogWindow::PressEnter looks for; only DefButton gets it.
    button->setDefault(e.kind == ControlKind::DefButton);
    return button;
}

QWidget* MakeCombo(const ControlTemplate& e, QWidget* parent)
{
    auto* combo = new QComboBox(parent);
    combo->setEditable(e.kind == ControlKind::DropDown);
    // NoInsert keeps Enter from adding the typed text to the list.
    if (e.kind == ControlKind::DropDown)
        combo->setInsertPolicy(QComboBox::NoInsert);
    combo->setProperty("quonSorted", bool(e.style & kSorted));
    return combo;
}

QWidget* MakeList(const ControlTemplate& e, QWidget* parent)
{
    auto* list = new QListWidget(parent);
    list->setSelectionMode((e.style & kMultiSelect) ? QAbstractItemView::MultiSelection : QAbstractItemView::SingleSelection);
    list->setSortingEnabled(e.style & kSorted);
    return list;
}

QWidget* MakeWidget(const ControlTemplate& e, QWidget* parent)
{
    switch (e.kind) {
    case ControlKind::Label:
        return MakeLabel(e, parent);
    case ControlKind::GroupBox: {
        auto* box = new QGroupBox(QString::fromUtf8(e.text), parent);
        // Clicks pass through the frame to whatever lies beneath it, so it can overlap the
        // controls it surrounds.
        box->setAttribute(Qt::WA_TransparentForMouseEvents);
        return box;
    }
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::OwnerDrawButton:
    case ControlKind::IconButton:
        return MakeButton(e, parent);
    case ControlKind::CheckBox:
        return new QCheckBox(QString::fromUtf8(e.text), parent);
    case ControlKind::Edit:
        return MakeEdit(e, parent, e.style & kMultiLine);
    case ControlKind::RichEdit:
        return MakeEdit(e, parent, true);
    case ControlKind::DropList:
    case ControlKind::DropDown:
        return MakeCombo(e, parent);
    case ControlKind::ListBox:
        return MakeList(e, parent);
    case ControlKind::Progress: {
        auto* bar = new QProgressBar(parent);
        bar->setRange(0, 100);
        bar->setValue(0);
        bar->setTextVisible(false);
        return bar;
    }
    case ControlKind::HScrollBar:
        return new QScrollBar(Qt::Horizontal, parent);
    case ControlKind::VScrollBar:
        return new QScrollBar(Qt::Vertical, parent);
    case ControlKind::Icon:
        return new QLabel(parent);
    case ControlKind::LinkButton: {
        auto* link = new CLinkLabel(parent);
        link->SetCaption(QString::fromUtf8(e.text));
        return link;
    }
    case ControlKind::Custom:
        return new QWidget(parent);
    }
    // Reached for a value outside the enumeration, so the caller still gets a widget and not null.
    return new QWidget(parent);
}

// A combo box's template height is that of its dropped list; the closed box keeps the height
// of one line and the list shows as many items as fit.
void PlaceCombo(QComboBox* combo, QRect rect)
{
    // The closed box stays within the template height. With a height of 100, a size hint of 24 and
    // a font height of 16, closed is 24, item is 18 and (100 - 24) / 18 gives 4 visible items. The
    // two max calls rule out a division by zero and keep at least one row.
    const int closed = std::min(rect.height(), combo->sizeHint().height());
    const int item = std::max(1, combo->fontMetrics().height() + 2);
    combo->setMaxVisibleItems(std::max(1, (rect.height() - closed) / item));
    combo->setGeometry(rect.x(), rect.y(), rect.width(), closed);
}
}  // namespace

void SetControlId(QWidget* control, int id) { control->setProperty(kIdProperty, id); }

int ControlId(const QWidget* control)
{
    // An unset property reads as an invalid QVariant, which keeps "no id" (-1) distinct from id 0;
    // a null control also gives -1.
    const QVariant v = control ? control->property(kIdProperty) : QVariant();
    return v.isValid() ? v.toInt() : -1;
}

ControlKind KindOf(const QWidget* control)
{
    const QVariant v = control ? control->property(kKindProperty) : QVariant();
    return v.isValid() ? static_cast<ControlKind>(v.toInt()) : ControlKind::Custom;
}

QWidget* CreateControl(const ControlTemplate& entry, QWidget* parent, QPoint origin)
{
    QWidget* w = MakeWidget(entry, parent);
    SetControlId(w, entry.id);
    w->setProperty(kKindProperty, static_cast<int>(entry.kind));
    // The origin is added in pixels, after the conversion. An entry at 7, 7 sized 50 x 14 becomes
    // 11, 11 sized 75 x 23, and an origin of 3, 3 moves it to 14, 14.
    const QRect rect = DluRectToPx(entry.x, entry.y, entry.cx, entry.cy).translated(origin);
    if (auto* combo = qobject_cast<QComboBox*>(w))
        PlaceCombo(combo, rect);
    else
        w->setGeometry(rect);
    if (entry.style & kDisabled)
        w->setEnabled(false);
    // Both calls matter: a child added to a parent already on screen stays invisible until show,
    // and one hidden explicitly stays hidden when its parent is shown.
    if (entry.style & kHidden)
        w->hide();
    else
        w->show();
    return w;
}

QString ControlText(const QWidget* control)
{
    if (auto* b = qobject_cast<const QAbstractButton*>(control))
        return b->text();
    // Must come before the QLabel test: a CLinkLabel is also a QLabel, whose text() would return
    // the link markup instead of the caption. The class has no Q_OBJECT, hence dynamic_cast.
    // SetControlText keeps the same order.
    if (auto* l = dynamic_cast<const CLinkLabel*>(control))
        return l->Caption();
    if (auto* l = qobject_cast<const QLabel*>(control))
        return l->text();
    if (auto* e = qobject_cast<const QLineEdit*>(control))
        return e->text();
    if (auto* e = qobject_cast<const QPlainTextEdit*>(control))
        return e->toPlainText();
    if (auto* g = qobject_cast<const QGroupBox*>(control))
        return g->title();
    if (auto* c = qobject_cast<const QComboBox*>(control))
        return c->currentText();
    return control ? control->windowTitle() : QString();
}

void SetControlText(QWidget* control, const QString& text)
{
    if (auto* b = qobject_cast<QAbstractButton*>(control))
        b->setText(text);
    else if (auto* l = dynamic_cast<CLinkLabel*>(control))
        l->SetCaption(text);
    else if (auto* lb = qobject_cast<QLabel*>(control))
        lb->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(control))
        e->setText(text);
    else if (auto* pe = qobject_cast<QPlainTextEdit*>(control))
        pe->setPlainText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(control))
        g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(control)) {
        // A combo box without an edit field is left unchanged, since its text is that of the
        // selected item.
        if (c->isEditable())
            c->setEditText(text);
    } else if (control)
        control->setWindowTitle(text);
}

CLinkLabel::CLinkLabel(QWidget* parent) : QLabel(parent)
{
    setTextFormat(Qt::RichText);
    setCursor(Qt::PointingHandCursor);
    // With this off, QLabel emits linkActivated for a click, which the handler below needs.
    setOpenExternalLinks(false);
    connect(this, &QLabel::linkActivated, this, [](const QString& url) { QDesktopServices::openUrl(QUrl(url)); });
}

void CLinkLabel::SetCaption(const QString& caption)
{
    caption_ = caption;
    Refresh();
}

void CLinkLabel::SetTarget(const QString& url)
{
    target_ = url;
    Refresh();
}

// Rebuilds the markup from both fields, so caption and target can be set in either order. Both are
// escaped: a caption such as "A & B" shows as typed, and a quote in the target cannot end the
// attribute.
void CLinkLabel::Refresh()
{
    const QString href = target_.isEmpty() ? QStringLiteral("#") : target_.toHtmlEscaped();
    // The two-argument arg fills both places in one pass. Chained calls would take a "%2F" inside
    // the target for the second place marker.
    setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(href, caption_.toHtmlEscaped()));
}

}  // namespace ui
