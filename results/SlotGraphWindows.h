#pragma once
// The graph windows the results window opened on its slots, each with the slots and the test
// row it shows, so that a window whose slot result changes (a subtraction, results or microphone
// data loaded into the slot, the slot cleared) closes instead of going on showing the old
// result. The windows keep their own copies of the data; this only knows where they came from.
// UI thread only.
#include <functional>
#include <list>
#include <vector>

#include "engine/views/GraphWindow.h"

class SlotGraphWindows {
public:
    SlotGraphWindows() = default;
    // Windows still open stay open (they go with their parent window); they no longer report here.
    ~SlotGraphWindows();
    SlotGraphWindows(const SlotGraphWindows&) = delete;
    SlotGraphWindows& operator=(const SlotGraphWindows&) = delete;

    // Runs open, which makes its graph windows through CreateGraphWindow, and remembers each
    // window made as showing test row `row` of `slotList`. Returns the windows made (none without
    // an installed window factory).
    std::vector<GraphWindow*> Track(const std::vector<int>& slotList, int row, const std::function<void()>& open);
    // Closes every remembered window that shows row `row` of slot `slot`; row -1: any row.
    void CloseShowing(int slot, int row);

private:
    struct Entry {
        GraphWindow* window = nullptr;  // the window's registered pointer: null once it is gone
        std::vector<int> slotList;
        int row = 0;
    };
    void ForgetClosed();

    // A list: each window holds the address of its entry's pointer.
    std::list<Entry> entries_;
};
