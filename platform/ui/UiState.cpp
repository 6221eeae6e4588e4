#include "platform/ui/UiState.h"

#include "platform/ui/MessageBox.h"
#include "platform/ui/Wnd.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QPointer>

namespace ui {

namespace {
QPointer<QWidget>& MainWindowSlot()
{
    static QPointer<QWidget> slot;
    return slot;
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
}  // namespace

void SetMainWindow(QWidget* window) { MainWindowSlot() = window; }
QWidget* MainWindow() { return MainWindowSlot().data(); }

QWidget* DefaultOwner()
{
    if (QWidget* main = MainWindow())
        return main;
    return QApplication::activeWindow();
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
    loop.exec();
    if (disabledOwner) {
        disabledOwner->EnableWindow(true);
        disabledOwner->activateWindow();
    }
}

void ResetUiState()
{
    SetMainWindow(nullptr);
    SetManualTimers(false);
    SetMessageBoxHook(nullptr);
}

}  // namespace ui
