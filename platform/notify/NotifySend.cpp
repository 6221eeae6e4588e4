// The part of quon_notify that plug-ins link: calls through the handle, no state of its own.
#include "platform/notify/NotifyHandle.h"

int SendNotifyMessage(NotifyHandle target, uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    return target ? target->send(target, message, wParam, lParam) : 0;
}

int PostNotifyMessage(NotifyHandle target, uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
{
    return target ? target->post(target, message, wParam, lParam) : 0;
}
