#pragma once
// The user-interface thread of a test: a notify handle whose messages are logged, and a pump that
// delivers queued messages until a condition holds.
#include "platform/notify/NotifyHub.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class NotifyPump {
public:
    struct Message {
        std::uint32_t message;
        NotifyWParam wParam;
        NotifyLParam lParam;
    };

    NotifyPump() { handle_ = CreateNotifyHandle(&NotifyPump::Handle, this); }
    ~NotifyPump() { DestroyNotifyHandle(handle_); }
    NotifyPump(const NotifyPump&) = delete;
    NotifyPump& operator=(const NotifyPump&) = delete;

    NotifyHandle handle() const { return handle_; }

    // Delivers queued messages until done() holds; false if it still does not after `limit`
    // (a guard against a hang, not a measure of speed).
    bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;) {
            DeliverQueuedNotifications();
            if (done())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    // Delivers what arrives within `span`.
    void PumpFor(std::chrono::milliseconds span)
    {
        PumpUntil([] { return false; }, span);
    }

    int Count(std::uint32_t message) const
    {
        int n = 0;
        for (const auto& m : log)
            n += m.message == message ? 1 : 0;
        return n;
    }

    std::vector<Message> log;
    std::function<void(const Message&)> then;  // runs after a message has been logged

private:
    static void Handle(void* context, NotifyHandle, std::uint32_t message, NotifyWParam wParam, NotifyLParam lParam)
    {
        auto* self = static_cast<NotifyPump*>(context);
        self->log.push_back({message, wParam, lParam});
        if (self->then)
            self->then(Message{message, wParam, lParam});
    }

    NotifyHandle handle_ = nullptr;
};
