/*
 * Both flags change under the mutex, and waiters are woken after it is released.
 */
#include "plugins/dsound/DsStopEvent.h"

void DsStopEvent::Set()
{
    {
        std::lock_guard lock(mutex_);
        set_ = true;
    }
    changed_.notify_all();
}

void DsStopEvent::Close()
{
    {
        std::lock_guard lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

bool DsStopEvent::Wait()
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_ || closed_; });
    // Tested before set_, so a Close also overrides a Set not yet consumed.
    if (closed_)
        return false;
    set_ = false;
    return true;
}
