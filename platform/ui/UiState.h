#pragma once
// Process-wide state of the UI layer: the registered main window, the timer mode and the gate
// that blocks input to disabled windows. UI thread only.
class QWidget;
class QEventLoop;

namespace ui {

// The window the framework reports as the program's main window; null to unregister.
void SetMainWindow(QWidget* window);
QWidget* MainWindow();

// The owner of windows and message boxes that name none: the registered main window, else the
// program's active top-level window, else null.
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
// modality. The window is shown first; loop.exec() returns when the caller's code exits it.
void RunModal(QWidget* window, QWidget* owner, QEventLoop& loop);

// Back to the start state: no main window, real timers, no scripted message boxes.
void ResetUiState();

}  // namespace ui
