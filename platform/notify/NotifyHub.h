#pragma once
// The program's side of notify handles: creating and destroying them, and delivering queued
// messages on the user-interface thread. Plug-ins never call these (see NotifyHandle.h).
//
// The queue is delivered by whoever calls DeliverQueuedNotifications on the user-interface
// thread. In the program that is the Qt event loop: platform/ui's NotifyBridge installs a wake
// hook that makes the loop call it. Tests without Qt call it themselves.
#include "platform/notify/NotifyHandle.h"

#include <cstddef>
#include <cstdint>
#include <memory>

// Handles one message. Runs on the thread that created the handle, either nested inside a
// SendNotifyMessage of that thread or from DeliverQueuedNotifications. May send, post, destroy
// handles or run a nested event loop.
using NotifyHandler = void (*)(void* context, NotifyHandle target, std::uint32_t message,
                               NotifyWParam wParam, NotifyLParam lParam);

// A new handle whose messages go to handler(context, ...). The calling thread becomes the
// handle's own thread (the user-interface thread in the program).
NotifyHandle CreateNotifyHandle(NotifyHandler handler, void* context);

// Ends the handle, on its own thread: messages still queued for it are dropped, later sends and
// posts return 0. Its memory stays valid until ResetNotify, so a plug-in thread that still holds
// it does no harm. Null is ignored.
void DestroyNotifyHandle(NotifyHandle target);

// Called, from any thread, when the queue has work and no wake is outstanding; it must make the
// user-interface thread call DeliverQueuedNotifications soon, without waiting for it. Null
// removes the hook. Replacing the hook waits until a running call of the old one has returned.
using NotifyWakeFn = void (*)(void* context);
void SetNotifyWakeHook(NotifyWakeFn wake, void* context);

// Handles the messages queued when the call begins, in order, on the calling thread (the
// handles' own thread); later ones are left for the next call, for which a wake is requested.
// Returns the number handled. Safe to call re-entrantly from a handler.
std::size_t DeliverQueuedNotifications();

// Messages queued and not yet handled.
std::size_t PendingNotificationCount();

// Sends of a helper thread that makes one call for the user-interface thread while that thread
// waits for it (a plug-in call moved off the user-interface thread): a message the call sends
// would have been handled nested in it, so it is held and handled by the waiting thread when the
// call is back, before the caller sees the call return. Once let go (the wait gave up), held
// messages and later sends of the helper are queued as any other thread's.
struct NotifyHeldSends;
std::shared_ptr<NotifyHeldSends> MakeHeldSends();
// On the helper thread, around the call: its sends go to `held` until the scope ends.
class NotifyHoldScope {
public:
    explicit NotifyHoldScope(std::shared_ptr<NotifyHeldSends> held);
    ~NotifyHoldScope();
    NotifyHoldScope(const NotifyHoldScope&) = delete;
    NotifyHoldScope& operator=(const NotifyHoldScope&) = delete;
};
// On the handles' own thread, once the call is back: handles the held messages in order; later
// sends are queued. Returns the number handled.
std::size_t DeliverHeldSends(NotifyHeldSends& held);
// Any thread: the held messages are queued in order, and so are later sends.
void LetGoHeldSends(NotifyHeldSends& held);

// While one lives (on the user-interface thread, around a wait for a plug-in call),
// DeliverQueuedNotifications handles nothing: no completion message runs in the middle of a host
// call, as none could while the call ran on that thread. What arrived meanwhile is delivered
// after it.
class NotifyDeliveryPause {
public:
    NotifyDeliveryPause();
    ~NotifyDeliveryPause();
    NotifyDeliveryPause(const NotifyDeliveryPause&) = delete;
    NotifyDeliveryPause& operator=(const NotifyDeliveryPause&) = delete;
};

// For tests: drops every queued message, frees every handle and removes the wake hook. No other
// thread may be using a handle.
void ResetNotify();
