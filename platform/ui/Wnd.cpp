/*
 * Implements the window base class on top of QWidget and turns Qt's signals and events into calls
 * of registered handlers or virtual hooks. Control signals are wired by RouteControl and pass
 * through Dispatch or Scroll, which look the handler up by control id; posted messages arrive in
 * event and go on to SendMessage, and Qt timer events go to DispatchTimer. Closing runs from
 * closeEvent through OnClose to DestroyWindow, which sets destroyed_. That flag then stops
 * commands, scrolls, timer ticks and posted messages, although the C++ object may live on.
 */
#include "platform/ui/Wnd.h"

#include "platform/ui/Controls.h"
#include "platform/ui/NotifyBridge.h"
#include "platform/ui/UiState.h"
#include "platform/ui/UiText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QThread>
#include <QTimerEvent>
#include <QWindow>
#include <cassert>

namespace {

// A window message queued by PostMessage.
class WindowMessageEvent : public QEvent {
public:
    WindowMessageEvent(unsigned message, ui::WParam w, ui::LParam l)
        : QEvent(EventType()), message(message), wParam(w), lParam(l) {}
    static QEvent::Type EventType()
    {
        // Registered once, on first use. PostMessage may get here from several threads, and the
        // initialisation of a function-local static is thread-safe.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }
    unsigned message;
    ui::WParam wParam;
    ui::LParam lParam;
};

int ScrollCode(int sliderAction)
{
    switch (sliderAction) {
    case QAbstractSlider::SliderSingleStepSub:
        return ui::SB_LINEUP;
    case QAbstractSlider::SliderSingleStepAdd:
        return ui::SB_LINEDOWN;
    case QAbstractSlider::SliderPageStepSub:
        return ui::SB_PAGEUP;
    case QAbstractSlider::SliderPageStepAdd:
        return ui::SB_PAGEDOWN;
    case QAbstractSlider::SliderToMinimum:
        return ui::SB_TOP;
    case QAbstractSlider::SliderToMaximum:
        return ui::SB_BOTTOM;
    case QAbstractSlider::SliderMove:
        return ui::SB_THUMBTRACK;
    default:
        // No scroll code fits, as with SliderNoAction; Scroll drops negative codes.
        return -1;
    }
}

}  // namespace

bool IsInputBlocked(const QWidget* window)
{
    // A top-level widget that is not a CWnd gives null here and so counts as not blocked. A
    // destroyed window counts as blocked even if it was never disabled.
    auto* wnd = dynamic_cast<const CWnd*>(window);
    return wnd && (wnd->inputDisabled_ || wnd->destroyed_);
}

CWnd::CWnd(QWidget* parent, Qt::WindowFlags flags) : QWidget(parent, flags) { ui::InstallInputGate(); }

CWnd::~CWnd() { StopAllTimers(); }

bool CWnd::EnableWindow(bool enable)
{
    const bool wasDisabled = !IsWindowEnabled();
    // A top-level window only records the flag, because setEnabled(false) would also disable and
    // grey its children. A child window takes Qt's own enabled state.
    if (isWindow())
        inputDisabled_ = !enable;
    else
        setEnabled(enable);
    return wasDisabled;
}

bool CWnd::IsWindowEnabled() const { return isWindow() ? !inputDisabled_ : isEnabled(); }

bool CWnd::ShowWindow(int showCommand)
{
    const bool wasVisible = isVisible();
    switch (showCommand) {
    case ui::SW_HIDE:
        hide();
        return wasVisible;
    case ui::SW_SHOWMINIMIZED:
    case ui::SW_MINIMIZE:
        showMinimized();
        return wasVisible;
    case ui::SW_SHOWMAXIMIZED:
        showMaximized();
        break;
    case ui::SW_SHOWNOACTIVATE:
    case ui::SW_SHOWNA:
        // The attribute is set for this one show only and cleared again, so that a later
        // ShowWindow can activate the window. These commands return early to skip the raise and
        // activation below.
        setAttribute(Qt::WA_ShowWithoutActivating);
        show();
        setAttribute(Qt::WA_ShowWithoutActivating, false);
        return wasVisible;
    case ui::SW_SHOWNORMAL:
    case ui::SW_RESTORE:
        showNormal();
        break;
    default:
        show();
        break;
    }
    if (isWindow()) {
        raise();
        activateWindow();
    }
    return wasVisible;
}

bool CWnd::DestroyWindow()
{
    if (destroyed_)
        return false;
    // Set before any hook runs: a nested DestroyWindow call from OnDestroy or from an owned window
    // then returns false instead of running the sequence twice.
    destroyed_ = true;
    StopAllTimers();
    // Windows this one owns go first, as their owner is still whole.
    const auto kids = children();
    // The loop walks a copy of the child list, since an owned window that deletes itself in
    // PostNcDestroy also leaves the list of children. Owned windows that are not CWnd have no
    // destroy sequence and are just hidden.
    for (QObject* child : kids) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || !w->isWindow())
            continue;
        if (auto* owned = dynamic_cast<CWnd*>(w))
            owned->DestroyWindow();
        else
            w->hide();
    }
    OnDestroy();
    hide();
    // Must stay the last step: an override may delete the object, so no member may be touched
    // after it.
    PostNcDestroy();
    return true;
}

void CWnd::SetWindowText(const std::string& text) { setWindowTitle(ui::ToQt(text)); }
std::string CWnd::GetWindowText() const { return ui::FromQt(windowTitle()); }

void CWnd::RepaintNow()
{
    if (isVisible())
        repaint();
}

void CWnd::WaitUntilShown()
{
    QWindow* handle = windowHandle();
    if (!isVisible() || !handle)
        return;
    // Held for the whole wait, so that the event passes below deliver no notify messages into the
    // work that is still running. The loop ends as soon as the window is exposed, or after 200 ms.
    NotifyBridge::Hold hold;
    QElapsedTimer clock;
    clock.start();
    while (!handle->isExposed() && clock.elapsed() < 200)
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 20);
}

void CWnd::Invalidate() { update(); }

// With duplicate ids the first child in Qt's child order wins. Owned windows are Qt children too,
// so they are skipped here.
QWidget* CWnd::GetDlgItem(int id) const
{
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (w && !w->isWindow() && ui::ControlId(w) == id)
            return w;
    }
    return nullptr;
}

void CWnd::SetDlgItemText(int id, const std::string& text)
{
    if (QWidget* w = GetDlgItem(id)) {
        // Setting the text of a multi-line box emits textChanged just as typing does; the guard
        // raises quiet_ so that RouteControl's lambda ignores it.
        QuietNotifications quiet(*this);
        ui::SetControlText(w, ui::ToQt(text));
    }
}

std::string CWnd::GetDlgItemText(int id) const { return ui::FromQt(ui::ControlText(GetDlgItem(id))); }

void CWnd::SetDlgItemInt(int id, int value) { SetDlgItemText(id, std::to_string(value)); }

void CWnd::CheckDlgButton(int id, bool checked)
{
    // setChecked does not emit clicked, so no Clicked handler runs. A missing control or one that
    // is not a button is left alone.
    if (auto* b = Item<QAbstractButton>(id))
        b->setChecked(checked);
}

bool CWnd::IsDlgButtonChecked(int id) const
{
    auto* b = Item<QAbstractButton>(id);
    return b && b->isChecked();
}

void CWnd::EnableDlgItem(int id, bool enable)
{
    if (QWidget* w = GetDlgItem(id))
        w->setEnabled(enable);
}

QWidget* CWnd::AddControl(const ui::ControlTemplate& entry)
{
    QWidget* w = ui::CreateControl(entry, this, clientOrigin_);
    RouteControl(w);
    // Four zero shares mean that the control stays put, so it needs no entry. Otherwise its
    // geometry and the window size at this moment become the base that resizeEvent measures from.
    const bool anchored = entry.topLeft.x || entry.topLeft.y || entry.bottomRight.x || entry.bottomRight.y;
    if (anchored)
        anchors_.push_back({w, w->geometry(), size(), entry.topLeft, entry.bottomRight});
    return w;
}

QWidget* CWnd::SubclassDlgItem(int id, QWidget* replacement)
{
    QWidget* old = GetDlgItem(id);
    assert(old && replacement && old != replacement);
    replacement->setParent(this);
    replacement->setGeometry(old->geometry());
    replacement->setEnabled(old->isEnabled());
    // isHidden is asked rather than isVisible, because isVisible is false for all children while
    // the window itself is not yet shown.
    replacement->setVisible(!old->isHidden());
    replacement->setProperty("quonControlKind", old->property("quonControlKind"));
    ui::SetControlText(replacement, ui::ControlText(old));
    ui::SetControlId(replacement, id);
    replacement->stackUnder(old);
    // Must come before the delete: the entries hold QPointers, which turn null when the old
    // control dies and would then no longer match it.
    for (AnchorEntry& a : anchors_) {
        if (a.control == old)
            a.control = replacement;
    }
    delete old;
    RouteControl(replacement);
    return replacement;
}

void CWnd::SetAnchor(int id, ui::Anchor topLeft, ui::Anchor bottomRight)
{
    QWidget* w = GetDlgItem(id);
    if (!w)
        return;
    // The old entry is dropped so that growth counts from the present geometry and window size.
    std::erase_if(anchors_, [w](const AnchorEntry& a) { return a.control == w; });
    anchors_.push_back({w, w->geometry(), size(), topLeft, bottomRight});
}

void CWnd::OnCommand(int id, ui::Notify code, CommandHandler handler) { commands_[{id, code}] = std::move(handler); }
void CWnd::OnScroll(int id, ScrollHandler handler) { scrolls_[id] = std::move(handler); }
void CWnd::OnMessage(unsigned message, MessageHandler handler) { messages_[message] = std::move(handler); }

bool CWnd::SendCommand(int id, ui::Notify code) { return Dispatch(id, code); }

bool CWnd::Dispatch(int id, ui::Notify code)
{
    if (destroyed_)
        return false;
    const ui::AskingWindowScope asking(this);
    const auto it = commands_.find({id, code});
    if (it != commands_.end()) {
        // A copy: the handler may replace itself or destroy the window.
        CommandHandler handler = it->second;
        handler();
        return true;
    }
    return OnUnhandledCommand(id, code);
}

ui::LResult CWnd::SendMessage(unsigned message, ui::WParam wParam, ui::LParam lParam)
{
    assert(QThread::currentThread() == thread());
    const ui::AskingWindowScope asking(this);
    const auto it = messages_.find(message);
    if (it != messages_.end()) {
        // Copied for the same reason as in Dispatch: the handler may replace its own map entry
        // while it runs.
        MessageHandler handler = it->second;
        return handler(wParam, lParam);
    }
    return DefWindowProc(message, wParam, lParam);
}

bool CWnd::PostMessage(unsigned message, ui::WParam wParam, ui::LParam lParam)
{
    // postEvent may be called from any thread and takes ownership of the event, which Qt deletes
    // after delivery.
    QCoreApplication::postEvent(this, new WindowMessageEvent(message, wParam, lParam));
    return true;
}

void CWnd::SetTimer(int id, int periodMs)
{
    KillTimer(id);
    TimerSlot slot;
    slot.period = std::max(periodMs, 1);
    // With manual timers the slot keeps qtId 0: the timer counts as running and has a period, but
    // ticks only through DispatchTimer.
    if (!ui::ManualTimers())
        slot.qtId = startTimer(slot.period);
    timers_[id] = slot;
}

bool CWnd::KillTimer(int id)
{
    const auto it = timers_.find(id);
    if (it == timers_.end())
        return false;
    if (it->second.qtId)
        killTimer(it->second.qtId);
    timers_.erase(it);
    return true;
}

int CWnd::TimerPeriod(int id) const
{
    const auto it = timers_.find(id);
    return it == timers_.end() ? 0 : it->second.period;
}

bool CWnd::DispatchTimer(int id)
{
    if (destroyed_ || !timers_.count(id))
        return false;
    OnTimer(id);
    return true;
}

void CWnd::StopAllTimers()
{
    for (const auto& [id, slot] : timers_) {
        if (slot.qtId)
            killTimer(slot.qtId);
    }
    timers_.clear();
}

void CWnd::EnableToolTips(const std::function<std::string(int id)>& textForId)
{
    for (QObject* child : children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w || w->isWindow() || ui::ControlId(w) < 0)
            continue;
        const std::string text = textForId(ui::ControlId(w));
        if (!text.empty())
            w->setToolTip(ui::ToQt(text));
    }
}

void CWnd::OnClose() { DestroyWindow(); }

void CWnd::RouteControl(QWidget* control)
{
    if (auto* button = qobject_cast<QAbstractButton*>(control)) {
        // The id is read when the signal fires, not when it is connected. clicked, activated and
        // textEdited come from user actions, not from setting a value in code, so these routes
        // need no quiet_ check.
        connect(button, &QAbstractButton::clicked, this, [this, button] { Dispatch(ui::ControlId(button), ui::Notify::Clicked); });
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
        connect(combo, &QComboBox::activated, this, [this, combo] { Dispatch(ui::ControlId(combo), ui::Notify::SelChange); });
        if (combo->lineEdit()) {
            connect(combo->lineEdit(), &QLineEdit::textEdited, this,
                    [this, combo] { Dispatch(ui::ControlId(combo), ui::Notify::EditChange); });
        }
    } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
        connect(edit, &QLineEdit::textEdited, this, [this, edit] { Dispatch(ui::ControlId(edit), ui::Notify::EditChange); });
    } else if (auto* text = qobject_cast<QPlainTextEdit*>(control)) {
        // Only the user's typing counts: the text box has the focus while the user types.
        connect(text, &QPlainTextEdit::textChanged, this, [this, text] {
            if (!quiet_ && text->hasFocus())
                Dispatch(ui::ControlId(text), ui::Notify::EditChange);
        });
    } else if (auto* list = qobject_cast<QListWidget*>(control)) {
        // Unlike activated of a combo box, itemSelectionChanged also fires for changes made by
        // code, hence the checks of quiet_ and focus.
        connect(list, &QListWidget::itemSelectionChanged, this, [this, list] {
            if (!quiet_ && list->hasFocus())
                Dispatch(ui::ControlId(list), ui::Notify::SelChange);
        });
        connect(list, &QListWidget::itemDoubleClicked, this,
                [this, list] { Dispatch(ui::ControlId(list), ui::Notify::DoubleClicked); });
    } else if (auto* bar = qobject_cast<QScrollBar*>(control)) {
        connect(bar, &QAbstractSlider::actionTriggered, this, [this, bar](int action) { Scroll(bar, ScrollCode(action)); });
        connect(bar, &QAbstractSlider::sliderReleased, this, [this, bar] { Scroll(bar, ui::SB_THUMBPOSITION); });
    }
}

void CWnd::Scroll(QWidget* bar, int code)
{
    const auto it = scrolls_.find(ui::ControlId(bar));
    if (code < 0 || destroyed_ || it == scrolls_.end())
        return;
    const ui::AskingWindowScope asking(this);
    ScrollHandler handler = it->second;
    // sliderPosition is read because actionTriggered is emitted after the slider position has
    // moved but before value() follows; value() would still give the old position.
    handler(code, static_cast<QScrollBar*>(bar)->sliderPosition());
}

bool CWnd::event(QEvent* e)
{
    // Its input, close box, messages and timers: what the window's code shows belongs to it.
    const ui::AskingWindowScope asking(this);
    if (e->type() == WindowMessageEvent::EventType()) {
        const auto* m = static_cast<WindowMessageEvent*>(e);
        // A message that was still queued when the window was destroyed is swallowed here, yet
        // reported as handled.
        if (!destroyed_)
            SendMessage(m->message, m->wParam, m->lParam);
        return true;
    }
    return QWidget::event(e);
}

void CWnd::paintEvent(QPaintEvent*)
{
    QPainter dc(this);
    OnPaint(dc);
}

void CWnd::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    for (const AnchorEntry& a : anchors_) {
        if (!a.control)
            continue;
        // Growth is measured from the base size, not the previous size, so rounding does not add
        // up over many resizes. Example: base x 10, width 80, shares 0 and 100, window grown from
        // 400 to 500: dx is 100, left stays 10, right becomes 90 + 100 = 190, and the width is
        // 180.
        const int dx = width() - a.baseSize.width();
        const int dy = height() - a.baseSize.height();
        const int left = a.base.left() + dx * a.topLeft.x / 100;
        const int top = a.base.top() + dy * a.topLeft.y / 100;
        // Computed as x plus width because QRect::right() is one less than that.
        const int right = a.base.x() + a.base.width() + dx * a.bottomRight.x / 100;
        const int bottom = a.base.y() + a.base.height() + dy * a.bottomRight.y / 100;
        a.control->setGeometry(left, top, right - left, bottom - top);
    }
    // The origin counts as a margin on both sides: with origin (4, 20) a 300 by 200 widget reports
    // 292 by 160.
    OnSize(width() - 2 * clientOrigin_.x(), height() - 2 * clientOrigin_.y());
}

void CWnd::closeEvent(QCloseEvent* e)
{
    // The window goes only through OnClose (and so DestroyWindow), never behind its back.
    e->ignore();
    // A disabled window, such as an owner behind a modal dialog, ignores its close box.
    if (!destroyed_ && IsWindowEnabled())
        OnClose();
}

void CWnd::timerEvent(QTimerEvent* e)
{
    for (const auto& [id, slot] : timers_) {
        if (slot.qtId == e->timerId()) {
            // Copied out of the map, as OnTimer may kill or restart this timer and so erase the
            // entry that id refers to. For the same reason the loop is left right after the call.
            const int timerId = id;
            DispatchTimer(timerId);
            return;
        }
    }
    QWidget::timerEvent(e);
}

void CWnd::contextMenuEvent(QContextMenuEvent* e)
{
    // childAt gives null when the click hits the bare window, so OnContextMenu must expect a null
    // control.
    OnContextMenu(childAt(e->pos()), e->globalPos());
}
