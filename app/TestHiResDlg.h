#pragma once
// CTestHiResDlg: the question before the probe of supported modes (template 1360): whether the
// 192 kHz modes are probed too, with OK and Cancel. Run modally by the main window.
#include "platform/ui/DialogWindow.h"

class CTestHiResDlg : public CDialogWindow {
public:
    explicit CTestHiResDlg(CWnd* parent = nullptr);

    static constexpr int kTemplateId = 1360;
    static constexpr int kHiResCheck = 1109;
    static const ui::DialogTemplate& Template();

    int hiRes = 1;  // the check box: 1 ticked (probe 192 kHz), 0 not

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
};
