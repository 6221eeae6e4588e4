#pragma once
// CTreeGridWnd: a two-column tree of rows, a caption in column 0 and one value cell in column 1.
// A value cell is a check box, a number (32-bit integer or float), a colour (0x00BBGGRR) or a
// drop-down list whose value is the selected index; it may be read-only and may carry an integer
// tag. The user edits a cell in place (check boxes by clicking, numbers in a line edit, lists in
// a combo box, colours in the colour dialog); once the cell holds the new value the grid calls
// OnCellChanged. Values set by the program never call it.
#include <QIcon>
#include <QTreeWidget>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

// Style bits of a read-only value cell; an editable cell has both clear.
constexpr std::uint32_t kCellReadOnly = 0xA0000000u;

enum class CellKind { None, Check, Int, Float, Colour, Choice };

struct GridCell {
    CellKind kind = CellKind::None;
    std::uint32_t style = 0;  // kCellReadOnly or 0
    int tag = 0;              // 0: none
    bool checked = false;
    std::int32_t intValue = 0;
    float floatValue = 0.0f;
    std::uint32_t colour = 0;
    int selected = -1;  // choice: index into items, -1 for none
    std::vector<std::string> items;
    // Float: the values a user may enter; others are refused and the cell keeps its value.
    double minValue = -std::numeric_limits<double>::infinity();
    double maxValue = std::numeric_limits<double>::infinity();

    bool ReadOnly() const { return (style & kCellReadOnly) != 0; }
};

class CTreeGridWnd : public QTreeWidget {
public:
    explicit CTreeGridWnd(QWidget* parent = nullptr);
    ~CTreeGridWnd() override;

    // Adds an icon to the grid's icon list; returns its index.
    int AddIcon(const QIcon& icon);
    // A new row under parent (null: top level) with its caption, an icon of the list (-1: none)
    // and the value cell.
    QTreeWidgetItem* AddRow(QTreeWidgetItem* parent, const std::string& caption, int icon, const GridCell& cell);
    void SetCaption(QTreeWidgetItem* row, const std::string& caption);
    std::string Caption(QTreeWidgetItem* row) const;

    // The value cell of a row; after changing it the program calls RefreshRow.
    GridCell& Cell(QTreeWidgetItem* row);
    const GridCell& Cell(const QTreeWidgetItem* row) const;
    void RefreshRow(QTreeWidgetItem* row);
    // The text the value cell shows.
    std::string ValueText(const QTreeWidgetItem* row) const;

    // What the in-place editors do when the user finishes an edit; each sets the value, refreshes
    // the row and calls OnCellChanged. False (nothing done) for a read-only cell, another kind
    // of cell, or an index outside the list.
    bool UserSetChecked(QTreeWidgetItem* row, bool checked);
    bool UserSetNumber(QTreeWidgetItem* row, double value);
    // The editor of row was left with a text that is not a number.
    void UserEnteredNoNumber(QTreeWidgetItem* row);
    bool UserSetColour(QTreeWidgetItem* row, std::uint32_t colour);
    bool UserSelectItem(QTreeWidgetItem* row, int index);

    // The row of a model index of this grid (for its editors).
    QTreeWidgetItem* RowOf(const QModelIndex& index) const;

    // Pixels the value column needs to show every value whole with the font in use: the shown
    // value of every row and every item of every list (the user may choose any).
    int ValueColumnWidthNeeded() const;

    // From now on edits are no longer reported (the owner is going away).
    void DetachNotifications() { detached_ = true; }

protected:
    // The user has finished editing the cell of row; the cell already holds the new value.
    virtual void OnCellChanged(QTreeWidgetItem* row);
    // The user entered a number the value cell of row does not take (outside its range, or not a
    // number at all); the cell keeps its value.
    virtual void OnNumberRefused(QTreeWidgetItem* row);

    bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
    // Enter edits the current row's value (or toggles its check box) and goes no further: it
    // never reaches the dialog, where it would press the default button.
    void keyPressEvent(QKeyEvent* e) override;

private:
    void OnItemChanged(QTreeWidgetItem* row, int column);
    void CellEdited(QTreeWidgetItem* row);
    void ChooseColour(QTreeWidgetItem* row);

    std::vector<QIcon> icons_;
    int refreshing_ = 0;
    bool detached_ = false;
};
