#pragma once
// Delivers the queued notify messages (platform/notify) through the Qt event loop.
//
// Create one on the user-interface thread once the QApplication exists, and destroy it before
// the application: while it lives, a message queued from any thread makes that thread's event
// loop call DeliverQueuedNotifications, also inside nested loops (modal dialogs, message boxes).
// The queuing thread only posts an event and never waits for the user-interface thread.
#include <memory>

class QObject;

class NotifyBridge {
public:
    NotifyBridge();
    ~NotifyBridge();
    NotifyBridge(const NotifyBridge&) = delete;
    NotifyBridge& operator=(const NotifyBridge&) = delete;

    // While one lives, the bridge delivers no notify message: for the short event-loop passes
    // that make a new window appear while the thread is busy with work that does not expect
    // completion messages inside it. Deliveries asked for meanwhile happen after the last hold.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

private:
    static void Wake(void* receiver);
    static void Deliver();

    std::unique_ptr<QObject> receiver_;  // lives on the creating thread; events are posted to it
};
