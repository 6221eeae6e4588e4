// Template 149, the layout of the results window: a label column on the left, eight slot columns
// (name, sampling mode, ten result cells, "Select" box), a graph button at the right of each row
// and the command buttons with the hint below the grid. Dialog units.
#include "results/ResultsDlg.h"

#include <cassert>
#include <vector>

using ui::ControlKind;

namespace {

constexpr std::array<std::array<int, kResultCount>, kSlotCount> kCells{{
    {1059, 1107, 1112, 1117, 1119, 1121, 1122, 1124, 1125, 1127},
    {1123, 1126, 1128, 1130, 1132, 1134, 1136, 1138, 1140, 1142},
    {1135, 1137, 1139, 1141, 1143, 1145, 1152, 1154, 1155, 1158},
    {1146, 1147, 1148, 1149, 1150, 1151, 1153, 1156, 1157, 1159},
    {1412, 1416, 1420, 1424, 1428, 1432, 1436, 1440, 1444, 1448},
    {1413, 1417, 1421, 1425, 1429, 1433, 1437, 1441, 1445, 1449},
    {1414, 1418, 1422, 1426, 1430, 1434, 1438, 1442, 1446, 1450},
    {1415, 1419, 1423, 1427, 1431, 1435, 1439, 1443, 1447, 1451},
}};

// The English row labels of the template; language entries replace rows 0 to 8. Row 9 is the
// impulse-response row and keeps this text.
constexpr const char* kRowLabelTexts[kResultCount] = {
    "Frequency response, dB", "Noise level, dBA",        "Dynamic range, dBA",
    "THD, %",                 "IMD + Noise, %",          "Stereo crosstalk, dB",
    "IMD+N (swept freq.), %", "Frequency response, dB",  "THD (set of tones), dB",
    "Impulse response, dB",
};

constexpr int kLabelX = 4;
constexpr int kLabelWidth = 120;
constexpr int kFirstColumnX = 128;
constexpr int kColumnPitch = 64;
constexpr int kColumnWidth = 60;
constexpr int kFirstRowY = 40;
constexpr int kRowPitch = 15;
constexpr int kCellHeight = 13;
constexpr int kButtonX = 640;

int ColumnX(int slot) { return kFirstColumnX + slot * kColumnPitch; }
int RowY(int row) { return kFirstRowY + row * kRowPitch; }

std::vector<ui::ControlTemplate> Controls()
{
    using namespace resultswin;
    std::vector<ui::ControlTemplate> c;
    c.push_back({kDeviceLabel, ControlKind::Label, kLabelX, 4, kLabelWidth, 22, "Device:", ui::kVCentre | ui::kNoWrap});
    c.push_back({kModeLabel, ControlKind::Label, kLabelX, 28, kLabelWidth, 9, "Sampling mode:", ui::kNoWrap});
    for (int row = 0; row < kResultCount; ++row) {
        const auto r = static_cast<std::size_t>(row);
        c.push_back({kRowLabels[r], ControlKind::Label, kLabelX, RowY(row), kLabelWidth, kCellHeight, kRowLabelTexts[r],
                     ui::kVCentre | ui::kNoWrap});
        c.push_back({kRowButtons[r], ControlKind::OwnerDrawButton, kButtonX, RowY(row), 18, kCellHeight, ""});
    }
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        const int x = ColumnX(slot);
        c.push_back({kNameEdits[s], ControlKind::Edit, x, 4, kColumnWidth, 22, "", ui::kMultiLine | ui::kCentre});
        c.push_back({kModeTexts[s], ControlKind::Label, x, 28, kColumnWidth, 9, "", ui::kCentre | ui::kNoWrap});
        for (int row = 0; row < kResultCount; ++row)
            c.push_back({CellId(slot, row), ControlKind::Label, x, RowY(row), kColumnWidth, kCellHeight, "",
                         ui::kCentre | ui::kVCentre | ui::kSunken | ui::kNoWrap});
        // Four units further left and wider than the classic box: the Russian word needs them.
        c.push_back({kSelectBoxes[s], ControlKind::CheckBox, x + 8, RowY(kResultCount) + 3, 52, 10, "Select",
                     ui::kDisabled});
    }
    c.push_back({kOpen, ControlKind::OwnerDrawButton, 4, 207, 22, 16, ""});
    c.push_back({kSave, ControlKind::OwnerDrawButton, 28, 207, 22, 16, ""});
    c.push_back({kHtmlReport, ControlKind::OwnerDrawButton, 52, 207, 22, 16, ""});
    c.push_back({kCorrect, ControlKind::OwnerDrawButton, 76, 207, 22, 16, ""});
    c.push_back({kHint, ControlKind::Label, kFirstColumnX, 211, 400, 9,
                 " HINT: Right-click on result boxes to view the detailed reports...", ui::kNoWrap});
    return c;
}

}  // namespace

int resultswin::CellId(int slot, int row)
{
    assert(slot >= 0 && slot < kSlotCount && row >= 0 && row < kResultCount);
    return kCells[static_cast<std::size_t>(slot)][static_cast<std::size_t>(row)];
}

const ui::DialogTemplate& CResultsDlg::Template149()
{
    static const ui::DialogTemplate t{resultswin::kTemplateId, 663, 229, "Test results",
                                      ui::kCaption | ui::kCentred | ui::kMinimizeBox, Controls()};
    return t;
}
