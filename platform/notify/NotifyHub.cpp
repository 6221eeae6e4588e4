#include "platform/notify/NotifyHub.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

struct NotifyHubState;

// Reached only through the handle, so the code behind `send` and `post` finds the program's queue
// whichever copy of this library the caller linked.
struct NotifyTargetState {
    NotifyHubState* hub;
    NotifyHandler handler;
    void* context;
    std::thread::id owner;
    std::atomic<bool> alive{true};  // cleared under the hub's lock, on the owner thread
};

namespace {

struct QueuedMessage {
    NotifyHandle target;
    std::uint32_t message;
    NotifyWParam wParam;
    NotifyLParam lParam;
};

// A handle and its state in one allocation.
struct TargetBlock {
    NotifyTarget target;
    NotifyTargetState state;
};

}  // namespace

struct NotifyHubState {
    std::mutex mutex;  // guards everything below but the hook; never held while a handler runs
    std::deque<QueuedMessage> queue;
    bool wakePending = false;  // a wake was requested and its delivery has not started yet
    std::vector<std::unique_ptr<TargetBlock>> blocks;  // every handle made, live or destroyed

    std::mutex hookMutex;  // held while the hook runs, so removing it waits for a running call
    NotifyWakeFn wake = nullptr;
    void* wakeContext = nullptr;
};

namespace {

using Hub = NotifyHubState;

// Never destroyed: an audio thread may still send while the program exits.
Hub& TheHub()
{
    static Hub* const hub = new Hub;
    return *hub;
}

void CallWakeHook(Hub& hub)
{
    std::lock_guard lock(hub.hookMutex);
    if (hub.wake)
        hub.wake(hub.wakeContext);
}

int Enqueue(NotifyHandle target, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    Hub& hub = *target->state->hub;
    bool wake = false;
    {
        std::lock_guard lock(hub.mutex);
        if (!target->state->alive.load(std::memory_order_relaxed))
            return 0;
        hub.queue.push_back({target, message, wParam, lParam});
        wake = !hub.wakePending;
        hub.wakePending = true;
    }
    if (wake)
        CallWakeHook(hub);
    return 1;
}

int SendImpl(NotifyHandle target, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    NotifyTargetState& state = *target->state;
    if (std::this_thread::get_id() != state.owner)
        return Enqueue(target, message, wParam, lParam);
    if (!state.alive.load(std::memory_order_relaxed))
        return 0;
    state.handler(state.context, target, message, wParam, lParam);
    return 1;
}

int PostImpl(NotifyHandle target, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    return Enqueue(target, message, wParam, lParam);
}

}  // namespace

NotifyHandle CreateNotifyHandle(NotifyHandler handler, void* context)
{
    assert(handler);
    auto block = std::make_unique<TargetBlock>();
    block->state.hub = &TheHub();
    block->state.handler = handler;
    block->state.context = context;
    block->state.owner = std::this_thread::get_id();
    block->target = {sizeof(NotifyTarget), &SendImpl, &PostImpl, &block->state};
    NotifyHandle handle = &block->target;
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    hub.blocks.push_back(std::move(block));
    return handle;
}

void DestroyNotifyHandle(NotifyHandle target)
{
    if (!target)
        return;
    assert(std::this_thread::get_id() == target->state->owner);
    Hub& hub = *target->state->hub;
    std::lock_guard lock(hub.mutex);
    target->state->alive.store(false, std::memory_order_relaxed);
    std::erase_if(hub.queue, [target](const QueuedMessage& m) { return m.target == target; });
}

void SetNotifyWakeHook(NotifyWakeFn wake, void* context)
{
    Hub& hub = TheHub();
    {
        std::lock_guard hookLock(hub.hookMutex);
        hub.wake = wake;
        hub.wakeContext = context;
    }
    // A wake requested while no hook was installed went nowhere: ask the new hook instead.
    bool wakeNow = false;
    {
        std::lock_guard lock(hub.mutex);
        hub.wakePending = wake && !hub.queue.empty();
        wakeNow = hub.wakePending;
    }
    if (wakeNow)
        CallWakeHook(hub);
}

std::size_t DeliverQueuedNotifications()
{
    Hub& hub = TheHub();
    std::unique_lock lock(hub.mutex);
    hub.wakePending = false;
    std::size_t budget = hub.queue.size();
    std::size_t delivered = 0;
    while (budget-- > 0 && !hub.queue.empty()) {
        const QueuedMessage m = hub.queue.front();
        hub.queue.pop_front();
        // What is left is handled by a later call: request it now, before the handler runs, so
        // that a nested event loop inside the handler (a message box) keeps delivering.
        const bool wake = !hub.queue.empty() && !hub.wakePending;
        hub.wakePending = hub.wakePending || wake;
        NotifyTargetState& state = *m.target->state;
        const bool alive = state.alive.load(std::memory_order_relaxed);
        lock.unlock();
        if (wake)
            CallWakeHook(hub);
        if (alive) {
            assert(std::this_thread::get_id() == state.owner);
            state.handler(state.context, m.target, m.message, m.wParam, m.lParam);
            ++delivered;
        }
        lock.lock();
    }
    return delivered;
}

std::size_t PendingNotificationCount()
{
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    return hub.queue.size();
}

void ResetNotify()
{
    Hub& hub = TheHub();
    SetNotifyWakeHook(nullptr, nullptr);
    std::lock_guard lock(hub.mutex);
    hub.queue.clear();
    hub.wakePending = false;
    hub.blocks.clear();
}
