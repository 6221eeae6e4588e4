/*
 * Lays out a table window in code and fills it through data exchange. BuildTemplate places
 * headings, row labels and 5 by 4 read-only cells once at start-up; ApplyLanguage replaces the
 * English captions, and DoDataExchange ties each cell control to its string in cells. Control ids,
 * layout and strings share the same indices, format first and rate second.
 */
#include "app/AvailModesDlg.h"

#include "core/LanguageTexts.h"

namespace {

using ui::ControlKind;

constexpr int kRateLabels[4] = {1172, 1173, 1174, 1175};
constexpr int kFormatLabels[5] = {1183, 1184, 1185, 1186, 1187};
constexpr int kLegend = 1188;
// The table: a label column, then one column of cells per rate.
constexpr int kFirstCellX = 100;
constexpr int kCellStepX = 36;
constexpr int kCellWidth = 26;
constexpr int kFirstRowY = 22;
constexpr int kRowStepY = 15;
constexpr int kRateLabelWidth = 36;  // as wide as a column: "44,1 кГц" needs all of it

ui::DialogTemplate BuildTemplate()
{
    // Wider than the classic 224 units: the stand-in font needs the room for the rate headings.
    ui::DialogTemplate t{CAvailModesDlg::kTemplateId, 242, 186, "Supported soundcard modes (STEREO)",
                         ui::kCaption | ui::kModalFrame | ui::kCentred, {}};
    const char* rates[4] = {"44.1 kHz", "48 kHz", "96 kHz", "192 kHz"};
    const char* formats[5] = {"8 bits", "16 bits", "24 bits (3-byte packed)", "32 bits (4-byte PCM)",
                              "32 bits (IEEE float)"};
    // A heading is wider than its cell, so it starts (26 - 36) / 2 = -5 units from it: the first
    // spans 95 to 131 around the cell at 100 to 126. The last ends at 239, within the width of
    // 242.
    for (int r = 0; r < 4; ++r)
        t.controls.push_back({kRateLabels[r], ControlKind::Label,
                              kFirstCellX + r * kCellStepX + (kCellWidth - kRateLabelWidth) / 2, 10, kRateLabelWidth, 8,
                              rates[r], ui::kCentre | ui::kNoWrap});
    for (int f = 0; f < 5; ++f) {
        const int y = kFirstRowY + f * kRowStepY;
        t.controls.push_back({kFormatLabels[f], ControlKind::Label, 8, y + 2, 90, 8, formats[f], ui::kNoWrap});
        for (int r = 0; r < 4; ++r)
            t.controls.push_back({CAvailModesDlg::kCellIds[f][r], ControlKind::Edit, kFirstCellX + r * kCellStepX, y,
                                  kCellWidth, 12, "", ui::kReadOnly | ui::kCentre});
    }
    t.controls.push_back({kLegend, ControlKind::Label, 8, 100, 226, 64,
                          "    LEGEND:\nD - full duplex mode,\nP - playback,\nR - recording,\n"
                          "P,R - playback and recording,\nN/A - not supported mode."});
    t.controls.push_back({ui::IDOK, ControlKind::DefButton, 184, 168, 50, 14, "OK"});
    return t;
}

// Built during static initialisation, so no dialog of this class may be constructed by another
// file's static objects.
const ui::DialogTemplate kAvailModesTemplate = BuildTemplate();

}  // namespace

CAvailModesDlg::CAvailModesDlg(CWnd* parent) : CDialogWindow(kAvailModesTemplate, parent) {}

const ui::DialogTemplate& CAvailModesDlg::Template() { return kAvailModesTemplate; }

bool CAvailModesDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();  // puts the 20 texts into the table
    ApplyLanguage();
    return true;
}

void CAvailModesDlg::ApplyLanguage()
{
    SetWindowText(Text(181));
    // The entries follow the order of the arrays: 182 to 185 for the rates, 186 to 190 for the
    // formats, 191 for the legend and 192 for OK. Reordering an array would mix up the captions.
    int entry = 182;
    for (const int id : kRateLabels)
        SetDlgItemText(id, Text(entry++));
    for (const int id : kFormatLabels)
        SetDlgItemText(id, Text(entry++));
    SetDlgItemText(kLegend, Text(entry++));
    SetDlgItemText(ui::IDOK, Text(entry));
}

void CAvailModesDlg::DoDataExchange(ui::DataExchange& dx)
{
    for (int f = 0; f < kFormats; ++f)
        for (int r = 0; r < kRates; ++r)
            ui::ExchangeText(dx, kCellIds[f][r], cells[static_cast<std::size_t>(f)][static_cast<std::size_t>(r)]);
}
