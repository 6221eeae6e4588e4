// Sends notify messages the way a device plug-in does: from the caller's thread (as inside
// FinishPlay) and from a thread of its own (as from an audio thread).
#include "platform/notify/NotifyHandle.h"

#include <thread>

#define PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

PLUGIN_EXPORT int NotifyTestSendHere(NotifyHandle target, uint32_t message, NotifyWParam wParam)
{
    return SendNotifyMessage(target, message, wParam, 0);
}

// Sends `count` messages with wParam 0, 1, ... from a new thread and returns how many were
// accepted once that thread has finished.
PLUGIN_EXPORT int NotifyTestSendFromThread(NotifyHandle target, uint32_t message, int count)
{
    int accepted = 0;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            accepted += SendNotifyMessage(target, message, static_cast<NotifyWParam>(i), 0);
    });
    worker.join();
    return accepted;
}
