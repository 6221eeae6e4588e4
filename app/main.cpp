// Start-up of the program: the Qt application, the services the code without Qt reaches the
// windows through, delivery of the plug-ins' completion messages, then the application object.
//
// QUON_SCRIPTED_BOXES (for the tests that start the program itself): when set, message boxes are
// not shown but answered with their default button and written to the standard error stream as
// "caption: text", so that no test waits on a box.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "app/QuonApp.h"
#include "app/UiServices.h"
#include "platform/ui/MessageBox.h"
#include "platform/sys/ProcessSignals.h"
#include "platform/ui/NotifyBridge.h"

int main(int argc, char** argv)
{
    IgnoreFileSizeSignal();
    QApplication application(argc, argv);
    if (std::getenv("QUON_SCRIPTED_BOXES")) {
        ui::SetMessageBoxHook([](const ui::MessageBoxCall& call) {
            std::fprintf(stderr, "%s: %s\n", call.caption.c_str(), call.text.c_str());
            return ui::DefaultAnswer(call.flags);
        });
    }
    InstallUiServices();
    int exitCode = 0;
    {
        NotifyBridge bridge;
        CQuonApp app;
        app.InitInstance();
        exitCode = app.ExitCode();
    }
    RemoveUiServices();
    ui::SetMessageBoxHook(nullptr);
    return exitCode;
}
