// The options tree of the main window: its rows, the profile values behind them, the copy into
// the settings record, the reset and the check-all box.
#include <QHeaderView>
#include <limits>
#include <optional>
#include <string>

#include "app/DeviceText.h"
#include "app/OptionsTree.h"
#include "app/QuonDlg.h"
#include "app/Skins.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/profile/Profile.h"

namespace {

// Picks the Add function BuildRow calls for a row. Group rows carry no value; a TestCheck row is a
// group row that doubles as the tick box of a test. Language is the one kind that WriteOptionsTree
// saves as text.
enum class RowKind { Group, Check, TestCheck, Int, Float, Colour, FftMultiplier, Optimization, Skin, Language, ThdMethod };

// One row of the options tree. Test parameters are read-only and show their built-in value
// (in the row's own unit); their stored value is read and ignored. Floats are stored times 100.
struct OptionRow {
    // Together with child this is the address by which the rest of the code finds a row. Groups 4
    // to 13 are the tests; 0 to 3 are plain headings.
    int group;
    int child;  // -1: the group's own row
    const char* caption;
    // ApplyTreeLanguage passes this to Text and puts the result in place of caption.
    int entry;  // language entry of the caption
    RowKind kind;
    const char* section;
    const char* key;  // null: no profile value
    // In the units of the profile, so a Float row has its value times 100 here: 100000 stands for
    // a 1000 Hz tone. The Optimization row takes g_options.Cpu instead.
    std::int32_t storedDefault;
    bool testParameter = false;
    // Shown in place of the stored value when testParameter is set. It is not scaled: a row with
    // -6000 in storedDefault has -60 here.
    double builtIn = 0.0;
    // What OnResetDefaults puts back, in the row's own unit (1000 for the calibration tone, not
    // 100000). Without a value the reset leaves the row alone, as it does for the test ticks, code
    // path, skin and language.
    std::optional<double> reset = std::nullopt;
    int colourSlot = 0;
    // Rows the user edits: a stored value outside (floats times 100) gives storedDefault. Float
    // rows also refuse an edit outside; the graph line width is only limited when read (the
    // graphs draw widths 1 to 3).
    double minValue = -std::numeric_limits<double>::infinity();
    double maxValue = std::numeric_limits<double>::infinity();
};

// The calibration and sync tone: a tone every play rate carries (the lowest is 44.1 kHz) and
// that completes cycles within the 50 ms sync tone; 0 Hz would divide by zero in the sync search.
constexpr double kMinCalFreq = 10.0;
// Stays below half the lowest play rate: 44100 / 2 = 22050 Hz.
constexpr double kMaxCalFreq = 20000.0;

// Profile sections. Test ticks go under kEnabled and nearly all other values under kOpt; the
// UseWDM row names a section of its own.
constexpr const char* kOpt = "TestOptions";
constexpr const char* kEnabled = "EnabledTests";

// A group's own row must stand before its children, because InitOptionsTree hangs each child on
// the last group row it met. The (group, child) numbers are also written out in
// ReadOptionsFromTree, ReadDisplayOptionsFromTree, kWriteOrder and the test loops, so renumbering
// a row means changing those too.
const OptionRow kRows[] = {
    {0, -1, "General", 11, RowKind::Group, nullptr, nullptr, 0},
    {0, 0, "Save resulting WAV file", 12, RowKind::Check, kOpt, "SaveWAV", 0, false, 0, 0},
    {0, 1, "Analyze noise and distortion only in 20 Hz - 20 kHz range", 13, RowKind::Check, kOpt, "Range2020", 1,
     false, 0, 1},
    {0, 2, "Normalize amplitude of test signals before analysis", 14, RowKind::Check, kOpt, "Normalize", 1, false, 0,
     1},
    {0, 3, "FFT Size multiplier", 15, RowKind::FftMultiplier, kOpt, "FFTSize", 0, false, 0, 0},
    {0, 4, "Optimization", 16, RowKind::Optimization, kOpt, "Cpu", 0},
    {0, 5, "equivalent total RMS for white noise", 28, RowKind::Check, kOpt, "New1", 0, false, 0, 0},
    {1, -1, "Sound card", 29, RowKind::Group, nullptr, nullptr, 0},
    {1, 0, "Open wave devices with all their channels (needed for channel pairs above 1-2)", 483, RowKind::Check, "WF",
     "UseWDM", 1, false, 0, 1},
    {1, 1, "Mono mode", 31, RowKind::Check, kOpt, "UseMono", 0, false, 0, 0},
    {2, -1, "Signals", 32, RowKind::Group, nullptr, nullptr, 0},
    {2, 0, "Calibration tone and sync tone", 33, RowKind::Float, kOpt, "CalFreq", 100000, false, 0, 1000, 0,
     kMinCalFreq, kMaxCalFreq},
    {3, -1, "Display", 34, RowKind::Group, nullptr, nullptr, 0},
    {3, 0, "Smaller spectrum windows", 35, RowKind::Check, kOpt, "SmallSpec", 0, false, 0, 0},
    {3, 1, "Display full frequency range (up to Fs/2)", 36, RowKind::Check, kOpt, "FullFreqs", 1, false, 0, 1},
    {3, 2, "Draw only tops of spectrum on comparison graphs", 37, RowKind::Check, kOpt, "SpectrumTops", 1, false, 0,
     1},
    {3, 3, "Invert spectrum graph colors", 38, RowKind::Check, kOpt, "InvertColors", 0, false, 0, 0},
    {3, 4, "Graph line width", 39, RowKind::Int, kOpt, "LineWidth", 1, false, 0, 1, 0, 1, 3},
    {3, 5, "Color slot 1", 40, RowKind::Colour, kOpt, "GraphColors0", 0xFFFFFF, false, 0, 0xFFFFFF, 0},
    {3, 6, "Color slot 2", 41, RowKind::Colour, kOpt, "GraphColors1", 0x00FF00, false, 0, 0x00FF00, 1},
    {3, 7, "Color slot 3", 42, RowKind::Colour, kOpt, "GraphColors2", 0xFFFF00, false, 0, 0xFFFF00, 2},
    {3, 8, "Color slot 4", 43, RowKind::Colour, kOpt, "GraphColors3", 0xFF00FF, false, 0, 0xFF00FF, 3},
    {3, 9, "Skin", 44, RowKind::Skin, kOpt, "SkinNum", 0},
    {3, 10, "Language", 45, RowKind::Language, kOpt, "Language", 0},
    {4, -1, "Frequency response (multitone)", 46, RowKind::TestCheck, kEnabled, "FR", 1},
    {4, 0, "Low frequency, Hz", 47, RowKind::Float, kOpt, "FR_LF", 4000, true, 40, 40},
    {4, 1, "High frequency, Hz", 48, RowKind::Float, kOpt, "FR_HF", 1500000, true, 15000, 15000},
    {5, -1, "Noise level", 49, RowKind::TestCheck, kEnabled, "NL", 1},
    {5, 0, "Dithering signal", 50, RowKind::Check, kOpt, "NL_DS", 1, true, 1, 1},
    {6, -1, "Dynamic range", 51, RowKind::TestCheck, kEnabled, "DR", 1},
    {6, 0, "Amplitude, dB", 52, RowKind::Float, kOpt, "DR_AMP", -6000, true, -60, -60},
    {6, 1, "Frequency, Hz", 53, RowKind::Float, kOpt, "DR_FREQ", 99700, true, 997, 997},
    {7, -1, "Total harmonic distortion (THD)", 54, RowKind::TestCheck, kEnabled, "THD", 1},
    {7, 0, "Amplitude, dB", 55, RowKind::Float, kOpt, "THDA", -300, true, -3, -3},
    {7, 1, "Frequency, Hz", 56, RowKind::Float, kOpt, "THDF", 100000, true, 1000, 1000},
    {8, -1, "Intermod distortion (IMD) + Noise", 57, RowKind::TestCheck, kEnabled, "IMD", 1},
    {8, 0, "Low frequency, Hz", 58, RowKind::Float, kOpt, "IMDF1", 6000, true, 60, 60},
    {8, 1, "High frequency, Hz", 59, RowKind::Float, kOpt, "IMDF2", 700000, true, 7000, 7000},
    {8, 2, "Low amplitude, dB", 60, RowKind::Float, kOpt, "IMDA1", -500, true, -5, -5},
    {8, 3, "High amplitude, dB", 61, RowKind::Float, kOpt, "IMDA2", -1700, true, -17, -17},
    {9, -1, "Stereo crosstalk", 62, RowKind::TestCheck, kEnabled, "CT", 1},
    {9, 0, "Frequency 1, Hz", 63, RowKind::Float, kOpt, "CT_FREQ1", 10000, true, 100, 100},
    {9, 1, "Frequency 2, Hz", 64, RowKind::Float, kOpt, "CT_FREQ2", 100000, true, 1000, 1000},
    {9, 2, "Frequency 3, Hz", 65, RowKind::Float, kOpt, "CT_FREQ3", 1000000, true, 10000, 10000},
    {10, -1, "IMD + NOISE (Swept frequency)", 66, RowKind::TestCheck, kEnabled, "SIMD", 1},
    {10, 0, "Frequency 1, Hz", 67, RowKind::Float, kOpt, "SIMD_FREQ1", 500000, true, 5000, 5000},
    {10, 1, "Frequency 2, Hz", 68, RowKind::Float, kOpt, "SIMD_FREQ2", 1000000, true, 10000, 10000},
    {10, 2, "Frequency 3, Hz", 69, RowKind::Float, kOpt, "SIMD_FREQ3", 1500000, true, 15000, 15000},
    {11, -1, "Frequency response (swept sine)", 70, RowKind::TestCheck, kEnabled, "FRS", 1},
    {11, 0, "Thorough frequency response test", 71, RowKind::Check, kOpt, "FRS_Thorough", 1, true, 1, 1},
    {11, 1, "Subwoofer test", 72, RowKind::Check, kOpt, "FRS_Subwoofer", 0, true, 0, 0},
    {11, 2, "Plot THD in swept sine test", 73, RowKind::Check, kOpt, "FRS_PlotTHD", 1, true, 1, 1},
    {12, -1, "Total harmonic distortion (set of tones)", 74, RowKind::TestCheck, kEnabled, "THDAC", 1},
    {12, 0, "THD is rated to frequency response", 75, RowKind::Check, kOpt, "RelativeTHD", 1, true, 1, 1},
    {12, 1, "THD test frequency range Low, Hz", 76, RowKind::Float, kOpt, "ThdF1", 10000, true, 100, 100},
    {12, 2, "THD test frequency range High, Hz", 77, RowKind::Float, kOpt, "ThdF2", 1000000, true, 10000, 10000},
    {12, 3, "Number of tones", 78, RowKind::Int, kOpt, "ThdNFreqz", 20, true, 20, 20},
    {12, 4, "Lowest ampl, dBFS", 79, RowKind::Float, kOpt, "ThdLowAmp", -3000, true, -30, -30},
    {12, 5, "Amp. theshold 1, dB", 80, RowKind::Float, kOpt, "ThdAmpThresh1", -1500, true, -15, -15},
    {12, 6, "Amp. theshold 2, dB", 81, RowKind::Float, kOpt, "ThdAmpThresh2", -600, true, -6, -6},
    {12, 7, "THD Method", 82, RowKind::ThdMethod, kOpt, "ThdMethod", 1, true, 1, 1},
    {13, -1, "MLS", 87, RowKind::TestCheck, kEnabled, "MLS", 1},
};

// The order in which the destructor writes the rows back: (group, child).
constexpr int kWriteOrder[][2] = {
    {0, 0},  {0, 1},  {0, 2},  {0, 3},  {0, 4},  {0, 5},  {1, 0},  {1, 1},  {2, 0},   {3, 0},   {3, 1},
    {3, 2},  {3, 3},  {3, 4},  {3, 5},  {3, 6},  {3, 7},  {3, 8},  {3, 9},  {3, 10},  {4, -1},  {4, 0},
    {4, 1},  {5, -1}, {5, 0},  {7, -1}, {7, 0},  {7, 1},  {8, -1}, {8, 0},  {8, 2},    {8, 1},   {8, 3},
    {6, -1}, {6, 0},  {6, 1},  {9, -1}, {9, 0},  {9, 1},  {9, 2},  {10, -1}, {10, 0}, {10, 1},  {10, 2},
    {11, -1}, {11, 0}, {11, 1}, {11, 2}, {12, -1}, {12, 0}, {12, 1}, {12, 2}, {12, 3},  {12, 4},  {12, 5},
    {12, 6}, {12, 7}, {13, -1},
};

// Linear search by address. A pair that is not in the table gives the first row, whose section and
// key are null, so each pair in kWriteOrder has to exist in kRows.
const OptionRow& RowSpec(int group, int child)
{
    for (const OptionRow& r : kRows)
        if (r.group == group && r.child == child)
            return r;
    return kRows[0];
}

// The integer a cell is stored as.
std::int32_t StoredValue(const GridCell& cell)
{
    switch (cell.kind) {
    case CellKind::Check:
        return cell.checked ? 1 : 0;
    case CellKind::Int:
        return cell.intValue;
    case CellKind::Float:
        // The inverse of the scaling in BuildRow: 997 Hz is stored as 99700 and -60 dB as -6000.
        // The cast drops what is left beyond two decimals, towards zero.
        return static_cast<std::int32_t>(cell.floatValue * 100.0f);
    case CellKind::Colour:
        return static_cast<std::int32_t>(cell.colour);
    case CellKind::Choice:
        // The index of the choice is stored, not its meaning: an FFT multiplier of 8 is saved as
        // 3.
        return cell.selected;
    case CellKind::None:
        break;
    }
    return 0;
}

// Writes a row's reset value into its cell.
void ResetCell(GridCell& cell, double value)
{
    // Changes the cell only; the caller has to call RefreshRow for the new value to be shown. The
    // value comes as a double for all kinds, which holds each 24-bit colour and index exactly.
    switch (cell.kind) {
    case CellKind::Check:
        cell.checked = value != 0.0;
        break;
    case CellKind::Int:
        cell.intValue = static_cast<std::int32_t>(value);
        break;
    case CellKind::Float:
        cell.floatValue = static_cast<float>(value);
        break;
    case CellKind::Colour:
        cell.colour = static_cast<std::uint32_t>(value);
        break;
    case CellKind::Choice:
        cell.selected = static_cast<int>(value);
        break;
    case CellKind::None:
        break;
    }
}

// Makes one row from its table entry and its profile value and returns the item, which
// InitOptionsTree uses as the parent of later rows when it is a group. Two kinds also act beyond
// the tree: Skin applies the skin and ThdMethod sets the option.
QTreeWidgetItem* BuildRow(CMyTreeGrid& tree, const OptionRow& r, QTreeWidgetItem* parent, int testIcon,
                          int languageIndex)
{
    // The processor code path defaults to the kit's start-up status.
    const std::int32_t fallback = r.kind == RowKind::Optimization ? g_options.Cpu : r.storedDefault;
    // Group rows have no key, so the profile is not asked for them. For test parameters the value
    // is read but the cases below use builtIn.
    const std::int32_t stored = r.key ? GetProfileInt(r.section, r.key, fallback) : 0;
    const bool ro = r.testParameter;
    switch (r.kind) {
    case RowKind::Group:
        return AddGroupRow(tree, parent, r.caption, -1);
    case RowKind::Check:
        return AddBoolRow(tree, parent, r.caption, -1, ro, ro ? r.builtIn != 0.0 : stored != 0);
    case RowKind::TestCheck:
        // The tick of a test stays editable even though the parameters below it are read-only.
        return AddBoolRow(tree, parent, r.caption, testIcon, false, stored != 0);
    case RowKind::Int: {
        // The limits are infinite unless the row sets them. For the line width of 1 to 3, a stored
        // 7 gives the default 1.
        const bool inRange = stored >= r.minValue && stored <= r.maxValue;
        return AddIntRow(tree, parent, r.caption, -1, ro,
                         ro ? static_cast<std::int32_t>(r.builtIn) : inRange ? stored : r.storedDefault);
    }
    case RowKind::Float: {
        if (ro)
            return AddFloatRow(tree, parent, r.caption, -1, ro, static_cast<float>(r.builtIn));
        // Stored times 100, the fraction dropped; a value outside the row's range (a negative one
        // would read as a huge unsigned number) gives the default.
        const double value = stored / 100;
        const bool inRange = stored >= 0 && value >= r.minValue && value <= r.maxValue;
        QTreeWidgetItem* row = AddFloatRow(tree, parent, r.caption, -1, ro,
                                           static_cast<float>((inRange ? stored : r.storedDefault) / 100));
        GridCell& cell = tree.Cell(row);
        // The limits go into the cell as well, since an edit outside them is refused there and not
        // here.
        cell.minValue = r.minValue;
        cell.maxValue = r.maxValue;
        return row;
    }
    case RowKind::Colour:
        return AddColorRow(tree, parent, r.caption, -1, ro, r.colourSlot, static_cast<std::uint32_t>(stored));
    case RowKind::FftMultiplier:
        return AddFftMultiplierRow(tree, parent, r.caption, -1, ro, stored);
    case RowKind::Optimization:
        return AddOptimizationRow(tree, parent, r.caption, -1, ro, stored);
    case RowKind::Skin: {
        QTreeWidgetItem* row = AddSkinRow(tree, parent, r.caption, -1, ro, stored);
        // Takes effect while the tree is being built, so the skin in use matches the row from the
        // start.
        SetSkin(static_cast<unsigned>(stored));
        return row;
    }
    case RowKind::Language:
        // The selection comes from languageIndex, not from the integer read above, because this
        // row is saved as a language name.
        return AddLanguageRow(tree, parent, r.caption, -1, ro, languageIndex);
    case RowKind::ThdMethod: {
        QTreeWidgetItem* row = AddThdMethodRow(tree, parent, r.caption, -1, ro, static_cast<int>(r.builtIn));
        // Set here because ReadOptionsFromTree does not copy this row. The value equals the row's
        // builtIn in kRows.
        g_options.ThdMethod = 1;
        return row;
    }
    }
    return nullptr;
}

}  // namespace

QTreeWidgetItem* CQuonDlg::Row(int group, int child) const { return tree_->Row(group, child); }

// Builds the rows in table order and must run before the methods that read or write cells. It
// fills the tree only; g_options gets most of its values later, through ReadOptionsFromTree.
void CQuonDlg::InitOptionsTree()
{
    tree_->setColumnWidth(0, 130);
    tree_->setColumnWidth(1, CMyTreeGrid::kValueColumnWidth);
    QTreeWidgetItem* group = nullptr;
    for (const OptionRow& r : kRows) {
        // A null parent marks a top-level row. For children, group still holds the row made for
        // the latest entry with child -1.
        QTreeWidgetItem* row = BuildRow(*tree_, r, r.child < 0 ? nullptr : group, testRowIcon, languageIndex);
        if (r.child < 0)
            group = row;
    }
    tree_->expandAll();
    tree_->StartWidthTracking();
    // The code path the row shows is the one in use from the start.
    if (const int path = tree_->Cell(Row(0, 4)).selected; path > 0)
        SelectCpuCodePath(path);
}

void CQuonDlg::ApplyTreeLanguage()
{
    // A language change may come before the tree has been built; there is nothing to rename then.
    if (!tree_ || tree_->topLevelItemCount() == 0)
        return;
    for (const OptionRow& r : kRows)
        if (QTreeWidgetItem* row = Row(r.group, r.child))
            tree_->SetCaption(row, Text(r.entry));
    // The loop above changes captions only. Rows whose choices carry texts of their own need a
    // refresh besides.
    RefreshFftMultiplierRow(*tree_, Row(0, 3));
    // The code-path names are language entries too: left alone they would stay in the language
    // the tree was built in.
    RefreshOptimizationRow(*tree_, Row(0, 4));
    RefreshThdMethodRow(*tree_, Row(12, 7));
    tree_->FitColumns();
}

// Copies the display group alone, so display changes can be taken over without touching the test
// settings. Skin and language, children 9 and 10, are not part of it.
void CQuonDlg::ReadDisplayOptionsFromTree()
{
    auto cell = [this](int child) -> GridCell& { return tree_->Cell(Row(3, child)); };
    GlobalOptions& o = g_options;
    o.SmallSpec = cell(0).checked;
    o.FullFreqs = cell(1).checked;
    o.SpectrumTops = cell(2).checked;
    o.InvertColors = cell(3).checked;
    o.LineWidth = cell(4).intValue;
    // Colour slots 0 to 3 lie in children 5 to 8, so slot 2 is read from child 7.
    for (int slot = 0; slot < 4; ++slot)
        o.GraphColors[slot] = static_cast<std::int32_t>(cell(5 + slot).colour);
}

// Carries the tree into g_options, and the chosen play device's name into deviceName. Code path,
// skin, language and THD method are not copied here. OnResetDefaults relies on it to make the
// settings follow the cells.
void CQuonDlg::ReadOptionsFromTree()
{
    const std::int32_t play = soundManager.playFormat.deviceListIndex;
    // The sign is tested before the cast, as a negative index would turn into a huge unsigned one.
    // With no valid device chosen, deviceName keeps its former text.
    if (play >= 0 && static_cast<std::size_t>(play) < soundManager.playDevices.size())
        deviceName = FieldText(soundManager.playDevices[static_cast<std::size_t>(play)].displayName);
    auto cell = [this](int group, int child) -> GridCell& { return tree_->Cell(Row(group, child)); };
    auto checked = [&](int group, int child) { return cell(group, child).checked; };
    auto number = [&](int group, int child) { return cell(group, child).floatValue; };
    GlobalOptions& o = g_options;
    o.SaveWAV = checked(0, 0);
    o.Range2020 = checked(0, 1);
    o.Normalize = checked(0, 2);
    // The cell holds the exponent: choice 0 gives a multiplier of 1, choice 3 gives 8. The
    // selection must not be negative for the shift to be defined.
    o.FFTSize = 1 << cell(0, 3).selected;
    o.New1 = checked(0, 5);
    o.UseWDM = checked(1, 0);
    // The sound manager keeps its own copy of this option, so both have to be set together.
    soundManager.tryExtensible = o.UseWDM ? 1 : 0;
    o.UseMono = checked(1, 1);
    o.CalFreq = number(2, 0);
    ReadDisplayOptionsFromTree();

    GridCell& low = cell(4, 0);
    GridCell& high = cell(4, 1);
    // Keeps FR_LF no higher than FR_HF. The swap is made in the cells themselves, so both rows are
    // redrawn and the tree shows what the settings hold.
    if (high.floatValue < low.floatValue) {
        std::swap(low.floatValue, high.floatValue);
        tree_->RefreshRow(Row(4, 0));
        tree_->RefreshRow(Row(4, 1));
    }
    o.FR_LF = low.floatValue;
    o.FR_HF = high.floatValue;

    o.NL_DS = checked(5, 0);
    o.DR_AMP = number(6, 0);
    o.DR_FREQ = number(6, 1);
    o.THDF = number(7, 1);
    // Stored with the sign turned: the row's -3 dB becomes 3. IMDA1 and IMDA2 below do the same
    // (-5 becomes 5, -17 becomes 17), while DR_AMP, ThdLowAmp and the two thresholds keep their
    // minus sign.
    o.THDA = -number(7, 0);
    o.IMDF1 = number(8, 0);
    o.IMDF2 = number(8, 1);
    o.IMDA1 = -number(8, 2);
    o.IMDA2 = -number(8, 3);
    for (int i = 0; i < 3; ++i) {
        o.CT_FREQ[i] = number(9, i);
        o.SIMD_FREQ[i] = number(10, i);
    }
    o.FRS_Thorough = checked(11, 0);
    o.FRS_Subwoofer = checked(11, 1);
    o.FRS_PlotTHD = checked(11, 2);
    o.RelativeTHD = checked(12, 0) ? 1 : 0;
    o.ThdF1 = number(12, 1);
    o.ThdF2 = number(12, 2);
    // An Int row keeps its value in intValue, so the number helper, which reads floatValue, does
    // not fit here.
    o.ThdNFreqz = cell(12, 3).intValue;
    o.ThdLowAmp = number(12, 4);
    o.ThdAmpThresh1 = number(12, 5);
    o.ThdAmpThresh2 = number(12, 6);
}

// Puts back the rows that have a reset value, then copies the tree into g_options. The profile is
// not written here; that is left to WriteOptionsTree.
void CQuonDlg::OnResetDefaults()
{
    for (const OptionRow& r : kRows) {
        if (!r.reset)
            continue;
        QTreeWidgetItem* row = Row(r.group, r.child);
        ResetCell(tree_->Cell(row), *r.reset);
        tree_->RefreshRow(row);
    }
    ReadOptionsFromTree();
    tree_->viewport()->repaint();
}

void CQuonDlg::OnCheckAll()
{
    // The box's new state has to reach checkAllState before the loop reads it.
    UpdateData(true);
    // These ten groups are the tests, and their own rows hold the ticks. A new test group needs
    // this range widened.
    for (int group = 4; group <= 13; ++group) {
        QTreeWidgetItem* row = Row(group);
        tree_->Cell(row).checked = checkAllState != 0;
        tree_->RefreshRow(row);
    }
    tree_->viewport()->repaint();
    UpdateData(false);
}

// The reverse of OnCheckAll: the box follows the ticks. It is checked only when the number of
// ticked tests equals the number of ids, so one cleared test clears it.
void CQuonDlg::ShowWhetherAllTestsTicked()
{
    checkAllState = SelectedTests().size() == static_cast<std::size_t>(kTestMLS - kTestFR + 1) ? 1 : 0;
    CheckDlgButton(mainwin::kCheckAll, checkAllState != 0);
}

// Gives the ticked tests in ascending id order, or an empty list when none is ticked.
std::vector<int> CQuonDlg::SelectedTests() const
{
    std::vector<int> tests;
    // A test's group is its id plus 3, so id 1 is looked up in group 4 and id 10 in group 13. The
    // ids must stay consecutive and in the order of the table's groups.
    for (int id = kTestFR; id <= kTestMLS; ++id)
        if (tree_->Cell(Row(id + 3)).checked)
            tests.push_back(id);
    return tests;
}

// Saves straight from the cells, not from g_options, so edits not yet copied into the settings are
// kept too. The tree must still exist when this runs. Read-only rows are written as well, with the
// value they show.
void CQuonDlg::WriteOptionsTree()
{
    for (const auto& [group, child] : kWriteOrder) {
        const OptionRow& r = RowSpec(group, child);
        const GridCell& cell = tree_->Cell(Row(group, child));
        if (r.kind == RowKind::Language) {
            // Saved by name, not by index. A selection outside the list writes nothing, which
            // leaves the stored name as it was and keeps the array access in bounds.
            if (cell.selected >= 0 && cell.selected < LanguageCount)
                WriteProfileString(r.section, r.key, LanguageNames[cell.selected]);
            continue;
        }
        WriteProfileInt(r.section, r.key, StoredValue(cell));
    }
}
