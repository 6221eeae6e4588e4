/*
 * Builds the rows of the options tree and carries out the edits that take effect at once. The row
 * builders put a value, its kind and, for some choices and the colours, a tag into a GridCell and
 * hand it to AddRow. When the user edits a cell, OnCellChanged reads the tag back and passes the
 * new value to the skin, the graph colours, the language, the THD method or the processor code
 * path; other edits go only to the base class and to onCellEdited.
 */
#include "app/OptionsTree.h"

#include <QHeaderView>
#include <algorithm>
#include <cmath>
#include <vector>

#include "app/Skins.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "platform/dsp/CpuDispatch.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinDefs.h"

namespace {

std::vector<std::string> Entries(int first, int last)
{
    std::vector<std::string> items;
    for (int n = first; n <= last; ++n)
        items.emplace_back(Text(n));
    return items;
}

// Tag 0 marks a cell without an action of its own: the tags in OptionCellTag are all non-zero, so
// it matches no branch of OnCellChanged.
GridCell ValueCell(CellKind kind, bool readOnly, int tag = 0)
{
    GridCell cell;
    cell.kind = kind;
    cell.style = readOnly ? kCellReadOnly : 0;
    cell.tag = tag;
    return cell;
}

QTreeWidgetItem* AddChoiceRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                              bool readOnly, std::vector<std::string> items, int index, int tag)
{
    GridCell cell = ValueCell(CellKind::Choice, readOnly, tag);
    // The index is checked while items is still whole; the next step moves the list into the cell.
    // With two items, an index of 5 or -1 gives 0.
    cell.selected = index >= 0 && index < static_cast<int>(items.size()) ? index : 0;
    cell.items = std::move(items);
    return tree.AddRow(parent, caption, icon, cell);
}

// Only the texts are exchanged and cell.selected stays, so the new list has to keep the order and
// length of the old one.
void RefillItems(CTreeGridWnd& tree, QTreeWidgetItem* row, std::vector<std::string> items)
{
    tree.Cell(row).items = std::move(items);
    tree.RefreshRow(row);
}

}  // namespace

CMyTreeGrid::CMyTreeGrid(QWidget* parent) : CTreeGridWnd(parent)
{
    setColumnWidth(0, 130);
    setColumnWidth(1, kValueColumnWidth);
}

// Called here because, by the time the base destructor runs, the two callbacks and the overrides
// of this class are gone.
CMyTreeGrid::~CMyTreeGrid() { DetachNotifications(); }

// Until this call FitColumns returns at once, so the constructor's widths of 130 and 80 pixels
// stand while the tree is being filled.
void CMyTreeGrid::StartWidthTracking()
{
    trackWidth_ = true;
    FitColumns();
}

void CMyTreeGrid::FitColumns()
{
    if (!trackWidth_)
        return;
    // Values such as the THD method's list items are wider than the design's 80 px in either
    // language; the caption column gives up what they need, its captions being far shorter.
    const int valueWidth = std::max(kValueColumnWidth, ValueColumnWidthNeeded());
    // With a width of 400 and values that need 110 pixels, the caption gets 400 - 98 - 30 = 272.
    // Both columns together take width() - 18, whatever the values need.
    setColumnWidth(0, width() - kCaptionMargin - (valueWidth - kValueColumnWidth));
    setColumnWidth(1, valueWidth);
}

void CMyTreeGrid::resizeEvent(QResizeEvent* e)
{
    // Qt delivers this event after the widget has its new size, so width() in FitColumns is
    // already current.
    FitColumns();
    CTreeGridWnd::resizeEvent(e);
}

QTreeWidgetItem* CMyTreeGrid::Row(int group, int child) const
{
    // Both Qt lookups return null for an index out of range, so group and child need no upper
    // check.
    QTreeWidgetItem* top = topLevelItem(group);
    if (!top || child < 0)
        return top;
    return top->child(child);
}

void CMyTreeGrid::OnCellChanged(QTreeWidgetItem* row)
{
    CTreeGridWnd::OnCellChanged(row);
    const GridCell& cell = Cell(row);
    if (cell.tag == kTagSkin) {
        SetSkin(static_cast<unsigned>(cell.selected));
    } else if (cell.tag >= kTagColourSlot0 && cell.tag < kTagColourSlot0 + 4) {
        // The slot is the distance from the first colour tag: 0x2202 writes GraphColors[2].
        g_options.GraphColors[cell.tag - kTagColourSlot0] = static_cast<std::int32_t>(cell.colour);
    } else if (cell.tag == kTagLanguage) {
        // The item index is the language number. A negative LoadedLanguage means there is no
        // language to go back to, and the row then keeps the user's choice.
        const bool loaded = LoadLanguage(cell.selected);
        if (!loaded && LoadedLanguage() >= 0) {
            // Refused: the row goes back to the language still in use.
            Cell(row).selected = LoadedLanguage();
            RefreshRow(row);
        }
        if (loaded && onLanguageLoaded)
            onLanguageLoaded();
        // Follows onLanguageLoaded, so the owner has refreshed its texts before a warning appears;
        // it also runs after a refused language.
        TellLanguageProblems();
    } else if (cell.tag == kTagThdMethod) {
        g_options.ThdMethod = cell.selected;
    } else if (cell.tag == kTagCpuCodePath) {
        SelectCpuCodePath(cell.selected);
    }
    if (onCellEdited)
        onCellEdited(row);
}

void CMyTreeGrid::OnNumberRefused(QTreeWidgetItem* row)
{
    const GridCell& cell = Cell(row);
    if (!std::isfinite(cell.minValue) || !std::isfinite(cell.maxValue))
        return;
    const std::string caption = row->text(0).toStdString();
    const std::string text = FormatText(580, "%s%g%g", caption.c_str(), cell.minValue, cell.maxValue);
    ui::MessageBox(window(), text, Text(302), ui::MB_ICONWARNING);
}

QTreeWidgetItem* AddGroupRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon)
{
    return tree.AddRow(parent, caption, icon, GridCell{});
}

QTreeWidgetItem* AddBoolRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                            bool readOnly, bool value)
{
    GridCell cell = ValueCell(CellKind::Check, readOnly);
    cell.checked = value;
    return tree.AddRow(parent, caption, icon, cell);
}

QTreeWidgetItem* AddIntRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                           bool readOnly, std::int32_t value)
{
    GridCell cell = ValueCell(CellKind::Int, readOnly);
    cell.intValue = value;
    return tree.AddRow(parent, caption, icon, cell);
}

QTreeWidgetItem* AddFloatRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                             bool readOnly, float value)
{
    GridCell cell = ValueCell(CellKind::Float, readOnly);
    cell.floatValue = value;
    return tree.AddRow(parent, caption, icon, cell);
}

QTreeWidgetItem* AddColorRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                             bool readOnly, int slot, std::uint32_t colour)
{
    // The slot travels inside the tag, which is how OnCellChanged finds the colour to write; a
    // slot outside 0 to 3 would not reach the colour branch.
    GridCell cell = ValueCell(CellKind::Colour, readOnly, kTagColourSlot0 + slot);
    cell.colour = colour;
    return tree.AddRow(parent, caption, icon, cell);
}

QTreeWidgetItem* AddSkinRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                            bool readOnly, int index)
{
    // SetSkin receives the item's index, so the order of these two names matters.
    return AddChoiceRow(tree, parent, caption, icon, readOnly, {"Quon", "XP"}, index, kTagSkin);
}

QTreeWidgetItem* AddLanguageRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                                bool readOnly, int index)
{
    std::vector<std::string> names;
    for (int i = 0; i < LanguageCount; ++i)
        names.emplace_back(LanguageNames[i]);
    return AddChoiceRow(tree, parent, caption, icon, readOnly, std::move(names), index, kTagLanguage);
}

QTreeWidgetItem* AddThdMethodRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                                 bool readOnly, int index)
{
    // The range includes both ends: four items, whose index 0 to 3 is what ThdMethod stores.
    return AddChoiceRow(tree, parent, caption, icon, readOnly, Entries(83, 86), index, kTagThdMethod);
}

QTreeWidgetItem* AddFftMultiplierRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption,
                                     int icon, bool readOnly, int index)
{
    return AddChoiceRow(tree, parent, caption, icon, readOnly, Entries(19, 19), index, kTagFftMultiplier);
}

QTreeWidgetItem* AddOptimizationRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption,
                                    int icon, bool readOnly, int index)
{
    // Six items; the index 0 to 5 goes to SelectCpuCodePath as it is.
    return AddChoiceRow(tree, parent, caption, icon, readOnly, Entries(22, 27), index, kTagCpuCodePath);
}

void RefreshThdMethodRow(CTreeGridWnd& tree, QTreeWidgetItem* row) { RefillItems(tree, row, Entries(83, 86)); }

void RefreshFftMultiplierRow(CTreeGridWnd& tree, QTreeWidgetItem* row) { RefillItems(tree, row, Entries(19, 19)); }

void RefreshOptimizationRow(CTreeGridWnd& tree, QTreeWidgetItem* row) { RefillItems(tree, row, Entries(22, 27)); }

void TellLanguageProblems()
{
    for (const std::string& text : TakeLanguageProblems())
        g_options.ReportError(text.c_str(), Text(302), MB_ICONWARNING);
}
