/*
 * Starts the program: profile name and code path come first, because the dialog uses both while
 * being set up.
 */
#include "app/QuonApp.h"

#include "app/QuonDlg.h"
#include "core/GlobalOptions.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/profile/Profile.h"

bool CQuonApp::InitInstance()
{
    SetProfileProgram(kProgramName);
    InitCpuDispatch();
    CQuonDlg dialog(nullptr);
    dialog.DoModal();
    exitCode_ = dialog.ExitCode();
    return false;
}
