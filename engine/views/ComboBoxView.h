#pragma once
// A drop-down list as the engine fills it; the window code adapts its own control to this.
class ComboBoxView {
public:
    virtual ~ComboBoxView() = default;
    virtual void ResetContent() = 0;            // removes every item
    virtual void EnableWindow(bool enable) = 0;
    virtual void AddString(const char* text) = 0;  // appends an item, UTF-8
    virtual void SetCurSel(int index) = 0;         // selects item index
};
