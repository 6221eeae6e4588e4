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

// Whether the user's input is handled while the user-interface thread waits: held for a single
// call (no command starts inside another), taken while a long job runs whose caller has disabled
// what must not act meanwhile and offers a Cancel.
enum class PluginWaitInput { Held, Taken };

// How the user-interface thread waits: runs until ended() is true or `bound` has passed, and
// returns ended(). The windows install one that keeps handling events at least every
// kPluginWaitEventInterval; with none installed the wait only blocks. ended() runs on the
// user-interface thread. User-interface thread only.
using PluginCallWaiter = std::function<bool(const std::function<bool()>& ended, std::chrono::milliseconds bound,
                                            PluginWaitInput input)>;
void SetPluginCallWaiter(PluginCallWaiter waiter);
// A call that comes back within this is waited for without handling events (a live server's
// usual answer); the windows never wait longer than about this for their events, counted from
// when they last had them handled (a series of short calls adds up to no longer wait).
inline constexpr std::chrono::milliseconds kPluginWaitEventInterval{40};

// One call started on a worker, as the waiting side sees it.
struct PluginCall;
using PluginCallPtr = std::shared_ptr<PluginCall>;

// The user-interface thread is inside a wait for a plug-in call (a timer runs from its event
// loop): the sound manager's lists must not change now. User-interface thread only.
bool PluginWaitInProgress();

// The call has come back, in time or late (null: true). Any thread.
bool PluginCallEnded(const PluginCallPtr& call);

// Waits through the installed waiter until every call has come back, at most `bound`. Completion
// messages queued meanwhile are delivered after the wait.
void WaitForPluginCalls(const std::vector<PluginCallPtr>& calls, std::chrono::milliseconds bound);
// Waits until `ended` is true or the waiter gives up after `bound`; returns ended().
bool WaitForPluginJob(const std::function<bool()>& ended, std::chrono::milliseconds bound, PluginWaitInput input);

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
    // The same for a call into several plug-ins (a job on a play and a record device): every one
    // is busy until it is back; null when any is busy already.
    static PluginCallPtr StartJoint(const std::vector<PluginWorker*>& workers, std::function<std::int32_t()> call,
                                    std::function<void(std::int32_t)> late);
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
