#pragma once
// The list of every dialog template the layout test lays out (DialogLayoutRegistry.cpp).
#include <functional>
#include <string>
#include <vector>

class CDialogWindow;
class CWnd;

namespace apptest {

struct DialogEntry {
    std::string name;
    // A new window object as its creator makes it, not yet created; owner is a shown window
    // for those that need one. Windows that delete themselves when destroyed are left to do so;
    // others are deleted by the test.
    std::function<CDialogWindow*(CWnd* owner)> make;
};

const std::vector<DialogEntry>& DialogRegistry();

}  // namespace apptest
