/*
 * Shows a fixed about box whose texts come from a static template and whose links get their
 * addresses only when the window opens. OnInitDialog walks kTargets, finds each link control by
 * its id and hands it the address, then sets the alignments. The ids in the template, in kTargets
 * and in the class constants must therefore agree.
 */
#include "app/AboutDlg.h"

#include <QLabel>

#include "app/AppIcons.h"
#include "platform/ui/Controls.h"

namespace {

using ui::ControlKind;

// The version line and the licence link are centred on the width of 236, for example 48 + 140 / 2
// = 118. The credit links instead form a column at x = 94 with rows 10 apart.
const ui::DialogTemplate kAboutTemplate{
    CAboutDlg::kTemplateId, 236, 178, "About Corvatone Audio Analyzer", ui::kCaption | ui::kModalFrame | ui::kCentred,
    {
        {1181, ControlKind::Icon, 107, 5, 21, 20, ""},
        {1056, ControlKind::Label, 31, 32, 174, 10, "CORVATONE AUDIO ANALYZER 6.4.1", ui::kCentre | ui::kNoWrap},
        {1058, ControlKind::Label, 31, 41, 174, 9, "Copyright (C) 2003-2009 Corvatone", ui::kCentre | ui::kNoWrap},
        {1105, ControlKind::LinkButton, 74, 51, 86, 12, "corvatone.example"},
        {1182, ControlKind::Label, 44, 65, 42, 10, "Built with:", ui::kCentre | ui::kNoWrap},
        {1108, ControlKind::LinkButton, 94, 65, 140, 8, "FFTW 3 (fftw.org)"},
        {1113, ControlKind::LinkButton, 94, 75, 140, 8, "Qt 6 (qt.io)"},
        {1114, ControlKind::LinkButton, 94, 85, 140, 8, "libpng (libpng.org)"},
        {1115, ControlKind::LinkButton, 94, 95, 140, 8, "zlib (zlib.net)"},
        {CAboutDlg::kLicenceText, ControlKind::Label, 8, 108, 220, 40,
         "This program is free software under the GNU General Public License, version 3 or later "
         "(GPL-3.0-or-later). It comes with ABSOLUTELY NO WARRANTY. Its complete source code and the "
         "licence (file LICENSE) are distributed with it; you may share and change them under that licence.",
         ui::kCentre},
        {CAboutDlg::kLicenceLink, ControlKind::LinkButton, 48, 148, 140, 9, "GNU General Public License 3.0"},
        {1, ControlKind::DefButton, 92, 160, 50, 14, "OK"},
    }};

struct LinkTarget {
    int id;
    const char* url;
};
// A link added to the template needs a row here too, or no address is set for it.
constexpr LinkTarget kTargets[] = {
    {CAboutDlg::kWebSiteLink, "https://corvatone.example/"},
    {1108, "https://www.fftw.org/"},
    {1113, "https://www.qt.io/"},
    {1114, "http://www.libpng.org/pub/png/libpng.html"},
    {1115, "https://zlib.net/"},
    {CAboutDlg::kLicenceLink, "https://www.gnu.org/licenses/gpl-3.0.html"},
};

}  // namespace

CAboutDlg::CAboutDlg(CWnd* parent) : CDialogWindow(kAboutTemplate, parent) {}

const ui::DialogTemplate& CAboutDlg::Template() { return kAboutTemplate; }

bool CAboutDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    // A control that is not found is skipped, here and in the loops below.
    if (auto* icon = Item<QLabel>(1181)) {
        icon->setPixmap(AppIcon(appicons::kAboutIcon).pixmap(32, 32));
        icon->setAlignment(Qt::AlignCenter);
    }
    for (const LinkTarget& t : kTargets)
        if (auto* link = Item<ui::CLinkLabel>(t.id))
            link->SetTarget(QString::fromUtf8(t.url));
    for (int id : {kWebSiteLink, kLicenceLink})
        if (auto* link = Item<ui::CLinkLabel>(id))
            link->setAlignment(Qt::AlignCenter);
    // The credits share a left edge beside their label; centring would start each row at a
    // different place.
    for (int id : kCreditLinks)
        if (auto* link = Item<ui::CLinkLabel>(id))
            link->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return true;
}
