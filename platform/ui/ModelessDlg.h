#pragma once
// CModelessDlg: base of the windows that stay open beside the main window (results, statistics,
// level adjustment) and delete themselves once their window is destroyed. The creator learns
// what happened through two slots it owns: the open slot, cleared when the window is destroyed,
// and the result slot, which receives IDOK (1) after OK and IDCANCEL (2) after Cancel or Esc.
#include "platform/ui/DialogWindow.h"

#include <cstddef>
#include <functional>

// The creator's "window is open" slot: an int flag that receives 0, a bool that receives false,
// or the creator's own pointer to the window, which receives null. The slot is written once,
// on the UI thread, when the window is destroyed; its storage must outlive the window (or the
// creator calls CModelessDlg::DetachOpenSlot first).
class OpenSlot {
public:
    OpenSlot() = default;
    OpenSlot(std::nullptr_t) {}
    OpenSlot(int* flag)
    {
        if (flag)
            clear_ = [flag] { *flag = 0; };
    }
    OpenSlot(bool* flag)
    {
        if (flag)
            clear_ = [flag] { *flag = false; };
    }
    template <class T>
    OpenSlot(T** pointer)
    {
        if (pointer)
            clear_ = [pointer] { *pointer = nullptr; };
    }
    explicit operator bool() const { return bool(clear_); }
    // Writes the slot once; later calls do nothing.
    void Clear()
    {
        if (clear_) {
            auto clear = std::move(clear_);
            clear_ = nullptr;
            clear();
        }
    }

private:
    std::function<void()> clear_;
};

class CModelessDlg : public CDialogWindow {
public:
    // The object is created with new; the creator then calls Create (modeless) and shows it,
    // and never deletes it.
    CModelessDlg(const ui::DialogTemplate& dialogTemplate, CWnd* parent, OpenSlot openSlot, int* resultSlot);
    ~CModelessDlg() override;

    // The creator goes away before the window: the open slot is no longer written.
    void DetachOpenSlot() { openSlot_ = OpenSlot(); }

protected:
    bool OnInitDialog() override;
    // Reads the controls back (a refused value keeps the window), writes IDOK, destroys.
    void OnOK() override;
    // Writes IDCANCEL, destroys.
    void OnCancel() override;
    // Clears the open slot and deletes the object once control returns to the event loop.
    void PostNcDestroy() override;

private:
    OpenSlot openSlot_;
    int* resultSlot_;
};
