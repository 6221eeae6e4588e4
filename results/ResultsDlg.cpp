/*
 * Keeps eight slots of results in step with the controls that show them. New results pass from
 * AddResults through StoreSlotResults into a slot, then RefreshSlotInfo derives the cell and mode
 * texts and DoDataExchange writes them out. Names and ticks also travel the other way: an edit or
 * a click reads the controls back into the slots. Cell texts are a cache, so code that changes a
 * slot's results has to call RefreshSlotInfo before the window shows them. A context menu first
 * remembers its cell, and the menu commands then work on that cell.
 */
#include "results/ResultsDlg.h"

#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextOption>
#include <algorithm>
#include <cstring>

#include "core/LanguageTexts.h"
#include "platform/ui/GlyphButton.h"
#include "platform/ui/TextFit.h"
#include "platform/ui/UiText.h"
#include "results/DialogTexts.h"
#include "results/SavFileDialogs.h"
#include "results/SlotDialogs.h"
#include "results/StringResources.h"

using namespace resultswin;

namespace {

constexpr int kRowGlyph = 154;

// Line breaks pasted into a name become spaces; the name keeps its first 126 characters.
std::string CleanSlotName(std::string text)
{
    // Both characters are single bytes that never occur inside a longer UTF-8 character, so a
    // bytewise replacement is enough. Each is replaced separately: a pasted CR LF pair becomes two
    // spaces.
    for (char& c : text)
        if (c == '\n' || c == '\r')
            c = ' ';
    return FirstChars(text, kSlotNameMaxChars);
}

// A name edit shows exactly two lines of the dialog font, centred in its template height: a
// third line would show cut in half. A longer name is drawn smaller (FitEditLines), so the box
// is also tall enough for three lines in the smallest fitted font, the offered names' 60
// characters.
void ShowTwoLines(QPlainTextEdit* edit)
{
    const int margin = static_cast<int>(edit->document()->documentMargin());
    QFont smallest = edit->font();
    smallest.setPixelSize(ui::kSmallestFittedPixels);
    // With a line spacing of 16 in the dialog font and 11 in the smallest font, this takes the
    // larger of 32 and 33. A frame and a margin of 1 each then make the box 37 pixels high.
    const int lines = std::max(2 * edit->fontMetrics().lineSpacing(), 3 * QFontMetrics(smallest).lineSpacing());
    const int height = lines + 2 * edit->frameWidth() + 2 * margin;
    // The box only ever shrinks, so it cannot grow over its neighbours; an edit that is already
    // low enough keeps its template place.
    if (height >= edit->height())
        return;
    const QRect r = edit->geometry();
    edit->setGeometry(r.x(), r.y() + (r.height() - height) / 2, r.width(), height);
}

std::string SummaryOf(const TestData* result)
{
    if (result == nullptr)
        return {};
    // The length is bounded by the field, so a summary that fills it without a terminator is still
    // read correctly.
    return std::string(result->summary, strnlen(result->summary, sizeof result->summary));
}

}  // namespace

CResultsDlg::CResultsDlg(CWnd* parent, OpenSlot openSlot)
    : CModelessDlg(Template149(), parent, std::move(openSlot), nullptr)
{
    InstallSavHeaderDialog();
    RegisterHandlers();
}

// Deleting the slots deletes every stored result; graph and statistics windows keep copies.
CResultsDlg::~CResultsDlg() = default;

void CResultsDlg::RegisterHandlers()
{
    for (int slot = 0; slot < kSlotCount; ++slot) {
        // The slot number is captured by value, since the handler runs long after the loop
        // variable is gone.
        OnEditChange(kNameEdits[static_cast<std::size_t>(slot)], [this, slot] { OnSlotNameChanged(slot); });
        OnClicked(kSelectBoxes[static_cast<std::size_t>(slot)], [this] { ReadSelectBoxes(); });
    }
    for (int row = 0; row < kResultCount; ++row)
        OnClicked(kRowButtons[static_cast<std::size_t>(row)], [this, row] { ShowTestGraphs(row); });
    OnClicked(kOpen, [this] { OnOpen(); });
    OnClicked(kSave, [this] { OnSave(); });
    OnClicked(kHtmlReport, [this] { OnHtmlReport(); });
    OnClicked(kCorrect, [this] { OnCorrect(); });
}

bool CResultsDlg::OnInitDialog()
{
    CModelessDlg::OnInitDialog();
    const std::pair<int, int> glyphs[] = {{kOpen, 152}, {kSave, 146}, {kHtmlReport, 155}, {kCorrect, 1084}};
    for (const auto& [id, glyph] : glyphs)
        Item<CGlyphButton>(id)->SetGlyph(glyph);
    for (const int id : kRowButtons)
        Item<CGlyphButton>(id)->SetGlyph(kRowGlyph);
    for (const int id : kNameEdits) {
        auto* edit = Item<QPlainTextEdit>(id);
        edit->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
        edit->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        edit->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // The margin has to be set before ShowTwoLines, which reads it back to work out the
        // height.
        edit->document()->setDocumentMargin(1);
        ShowTwoLines(edit);
    }
    for (const int id : kSelectBoxes)
        EnableDlgItem(id, false);
    ApplyLanguage();
    return true;
}

void CResultsDlg::DoDataExchange(ui::DataExchange& dx)
{
    // Runs in both directions: saving reads the name and tick of every slot, while loading also
    // writes the derived texts. Reading one changed control therefore takes in all the names and
    // ticks.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        ui::ExchangeText(dx, kNameEdits[s], slots_[s].name);
        ui::ExchangeCheck(dx, kSelectBoxes[s], slots_[s].selected);
        if (dx.saveAndValidate)
            continue;
        // Texts the window derives: written, never read back.
        ui::ExchangeText(dx, kModeTexts[s], slots_[s].samplingMode);
        for (int row = 0; row < kResultCount; ++row)
            ui::ExchangeText(dx, CellId(slot, row), cells_[s][static_cast<std::size_t>(row)]);
    }
}

void CResultsDlg::ApplyLanguage()
{
    if (!IsCreated())
        return;
    SetWindowText(Text(161));
    SetDlgItemText(kDeviceLabel, Text(162));
    SetDlgItemText(kModeLabel, Text(163));
    // The first nine labels are consecutive entries, 164 to 172. Entry 173 already belongs to the
    // first check box, so the tenth row has its own entry outside the run.
    for (int row = 0; row < kResultCount - 1; ++row)
        SetDlgItemText(kRowLabels[static_cast<std::size_t>(row)], Text(164 + row));
    SetDlgItemText(kRowLabels[kResultCount - 1], Text(486));
    for (int slot = 0; slot < kSlotCount; ++slot)
        SetDlgItemText(kSelectBoxes[static_cast<std::size_t>(slot)], Text(173 + slot));
    SetDlgItemText(kHint, Text(488));
    EnableToolTips([](int id) { return std::string(ResultsWindowTip(id)); });
    // A slot that holds nothing and still has the empty name takes the new language's one; the
    // sampling modes are worded in the language too.
    const std::string emptyName = EmptySlotName();
    // The comparison needs the name shown until now, so shownEmptyName_ may change only after this
    // loop. An empty slot that the user has renamed differs from it and keeps its name.
    for (ResultSlot& slot : slots_)
        if (!slot.HasResults() && slot.name == shownEmptyName_)
            slot.name = emptyName;
    shownEmptyName_ = emptyName;
    RefreshSlotInfo();
}

const std::string& CResultsDlg::CellText(int slot, int row) const
{
    return cells_.at(static_cast<std::size_t>(slot)).at(static_cast<std::size_t>(row));
}

int CResultsDlg::FindFirstEmptySlot() const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (!Slot(slot).HasResults())
            return slot;
    return -1;
}

bool CResultsDlg::AddResults(const ResultPointers& results, const SlotParams& params, const std::string& name,
                             bool askSlot)
{
    // Checked before any dialog opens, so a call without results asks nothing and changes nothing.
    bool any = false;
    for (const TestData* r : results)
        any = any || r != nullptr;
    if (!any)
        return false;

    CSelectSlotDlg choice(this);
    for (int slot = 0; slot < kSlotCount; ++slot)
        choice.slotNames[static_cast<std::size_t>(slot)] = Slot(slot).name;
    choice.newName = FirstChars(name, kNewSlotNameMaxChars);
    // This is -1 when every slot is occupied, which forces the chooser below even if askSlot is
    // false.
    choice.selectedSlot = FindFirstEmptySlot();

    int slot = choice.selectedSlot;
    std::string slotName = choice.newName;
    if (slot < 0 || askSlot) {
        if (choice.DoModal() != ui::IDOK) {
            InformUser(333);
            return false;
        }
        slot = choice.selectedSlot;
        slotName = choice.newName;
    }

    // Only IDOK means add; any other answer replaces the slot's contents. An empty slot asks
    // nothing and is stored in replace mode.
    bool addMode = false;
    if (Slot(slot).HasResults()) {
        CBlendDlg question(this);
        addMode = question.DoModal() == ui::IDOK;
    }
    // The name and summary go into the caller's own results first, so that the copies stored below
    // carry them. The caller's objects stay changed after the call.
    for (TestData* r : results) {
        if (r != nullptr) {
            NameResult(*r, slotName);
            r->UpdateSummary();
        }
    }
    StoreSlotResults(results, params, slot, addMode);
    ResultSlot& target = Slot(slot);
    target.name = slotName;
    target.selected = 1;
    RefreshSlotInfo();
    return true;
}

// Leaves the cell texts, the slot name and the tick alone; the caller sets those and calls
// RefreshSlotInfo, as AddResults does.
void CResultsDlg::StoreSlotResults(const ResultPointers& results, const SlotParams& params, int slot, bool addMode)
{
    // The graphs of the results that go close: every row's, or in add mode the replaced rows'.
    for (int row = 0; row < kResultCount; ++row)
        if (!addMode || results[static_cast<std::size_t>(row)] != nullptr)
            slotGraphs_.CloseShowing(slot, row);
    Slot(slot).Store(results, params, addMode);
}

void CResultsDlg::RefreshSlotInfo()
{
    // The texts are derived even when there is no window to show them, so CellText is current
    // before creation too.
    for (int slot = 0; slot < kSlotCount; ++slot) {
        ResultSlot& s = Slot(slot);
        for (int row = 0; row < kResultCount; ++row)
            cells_[static_cast<std::size_t>(slot)][static_cast<std::size_t>(row)] = SummaryOf(s.Result(row));
        s.RefreshSamplingMode();
    }
    if (!IsCreated() || IsWindowDestroyed())
        return;
    // The texts must be in the controls before the fitting below, which measures what they hold.
    UpdateData(false);
    for (int slot = 0; slot < kSlotCount; ++slot) {
        const auto s = static_cast<std::size_t>(slot);
        EnableDlgItem(kSelectBoxes[s], Slot(slot).HasResults());
        // Every figure whole: a summary too wide for its cell is drawn smaller, never cut; so is
        // a name too long for the two lines of its box.
        ui::FitEditLines(Item<QPlainTextEdit>(kNameEdits[s]));
        ui::FitLabelText(Item<QLabel>(kModeTexts[s]));
        for (int row = 0; row < kResultCount; ++row)
            ui::FitLabelText(Item<QLabel>(CellId(slot, row)));
    }
}

void CResultsDlg::ListFilledSlots(std::array<std::string, kSlotCount>& entries, std::array<int, kSlotCount>& slotOfEntry,
                                  int& count) const
{
    count = 0;
    for (int slot = 0; slot < kSlotCount; ++slot) {
        if (!Slot(slot).HasResults())
            continue;
        // Entries are packed without gaps: with only slots 0 and 3 filled, entries 0 and 1 map to
        // slots 0 and 3 and count is 2. Elements from count on are left untouched.
        entries[static_cast<std::size_t>(count)] = SlotEntryText(slot, Slot(slot).name);
        slotOfEntry[static_cast<std::size_t>(count)] = slot;
        ++count;
    }
}

int CResultsDlg::FilledSlotCount() const
{
    int n = 0;
    for (int slot = 0; slot < kSlotCount; ++slot)
        n += Slot(slot).HasResults() ? 1 : 0;
    return n;
}

int CResultsDlg::FirstFilledSlot() const
{
    for (int slot = 0; slot < kSlotCount; ++slot)
        if (Slot(slot).HasResults())
            return slot;
    return -1;
}

int CResultsDlg::ChooseSlot()
{
    CSelectSlotSaveDlg choice(this);
    std::array<int, kSlotCount> slotOfEntry{};
    ListFilledSlots(choice.entries, slotOfEntry, choice.count);
    if (choice.count == 0)
        return 1;
    if (choice.DoModal() != ui::IDOK)
        return -1;
    // The chooser's selection is a position in the packed list, not a slot number, so it has to go
    // through slotOfEntry.
    return slotOfEntry[static_cast<std::size_t>(choice.selected)];
}

void CResultsDlg::OnSlotNameChanged(int slot)
{
    auto* edit = Item<QPlainTextEdit>(kNameEdits[static_cast<std::size_t>(slot)]);
    const std::string typed = ui::FromQt(edit->toPlainText());
    const std::string clean = CleanSlotName(typed);
    // The text is written back only when cleaning changed it, because replacing it moves the caret
    // to the end. Notifications are held off meanwhile so that this write does not call the
    // handler again.
    if (clean != typed) {
        QuietNotifications quiet(*this);
        edit->setPlainText(ui::ToQt(clean));
        edit->moveCursor(QTextCursor::End);
    }
    // Read after the cleaning, so the slot takes the cleaned name; NameResults then passes it on
    // to the stored results.
    UpdateData(true);
    Slot(slot).NameResults();
    ui::FitEditLines(edit);
}

void CResultsDlg::ReadSelectBoxes() { UpdateData(true); }

bool CResultsDlg::ConfirmClose(CWnd* asker)
{
    if (askOnClose == 0)
        return true;
    // The callback may outlive the window's answer (it is copied): the window closes after it.
    const std::function<void(bool)> told = onCloseQuestion;
    if (told)
        told(true);
    // The earlier state is restored instead of simply enabling the window, since a running command
    // may already hold it disabled.
    const bool wasEnabled = IsWindowEnabled();
    EnableWindow(false);
    CCloseResultsDlg question(asker ? asker : this);
    const bool close = question.DoModal() == ui::IDOK;
    if (wasEnabled)
        EnableWindow(true);
    if (told)
        told(false);
    return close;
}

void CResultsDlg::OnClose()
{
    if (ConfirmClose())
        DestroyWindow();
}

void CResultsDlg::OnCancel() { OnClose(); }

void CResultsDlg::OnOK() {}

bool CResultsDlg::FindCell(QPoint globalPos, int& slot, int& row) const
{
    // Compares in screen coordinates, because the point comes from the menu event and each cell
    // has its own origin. When no cell contains the point, slot and row keep the values the caller
    // gave them.
    for (int r = 0; r < kResultCount; ++r) {
        for (int s = 0; s < kSlotCount; ++s) {
            const QWidget* cell = GetDlgItem(CellId(s, r));
            if (cell && QRect(cell->mapToGlobal(QPoint(0, 0)), cell->size()).contains(globalPos)) {
                slot = s;
                row = r;
                return true;
            }
        }
    }
    return false;
}

void CResultsDlg::contextMenuEvent(QContextMenuEvent* e)
{
    // A menu asked for from the keyboard points at no cell.
    if (e->reason() == QContextMenuEvent::Keyboard) {
        InformUser(335);
        return;
    }
    CModelessDlg::contextMenuEvent(e);
}

void CResultsDlg::OnContextMenu(QWidget* /*control*/, QPoint globalPos)
{
    int slot = -1;
    int row = -1;
    if (!FindCell(globalPos, slot, row)) {
        InformUser(335);
        return;
    }
    // Set before the menu opens, because the commands take no arguments and find their cell
    // through these members. They keep their values after the menu closes, even if nothing was
    // chosen.
    menuSlot_ = slot;
    menuRow_ = row;
    QMenu menu(this);
    menu.addAction(ui::ToQt(TextOr(489, "Show graph...")))->setData(kShowGraph);
    menu.addAction(ui::ToQt(TextOr(490, "Show details...")))->setData(kShowDetails);
    menu.addAction(ui::ToQt(TextOr(491, "Show graph and details...")))->setData(kShowGraphAndDetails);
    const QAction* chosen = menu.exec(globalPos);
    // The menu was dismissed without a choice.
    if (chosen == nullptr)
        return;
    switch (chosen->data().toInt()) {
    case kShowGraph:
        OnShowGraph();
        break;
    case kShowDetails:
        OnShowDetails();
        break;
    case kShowGraphAndDetails:
        OnShowGraphAndDetails();
        break;
    default:
        break;
    }
}

TestData* CResultsDlg::MenuResult() const
{
    // Both are -1 until a context menu has hit a cell. An empty cell also gives null, so the
    // commands check the result before they use it.
    if (menuSlot_ < 0 || menuRow_ < 0)
        return nullptr;
    return Slot(menuSlot_).Result(menuRow_);
}
