#pragma once
// The list of every dialog template the layout test lays out (DialogLayoutRegistry.cpp).
#include <functional>
#include <string>
#include <vector>

class CDialogWindow;
class CWnd;

namespace apptest {

// One thing a window shows while in use (a progress text, a filled table), put into the created
// and shown window; the layout is checked again after each.
struct ShownState {
    std::string name;
    std::function<void(CDialogWindow& window)> show;
};

struct DialogEntry {
    std::string name;
    // A new window object as its creator makes it, not yet created; owner is a shown window
    // for those that need one. Windows that delete themselves when destroyed are left to do so;
    // others are deleted by the test.
    std::function<CDialogWindow*(CWnd* owner)> make;
    // The texts the window shows after it opens, each checked in turn; none for windows whose
    // texts are all set when they open.
    std::vector<ShownState> states = {};
};

const std::vector<DialogEntry>& DialogRegistry();

}  // namespace apptest
