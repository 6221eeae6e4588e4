/*
 * Builds a window from a dialog template and runs it modeless through Create or modal through
 * DoModal. Both call BuildWindow first and then OnInitDialog, which loads the controls.
 * OnUnhandledCommand maps clicks on IDOK and IDCANCEL to OnOK and OnCancel, which finish in
 * EndDialog. EndDialog records the result and endRequested_, then stops the modal loop or hides
 * the window; DoModal does the teardown once the loop is over.
 */
#include "platform/ui/DialogWindow.h"

#include "platform/ui/Controls.h"
#include "platform/ui/DialogUnits.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiFont.h"
#include "platform/ui/UiState.h"
#include "platform/ui/UiText.h"

#include <QEventLoop>
#include <QGroupBox>
#include <QKeyEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QGuiApplication>
#include <QScreen>
#include <cassert>

namespace {

// A modal dialog is a dialog to the window system: window managers keep it in front of its owner
// (on X the dialog type gives it WM_TRANSIENT_FOR), as an owned window stays in front of its owner
// on Windows. Other windows are plain top-level windows (the main window may come in front of the
// results window it owns).
Qt::WindowFlags FlagsFor(unsigned style, bool modal)
{
    const Qt::WindowType type = modal ? Qt::Dialog : Qt::Window;
    if (!(style & ui::kCaption))
        return type | Qt::FramelessWindowHint;
    // CustomizeWindowHint drops the default decorations, so only the buttons named here are
    // requested.
    Qt::WindowFlags f = type | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                        Qt::WindowCloseButtonHint;
    if (style & ui::kMinimizeBox)
        f |= Qt::WindowMinimizeButtonHint;
    if (style & ui::kMaximizeBox)
        f |= Qt::WindowMaximizeButtonHint;
    return f;
}

bool DrawsOwnFrame(unsigned style) { return (style & ui::kModalFrame) && !(style & ui::kCaption); }

// The raised double edge of a dialog frame, kDialogFrameWidth pixels wide.
void DrawDialogFrame(QPainter& dc, const QRect& r, const QPalette& pal)
{
    const QColor light = pal.color(QPalette::Light);
    const QColor mid = pal.color(QPalette::Midlight);
    const QColor dark = pal.color(QPalette::Dark);
    const QColor shadow = pal.color(QPalette::Shadow);
    // The bottom and right lines come last and so own the two corners they share with the light
    // edges.
    auto edge = [&dc](QRect rect, const QColor& topLeft, const QColor& bottomRight) {
        dc.setPen(topLeft);
        dc.drawLine(rect.topLeft(), rect.topRight());
        dc.drawLine(rect.topLeft(), rect.bottomLeft());
        dc.setPen(bottomRight);
        dc.drawLine(rect.bottomLeft(), rect.bottomRight());
        dc.drawLine(rect.topRight(), rect.bottomRight());
    };
    edge(r, mid, shadow);
    // The second ring lies one pixel inside the first. The third pixel of the frame width keeps
    // the background.
    edge(r.adjusted(1, 1, -1, -1), light, dark);
}

}  // namespace

CDialogWindow::CDialogWindow(const ui::DialogTemplate& dialogTemplate, CWnd* parent)
    : template_(dialogTemplate), parent_(parent)
{
}

CDialogWindow::~CDialogWindow()
{
    if (modalLoop_)
        modalLoop_->exit();
}

QSize CDialogWindow::TemplateClientSize() const
{
    const QRect r = ui::DluRectToPx(0, 0, template_.cx, template_.cy);
    return r.size();
}

void CDialogWindow::BuildWindow(QWidget* owner, bool modal)
{
    const unsigned style = template_.style;
    // Passing the flags along with the parent keeps this a top-level window that is owned, not
    // embedded.
    setParent(owner ? owner->window() : nullptr, FlagsFor(style, modal));

    // Set before the controls are added, so they inherit the font and combo boxes take their
    // closed height from it.
    setFont(ui::DialogFont());
    // A self-drawn frame lies inside the widget, so the window grows by it on both sides: 200 x
    // 100 units give 300 x 163 px of client area and a window of 306 x 169.
    const int frame = DrawsOwnFrame(style) ? ui::kDialogFrameWidth : 0;
    SetClientOrigin(QPoint(frame, frame));
    resize(TemplateClientSize() + QSize(2 * frame, 2 * frame));
    SetWindowText(template_.caption ? template_.caption : "");
    for (const ui::ControlTemplate& entry : template_.controls)
        AddControl(entry);
    // Group boxes lie below the controls they frame.
    for (QObject* child : children()) {
        if (auto* box = qobject_cast<QGroupBox*>(child))
            box->lower();
        // A multi-line edit would consume Enter itself, so eventFilter watches those that do not
        // want it.
        if (auto* text = qobject_cast<QPlainTextEdit*>(child); text && !text->property("quonWantReturn").toBool())
            text->installEventFilter(this);
    }
    // Has to follow the resize above, since it freezes the current size.
    if (!(style & ui::kResizable))
        setFixedSize(size());
    if (style & ui::kCentred) {
        QScreen* screen = owner ? owner->screen() : nullptr;
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            move(area.x() + (area.width() - width()) / 2, area.y() + (area.height() - height()) / 2);
        }
    }
}

bool CDialogWindow::Create(CWnd* parent)
{
    assert(!created_ && "a dialog object creates one window");
    QWidget* owner = parent ? static_cast<QWidget*>(parent) : ui::DefaultOwner();
    // The default owner can be this very window, which cannot be its own parent.
    if (owner == this)
        owner = nullptr;
    BuildWindow(owner, false);
    created_ = true;
    OnInitDialog();
    // OnInitDialog may already have ended or destroyed the dialog; showing it then would bring it
    // back.
    if ((template_.style & ui::kVisible) && !IsWindowDestroyed() && !endRequested_)
        show();
    return true;
}

int CDialogWindow::DoModal()
{
    QWidget* owner = parent_ ? static_cast<QWidget*>(parent_.data()) : ui::DefaultOwner();
    if (owner == this)
        owner = nullptr;
    // Stays the result when the loop finishes without a call to EndDialog.
    modalResult_ = -1;
    // Cleared before OnInitDialog, so that an EndDialog made in there is remembered and the loop
    // below is skipped.
    endRequested_ = false;
    if (!created_) {
        BuildWindow(owner, true);
        created_ = true;
        OnInitDialog();
    }
    QEventLoop loop;
    modalLoop_ = &loop;
    if (!endRequested_ && !IsWindowDestroyed())
        ui::RunModal(this, owner, loop);
    // The loop is a local object, so the pointer must not outlive it.
    modalLoop_ = nullptr;
    DestroyWindow();
    // The object may outlive its owner (dialogs live on the caller's stack): detach it.
    setParent(nullptr);
    return modalResult_;
}

// Result and flag are set before the loop is told to exit, because DoModal returns modalResult_
// afterwards. A modeless window is only hidden, not destroyed.
void CDialogWindow::EndDialog(int result)
{
    modalResult_ = result;
    endRequested_ = true;
    if (modalLoop_)
        modalLoop_->exit();
    else
        hide();
}

bool CDialogWindow::UpdateData(bool saveAndValidate)
{
    QuietNotifications quiet(*this);
    ui::DataExchange dx(*this, saveAndValidate);
    try {
        // The first failure unwinds out of DoDataExchange: members read before it keep their new
        // values, later ones are not read.
        DoDataExchange(dx);
    } catch (const ui::DataExchangeFailure&) {
        return false;
    }
    return true;
}

// Neither Create nor DoModal looks at the returned value. An override that skips this version must
// load the controls itself.
bool CDialogWindow::OnInitDialog()
{
    UpdateData(false);
    return true;
}

void CDialogWindow::OnOK()
{
    // When validation fails the dialog stays open, with the focus on the refused control.
    if (UpdateData(true))
        EndDialog(ui::IDOK);
}

void CDialogWindow::OnCancel() { EndDialog(ui::IDCANCEL); }

// A dialog without a Cancel control can still be cancelled; a disabled one blocks both Escape and
// the close box.
bool CDialogWindow::CancelAllowed() const
{
    const QWidget* cancel = GetDlgItem(ui::IDCANCEL);
    return !cancel || cancel->isEnabled();
}

void CDialogWindow::OnClose()
{
    if (CancelAllowed())
        SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
}

bool CDialogWindow::OnUnhandledCommand(int id, ui::Notify code)
{
    // Other notifications from controls with these ids are reported as unhandled.
    if (code != ui::Notify::Clicked)
        return false;
    if (id == ui::IDOK) {
        OnOK();
        return true;
    }
    if (id == ui::IDCANCEL) {
        OnCancel();
        return true;
    }
    return false;
}

// A focused, enabled push button goes first, then the default button, and IDOK is sent only when
// there is no default button. A disabled or hidden default button uses up Enter without any
// effect, so the dialog cannot be confirmed around it.
void CDialogWindow::PressEnter()
{
    if (auto* focused = qobject_cast<QPushButton*>(focusWidget()); focused && focused->isEnabled()) {
        focused->click();
        return;
    }
    for (QObject* child : children()) {
        auto* button = qobject_cast<QPushButton*>(child);
        if (button && button->isDefault() && !button->isWindow()) {
            if (button->isEnabled() && button->isVisible())
                button->click();
            return;
        }
    }
    SendCommand(ui::IDOK, ui::Notify::Clicked);
}

void CDialogWindow::keyPressEvent(QKeyEvent* e)
{
    // Combinations with Ctrl, Alt or Meta go to the base class. The keypad modifier is let through
    // because the numeric Enter key carries it.
    if (e->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier)) {
        CWnd::keyPressEvent(e);
        return;
    }
    switch (e->key()) {
    case Qt::Key_Escape:
        // Escape is consumed even when cancelling is not allowed.
        if (CancelAllowed())
            SendCommand(ui::IDCANCEL, ui::Notify::Clicked);
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        PressEnter();
        return;
    default:
        CWnd::keyPressEvent(e);
    }
}

bool CDialogWindow::eventFilter(QObject* watched, QEvent* e)
{
    // Multi-line edits without "want return": Enter belongs to the dialog.
    if (e->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(e);
        // Ctrl+Enter is left to the edit.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !(key->modifiers() & Qt::ControlModifier)) {
            // Returning true keeps the key from the edit; while input is blocked, no button is
            // pressed either.
            if (IsInputBlocked(this))
                return true;
            PressEnter();
            return true;
        }
    }
    return CWnd::eventFilter(watched, e);
}

void CDialogWindow::changeEvent(QEvent* e)
{
    CWnd::changeEvent(e);
    if (e->type() == QEvent::WindowTitleChange && isWindow())
        ui::FitWidthToTitle(this);
}

void CDialogWindow::paintEvent(QPaintEvent* e)
{
    // The base class paints first, so that its background does not cover the frame.
    CWnd::paintEvent(e);
    if (DrawsOwnFrame(template_.style)) {
        QPainter dc(this);
        DrawDialogFrame(dc, rect(), palette());
    }
}
