/*
 * Holds one replaceable callback and asks it anew on each request.
 */
#include "core/MainWindow.h"

#include <utility>

namespace {
MainWindowProvider& Provider()
{
    // Constructed on first call, even during static initialisation.
    static MainWindowProvider provider;
    return provider;
}
}  // namespace

void SetMainWindowProvider(MainWindowProvider provider) { Provider() = std::move(provider); }

CWnd* GetMainWindow() { return Provider() ? Provider()() : nullptr; }
