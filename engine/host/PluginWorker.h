#pragma once
// Calls into a device plug-in that can wait on a sound server (listing, reading and opening
// devices) run on a thread of their own, and the user-interface thread waits for them at most
// kPluginAnswerBound, keeping the windows painted and answering meanwhile (see
// SetPluginCallWaiter). A call that has not come back by then is left to come back by itself: the
// plug-in's state is that thread's until it does, so the plug-in counts as busy and no other call
// goes into it; what the late call opened is closed by the same thread.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Longer than any answer of a live server, also on a loaded machine (listing two JACK servers
// took over 3 s under the sanitizers), and than the plug-ins' own bound on their servers'
// answers (kServerAnswerWait), so that a plug-in that bounds its calls is never left busy. Code
// built with ThreadSanitizer runs several times slower: the bound grows with it.
#if defined(__SANITIZE_THREAD__)
inline constexpr std::chrono::milliseconds kPluginAnswerBound{20000};
#else
inline constexpr std::chrono::milliseconds kPluginAnswerBound{5000};
#endif

// How the user-interface thread waits: runs until ended() is true or `bound` has passed, and
// returns ended(). The windows install one that keeps handling events (user input waits); with
// none installed the wait only blocks. User-interface thread only.
using PluginCallWaiter = std::function<bool(const std::function<bool()>& ended, std::chrono::milliseconds bound)>;
void SetPluginCallWaiter(PluginCallWaiter waiter);

// One call started on a worker, as the waiting side sees it.
struct PluginCall;
using PluginCallPtr = std::shared_ptr<PluginCall>;

// Waits through the installed waiter until every call has come back, at most `bound`.
void WaitForPluginCalls(const std::vector<PluginCallPtr>& calls, std::chrono::milliseconds bound);

// The calls into one plug-in, one at a time.
class PluginWorker {
public:
    PluginWorker();

    // A call left running has not come back yet. Any thread.
    bool Busy() const;
    // Starts call() on a thread of its own; null when the plug-in is busy. late(result) (null:
    // nothing) runs on that thread when the call comes back after Finish gave up on it, before the
    // plug-in is free again.
    PluginCallPtr Start(std::function<std::int32_t()> call, std::function<void(std::int32_t)> late);
    // The result of a started call that has come back; nothing for a null call or one not back
    // yet, which is then left running.
    static std::optional<std::int32_t> Finish(const PluginCallPtr& call);
    // Start, wait at most `bound`, Finish.
    std::optional<std::int32_t> Run(std::function<std::int32_t()> call, std::function<void(std::int32_t)> late,
                                    std::chrono::milliseconds bound = kPluginAnswerBound);

private:
    struct State;
    std::shared_ptr<State> state_;
};

// The worker of the plug-in behind `plugin` (a DevicePluginTable), made at the first call.
// ForgetPluginWorker drops it once that plug-in is gone. User-interface thread only.
PluginWorker& PluginWorkerOf(const void* plugin);
void ForgetPluginWorker(const void* plugin);
