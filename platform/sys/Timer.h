#pragma once
// CTimer: a stopwatch on the performance counter (the monotonic clock in nanoseconds), and the
// best-effort priority raise around what it times.
#include <cstdint>
#include <functional>

// The counter's current value in ticks, and ticks per second.
std::int64_t PerformanceCounter();
std::int64_t PerformanceFrequency();

// For tests: the counter reads counter() at frequency ticks per second (a fake clock).
void SetPerformanceClock(std::function<std::int64_t()> counter, std::int64_t frequency);
// For tests: back to the monotonic clock.
void ResetPerformanceClock();

class CTimer {
public:
    // Elapsed units.
    static constexpr int kSeconds = 0;
    static constexpr int kMilliseconds = 1;
    static constexpr int kMicroseconds = 2;

    CTimer();
    virtual ~CTimer();
    CTimer(const CTimer&) = delete;
    CTimer& operator=(const CTimer&) = delete;

    // Reads the counter frequency again.
    void Calibrate();
    void Start();
    void Stop();
    // Asks for a higher priority of the calling thread, then yields once. A refusal (the usual
    // answer without privileges) is ignored: the priority is a hint, never real-time scheduling.
    void BoostPriority();
    // Back to the priority the thread had before BoostPriority.
    void RestorePriority();
    // (stop - start) / frequency in seconds (unit 0 and any unknown unit), milliseconds (1) or
    // microseconds (2); 0 when the frequency is not positive.
    double Elapsed(int unit) const;

    std::int64_t frequency = 0;   // ticks per second
    std::int64_t startCount = 0;  // counter at Start
    std::int64_t stopCount = 0;   // counter at Stop

private:
    bool boosted_ = false;
    int previousNice_ = 0;
};
