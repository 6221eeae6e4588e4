#pragma once
// Audio threads that a sound server can hold for ever. A server that stops answering without
// closing its connection (stopped, or hung) blocks the calls of its client library that wait for
// a reply: closing a JACK client, stopping an ALSA PCM of the server. The user-interface thread
// never makes such a call itself. It waits for a thread that makes one at most kStuckThreadWait
// when closing, after a Cancel, or once the stream has failed; only a stream that starts or ends
// normally may wait for a slow server as long as the stall rule allows (kStreamStallLimit
// without progress). A thread that has not ended by then is left to end by itself, owning
// everything it still touches, and the code it runs stays loaded for the life of the process.
//
// A running stream that moves no frame for kStreamStallLimit counts as failed.
#include <dlfcn.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

// Longer than any period, buffer or server latency of the streams (half a second at most).
inline constexpr std::chrono::milliseconds kStreamStallLimit{5000};
// Code built with ThreadSanitizer runs several times slower, also where a server's client
// library calls back into it: the bounds on a live server's answer grow with it.
#if defined(__SANITIZE_THREAD__)
inline constexpr int kServerAnswerSlowdown = 4;
#else
inline constexpr int kServerAnswerSlowdown = 1;
#endif
// How long opening a client waits for a sound server's answer: a live server answers in
// milliseconds, and within a second on a loaded machine with the address sanitizer. Shorter
// than the host's bound on a plug-in call, so that a plug-in always comes back from a server
// that does not answer.
inline constexpr std::chrono::milliseconds kServerAnswerWait{3000 * kServerAnswerSlowdown};
// A Cancel may wait for two streams in turn and still returns within a second.
inline constexpr std::chrono::milliseconds kStuckThreadWait{300};

// Keeps the module that holds this code (a plug-in, or the program) loaded for good: a thread
// left running in it must not see it unloaded.
inline void KeepThisModuleLoaded()
{
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&KeepThisModuleLoaded), &info) != 0 && info.dli_fname)
        dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

// A thread that can be waited for within a bound, and otherwise left to end by itself.
class BoundedThread {
public:
    BoundedThread() = default;
    template <typename Fn>
    explicit BoundedThread(Fn fn) : ended_(std::make_shared<Ended>())
    {
        thread_ = std::thread([ended = ended_, fn = std::move(fn)]() mutable {
            fn();
            {
                std::lock_guard lock(ended->mutex);
                ended->value = true;
            }
            ended->changed.notify_all();
        });
    }
    // A thread still attached is joined; one left running is not waited for.
    ~BoundedThread()
    {
        if (thread_.joinable())
            thread_.join();
    }
    BoundedThread(BoundedThread&&) = default;
    BoundedThread& operator=(BoundedThread&& other) noexcept
    {
        if (thread_.joinable())
            thread_.join();
        thread_ = std::move(other.thread_);
        ended_ = std::move(other.ended_);
        return *this;
    }

    // Started and neither joined nor left.
    bool Joinable() const { return thread_.joinable(); }
    // Waits for the thread to end, also for one left running.
    void Join()
    {
        if (thread_.joinable()) {
            thread_.join();
        } else if (ended_) {
            std::unique_lock lock(ended_->mutex);
            ended_->changed.wait(lock, [this] { return ended_->value; });
        }
    }
    // Waits up to `limit`: true when the thread has ended (joined) or was never there; false
    // when it has been left running.
    bool JoinWithin(std::chrono::milliseconds limit)
    {
        if (!thread_.joinable())
            return true;
        bool ended = false;
        {
            std::unique_lock lock(ended_->mutex);
            ended = ended_->changed.wait_for(lock, limit, [this] { return ended_->value; });
        }
        if (ended) {
            thread_.join();
            return true;
        }
        KeepThisModuleLoaded();
        thread_.detach();
        return false;
    }

private:
    struct Ended {
        std::mutex mutex;
        std::condition_variable changed;
        bool value = false;
    };
    std::shared_ptr<Ended> ended_;
    std::thread thread_;
};

// Runs fn (which owns what it touches) on a thread of its own and waits up to `limit` for it;
// false when it was left running.
template <typename Fn>
bool RunWithin(Fn fn, std::chrono::milliseconds limit)
{
    BoundedThread thread(std::move(fn));
    return thread.JoinWithin(limit);
}
