#include "platform/ui/NotifyBridge.h"

#include "platform/notify/NotifyHub.h"

#include <QMetaObject>
#include <QObject>

namespace {
// User-interface thread only.
int g_holds = 0;
bool g_deliveryHeld = false;
QObject* g_receiver = nullptr;
}  // namespace

NotifyBridge::NotifyBridge() : receiver_(std::make_unique<QObject>())
{
    g_receiver = receiver_.get();
    SetNotifyWakeHook(&NotifyBridge::Wake, receiver_.get());
}

NotifyBridge::~NotifyBridge()
{
    // Removing the hook waits for a wake that another thread is posting right now; afterwards no
    // thread can reach the receiver, and Qt drops the events still posted to it when it goes.
    SetNotifyWakeHook(nullptr, nullptr);
    g_receiver = nullptr;
}

void NotifyBridge::Deliver()
{
    if (g_holds > 0) {
        g_deliveryHeld = true;
        return;
    }
    DeliverQueuedNotifications();
}

void NotifyBridge::Wake(void* receiver)
{
    QMetaObject::invokeMethod(
        static_cast<QObject*>(receiver), [] { Deliver(); }, Qt::QueuedConnection);
}

NotifyBridge::Hold::Hold() { ++g_holds; }

NotifyBridge::Hold::~Hold()
{
    if (--g_holds == 0 && g_deliveryHeld) {
        g_deliveryHeld = false;
        if (g_receiver)
            Wake(g_receiver);
    }
}
