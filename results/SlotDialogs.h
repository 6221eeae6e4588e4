#pragma once
// The small modal dialogs of the results window: choosing the destination slot of new results
// with its name, choosing one slot, choosing several slots, the question how to paste results
// into an occupied slot, and the confirmation that the results window may close. Each is built
// on the caller's stack, owned by the window that asks (null: the program's main or active
// window), run with DoModal and read after it returns. Captions, labels and buttons take their language texts when
// the dialog is initialised. List entries begin with a one-digit slot number and a colon, so the
// sorted lists keep the caller's order and an entry's index is its position there.
#include <array>
#include <string>
#include <vector>

#include "platform/ui/DialogWindow.h"

class QListWidget;

constexpr int kSlotListSize = 8;

// "Select slot": the destination slot of new results (0-7) and the slot's new name.
class CSelectSlotDlg : public CDialogWindow {
public:
    explicit CSelectSlotDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template151();

    std::array<std::string, kSlotListSize> slotNames;  // listed as "1: <name>" .. "8: <name>"
    int selectedSlot = 0;                               // -1: none selected
    std::string newName;                                // at most 60 characters on OK

protected:
    bool OnInitDialog() override;
    void DoDataExchange(ui::DataExchange& dx) override;
    // No selection: entry 368, and the dialog stays.
    void OnOK() override;

private:
    QListWidget* List() const;
};

// "Select slot": one of up to eight entries, for the slot choices of saving, the microphone
// correction and the subtraction of two responses.
class CSelectSlotSaveDlg : public CDialogWindow {
public:
    explicit CSelectSlotSaveDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template1356();

    std::array<std::string, kSlotListSize> entries;
    int count = 0;
    int selected = 0;     // entry index; the first entry OK accepts is selected when the dialog opens
    std::string caption;  // empty: the language text of the dialog
    std::string prompt;   // the line above the list; empty: the language text of the dialog
    // An entry OK refuses (-1: none): language entry refusedMessage is told, and the dialog stays.
    int refusedEntry = -1;
    int refusedMessage = 0;

protected:
    // The window grows until its caption and prompt show whole.
    bool OnInitDialog() override;
    // No selection: entry 368; the refused entry: its message; the dialog stays in both cases.
    void OnOK() override;

private:
    QListWidget* List() const;
};

// "Select slots": several of up to eight entries; all are selected when the dialog opens.
class CSelectMultipleSlotsDlg : public CDialogWindow {
public:
    explicit CSelectMultipleSlotsDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template1354();

    int count = 0;  // at most 8
    std::array<std::string, kSlotListSize> entries;
    int selectedCount = 0;
    std::array<int, kSlotListSize> selectedIndices{};  // ascending

protected:
    bool OnInitDialog() override;
    // None selected: entry 367, and the dialog stays.
    void OnOK() override;

private:
    QListWidget* List() const;
};

// "How to paste results?": DoModal gives 1 for "Add" and 2 for "Clear" (also Esc and the close
// box).
class CBlendDlg : public CDialogWindow {
public:
    explicit CBlendDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template1361();

protected:
    bool OnInitDialog() override;
};

// "Close results?": DoModal gives 1 when the results window may close.
class CCloseResultsDlg : public CDialogWindow {
public:
    explicit CCloseResultsDlg(CWnd* parent = nullptr);
    static const ui::DialogTemplate& Template188();

protected:
    bool OnInitDialog() override;
};

// "%d: %s" with the slot number counted from 1 (slot 0-7) and the slot name.
std::string SlotEntryText(int slot, const std::string& name);

// What slots shown side by side (comparison legends, comparison reports) are called: each one's
// name, or SlotEntryText of it where another of them has the same name. slotNumbers (0-7) and
// names are in the same order.
std::vector<std::string> SlotLabels(const std::vector<int>& slotNumbers, const std::vector<std::string>& names);
