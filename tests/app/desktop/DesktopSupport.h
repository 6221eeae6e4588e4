#pragma once
// What the window manager of a real X server says about the program's windows: which one is
// active and how they are stacked. For the window tests that run on a desktop (run-on-desktop.sh).
#include <QPoint>
#include <QWidget>
#include <string>
#include <vector>

namespace desktop {

// True once a window manager that keeps the active window and the stacking order has taken the
// screen (waits up to timeoutMs); false, with the reason in why, otherwise.
bool WaitForWindowManager(int timeoutMs, std::string& why);

// The active window as the window manager reports it (0: none).
unsigned long ActiveWindow();
// The managed windows, bottom to top.
std::vector<unsigned long> StackingOrder();
// The topmost managed window (0: none).
unsigned long TopmostWindow();

// True while the window manager reports w as the active and the topmost window.
bool IsActiveAndTopmost(const QWidget* w);
// Waits (running the event loop, up to timeoutMs) until w is the active and topmost window.
bool WaitUntilActiveAndTopmost(const QWidget* w, int timeoutMs = 3000);
// Asks the window manager to close w, as its close box does (_NET_CLOSE_WINDOW).
void CloseByWindowManager(const QWidget* w);
// Asks the window manager to bring w to the front and activate it, as a click on its task-bar
// button does (_NET_ACTIVE_WINDOW from a pager).
void ActivateByWindowManager(const QWidget* w);
// Clicks the left mouse button at a point of w (in w's own coordinates) through the X server's
// test extension, as the user's mouse does: the window manager sees the click and reacts to it
// (it raises and activates the window clicked).
void ClickAt(const QWidget* w, QPoint where);
// What the window manager reports, with the titles of the program's windows, for messages.
std::string Describe();

}  // namespace desktop
