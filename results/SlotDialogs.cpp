/*
 * Runs the slot choices and the two paste and close questions as modal dialogs built from static
 * templates. The caller fills a dialog's public fields, calls DoModal and reads the fields back.
 * In each OnInitDialog the base class goes first, then the list is filled and preselected where
 * there is one, and then the language texts replace the template's English. An OnOK that checks
 * the selection ends the dialog through the base OnOK, so returning before that call keeps the
 * dialog open. Row numbers double as entry indices, which holds as long as sorting leaves the
 * entries in the caller's order.
 */
#include "results/SlotDialogs.h"

#include <QLabel>
#include <QListWidget>
#include <algorithm>
#include <cstdio>

#include "platform/ui/UiText.h"
#include "results/DialogTexts.h"

using ui::ControlKind;

namespace {

// A slot's name becomes its results' name: at most 127 bytes of UTF-8 are stored (TestData::name).
constexpr std::size_t kResultNameMaxBytes = 127;

// These ids recur across the templates, so a label or list is looked up by the same number in
// different dialogs; they need to be unique just within one template.
constexpr int kLabel1 = 1172;
constexpr int kLabel2 = 1173;
constexpr int kList = 1061;
constexpr int kNameEdit = 1066;

constexpr unsigned kListDialogStyle = ui::kCaption | ui::kCentred | ui::kModalFrame | ui::kResizable;
constexpr unsigned kQuestionStyle = ui::kCaption | ui::kCentred | ui::kModalFrame;

constexpr ui::Anchor kTop{0, 0};
constexpr ui::Anchor kTopRight{100, 0};
constexpr ui::Anchor kBottom{0, 100};
constexpr ui::Anchor kBottomRight{100, 100};
constexpr ui::Anchor kBottomCentre{50, 100};

// Fills the list with the first count entries (sorted by the list itself).
void FillList(QListWidget* list, const std::array<std::string, kSlotListSize>& entries, int count)
{
    // Clearing first keeps a second filling from doubling the rows. The second bound in the loop
    // protects the array if count exceeds its eight places; a count of zero leaves the list empty.
    list->clear();
    for (int i = 0; i < count && i < kSlotListSize; ++i)
        list->addItem(ui::ToQt(entries[static_cast<std::size_t>(i)]));
}

// The selected row of a single-selection list; -1 for none.
int SelectedRow(const QListWidget* list)
{
    // The selection is asked for instead of the list's current row, because in Qt a row can be
    // current (have the focus) without being selected.
    const QList<QListWidgetItem*> chosen = list->selectedItems();
    return chosen.isEmpty() ? -1 : list->row(chosen.front());
}

// The selected row into out; with none selected, entry 368 and false (the dialog stays).
bool TakeSelectedRow(const QListWidget* list, int& out)
{
    // out is written on success only, so a caller's field keeps its previous value when nothing is
    // selected.
    const int row = SelectedRow(list);
    if (row < 0) {
        InformUser(368);
        return false;
    }
    out = row;
    return true;
}

// What a window manager's title bar takes besides the caption: the icon and three buttons.
constexpr int kTitleBarReserve = 110;

// Widens a dialog, centred where it is, until its caption and the label show whole.
void WidenForTexts(QWidget& dialog, const QLabel* label)
{
    // The width is an estimate: the window manager draws the title in a font of its own, so the
    // dialog's font is measured in bold to leave room.
    QFont titleFont = dialog.font();
    titleFont.setBold(true);
    int needed = QFontMetrics(titleFont).horizontalAdvance(dialog.windowTitle()) + kTitleBarReserve;
    // The dialog's width less the label's is the space beside the label, which stays the same as
    // the dialog grows. With a dialog of 340 px, a label of 312 px, no margin and a text of 400
    // px, needed becomes 28 + 400 + 2 = 430, unless the caption asks for more. A null label leaves
    // the caption's width alone to decide.
    if (label != nullptr)
        needed = std::max(needed, dialog.width() - label->width() + label->fontMetrics().horizontalAdvance(label->text()) +
                                      2 * label->margin() + 2);
    // The dialog grows here but is not made narrower.
    if (needed <= dialog.width())
        return;
    const int grown = needed - dialog.width();
    dialog.resize(needed, dialog.height());
    // Half the growth goes to the left, so the centre stays put: growing from 340 to 430 px moves
    // x from 200 to 155.
    dialog.move(dialog.x() - grown / 2, dialog.y());
}

void SelectRow(QListWidget* list, int row)
{
    // Any row outside the list, -1 included, means no selection. Both the current row and the
    // selection are then reset, since the two are separate states in Qt.
    if (row >= 0 && row < list->count()) {
        list->setCurrentRow(row);
    } else {
        list->setCurrentRow(-1);
        list->clearSelection();
    }
}

}  // namespace

// Slot 0 named "Left" gives "1: Left"; an empty name still gives "1: ". The 16 bytes hold the
// longest int with its sign, the colon, the space and the terminator.
std::string SlotEntryText(int slot, const std::string& name)
{
    char number[16];
    std::snprintf(number, sizeof number, "%d: ", slot + 1);
    return number + name;
}

std::vector<std::string> SlotLabels(const std::vector<int>& slotNumbers, const std::vector<std::string>& names)
{
    std::vector<std::string> labels = names;
    // Duplicates are counted in names, not in labels, so a label already rewritten cannot change
    // the count for a later one. Slots {0, 2, 5} named {"A", "B", "A"} give "1: A", "B" and "6:
    // A". A name without a matching slot number stays as it is.
    for (std::size_t i = 0; i < names.size() && i < slotNumbers.size(); ++i)
        if (std::count(names.begin(), names.end(), names[i]) > 1)
            labels[i] = SlotEntryText(slotNumbers[i], names[i]);
    return labels;
}

// ---- CSelectSlotDlg ----

const ui::DialogTemplate& CSelectSlotDlg::Template151()
{
    // The template is built on the first call and lives until the program ends, so the reference
    // returned stays valid for every dialog made from it.
    static const ui::DialogTemplate t{
        151, 190, 160, "Select slot", kListDialogStyle,
        {
            {kLabel1, ControlKind::Label, 7, 7, 176, 9, "Please select the destination slot for results:", ui::kNoWrap,
             kTop, kTopRight},
            {kList, ControlKind::ListBox, 7, 18, 176, 92, "", ui::kSorted, kTop, kBottomRight},
            {kLabel2, ControlKind::Label, 7, 116, 176, 9, "New slot name:", ui::kNoWrap, kBottom, kBottom},
            {kNameEdit, ControlKind::Edit, 7, 126, 176, 12, "", ui::kNoStyle, kBottom, kBottomRight},
            {ui::IDOK, ControlKind::DefButton, 38, 142, 50, 14, "OK", ui::kNoStyle, kBottomCentre, kBottomCentre},
            {ui::IDCANCEL, ControlKind::Button, 102, 142, 50, 14, "Cancel", ui::kNoStyle, kBottomCentre, kBottomCentre},
        }};
    return t;
}

CSelectSlotDlg::CSelectSlotDlg(CWnd* parent) : CDialogWindow(Template151(), parent) {}

QListWidget* CSelectSlotDlg::List() const { return Item<QListWidget>(kList); }

bool CSelectSlotDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    // All eight slots are listed, those with empty names too, so that a row number is also the
    // slot number OnOK stores.
    std::array<std::string, kSlotListSize> entries;
    for (int i = 0; i < kSlotListSize; ++i)
        entries[static_cast<std::size_t>(i)] = SlotEntryText(i, slotNames[static_cast<std::size_t>(i)]);
    FillList(List(), entries, kSlotListSize);
    SelectRow(List(), selectedSlot);
    ApplyLanguageTexts(*this, 213, {{kLabel1, 214}, {kLabel2, 215}, {ui::IDOK, 216}, {ui::IDCANCEL, 217}});
    return true;
}

void CSelectSlotDlg::DoDataExchange(ui::DataExchange& dx)
{
    // The text must reach newName before it is checked. The two limits catch different names: 60
    // two-byte letters take 120 bytes and pass, while 43 three-byte characters are few enough but
    // take 129 bytes, over the 127 that can be stored.
    ui::ExchangeText(dx, kNameEdit, newName);
    ui::ValidateMaxCharsAndBytes(dx, newName, 60, kResultNameMaxBytes);
}

void CSelectSlotDlg::OnOK()
{
    // selectedSlot is set before the base class ends the dialog, so it is ready when DoModal
    // returns.
    if (TakeSelectedRow(List(), selectedSlot))
        CDialogWindow::OnOK();
}

// ---- CSelectSlotSaveDlg ----

const ui::DialogTemplate& CSelectSlotSaveDlg::Template1356()
{
    static const ui::DialogTemplate t{
        1356, 170, 136, "Select slot", kListDialogStyle,
        {
            {kLabel1, ControlKind::Label, 7, 7, 156, 9, "Please select one slot:", ui::kNoWrap, kTop, kTopRight},
            {kList, ControlKind::ListBox, 7, 18, 156, 92, "", ui::kSorted, kTop, kBottomRight},
            {ui::IDOK, ControlKind::DefButton, 28, 116, 50, 14, "OK", ui::kNoStyle, kBottomCentre, kBottomCentre},
            {ui::IDCANCEL, ControlKind::Button, 92, 116, 50, 14, "Cancel", ui::kNoStyle, kBottomCentre, kBottomCentre},
        }};
    return t;
}

CSelectSlotSaveDlg::CSelectSlotSaveDlg(CWnd* parent) : CDialogWindow(Template1356(), parent) {}

QListWidget* CSelectSlotSaveDlg::List() const { return Item<QListWidget>(kList); }

// With three entries, refusedEntry 0 preselects row 1, and any other value preselects row 0. A
// single refused entry is still selected, and OK then answers with its message; an empty list has
// no selection.
bool CSelectSlotSaveDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    FillList(List(), entries, count);
    // Return at once takes a slot OK accepts.
    SelectRow(List(), refusedEntry == 0 && count > 1 ? 1 : 0);
    ApplyLanguageTexts(*this, 222, {{kLabel1, 223}, {ui::IDOK, 224}, {ui::IDCANCEL, 225}});
    // The caller's caption and prompt come after the language texts, which would otherwise
    // overwrite them.
    if (!caption.empty())
        SetWindowText(caption);
    if (!prompt.empty())
        SetDlgItemText(kLabel1, prompt);
    // Widening comes last because it measures the texts finally shown.
    WidenForTexts(*this, Item<QLabel>(kLabel1));
    return true;
}

void CSelectSlotSaveDlg::OnOK()
{
    // The row goes into a local first, so selected keeps its old value when the entry is refused.
    int row = -1;
    if (!TakeSelectedRow(List(), row))
        return;
    // A refusedEntry of -1 matches nothing here, since row is at least 0 by now.
    if (row == refusedEntry) {
        InformUser(refusedMessage);
        return;
    }
    selected = row;
    CDialogWindow::OnOK();
}

// ---- CSelectMultipleSlotsDlg ----

const ui::DialogTemplate& CSelectMultipleSlotsDlg::Template1354()
{
    static const ui::DialogTemplate t{
        1354, 200, 136, "Select slots", kListDialogStyle,
        {
            {kLabel1, ControlKind::Label, 7, 7, 186, 9, "Please select several source slots for comparison:", ui::kNoWrap,
             kTop, kTopRight},
            {kList, ControlKind::ListBox, 7, 18, 186, 92, "", ui::kSorted | ui::kMultiSelect, kTop, kBottomRight},
            {ui::IDOK, ControlKind::DefButton, 43, 116, 50, 14, "OK", ui::kNoStyle, kBottomCentre, kBottomCentre},
            {ui::IDCANCEL, ControlKind::Button, 107, 116, 50, 14, "Cancel", ui::kNoStyle, kBottomCentre, kBottomCentre},
        }};
    return t;
}

CSelectMultipleSlotsDlg::CSelectMultipleSlotsDlg(CWnd* parent) : CDialogWindow(Template1354(), parent) {}

QListWidget* CSelectMultipleSlotsDlg::List() const { return Item<QListWidget>(kList); }

bool CSelectMultipleSlotsDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    QListWidget* list = List();
    FillList(list, entries, count);
    // With everything selected at the start, pressing OK at once takes all entries, and the user
    // removes those not wanted.
    for (int i = 0; i < list->count(); ++i)
        list->item(i)->setSelected(true);
    ApplyLanguageTexts(*this, 218, {{kLabel1, 219}, {ui::IDOK, 220}, {ui::IDCANCEL, 221}});
    return true;
}

void CSelectMultipleSlotsDlg::OnOK()
{
    const QListWidget* list = List();
    int n = 0;
    // Walking the rows from the top makes the indices ascending: rows 0, 2 and 3 give {0, 2, 3}
    // and a count of 3. The places after selectedCount keep whatever they held, so readers must
    // stop at the count.
    for (int i = 0; i < list->count() && n < kSlotListSize; ++i)
        if (list->item(i)->isSelected())
            selectedIndices[static_cast<std::size_t>(n++)] = i;
    if (n == 0) {
        InformUser(367);
        return;
    }
    selectedCount = n;
    CDialogWindow::OnOK();
}

// ---- CBlendDlg ----

const ui::DialogTemplate& CBlendDlg::Template1361()
{
    // "Clear" sits on the Cancel id, so a caller cannot tell it from a dismissed dialog and has no
    // third answer for leaving the slot alone. "Add" is the default button, so Return keeps the
    // old results.
    static const ui::DialogTemplate t{
        1361, 250, 62, "How to paste results?", kQuestionStyle,
        {
            {kLabel1, ControlKind::Label, 8, 8, 234, 9, "Press \"Add\" to add new results to the old ones,", ui::kNoWrap},
            {kLabel2, ControlKind::Label, 8, 20, 234, 9,
             "press \"Clear\" to erase all the old results and paste new results.", ui::kNoWrap},
            {ui::IDOK, ControlKind::DefButton, 62, 40, 54, 14, "Add"},
            {ui::IDCANCEL, ControlKind::Button, 134, 40, 54, 14, "Clear"},
        }};
    return t;
}

CBlendDlg::CBlendDlg(CWnd* parent) : CDialogWindow(Template1361(), parent) {}

bool CBlendDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    ApplyLanguageTexts(*this, 208, {{kLabel1, 209}, {kLabel2, 210}, {ui::IDOK, 211}, {ui::IDCANCEL, 212}});
    return true;
}

// ---- CCloseResultsDlg ----

const ui::DialogTemplate& CCloseResultsDlg::Template188()
{
    // The question has no kNoWrap and is 18 units high, twice the single-line labels elsewhere,
    // which gives a longer translation room for a second line.
    static const ui::DialogTemplate t{
        188, 230, 56, "Close results?", kQuestionStyle,
        {
            {1056, ControlKind::Label, 8, 10, 214, 18, "Are you sure you want to close and discard all the results?"},
            {ui::IDOK, ControlKind::DefButton, 52, 34, 54, 14, "OK"},
            {ui::IDCANCEL, ControlKind::Button, 124, 34, 54, 14, "Cancel"},
        }};
    return t;
}

CCloseResultsDlg::CCloseResultsDlg(CWnd* parent) : CDialogWindow(Template188(), parent) {}

bool CCloseResultsDlg::OnInitDialog()
{
    CDialogWindow::OnInitDialog();
    ApplyLanguageTexts(*this, 145, {{1056, 146}, {ui::IDOK, 147}, {ui::IDCANCEL, 148}});
    return true;
}
