/*
 * Puts up a question with one check box from a fixed template, replaces the template's English
 * texts with the language's numbered ones during initialisation, and ties the box to hiRes through
 * the data exchange.
 */
#include "app/TestHiResDlg.h"

#include "core/LanguageTexts.h"

namespace {

using ui::ControlKind;

// Wider than the classic 255 units: the stand-in font needs them for the check box text.
const ui::DialogTemplate kTestHiResTemplate{
    CTestHiResDlg::kTemplateId, 272, 54, "Test supported sound card modes", ui::kCaption | ui::kModalFrame | ui::kCentred,
    {
        {CTestHiResDlg::kHiResCheck, ControlKind::CheckBox, 8, 10, 260, 10,
         "Test 192 kHz modes (can run unstable on some sound cards)"},
        {ui::IDOK, ControlKind::DefButton, 78, 32, 50, 14, "OK"},
        {ui::IDCANCEL, ControlKind::Button, 144, 32, 50, 14, "Cancel"},
    }};

}  // namespace

CTestHiResDlg::CTestHiResDlg(CWnd* parent) : CDialogWindow(kTestHiResTemplate, parent) {}

const ui::DialogTemplate& CTestHiResDlg::Template() { return kTestHiResTemplate; }

bool CTestHiResDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    SetWindowText(Text(193));
    // Nothing here resizes the control, so a translated text 194 has to fit the 260 units the
    // template gives the check box.
    SetDlgItemText(kHiResCheck, Text(194));
    SetDlgItemText(ui::IDOK, Text(195));
    SetDlgItemText(ui::IDCANCEL, Text(196));
    return true;
}

void CTestHiResDlg::DoDataExchange(ui::DataExchange& dx) { ui::ExchangeCheck(dx, kHiResCheck, hiRes); }
