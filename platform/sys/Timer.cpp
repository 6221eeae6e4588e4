/*
 * Times intervals as the difference of two counter readings divided by a frequency, and can raise
 * the calling thread's priority meanwhile. Counter and frequency come from one process-wide clock
 * that can be replaced. Each CTimer copies the frequency when built, so after a change of clock it
 * needs Calibrate.
 */
#include "platform/sys/Timer.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

namespace {

struct Clock {
    std::function<std::int64_t()> counter;  // empty: the monotonic clock
    std::int64_t frequency = 1000000000;
};

Clock& TheClock()
{
    static Clock clock;
    return clock;
}

// The nice value of a thread is the per-thread priority on Linux.
id_t ThreadId() { return static_cast<id_t>(syscall(SYS_gettid)); }

constexpr int kBoostedNice = -10;

}  // namespace

std::int64_t PerformanceCounter()
{
    if (TheClock().counter)
        return TheClock().counter();
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

std::int64_t PerformanceFrequency() { return TheClock().frequency; }

void SetPerformanceClock(std::function<std::int64_t()> counter, std::int64_t frequency)
{
    TheClock() = Clock{std::move(counter), frequency};
}

void ResetPerformanceClock() { TheClock() = Clock{}; }

CTimer::CTimer() : frequency(PerformanceFrequency()) {}

CTimer::~CTimer()
{
    RestorePriority();
}

void CTimer::Calibrate() { frequency = PerformanceFrequency(); }

void CTimer::Start() { startCount = PerformanceCounter(); }

void CTimer::Stop() { stopCount = PerformanceCounter(); }

void CTimer::BoostPriority()
{
    if (!boosted_) {
        // getpriority can return -1 as a real nice value, so only errno tells an error apart.
        errno = 0;
        const int nice = getpriority(PRIO_PROCESS, ThreadId());
        // A thread at nice 0 goes to -10; one already at -15 is left alone. If the change is
        // refused, boosted_ stays false and RestorePriority does nothing.
        if (errno == 0 && nice > kBoostedNice && setpriority(PRIO_PROCESS, ThreadId(), kBoostedNice) == 0) {
            previousNice_ = nice;
            boosted_ = true;
        }
    }
    sched_yield();
}

void CTimer::RestorePriority()
{
    if (!boosted_)
        return;
    // This acts on the calling thread, so it must be the one that called BoostPriority, also when
    // the destructor runs it.
    setpriority(PRIO_PROCESS, ThreadId(), previousNice_);
    boosted_ = false;
}

double CTimer::Elapsed(int unit) const
{
    if (frequency <= 0)
        return 0.0;
    // Subtracting as integers first keeps large counts exact: 1500000 ticks at 1000000000 per
    // second give 0.0015 s, or 1.5 ms.
    const double seconds = static_cast<double>(stopCount - startCount) / static_cast<double>(frequency);
    if (unit == kMilliseconds)
        return seconds * 1000.0;
    if (unit == kMicroseconds)
        return seconds * 1000000.0;
    return seconds;
}
