/*
 * Keeps one factory for graph windows and routes every creation through it.
 */
#include "engine/views/GraphWindow.h"

#include <utility>

#include "core/GlobalOptions.h"

namespace {

// Process-wide: installed once by the program at start-up, or by a test.
GraphWindowFactory& Factory()
{
    // Built on first use, so it exists however early a caller installs a factory.
    static GraphWindowFactory factory;
    return factory;
}

}  // namespace

void GraphWindow::SetOptionFreqRange(float limitMin, float limitMax)
{
    SetFreqRange(kFirstViewHz, g_options.FullFreqs ? limitMax : kNarrowViewTopHz, limitMin, limitMax);
}

void SetGraphWindowFactory(GraphWindowFactory factory)
{
    Factory() = std::move(factory);
}

GraphWindowFactory InstalledGraphWindowFactory()
{
    return Factory();
}

GraphWindow* CreateGraphWindow(CWnd* parent)
{
    // Calling an empty std::function would throw, so it is tested first.
    return Factory() ? Factory()(parent) : nullptr;
}

void ResetGraphWindowFactory()
{
    Factory() = nullptr;
}
