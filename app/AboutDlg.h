#pragma once
// CAboutDlg: the modal about box of the main window's "About..." button: product name and
// version, the maker's line, a link to the product's web site, four credit links and the licence
// notice an interactive GPL program shows (licence, no warranty, where the source is).
#include "platform/ui/DialogWindow.h"

class CAboutDlg : public CDialogWindow {
public:
    explicit CAboutDlg(CWnd* parent = nullptr);

    static constexpr int kTemplateId = 100;
    static constexpr int kWebSiteLink = 1105;
    static constexpr int kCreditLinks[4] = {1108, 1113, 1114, 1115};
    static constexpr int kLicenceText = 1116;
    static constexpr int kLicenceLink = 1117;

    static const ui::DialogTemplate& Template();

protected:
    bool OnInitDialog() override;
};
