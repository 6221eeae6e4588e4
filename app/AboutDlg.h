#pragma once
// CAboutDlg: the modal about box of the main window's "About..." button: product name and
// version, the maker's line, a link to the product's web site and four credit links.
#include "platform/ui/DialogWindow.h"

class CAboutDlg : public CDialogWindow {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);

    static constexpr int kTemplateId = 100;
    static constexpr int kWebSiteLink = 1105;
    static constexpr int kCreditLinks[4] = {1108, 1113, 1114, 1115};

    static const ui::DialogTemplate& Template();

protected:
    bool OnInitDialog() override;
};
