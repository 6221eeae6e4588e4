#pragma once
// Sends the completion messages that the process thread raises, from a thread of its own, so that
// the process thread never waits for anything: it only sets a flag and posts a semaphore (both
// lock-free). The messages go out in the order play, then record, each as often as it was raised.
//
// Threads: Start and Stop on the user-interface thread; Raise on any thread while started. Stop
// sends what was raised before it and ends the thread. A watch function given to Start runs on
// the sender's thread every kWatchInterval while started (it may Raise).
#include "platform/notify/NotifyHandle.h"

#include <semaphore.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

class CompletionSender {
public:
    CompletionSender();
    ~CompletionSender();
    CompletionSender(const CompletionSender&) = delete;
    CompletionSender& operator=(const CompletionSender&) = delete;

    using WatchFn = void (*)(void* context);
    static constexpr std::chrono::milliseconds kWatchInterval{250};

    void Start(NotifyHandle window, WatchFn watch = nullptr, void* watchContext = nullptr);
    void Stop();
    // Lock-free and wait-free: safe on the process thread.
    void Raise(bool play, bool record);

private:
    void Run();
    void SendRaised();

    NotifyHandle window_ = nullptr;
    WatchFn watch_ = nullptr;
    void* watchContext_ = nullptr;
    sem_t wake_;
    std::atomic<int> play_{0};
    std::atomic<int> record_{0};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};
