#pragma once
// The options tree of the main window: the tree grid that reacts to the cells whose edits act
// at once (skin, graph colours, language, THD method, processor code path), keeps its columns
// fitted to its width, and the row builders, one per kind of value cell.
#include <cstdint>
#include <functional>
#include <string>

#include "app/TreeGrid.h"

// Tags of the value cells that act when edited.
enum OptionCellTag : int {
    kTagSkin = 0x1111,
    kTagColourSlot0 = 0x2200,  // + slot 0..3
    kTagLanguage = 0x3333,
    kTagThdMethod = 0x4444,
    kTagFftMultiplier = 0x5555,
    kTagCpuCodePath = 0x6666,
};

class CMyTreeGrid : public CTreeGridWnd {
public:
    explicit CMyTreeGrid(QWidget* parent = nullptr);
    ~CMyTreeGrid() override;

    // Column widths while the width is tracked, pixels: the value column is this wide, or as wide
    // as its widest value or list item needs (ValueColumnWidthNeeded), and the caption column
    // takes the width minus kCaptionMargin and whatever the value column needs beyond this.
    static constexpr int kValueColumnWidth = 80;
    static constexpr int kCaptionMargin = 98;

    // Set once the tree is built: from then on the columns follow the width and the texts.
    void StartWidthTracking();
    // Fits the columns again (after the texts changed, e.g. a new language).
    void FitColumns();
    bool WidthTracked() const { return trackWidth_; }

    // The row at group and child index (child -1: the group's own row); null when missing.
    QTreeWidgetItem* Row(int group, int child = -1) const;

    // Called after a language was loaded from the language row; the owner refreshes its texts.
    std::function<void()> onLanguageLoaded;
    // Called after the user changed any cell, once the tagged cells have acted; the owner copies
    // the rows that act at once (the display rows).
    std::function<void(QTreeWidgetItem* row)> onCellEdited;

protected:
    void OnCellChanged(QTreeWidgetItem* row) override;
    // A number cell with a range tells the range (entry 580); others keep their value silently.
    void OnNumberRefused(QTreeWidgetItem* row) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    bool trackWidth_ = false;
};

// Row builders: each adds one row under parent (null: top level) with its caption, an icon of
// the grid's list (-1: none), the read-only flag and the value. The choice builders select the
// given index when it lies within their items, else item 0.
QTreeWidgetItem* AddGroupRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon);
QTreeWidgetItem* AddBoolRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                            bool readOnly, bool value);
QTreeWidgetItem* AddIntRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                           bool readOnly, std::int32_t value);
QTreeWidgetItem* AddFloatRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                             bool readOnly, float value);
// Graph colour slot 0..3; the cell is tagged kTagColourSlot0 + slot.
QTreeWidgetItem* AddColorRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                             bool readOnly, int slot, std::uint32_t colour);
// "Quon", "XP".
QTreeWidgetItem* AddSkinRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                            bool readOnly, int index);
// The names of the language files found.
QTreeWidgetItem* AddLanguageRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                                bool readOnly, int index);
// Language entries 83 to 86.
QTreeWidgetItem* AddThdMethodRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption, int icon,
                                 bool readOnly, int index);
// Language entry 19.
QTreeWidgetItem* AddFftMultiplierRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption,
                                     int icon, bool readOnly, int index);
// Language entries 22 to 27.
QTreeWidgetItem* AddOptimizationRow(CTreeGridWnd& tree, QTreeWidgetItem* parent, const std::string& caption,
                                    int icon, bool readOnly, int index);

// Refill the items of a THD method row (entries 83-86), of an FFT-size multiplier row (entry 19)
// and of an optimisation row (entries 22-27) from the loaded language, keeping the selected index.
void RefreshThdMethodRow(CTreeGridWnd& tree, QTreeWidgetItem* row);
void RefreshFftMultiplierRow(CTreeGridWnd& tree, QTreeWidgetItem* row);
void RefreshOptimizationRow(CTreeGridWnd& tree, QTreeWidgetItem* row);

// Shows each problem the language files met since the last call (LoadLanguage notes them) as a
// warning owned by the main window.
void TellLanguageProblems();
