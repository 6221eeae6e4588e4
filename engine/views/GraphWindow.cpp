#include "engine/views/GraphWindow.h"

#include <utility>

namespace {

// Process-wide: installed once by the program at start-up, or by a test.
GraphWindowFactory& Factory()
{
    static GraphWindowFactory factory;
    return factory;
}

}  // namespace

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
    return Factory() ? Factory()(parent) : nullptr;
}

void ResetGraphWindowFactory()
{
    Factory() = nullptr;
}
