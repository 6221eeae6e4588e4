#pragma once
// Process-wide state of the UI layer: the registered main window, the timer mode and the gate
// that blocks input to disabled windows. UI thread only.
class QWidget;
class QEventLoop;

namespace ui {

// The window the framework reports as the program's main window; null to unregister.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// The window the framework reports as the program's main window: the registered main window,
// else the program's active top-level window, else null.
QWidget* FrameworkMainWindow();

// The window that asks: while a window of the program handles its own input, command, close
// box, posted message or timer, that window (its top-level window) is the one whose questions
// and messages follow. Scopes nest (a command may run another window's modal loop); the
// innermost window that is still shown counts. UI thread only.
class AskingWindowScope {
public:
    explicit AskingWindowScope(QWidget* window);
    ~AskingWindowScope();
    AskingWindowScope(const AskingWindowScope&) = delete;
    AskingWindowScope& operator=(const AskingWindowScope&) = delete;

private:
    unsigned depth_;
};
// The innermost asking window that is still shown and not destroyed; null outside any scope.
QWidget* AskingWindow();

// The owner of windows and message boxes that name none: a message belongs to the window that
// asked (AskingWindow), else to the registered main window, else to the program's active
// top-level window; null when there is none of them.
QWidget* DefaultOwner();

// Manual timers (for tests): SetTimer only records the timer and ticks arrive only through
// CWnd::DispatchTimer. Timers started before a change of mode keep their mode.
void SetManualTimers(bool manual);
bool ManualTimers();

// Installs the application-wide filter that drops user input to disabled windows. Called by
// every CWnd constructor; needs a QApplication.
void InstallInputGate();

// Runs a modal loop for window as the system runs modal dialogs: the owner, when it is an
// enabled CWnd, is disabled for the duration (windows it owns stay usable) and enabled again
// before the window goes; an owner that is a plain widget is blocked through Qt's window
// modality. The window is shown in front, active; loop.exec() returns when the caller's code
// exits it. Then the owner's window, when still shown, is brought to the front and activated
// again: the window that asked stays in front of the others.
void RunModal(QWidget* window, QWidget* owner, QEventLoop& loop);

// Back to the start state: no main window, real timers, no scripted message boxes.
void ResetUiState();

}  // namespace ui
