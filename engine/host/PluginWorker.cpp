#include "engine/host/PluginWorker.h"

#include "platform/notify/NotifyHub.h"

#include <algorithm>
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
    // What the call sends to the program's windows: handled by the waiting side when the call is
    // back in time, as if nested in it; queued when it is left.
    std::shared_ptr<NotifyHeldSends> sends = MakeHeldSends();

    bool Ended()
    {
        const std::lock_guard lock(mutex);
        return done;
    }
};

bool PluginCallEnded(const PluginCallPtr& call) { return !call || call->Ended(); }

namespace {
int g_waits = 0;  // waits in progress on the user-interface thread (nested in event loops)
}  // namespace

bool PluginWaitInProgress() { return g_waits > 0; }

bool WaitForPluginJob(const std::function<bool()>& ended, std::chrono::milliseconds bound, PluginWaitInput input)
{
    const NotifyDeliveryPause pause;
    ++g_waits;
    struct Leave {
        ~Leave() { --g_waits; }
    } leave;
    if (Waiter())
        return Waiter()(ended, bound, input);
    return BlockingWait(ended, bound);
}

void WaitForPluginCalls(const std::vector<PluginCallPtr>& calls, std::chrono::milliseconds bound)
{
    const auto ended = [&calls] {
        for (const PluginCallPtr& call : calls)
            if (call && !call->Ended())
                return false;
        return true;
    };
    WaitForPluginJob(ended, bound, PluginWaitInput::Held);
}

PluginWorker::PluginWorker() : state_(std::make_shared<State>()) {}

bool PluginWorker::Busy() const { return state_->busy.load(); }

PluginCallPtr PluginWorker::Start(std::function<std::int32_t()> call, std::function<void(std::int32_t)> late)
{
    return StartJoint({this}, std::move(call), std::move(late));
}

PluginCallPtr PluginWorker::StartJoint(const std::vector<PluginWorker*>& workers, std::function<std::int32_t()> call,
                                       std::function<void(std::int32_t)> late)
{
    std::vector<std::shared_ptr<State>> states;
    for (PluginWorker* worker : workers) {
        const bool taken = std::find(states.begin(), states.end(), worker->state_) != states.end();
        if (taken)
            continue;  // one plug-in behind both devices
        if (worker->state_->busy.exchange(true)) {
            for (const auto& state : states)
                state->busy = false;
            return nullptr;
        }
        states.push_back(worker->state_);
    }
    const auto release = [states] {
        for (const auto& state : states)
            state->busy = false;
    };
    auto shared = std::make_shared<PluginCall>();
    // Detached: it owns what it touches (the call, the late step, the states), and the plug-ins
    // it runs in stay loaded while they are busy (see CSoundManager).
    std::thread([shared, release, call = std::move(call), late = std::move(late)] {
        std::int32_t result = 0;
        {
            const NotifyHoldScope hold(shared->sends);
            result = call();
        }
        {
            const std::lock_guard lock(shared->mutex);
            if (!shared->left) {
                shared->result = result;
                shared->done = true;
                release();
                return;
            }
        }
        if (late)
            late(result);
        {
            // Back at last: a waiting side that gave up may take what the call gathered.
            const std::lock_guard lock(shared->mutex);
            shared->result = result;
            shared->done = true;
        }
        release();
    }).detach();
    return shared;
}

std::optional<std::int32_t> PluginWorker::Finish(const PluginCallPtr& call)
{
    if (!call)
        return std::nullopt;
    {
        const std::lock_guard lock(call->mutex);
        if (!call->done) {
            call->left = true;
            LetGoHeldSends(*call->sends);
            return std::nullopt;
        }
    }
    DeliverHeldSends(*call->sends);
    return call->result;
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
