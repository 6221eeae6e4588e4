#pragma once
// A handler for the notify tests that records what arrives, where and when.
#include "platform/notify/NotifyHub.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

struct Received {
    NotifyHandle target;
    std::uint32_t message;
    NotifyWParam wParam;
    NotifyLParam lParam;
    std::thread::id thread;
    bool callerInside;  // the test's marker: true while the test is inside a send of its own
};

class Recorder {
public:
    // Handles of this recorder; every message of every one lands in the same log, in order.
    NotifyHandle Create() { return CreateNotifyHandle(&Recorder::Handle, this); }

    std::vector<Received> log;
    bool callerInside = false;
    std::function<void(const Received&)> then;  // runs after a message has been logged

    // wParams of the messages for `target`, in arrival order.
    std::vector<NotifyWParam> WParamsOf(NotifyHandle target) const
    {
        std::vector<NotifyWParam> values;
        for (const auto& r : log)
            if (r.target == target)
                values.push_back(r.wParam);
        return values;
    }

private:
    static void Handle(void* context, NotifyHandle target, std::uint32_t message, NotifyWParam wParam,
                       NotifyLParam lParam)
    {
        auto* self = static_cast<Recorder*>(context);
        const Received r{target, message, wParam, lParam, std::this_thread::get_id(), self->callerInside};
        self->log.push_back(r);
        if (self->then)
            self->then(r);  // a copy: nested messages may grow the log
    }
};

// 0, 1, ..., count - 1.
inline std::vector<NotifyWParam> Sequence(NotifyWParam count, NotifyWParam first = 0)
{
    std::vector<NotifyWParam> values;
    for (NotifyWParam i = 0; i < count; ++i)
        values.push_back(first + i);
    return values;
}

// Sends `count` messages with wParam first, first + 1, ... from a new thread, waits for it and
// returns how many sends reported success.
inline int SendFromWorker(NotifyHandle target, std::uint32_t message, int count, NotifyWParam first = 0)
{
    int accepted = 0;
    std::thread worker([&] {
        for (int i = 0; i < count; ++i)
            accepted += SendNotifyMessage(target, message, first + static_cast<NotifyWParam>(i), 0);
    });
    worker.join();
    return accepted;
}

// Every notify test starts and ends with no handles, no queue and no wake hook.
class NotifyFixture : public ::testing::Test {
protected:
    void SetUp() override { ResetNotify(); }
    void TearDown() override { ResetNotify(); }

    const std::thread::id uiThread_ = std::this_thread::get_id();
};
