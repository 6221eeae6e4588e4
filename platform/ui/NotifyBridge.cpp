#include "platform/ui/NotifyBridge.h"

#include "platform/notify/NotifyHub.h"

#include <QMetaObject>
#include <QObject>

NotifyBridge::NotifyBridge() : receiver_(std::make_unique<QObject>())
{
    SetNotifyWakeHook(&NotifyBridge::Wake, receiver_.get());
}

NotifyBridge::~NotifyBridge()
{
    // Removing the hook waits for a wake that another thread is posting right now; afterwards no
    // thread can reach the receiver, and Qt drops the events still posted to it when it goes.
    SetNotifyWakeHook(nullptr, nullptr);
}

void NotifyBridge::Wake(void* receiver)
{
    QMetaObject::invokeMethod(
        static_cast<QObject*>(receiver), [] { DeliverQueuedNotifications(); }, Qt::QueuedConnection);
}
