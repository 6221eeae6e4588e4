#include "engine/host/PluginWorker.h"

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

namespace {

PluginCallWaiter& Waiter()
{
    static PluginCallWaiter waiter;
    return waiter;
}

std::map<const void*, PluginWorker>& Workers()
{
    static std::map<const void*, PluginWorker> workers;
    return workers;
}

bool BlockingWait(const std::function<bool()>& ended, std::chrono::milliseconds bound)
{
    const auto end = std::chrono::steady_clock::now() + bound;
    while (!ended() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ended();
}

}  // namespace

void SetPluginCallWaiter(PluginCallWaiter waiter) { Waiter() = std::move(waiter); }

struct PluginWorker::State {
    std::atomic<bool> busy{false};
};

// One call: its result, and whether the waiting side has given up on it.
struct PluginCall {
    std::mutex mutex;
    bool done = false;
    bool left = false;
    std::int32_t result = 0;

    bool Ended()
    {
        const std::lock_guard lock(mutex);
        return done;
    }
};

void WaitForPluginCalls(const std::vector<PluginCallPtr>& calls, std::chrono::milliseconds bound)
{
    const auto ended = [&calls] {
        for (const PluginCallPtr& call : calls)
            if (call && !call->Ended())
                return false;
        return true;
    };
    if (Waiter())
        Waiter()(ended, bound);
    else
        BlockingWait(ended, bound);
}

PluginWorker::PluginWorker() : state_(std::make_shared<State>()) {}

bool PluginWorker::Busy() const { return state_->busy.load(); }

PluginCallPtr PluginWorker::Start(std::function<std::int32_t()> call, std::function<void(std::int32_t)> late)
{
    if (state_->busy.exchange(true))
        return nullptr;
    auto shared = std::make_shared<PluginCall>();
    // Detached: it owns what it touches (the call, the late step, the two states), and the
    // plug-in it runs in stays loaded while the plug-in is busy (see CSoundManager).
    std::thread([shared, state = state_, call = std::move(call), late = std::move(late)] {
        const std::int32_t result = call();
        {
            const std::lock_guard lock(shared->mutex);
            if (!shared->left) {
                shared->result = result;
                shared->done = true;
                state->busy = false;
                return;
            }
        }
        if (late)
            late(result);
        state->busy = false;
    }).detach();
    return shared;
}

std::optional<std::int32_t> PluginWorker::Finish(const PluginCallPtr& call)
{
    if (!call)
        return std::nullopt;
    const std::lock_guard lock(call->mutex);
    if (call->done)
        return call->result;
    call->left = true;
    return std::nullopt;
}

PluginWorker& PluginWorkerOf(const void* plugin)
{
    return Workers()[plugin];
}

void ForgetPluginWorker(const void* plugin) { Workers().erase(plugin); }

std::optional<std::int32_t> PluginWorker::Run(std::function<std::int32_t()> call,
                                              std::function<void(std::int32_t)> late, std::chrono::milliseconds bound)
{
    PluginCallPtr started = Start(std::move(call), std::move(late));
    if (started)
        WaitForPluginCalls({started}, bound);
    return Finish(started);
}
