/*
 * Remembers graph windows by standing in for the window factory while a command runs. Track wraps
 * the installed factory, records each window it makes and puts the factory back; CloseShowing
 * later destroys those showing a given slot and row. Each entry's pointer is registered with its
 * window, which nulls it when it goes, and ForgetClosed then drops the entry.
 */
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
    // Unregistering keeps surviving windows from writing into entries that no longer exist.
    for (Entry& e : entries_)
        if (e.window != nullptr)
            e.window->SetOwnerPointer(nullptr);
}

std::vector<GraphWindow*> SlotGraphWindows::Track(const std::vector<int>& slotList, int row,
                                                  const std::function<void()>& open)
{
    ForgetClosed();
    std::vector<GraphWindow*> made;
    const GraphWindowFactory make = InstalledGraphWindowFactory();
    if (!make) {
        open();
        return made;
    }
    // Declared after make and made, so it is destroyed first: the wrapper that refers to them is
    // replaced before they go.
    const FactoryRestore restore(make);
    SetGraphWindowFactory([this, &make, &slotList, &made, row](CWnd* parent) -> GraphWindow* {
        GraphWindow* window = make(parent);
        if (window != nullptr) {
            entries_.push_back({window, slotList, row});
            window->SetOwnerPointer(&entries_.back().window);
            made.push_back(window);
        }
        return window;
    });
    open();
    // A window destroyed before open returned (one rendered to a file) is not returned.
    std::erase_if(made, [this](GraphWindow* w) {
        return std::none_of(entries_.begin(), entries_.end(), [w](const Entry& e) { return e.window == w; });
    });
    return made;
}

void SlotGraphWindows::CloseShowing(int slot, int row)
{
    // Entries are removed after the loop, because destroying a window writes to its entry.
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
