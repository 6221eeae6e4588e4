/*
 * Hands completion counts from the raising threads to one worker that sends the window messages.
 * Raising adds to a counter and then posts the semaphore; the worker wakes, swaps each counter for
 * zero and sends that many. The same loop runs the optional watch callback.
 */
#include "plugins/asio/CompletionSender.h"

#include "platform/notify/NotifyMessages.h"

#include <cerrno>
#include <ctime>

CompletionSender::CompletionSender() { sem_init(&wake_, 0, 0); }

CompletionSender::~CompletionSender()
{
    Stop();
    sem_destroy(&wake_);
}

void CompletionSender::Start(NotifyHandle window, WatchFn watch, void* watchContext)
{
    if (thread_.joinable())
        return;
    window_ = window;
    watch_ = watch;
    watchContext_ = watchContext;
    stopping_ = false;
    // Created last, so the new thread sees the fields set above without a lock.
    thread_ = std::thread([this] { Run(); });
}

void CompletionSender::Stop()
{
    if (!thread_.joinable())
        return;
    // Set before the post so the woken loop sees it; Run sends pending messages before testing it.
    stopping_ = true;
    sem_post(&wake_);
    thread_.join();
}

void CompletionSender::Raise(bool play, bool record)
{
    if (!play && !record)
        return;
    if (play)
        play_.fetch_add(1);
    if (record)
        record_.fetch_add(1);
    sem_post(&wake_);
}

void CompletionSender::SendRaised()
{
    for (int n = play_.exchange(0); n > 0; --n)
        SendNotifyMessage(window_, MM_WOM_DONE, 0, 0);
    for (int n = record_.exchange(0); n > 0; --n)
        SendNotifyMessage(window_, MM_WIM_DATA, 0, 0);
}

namespace {

timespec After(const timespec& t, std::chrono::nanoseconds span)
{
    // Carries into seconds, as tv_nsec must stay below 1000000000: 900000000 plus 250 ms gives one
    // second and 150000000.
    const long long ns = t.tv_nsec + span.count();
    return timespec{t.tv_sec + static_cast<time_t>(ns / 1000000000LL), static_cast<long>(ns % 1000000000LL)};
}

}  // namespace

void CompletionSender::Run()
{
    timespec next{};
    clock_gettime(CLOCK_MONOTONIC, &next);
    for (;;) {
        if (watch_) {
            timespec now{};
            clock_gettime(CLOCK_MONOTONIC, &now);
            if (now.tv_sec > next.tv_sec || (now.tv_sec == next.tv_sec && now.tv_nsec >= next.tv_nsec)) {
                watch_(watchContext_);
                next = After(now, kWatchInterval);
            }
            // The deadline is absolute, so a retry after a signal does not lengthen the wait; a
            // timeout also leaves this loop.
            while (sem_clockwait(&wake_, CLOCK_MONOTONIC, &next) != 0 && errno == EINTR) {
            }
        } else {
            while (sem_wait(&wake_) != 0 && errno == EINTR) {
            }
        }
        SendRaised();
        if (stopping_)
            return;
    }
}
