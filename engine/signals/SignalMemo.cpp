/*
 * Collects each memo's reset callback with its address and runs them in order of registration.
 */
#include "engine/signals/SignalMemo.h"

#include <utility>
#include <vector>

namespace {
std::vector<std::pair<void (*)(void*), void*>>& Memos()
{
    // Built on first use, so it exists whenever a memo registers.
    static std::vector<std::pair<void (*)(void*), void*>> memos;
    return memos;
}
}  // namespace

void signal_memo_detail::Register(void (*reset)(void*), void* memo)
{
    Memos().emplace_back(reset, memo);
}

void ResetSignalMemos()
{
    for (const auto& [reset, memo] : Memos())
        reset(memo);
}
