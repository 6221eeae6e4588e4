#include "platform/ui/ModelessDlg.h"

CModelessDlg::CModelessDlg(const ui::DialogTemplate& dialogTemplate, CWnd* parent, OpenSlot openSlot, int* resultSlot)
    : CDialogWindow(dialogTemplate, parent), openSlot_(std::move(openSlot)), resultSlot_(resultSlot)
{
}

// Destroyed with its owner (a Qt parent deletes its children): the window is gone, so the
// creator learns it; the result slot keeps its value.
CModelessDlg::~CModelessDlg() { openSlot_.Clear(); }

bool CModelessDlg::OnInitDialog() { return CDialogWindow::OnInitDialog(); }

void CModelessDlg::OnOK()
{
    if (!UpdateData(true))
        return;
    if (resultSlot_)
        *resultSlot_ = ui::IDOK;
    DestroyWindow();
}

void CModelessDlg::OnCancel()
{
    if (resultSlot_)
        *resultSlot_ = ui::IDCANCEL;
    DestroyWindow();
}

void CModelessDlg::PostNcDestroy()
{
    openSlot_.Clear();
    // Not at once: the call may come from a handler of one of this window's own controls.
    deleteLater();
}
