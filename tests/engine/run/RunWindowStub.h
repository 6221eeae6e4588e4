#pragma once
// Stands for the main window in the driver's device tests: owns the notify handle the plug-ins
// send to and calls the driver's handlers as the main window's message map does (MM_WOM_DONE,
// MM_WIM_DATA, the progress window's Cancel), catching the texts they throw.
#include <string>
#include <vector>

#include "platform/notify/NotifyHandle.h"

class RunTests;

namespace runtest {

class RunWindowStub {
public:
    RunWindowStub();
    ~RunWindowStub();
    RunWindowStub(const RunWindowStub&) = delete;
    RunWindowStub& operator=(const RunWindowStub&) = delete;

    NotifyHandle Handle() const { return handle_; }
    // Posts the progress window's Cancel, as its button does.
    void PressCancel() const;

    RunTests* driver = nullptr;
    int playMessages = 0;      // MM_WOM_DONE received
    int recordMessages = 0;    // MM_WIM_DATA received
    int recordTaken = 0;       // ... of them taken by the driver
    int lastPlayResult = -1;   // OnPlayDone's result
    int lastStopResult = -1;   // OnStop's result
    std::vector<std::string> thrown;  // texts the handlers threw

private:
    static void Dispatch(void* context, NotifyHandle target, std::uint32_t message,
                         NotifyWParam wParam, NotifyLParam lParam);
    NotifyHandle handle_ = nullptr;
};

// Handles queued messages until none is left, as the event loop would.
void PumpMessages();

}  // namespace runtest
