#include "results/SlotGraphWindows.h"

#include <algorithm>
#include <utility>

namespace {

// Puts the factory back when the tracked command ends, however it ends.
class FactoryRestore {
public:
    explicit FactoryRestore(GraphWindowFactory factory) : factory_(std::move(factory)) {}
    ~FactoryRestore() { SetGraphWindowFactory(std::move(factory_)); }
    FactoryRestore(const FactoryRestore&) = delete;
    FactoryRestore& operator=(const FactoryRestore&) = delete;

private:
    GraphWindowFactory factory_;
};

}  // namespace

SlotGraphWindows::~SlotGraphWindows()
{
    for (Entry& e : entries_)
        if (e.window != nullptr)
            e.window->SetOwnerPointer(nullptr);
}

void SlotGraphWindows::Track(const std::vector<int>& slotList, int row, const std::function<void()>& open)
{
    ForgetClosed();
    const GraphWindowFactory make = InstalledGraphWindowFactory();
    if (!make) {
        open();
        return;
    }
    const FactoryRestore restore(make);
    SetGraphWindowFactory([this, &make, &slotList, row](CWnd* parent) -> GraphWindow* {
        GraphWindow* window = make(parent);
        if (window != nullptr) {
            entries_.push_back({window, slotList, row});
            window->SetOwnerPointer(&entries_.back().window);
        }
        return window;
    });
    open();
}

void SlotGraphWindows::CloseShowing(int slot, int row)
{
    for (Entry& e : entries_) {
        const bool shows = (row < 0 || e.row == row) && std::find(e.slotList.begin(), e.slotList.end(), slot) != e.slotList.end();
        if (e.window != nullptr && shows)
            e.window->DestroyWindow();  // clears e.window
    }
    ForgetClosed();
}

void SlotGraphWindows::ForgetClosed()
{
    entries_.remove_if([](const Entry& e) { return e.window == nullptr; });
}
