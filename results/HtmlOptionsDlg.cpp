/*
 * Shows the report options in a modal window built from a fixed template and carries the entries
 * between the controls and the public fields. The template's English texts serve only until
 * ApplyLanguage replaces them with those of the program's language. OnInitDialog depends on its
 * order: list items and a fixed device name come first, then the base class's initialisation, then
 * disabling and translation. DoDataExchange is the one place that ties fields to controls.
 */
#include "results/HtmlOptionsDlg.h"

#include <QComboBox>

#include "core/LanguageTexts.h"
#include "results/DialogTexts.h"

using namespace htmloptions;
using ui::ControlKind;

// The labels are wider than the classic layout's and the fields start further right, so that the
// label texts fit in the UI font of this build.
const ui::DialogTemplate& CHTMLOptionsDlg::Template1357()
{
    static const ui::DialogTemplate t{
        kTemplateId, 232, 185, "HTML report options", ui::kCaption | ui::kCentred | ui::kModalFrame | ui::kResizable,
        {
            {kTitlesGroup, ControlKind::GroupBox, 4, 2, 224, 102, "HTML Titles and Headings"},
            {kDeviceLabel, ControlKind::Label, 8, 14, 94, 8, "Soundcard/device name:", ui::kNoWrap},
            {kDeviceEdit, ControlKind::Edit, 104, 12, 118, 12, ""},
            {kModeLabel, ControlKind::Label, 8, 30, 94, 8, "Sampling mode:", ui::kNoWrap},
            {kModeEdit, ControlKind::Edit, 104, 28, 118, 12, ""},
            {kConditionsLabel, ControlKind::Label, 8, 46, 94, 8, "Testing conditions:", ui::kNoWrap},
            {kConditionsEdit, ControlKind::Edit, 104, 44, 118, 12, ""},
            {kCommentsLabel, ControlKind::Label, 8, 62, 94, 8, "Comments:", ui::kNoWrap},
            {kCommentsEdit, ControlKind::Edit, 104, 60, 118, 38, "", ui::kMultiLine | ui::kWantReturn},
            {kOptionsGroup, ControlKind::GroupBox, 4, 106, 224, 50, "Report options"},
            {kLanguageLabel, ControlKind::Label, 8, 120, 92, 8, "Report language:", ui::kNoWrap | ui::kRight},
            {kLanguageList, ControlKind::DropList, 104, 118, 60, 36, ""},
            {kStyleLabel, ControlKind::Label, 8, 138, 92, 8, "Report style:", ui::kNoWrap | ui::kRight},
            {kStyleList, ControlKind::DropList, 104, 136, 100, 36, ""},
            {ui::IDOK, ControlKind::DefButton, 58, 164, 50, 14, "OK"},
            {ui::IDCANCEL, ControlKind::Button, 124, 164, 50, 14, "Cancel"},
        }};
    return t;
}

CHTMLOptionsDlg::CHTMLOptionsDlg(CWnd* parent) : CDialogWindow(Template1357(), parent) {}

bool CHTMLOptionsDlg::OnInitDialog()
{
    // The position of an item is the value of language, so the order must stay 0 English, 1
    // Russian.
    if (auto* list = Item<QComboBox>(kLanguageList))
        list->addItems({QStringLiteral("English"), QStringLiteral("Russian")});
    // The same holds for style: 0 is the coloured page, 1 the white one.
    if (auto* list = Item<QComboBox>(kStyleList))
        list->addItems({QStringLiteral("Corvatone style"), QStringLiteral("White background")});
    // Overwrites any device name the caller has set, and does so before the base class initialises
    // the dialog.
    if (fixedDevice != 0)
        deviceName = Text(160);
    CDialogWindow::OnInitDialog();
    if (fixedDevice != 0)
        EnableDlgItem(kDeviceEdit, false);
    ApplyLanguage();
    return true;
}

void CHTMLOptionsDlg::ApplyLanguage()
{
    // Entry 149 is the caption; each pair below names a control and its entry. The items of the
    // two drop lists are not among them and stay in English.
    ApplyLanguageTexts(*this, 149,
                       {{kTitlesGroup, 150},
                        {kDeviceLabel, 151},
                        {kModeLabel, 152},
                        {kConditionsLabel, 153},
                        {kCommentsLabel, 154},
                        {kOptionsGroup, 155},
                        {kLanguageLabel, 156},
                        {kStyleLabel, 157},
                        {ui::IDOK, 158},
                        {ui::IDCANCEL, 159}});
}

void CHTMLOptionsDlg::DoDataExchange(ui::DataExchange& dx)
{
    // fileName and fixedDevice have no control, so the dialog leaves them as the caller set them.
    ui::ExchangeText(dx, kCommentsEdit, comments);
    ui::ExchangeComboIndex(dx, kLanguageList, language);
    ui::ExchangeText(dx, kDeviceEdit, deviceName);
    ui::ExchangeComboIndex(dx, kStyleList, style);
    ui::ExchangeText(dx, kConditionsEdit, conditions);
    ui::ExchangeText(dx, kModeEdit, samplingMode);
}
