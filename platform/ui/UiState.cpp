#include "platform/ui/UiState.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <vector>

namespace ui {

namespace {
QPointer<QWidget>& MainWindowSlot()
{
    static QPointer<QWidget> slot;
    return slot;
}

std::vector<QPointer<QWidget>>& AskingWindows()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

bool IsShownWindow(const QWidget* w)
{
    if (w == nullptr || !w->isVisible())
        return false;
    const auto* wnd = dynamic_cast<const CWnd*>(w);
    return wnd == nullptr || !wnd->IsWindowDestroyed();
}

bool& ManualTimersFlag()
{
    static bool manual = false;
    return manual;
}

bool IsUserInput(QEvent::Type type)
{
    switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::ShortcutOverride:
    case QEvent::ContextMenu:
    case QEvent::HoverEnter:
    case QEvent::HoverMove:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
    case QEvent::TabletMove:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
        return true;
    default:
        return false;
    }
}

// Drops user input addressed to any widget of a disabled window. Windows that a disabled
// window owns are top-level widgets of their own and pass.
class InputGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!IsUserInput(event->type()) || !watched->isWidgetType())
            return false;
        return IsInputBlocked(static_cast<QWidget*>(watched)->window());
    }
};
std::vector<QPointer<QWidget>>& ModalWindows()
{
    static std::vector<QPointer<QWidget>> windows;
    return windows;
}

// While a modal window waits, another window of the program that comes in front (the user clicks
// the main window, which takes no input meanwhile) does not bury it: the innermost modal window
// comes in front again. Windows it owns itself and modal windows (message boxes) are left alone.
class ModalInFront : public QObject {
public:
    explicit ModalInFront(QWidget* window) : window_(window)
    {
        ModalWindows().emplace_back(window);
        qApp->installEventFilter(this);
    }
    ~ModalInFront() override
    {
        qApp->removeEventFilter(this);
        ModalWindows().pop_back();
    }
    ModalInFront(const ModalInFront&) = delete;
    ModalInFront& operator=(const ModalInFront&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::WindowActivate || !watched->isWidgetType() || !window_ ||
            ModalWindows().back() != window_)
            return false;
        auto* activated = static_cast<QWidget*>(watched);
        // A modal window of its own (a message box over everything) is left in front.
        if (!activated->isWindow() || activated->isModal())
            return false;
        for (const QWidget* w = activated; w; w = w->parentWidget())
            if (w == window_)
                return false;
        QTimer::singleShot(0, window_, [front = window_] {
            if (front && front->isVisible()) {
                front->raise();
                front->activateWindow();
            }
        });
        return false;
    }

private:
    QPointer<QWidget> window_;
};
}  // namespace

void SetMainWindow(QWidget* window) { MainWindowSlot() = window; }
QWidget* MainWindow() { return MainWindowSlot().data(); }

QWidget* FrameworkMainWindow()
{
    if (QWidget* main = MainWindow())
        return main;
    return QApplication::activeWindow();
}

AskingWindowScope::AskingWindowScope(QWidget* window) : depth_(static_cast<unsigned>(AskingWindows().size()))
{
    AskingWindows().emplace_back(window ? window->window() : nullptr);
}

AskingWindowScope::~AskingWindowScope() { AskingWindows().resize(depth_); }

QWidget* AskingWindow()
{
    const std::vector<QPointer<QWidget>>& windows = AskingWindows();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        if (IsShownWindow(it->data()))
            return it->data();
    return nullptr;
}

QWidget* DefaultOwner()
{
    if (QWidget* asking = AskingWindow())
        return asking;
    return FrameworkMainWindow();
}

void SetManualTimers(bool manual) { ManualTimersFlag() = manual; }
bool ManualTimers() { return ManualTimersFlag(); }

void InstallInputGate()
{
    static InputGate* gate = nullptr;
    if (gate || !qApp)
        return;
    gate = new InputGate(qApp);
    qApp->installEventFilter(gate);
}

void RunModal(QWidget* window, QWidget* owner, QEventLoop& loop)
{
    auto* ownerWnd = dynamic_cast<CWnd*>(owner);
    QPointer<CWnd> disabledOwner;
    if (ownerWnd && ownerWnd->IsWindowEnabled()) {
        ownerWnd->EnableWindow(false);
        disabledOwner = ownerWnd;
    } else if (owner && !ownerWnd) {
        window->setWindowModality(Qt::WindowModal);
    }
    window->show();
    window->raise();
    window->activateWindow();
    {
        const ModalInFront inFront(window);
        loop.exec();
    }
    if (disabledOwner)
        disabledOwner->EnableWindow(true);
    // Window managers give the focus back without raising the window (or to another window of
    // the program): the owner is raised as well as activated.
    QPointer<QWidget> front = owner ? owner->window() : nullptr;
    if (front && IsShownWindow(front) && front != window) {
        front->raise();
        front->activateWindow();
    }
}

void ResetUiState()
{
    SetMainWindow(nullptr);
    SetManualTimers(false);
    SetMessageBoxHook(nullptr);
}

}  // namespace ui
