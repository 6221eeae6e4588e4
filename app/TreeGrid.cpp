/*
 * Shows a tree of captioned rows whose values live in each row's GridCell; the item's text, icon
 * and check state are only a picture of that cell, redrawn by RefreshRow. The delegate's editors,
 * the check boxes, the Enter key and the colour dialog all end in the User* functions, which test
 * a value, store it, redraw the row and report it through CellEdited. Two members keep this from
 * looping or reporting too much: refreshing_ is above zero while the grid itself writes to an
 * item, and detached_ stops the reports for good.
 */
#include "app/TreeGrid.h"

#include <QColorDialog>
#include <QComboBox>
#include <QDoubleValidator>
#include <QHeaderView>
#include <QIntValidator>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <algorithm>
#include <cassert>
#include <cmath>

#include "platform/ui/UiText.h"

namespace {

// Keeps the value inside the tree item, so a cell lives exactly as long as its row. Cell() casts
// to this type, which is why a plain QTreeWidgetItem must not be put into the grid.
class GridRow final : public QTreeWidgetItem {
public:
    explicit GridRow(const GridCell& c) : cell(c) {}
    GridCell cell;
};

// Check boxes and colours are left out because they have no in-place editor: the first toggle
// through the item's check state, the second open a dialog.
bool HasEditor(const GridCell& cell)
{
    return !cell.ReadOnly() &&
           (cell.kind == CellKind::Int || cell.kind == CellKind::Float || cell.kind == CellKind::Choice);
}

// Red sits in the lowest byte: 0x00FF8000 gives red 0, green 128, blue 255, which ValueText shows
// as #0080FF.
QColor ColourOf(std::uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Inverse of ColourOf. The top byte stays zero and alpha is dropped, so the result can be compared
// directly with a stored colour.
std::uint32_t ColourRefOf(const QColor& c)
{
    return static_cast<std::uint32_t>(c.red()) | (static_cast<std::uint32_t>(c.green()) << 8) |
           (static_cast<std::uint32_t>(c.blue()) << 16);
}

QIcon Swatch(std::uint32_t colour)
{
    QPixmap pixmap(16, 12);
    pixmap.fill(Qt::transparent);
    QPainter dc(&pixmap);
    dc.setPen(Qt::black);
    dc.setBrush(ColourOf(colour));
    // The one-pixel outline reaches one pixel past the given width and height, so 15 by 11 fills
    // the 16 by 12 pixmap exactly.
    dc.drawRect(0, 0, 15, 11);
    return QIcon(pixmap);
}

}  // namespace

// The in-place editors of number and list cells. Their values reach the cell through the grid's
// User* functions, never through the item model.
class GridDelegate final : public QStyledItemDelegate {
public:
    explicit GridDelegate(CTreeGridWnd* grid) : QStyledItemDelegate(grid), grid_(grid) {}

    // Every row is tall enough for a check box, also the rows without one (the row heights are
    // uniform and taken from the first row).
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(std::max(size.height(), kMinRowHeight));
        return size;
    }

    // Returning null means that no editor opens; this keeps captions, read-only cells and kinds
    // without an editor from being edited in place.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& index) const override
    {
        QTreeWidgetItem* row = Row(index);
        if (!row || index.column() != 1 || !HasEditor(grid_->Cell(row)))
            return nullptr;
        const GridCell& cell = grid_->Cell(row);
        if (cell.kind == CellKind::Choice) {
            auto* combo = new QComboBox(parent);
            for (const std::string& item : cell.items)
                combo->addItem(ui::ToQt(item));
            // The signal activated comes only from a choice by the user, not from setCurrentIndex
            // in setEditorData, so filling the list commits nothing. A choice is committed and the
            // list closed at once, without waiting for the focus to leave. The cast is needed
            // because createEditor is const and the signals are not.
            connect(combo, &QComboBox::activated, this, [this, combo] {
                auto* self = const_cast<GridDelegate*>(this);
                emit self->commitData(combo);
                emit self->closeEditor(combo);
            });
            return combo;
        }
        auto* edit = new QLineEdit(parent);
        if (cell.kind == CellKind::Int) {
            edit->setValidator(new QIntValidator(edit));
        } else {
            auto* validator = new QDoubleValidator(edit);
            validator->setNotation(QDoubleValidator::StandardNotation);
            // The C locale fixes the decimal point as a dot, matching the text from ValueText and
            // the conversion in setModelData, whatever the system's language.
            validator->setLocale(QLocale::c());
            edit->setValidator(validator);
        }
        return edit;
    }

    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        QTreeWidgetItem* row = Row(index);
        if (!row)
            return;
        if (auto* combo = qobject_cast<QComboBox*>(editor))
            combo->setCurrentIndex(grid_->Cell(row).selected);
        else if (auto* edit = qobject_cast<QLineEdit*>(editor))
            edit->setText(ui::ToQt(grid_->ValueText(row)));
    }

    // Leaves the item model argument alone and hands the value to the grid, whose User* functions
    // do the checks and redraw the row.
    void setModelData(QWidget* editor, QAbstractItemModel*, const QModelIndex& index) const override
    {
        QTreeWidgetItem* row = Row(index);
        if (!row)
            return;
        const GridCell& cell = grid_->Cell(row);
        if (auto* combo = qobject_cast<QComboBox*>(editor)) {
            // Choosing the entry that is already selected is not an edit and must not be reported
            // as one.
            if (combo->currentIndex() != cell.selected)
                grid_->UserSelectItem(row, combo->currentIndex());
        } else if (auto* edit = qobject_cast<QLineEdit*>(editor)) {
            bool ok = false;
            // A text such as an empty one or a lone minus does not convert; it leaves the cell as
            // it was and ends in OnNumberRefused.
            const double value = QLocale::c().toDouble(edit->text(), &ok);
            if (ok)
                grid_->UserSetNumber(row, value);
            else
                grid_->UserEnteredNoNumber(row);
        }
    }

private:
    static constexpr int kMinRowHeight = 18;
    QTreeWidgetItem* Row(const QModelIndex& index) const { return grid_->RowOf(index); }
    CTreeGridWnd* grid_;
};

CTreeGridWnd::CTreeGridWnd(QWidget* parent) : QTreeWidget(parent)
{
    setColumnCount(2);
    setHeaderLabels({QString(), QString()});
    header()->setStretchLastSection(false);
    header()->setSectionsMovable(false);
    setRootIsDecorated(true);
    // Qt then takes one row's height for the whole tree, so the delegate's minimum height has to
    // apply to rows of every kind.
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::SelectedClicked |
                    QAbstractItemView::EditKeyPressed);
    setItemDelegate(new GridDelegate(this));
    connect(this, &QTreeWidget::itemChanged, this, &CTreeGridWnd::OnItemChanged);
}

CTreeGridWnd::~CTreeGridWnd() { detached_ = true; }

QTreeWidgetItem* CTreeGridWnd::RowOf(const QModelIndex& index) const { return itemFromIndex(index); }

// Example: a size hint of 60 pixels for a shown text of 40 leaves 20 around it; if the widest list
// item takes 75, the row needs 95. A grid without rows needs 0.
int CTreeGridWnd::ValueColumnWidthNeeded() const
{
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QFontMetrics metrics(font());
    int needed = 0;
    for (QTreeWidgetItemIterator it(const_cast<CTreeGridWnd*>(this)); *it; ++it) {
        const QModelIndex index = indexFromItem(*it, 1);
        const QString shown = index.data(Qt::DisplayRole).toString();
        // The cell's frame, check box or swatch and margins, around the widest of its texts.
        const int around = itemDelegate()->sizeHint(option, index).width() - metrics.horizontalAdvance(shown);
        int widest = metrics.horizontalAdvance(shown);
        for (const std::string& item : Cell(*it).items)
            widest = std::max(widest, metrics.horizontalAdvance(ui::ToQt(item)));
        needed = std::max(needed, around + widest);
    }
    return needed;
}

int CTreeGridWnd::AddIcon(const QIcon& icon)
{
    icons_.push_back(icon);
    return static_cast<int>(icons_.size()) - 1;
}

// An icon index outside the list, -1 included, simply leaves the row without an icon.
QTreeWidgetItem* CTreeGridWnd::AddRow(QTreeWidgetItem* parent, const std::string& caption, int icon,
                                      const GridCell& cell)
{
    auto* row = new GridRow(cell);
    if (parent)
        parent->addChild(row);
    else
        addTopLevelItem(row);
    SetCaption(row, caption);
    // This change is signalled without the refreshing_ guard, which does no harm because
    // OnItemChanged ignores column 0.
    if (icon >= 0 && icon < static_cast<int>(icons_.size()))
        row->setIcon(0, icons_[static_cast<std::size_t>(icon)]);
    RefreshRow(row);
    return row;
}

void CTreeGridWnd::SetCaption(QTreeWidgetItem* row, const std::string& caption)
{
    // A counter rather than a flag, so that nested updates stay guarded until the outermost one
    // has finished.
    ++refreshing_;
    row->setText(0, ui::ToQt(caption));
    --refreshing_;
}

std::string CTreeGridWnd::Caption(QTreeWidgetItem* row) const { return ui::FromQt(row->text(0)); }

GridCell& CTreeGridWnd::Cell(QTreeWidgetItem* row)
{
    auto* gridRow = dynamic_cast<GridRow*>(row);
    assert(gridRow && "rows of the grid are made by AddRow");
    return gridRow->cell;
}

const GridCell& CTreeGridWnd::Cell(const QTreeWidgetItem* row) const
{
    auto* gridRow = dynamic_cast<const GridRow*>(row);
    assert(gridRow && "rows of the grid are made by AddRow");
    return gridRow->cell;
}

std::string CTreeGridWnd::ValueText(const QTreeWidgetItem* row) const
{
    const GridCell& cell = Cell(row);
    switch (cell.kind) {
    case CellKind::Int:
        return std::to_string(cell.intValue);
    case CellKind::Float:
        // Seven significant digits suit a float: the stored 0.1f shows as 0.1 instead of the
        // longer digits of its double value.
        return ui::FromQt(QString::number(static_cast<double>(cell.floatValue), 'g', 7));
    case CellKind::Colour:
        return ui::FromQt(ColourOf(cell.colour).name(QColor::HexRgb).toUpper());
    case CellKind::Choice:
        if (cell.selected >= 0 && cell.selected < static_cast<int>(cell.items.size()))
            return cell.items[static_cast<std::size_t>(cell.selected)];
        return {};
    case CellKind::None:
    case CellKind::Check:
        break;
    }
    return {};
}

// Rebuilds the flags and the value column from the cell. Each setter may emit itemChanged, and
// without the guard OnItemChanged would take the program's own writing for a click.
void CTreeGridWnd::RefreshRow(QTreeWidgetItem* row)
{
    ++refreshing_;
    const GridCell& cell = Cell(row);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (cell.kind == CellKind::Check) {
        row->setCheckState(1, cell.checked ? Qt::Checked : Qt::Unchecked);
        if (!cell.ReadOnly())
            flags |= Qt::ItemIsUserCheckable;
    }
    if (HasEditor(cell))
        flags |= Qt::ItemIsEditable;
    row->setFlags(flags);
    row->setText(1, ui::ToQt(ValueText(row)));
    row->setIcon(1, cell.kind == CellKind::Colour ? Swatch(cell.colour) : QIcon());
    if (cell.ReadOnly())
        row->setForeground(1, palette().brush(QPalette::Disabled, QPalette::Text));
    else
        row->setData(1, Qt::ForegroundRole, QVariant());
    --refreshing_;
}

bool CTreeGridWnd::UserSetChecked(QTreeWidgetItem* row, bool checked)
{
    GridCell& cell = Cell(row);
    if (cell.ReadOnly() || cell.kind != CellKind::Check)
        return false;
    cell.checked = checked;
    RefreshRow(row);
    CellEdited(row);
    return true;
}

bool CTreeGridWnd::UserSetNumber(QTreeWidgetItem* row, double value)
{
    GridCell& cell = Cell(row);
    // NaN has to be caught here because both range comparisons below are false for it; an infinity
    // would pass a Float cell's default limits.
    if (cell.ReadOnly() || !std::isfinite(value))
        return false;
    if (cell.kind == CellKind::Int) {
        // Checked before the cast, since converting a double outside the range is undefined. The
        // cast drops the fraction: 2.9 becomes 2 and -2.9 becomes -2.
        if (value < -2147483648.0 || value > 2147483647.0)
            return false;
        cell.intValue = static_cast<std::int32_t>(value);
    } else if (cell.kind == CellKind::Float) {
        // Both limits are allowed values, and the test uses the double before it is rounded to
        // float. With limits 0 and 1, 1 is taken and 1.5 refused.
        if (value < cell.minValue || value > cell.maxValue) {
            OnNumberRefused(row);
            return false;
        }
        cell.floatValue = static_cast<float>(value);
    } else {
        return false;
    }
    RefreshRow(row);
    CellEdited(row);
    return true;
}

void CTreeGridWnd::UserEnteredNoNumber(QTreeWidgetItem* row)
{
    const GridCell& cell = Cell(row);
    if (!cell.ReadOnly() && (cell.kind == CellKind::Float || cell.kind == CellKind::Int))
        OnNumberRefused(row);
}

void CTreeGridWnd::OnNumberRefused(QTreeWidgetItem*) {}

bool CTreeGridWnd::UserSetColour(QTreeWidgetItem* row, std::uint32_t colour)
{
    GridCell& cell = Cell(row);
    if (cell.ReadOnly() || cell.kind != CellKind::Colour)
        return false;
    cell.colour = colour;
    RefreshRow(row);
    CellEdited(row);
    return true;
}

// Index -1 is refused too, so a user can change a choice but cannot go back to having none.
bool CTreeGridWnd::UserSelectItem(QTreeWidgetItem* row, int index)
{
    GridCell& cell = Cell(row);
    if (cell.ReadOnly() || cell.kind != CellKind::Choice || index < 0 ||
        index >= static_cast<int>(cell.items.size()))
        return false;
    cell.selected = index;
    RefreshRow(row);
    CellEdited(row);
    return true;
}

void CTreeGridWnd::OnCellChanged(QTreeWidgetItem*) {}

// The User* functions call this last, after the cell and its row are up to date, so an override of
// OnCellChanged reads the new value.
void CTreeGridWnd::CellEdited(QTreeWidgetItem* row)
{
    if (!detached_)
        OnCellChanged(row);
}

// Qt has already flipped the item's check state when this signal arrives, while the cell still
// holds the old value; the difference between the two reveals a click. Storing it redraws the row
// under the guard, so the handler does not run into itself.
void CTreeGridWnd::OnItemChanged(QTreeWidgetItem* row, int column)
{
    if (refreshing_ || detached_ || column != 1)
        return;
    GridCell& cell = Cell(row);
    if (cell.kind != CellKind::Check)
        return;
    const bool checked = row->checkState(1) == Qt::Checked;
    if (cell.ReadOnly()) {
        // Puts the item's tick back to what the cell holds.
        RefreshRow(row);
        return;
    }
    if (checked != cell.checked)
        UserSetChecked(row, checked);
}

bool CTreeGridWnd::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event)
{
    QTreeWidgetItem* row = itemFromIndex(index);
    if (!row)
        return QTreeWidget::edit(index, trigger, event);
    const GridCell& cell = Cell(row);
    // Qt also calls edit for events that are not enabled as triggers, such as a plain mouse press;
    // without this test each of those would open the colour dialog. AllEditTriggers is what
    // keyPressEvent passes to ask for an edit outright.
    const bool userAsks = trigger == AllEditTriggers || (editTriggers() & trigger);
    if (userAsks && cell.kind == CellKind::Colour && !cell.ReadOnly()) {
        ChooseColour(row);
        // The dialog has already done the whole edit, and false tells the view that no in-place
        // editor was opened.
        return false;
    }
    // An edit asked for on the caption goes to the value beside it, so double-clicking either
    // column works.
    if (index.column() == 0 && userAsks && HasEditor(cell))
        return QTreeWidget::edit(index.siblingAtColumn(1), trigger, event);
    return QTreeWidget::edit(index, trigger, event);
}

void CTreeGridWnd::keyPressEvent(QKeyEvent* e)
{
    // While an editor is open, Enter belongs to the base class.
    if ((e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter) || state() == EditingState) {
        QTreeWidget::keyPressEvent(e);
        return;
    }
    e->accept();
    QTreeWidgetItem* row = currentItem();
    if (!row)
        return;
    const GridCell& cell = Cell(row);
    if (cell.kind == CellKind::Check)
        UserSetChecked(row, !cell.checked);
    else
        edit(indexFromItem(row, 1), AllEditTriggers, e);
}

void CTreeGridWnd::ChooseColour(QTreeWidgetItem* row)
{
    const QColor chosen = QColorDialog::getColor(ColourOf(Cell(row).colour), this);
    // A cancelled dialog returns an invalid colour; that and an unchanged colour are not reported
    // as edits.
    if (chosen.isValid() && ColourRefOf(chosen) != Cell(row).colour)
        UserSetColour(row, ColourRefOf(chosen));
}
