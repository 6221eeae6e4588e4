#pragma once
// The event a DsLink playback's waiter thread waits on: set by the buffer's stop notification
// (from the sound server's thread or from FinishPlay), closed when the playback side is torn
// down. Auto-reset: one wait consumes one Set.
#include <condition_variable>
#include <mutex>

class DsStopEvent {
public:
    void Set();
    // Ends every wait, now and later, as not signalled.
    void Close();
    // Blocks until the event is set (true, and the event is reset) or closed (false).
    bool Wait();

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool set_ = false;
    bool closed_ = false;
};
