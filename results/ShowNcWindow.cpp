#include "results/ShowNcWindow.h"

#include "platform/ui/DialogWindow.h"

int ShowNcWindow(CWnd* window, int showCommand)
{
    if (window == nullptr || window->IsWindowDestroyed())
        return 0;
    if (const auto* dialog = dynamic_cast<const CDialogWindow*>(window); dialog && !dialog->IsCreated())
        return 0;
    // A window already shown in the requested state stays as it is; any other state (hidden,
    // minimised, maximised) takes the command.
    window->ShowWindow(showCommand);
    return 1;
}
