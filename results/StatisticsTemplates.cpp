/*
 * Builds the templates of the statistics windows from compact tables. Each definition gives a
 * size, a caption, optional column headings and its rows, and Build turns them into positioned
 * controls: a group box, the headings, then label, edits and unit for each row, and an OK button.
 * The edit ids in the rows have to agree with the id lists in the dialog constructors, which
 * decide the text each edit shows.
 */
#include "results/StatisticsTemplates.h"

#include <vector>

#include "platform/ui/WinDefs.h"

namespace stats {

namespace {

using ui::ControlKind;

// One row: a label, the left-column edit, the right-column edit (0: none) and a unit label.
struct Row {
    const char* label;
    int leftId;
    int rightId;
    const char* unit;
};

// The definitions below fill this by position, so a field added or moved here shifts the values of
// every one of them.
struct Layout {
    int id;
    int cx, cy;  // dialog units
    const char* caption;
    bool centred;
    const char* leftHeading;   // null: no column headings
    // Read only when leftHeading is set.
    const char* rightHeading;
    int unitWidth;
    int editWidth;
    std::vector<Row> rows;
};

constexpr int kMargin = 6;
constexpr int kButtonWidth = 50;
constexpr int kButtonHeight = 14;
constexpr int kEditHeight = 12;

// The columns are laid out from the right edge: the unit, the right and the left edit, and the
// label takes the rest, so that the labels and the widest values of each window fit the stand-in
// font. Rows of two-column windows start below the headings, one every 16 units; the labels of
// one-column windows may take two lines, so their rows are 20 units apart.
ui::DialogTemplate Build(const Layout& l)
{
    const bool twoColumns = l.leftHeading != nullptr;
    // Without headings the single edit column takes the place next to the unit. Crosstalk, 162
    // wide: unitX 145, rightX 114, leftX 83, labelWidth 76. Frequency response, 196 wide: unitX
    // 179, leftX and rightX both 117, labelWidth 110.
    const int unitX = l.cx - kMargin - l.unitWidth;
    const int rightX = unitX - 1 - l.editWidth;
    const int leftX = twoColumns ? rightX - 1 - l.editWidth : rightX;
    const int labelWidth = leftX - 1 - kMargin;
    const int firstRow = twoColumns ? 21 : 12;
    const int pitch = twoColumns ? 16 : 20;

    ui::DialogTemplate t;
    t.id = l.id;
    t.cx = l.cx;
    t.cy = l.cy;
    t.caption = l.caption;
    t.style = ui::kCaption | ui::kModalFrame | (l.centred ? ui::kCentred : 0u);
    // Leaves 4 units at each side and ends 22 above the bottom edge, which is 3 above the OK
    // button.
    t.controls.push_back({-1, ControlKind::GroupBox, 4, 2, l.cx - 8, l.cy - 24, ""});
    if (twoColumns) {
        t.controls.push_back({-1, ControlKind::Label, leftX, 10, l.editWidth, 8, l.leftHeading,
                              ui::kCentre | ui::kNoWrap});
        t.controls.push_back({-1, ControlKind::Label, rightX, 10, l.editWidth, 8, l.rightHeading,
                              ui::kCentre | ui::kNoWrap});
    }
    int y = firstRow;
    for (const Row& r : l.rows) {
        const unsigned labelStyle = twoColumns ? (ui::kNoWrap | ui::kVCentre) : ui::kVCentre;
        const int labelHeight = twoColumns ? kEditHeight : 18;
        // A label 18 high, raised by 3, keeps its middle level with the edit 12 high: for y 12 the
        // label spans 9 to 27 and the edit 12 to 24, both centred on 18.
        const int labelY = twoColumns ? y : y - 3;
        t.controls.push_back({-1, ControlKind::Label, kMargin, labelY, labelWidth, labelHeight, r.label, labelStyle});
        t.controls.push_back({r.leftId, ControlKind::Edit, leftX, y, l.editWidth, kEditHeight, "",
                              ui::kReadOnly | ui::kCentre});
        if (r.rightId != 0)
            t.controls.push_back({r.rightId, ControlKind::Edit, rightX, y, l.editWidth, kEditHeight, "",
                                  ui::kReadOnly | ui::kCentre});
        t.controls.push_back({-1, ControlKind::Label, unitX, y, l.unitWidth, kEditHeight, r.unit,
                              ui::kNoWrap | ui::kVCentre});
        y += pitch;
    }
    t.controls.push_back({ui::IDOK, ControlKind::DefButton, (l.cx - kButtonWidth) / 2,
                          l.cy - 19, kButtonWidth, kButtonHeight, "OK"});
    return t;
}

}  // namespace

// Each row pairs two ids for one quantity: 1023 and 1031 are the two directions at 100 Hz.
const ui::DialogTemplate kCrosstalkTemplate = Build({1351, 162, 103, "Stereo crosstalk", true, "L -> R", "R -> L", 11, 30,
    {{"Crosstalk at 100 Hz:", 1023, 1031, "dB"},
     {"Crosstalk at 1 kHz:", 1025, 1033, "dB"},
     {"Crosstalk at 10 kHz:", 1027, 1035, "dB"}}});

// The DC offset takes 1029 and 1037, as in the noise window, so 1027 and 1035 do not occur here.
const ui::DialogTemplate kDynamicRangeTemplate = Build({1340, 166, 101, "Dynamic range", true, "Left", "Right", 15, 30,
    {{"Dynamic range:", 1023, 1031, "dB"},
     {"Dynamic range (A):", 1025, 1033, "dBA"},
     {"DC offset:", 1029, 1037, "%"}}});

const ui::DialogTemplate kFrequencyResponseTemplate = Build({139, 196, 79, "Frequency response", true, nullptr, nullptr,
    11, 61,
    {{"Deviations in 40 Hz - 15 kHz range:", 1023, 0, "dB"},
     {"Deviations in 20 Hz - 20 kHz range:", 1025, 0, "dB"}}});

// The one template built without ui::kCentred.
const ui::DialogTemplate kThdSetOfTonesTemplate = Build({191, 200, 79, "Total harmonic distortion (set of tones)", false,
    nullptr, nullptr, 11, 61,
    {{"THD Level -6 dB", 1023, 0, "dB"},
     {"THD level -15 dB", 1025, 0, "dB"}}});

const ui::DialogTemplate kImdTemplate = Build({1350, 152, 87, "Intermodulation distortion", true, "Left", "Right", 7, 35,
    {{"IMD + noise:", 1023, 1031, "%"},
     {"IMD + noise (A):", 1025, 1033, "%"}}});

const ui::DialogTemplate kImdSweptTemplate = Build({1370, 162, 103, "IMD (swept frequency)", true, "Left", "Right", 7, 35,
    {{"IMD at 5 kHz:", 1023, 1031, "%"},
     {"IMD at 10 kHz:", 1025, 1033, "%"},
     {"IMD at 15 kHz:", 1027, 1035, "%"}}});

// Four rows put the last edit at y 69 to 81, inside a box that ends at 92. A fifth would run to
// 97, so adding one needs a larger cy.
const ui::DialogTemplate kNoiseTemplate = Build({140, 158, 114, "Noise level", true, "Left", "Right", 19, 30,
    {{"Noise RMS:", 1023, 1031, "dB"},
     {"Noise RMS (A):", 1025, 1033, "dBA"},
     {"Peak value:", 1027, 1035, "dBFS"},
     {"DC offset:", 1029, 1037, "%"}}});

const ui::DialogTemplate kThdTemplate = Build({1341, 154, 103, "Total harmonic distortion", true, "Left", "Right", 7, 35,
    {{"THD:", 1023, 1031, "%"},
     {"THD + noise:", 1025, 1033, "%"},
     {"THD + noise (A):", 1027, 1035, "%"}}});

}  // namespace stats
