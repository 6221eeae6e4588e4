#pragma once
// For tests that stop a sound server (SIGSTOP): lets the server go on after a while when the test
// has not done so itself, so that a call blocked on the stopped server returns and the test
// fails on its checks instead of hanging. Fired() tells whether it had to.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace testsupport {

class ResumeGuard {
public:
    ResumeGuard(std::chrono::seconds after, std::function<void()> resume)
        : thread_([this, after, resume = std::move(resume)] {
              std::unique_lock lock(mutex_);
              if (!changed_.wait_for(lock, after, [this] { return cancelled_; })) {
                  fired_ = true;
                  resume();
              }
          })
    {
    }
    ~ResumeGuard() { Cancel(); }
    ResumeGuard(const ResumeGuard&) = delete;
    ResumeGuard& operator=(const ResumeGuard&) = delete;

    // The test goes on by itself: the guard does nothing more.
    void Cancel()
    {
        {
            std::lock_guard lock(mutex_);
            cancelled_ = true;
        }
        changed_.notify_all();
        if (thread_.joinable())
            thread_.join();
    }
    bool Fired() const { return fired_.load(); }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool cancelled_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

}  // namespace testsupport
