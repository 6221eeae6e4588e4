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

private:
    static void Wake(void* receiver);

    std::unique_ptr<QObject> receiver_;  // lives on the creating thread; events are posted to it
};
