/*
 * Routes messages sent to the stub's handle into the driver's handlers and keeps what they return
 * or throw. The driver pointer must be set before such a message is delivered, and a posted Cancel
 * acts only on delivery.
 */
#include "tests/engine/run/RunWindowStub.h"

#include "engine/run/RunTests.h"
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyMessages.h"

namespace runtest {

RunWindowStub::RunWindowStub() : handle_(CreateNotifyHandle(&Dispatch, this)) {}

RunWindowStub::~RunWindowStub() { DestroyNotifyHandle(handle_); }

void RunWindowStub::PressCancel() const { PostNotifyMessage(handle_, WM_PROGRESS_CANCEL, 0, 0); }

void RunWindowStub::Dispatch(void* context, NotifyHandle, std::uint32_t message, NotifyWParam,
                             NotifyLParam)
{
    auto& self = *static_cast<RunWindowStub*>(context);
    try {
        if (message == MM_WOM_DONE) {
            // Counted before the handler runs, so a throw still counts the message.
            ++self.playMessages;
            self.lastPlayResult = self.driver->OnPlayDone();
        } else if (message == MM_WIM_DATA) {
            ++self.recordMessages;
            if (self.driver->OnRecordDone())
                ++self.recordTaken;
        } else if (message == WM_PROGRESS_CANCEL) {
            self.lastStopResult = self.driver->OnStop();
        }
    } catch (const std::string& text) {
        self.thrown.push_back(text);
    }
}

void PumpMessages()
{
    // Handlers may post more, so the count is read again after each delivery.
    while (PendingNotificationCount() > 0)
        DeliverQueuedNotifications();
}

}  // namespace runtest
