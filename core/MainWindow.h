#pragma once
// The program's main window as the framework reports it, for code without Qt that opens windows
// "owned by the main window" (progress windows, file choosers). The UI installs the provider at
// start-up: the registered main window, else the active window of the program.
#include "core/Window.h"

#include <functional>

using MainWindowProvider = std::function<CWnd*()>;
// Null removes the provider (for tests).
void SetMainWindowProvider(MainWindowProvider provider);
// The main window, or null when there is none or no provider.
CWnd* GetMainWindow();
