#include "platform/notify/NotifyHub.h"

#include <algorithm>
#include <atomic>
#include <cassert>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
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

    int deliveryPaused = 0;  // NotifyDeliveryPause objects alive (user-interface thread)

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

// The held sends of the calling thread, while a NotifyHoldScope of it lives.
thread_local NotifyHeldSends* t_held = nullptr;

bool Hold(NotifyHandle target, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam);

int SendImpl(NotifyHandle target, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    NotifyTargetState& state = *target->state;
    if (std::this_thread::get_id() != state.owner) {
        if (t_held && Hold(target, message, wParam, lParam))
            return 1;
        return Enqueue(target, message, wParam, lParam);
    }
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
    if (hub.deliveryPaused > 0)
        return 0;  // the pause's end asks for a delivery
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

struct NotifyHeldSends {
    std::mutex mutex;
    bool holding = true;
    std::vector<QueuedMessage> messages;
};

namespace {

bool Hold(NotifyHandle target, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    NotifyHeldSends& held = *t_held;
    std::lock_guard lock(held.mutex);
    if (!held.holding)
        return false;
    held.messages.push_back({target, message, wParam, lParam});
    return true;
}

std::vector<QueuedMessage> TakeHeld(NotifyHeldSends& held)
{
    std::lock_guard lock(held.mutex);
    held.holding = false;
    return std::exchange(held.messages, {});
}

}  // namespace

std::shared_ptr<NotifyHeldSends> MakeHeldSends() { return std::make_shared<NotifyHeldSends>(); }

// The scope keeps the object alive through the caller's shared pointer: it only borrows it.
NotifyHoldScope::NotifyHoldScope(std::shared_ptr<NotifyHeldSends> held) { t_held = held.get(); }

NotifyHoldScope::~NotifyHoldScope() { t_held = nullptr; }

std::size_t DeliverHeldSends(NotifyHeldSends& held)
{
    std::size_t delivered = 0;
    for (const QueuedMessage& m : TakeHeld(held)) {
        NotifyTargetState& state = *m.target->state;
        if (!state.alive.load(std::memory_order_relaxed))
            continue;
        assert(std::this_thread::get_id() == state.owner);
        state.handler(state.context, m.target, m.message, m.wParam, m.lParam);
        ++delivered;
    }
    return delivered;
}

void LetGoHeldSends(NotifyHeldSends& held)
{
    std::lock_guard lock(held.mutex);  // a send of the helper waits: the order is kept
    held.holding = false;
    for (const QueuedMessage& m : held.messages)
        Enqueue(m.target, m.message, m.wParam, m.lParam);
    held.messages.clear();
}

NotifyDeliveryPause::NotifyDeliveryPause()
{
    Hub& hub = TheHub();
    std::lock_guard lock(hub.mutex);
    ++hub.deliveryPaused;
}

NotifyDeliveryPause::~NotifyDeliveryPause()
{
    Hub& hub = TheHub();
    bool wake = false;
    {
        std::lock_guard lock(hub.mutex);
        wake = --hub.deliveryPaused == 0 && !hub.queue.empty();
        hub.wakePending = hub.wakePending || wake;
    }
    if (wake)
        CallWakeHook(hub);
}
