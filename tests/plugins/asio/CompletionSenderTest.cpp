// The completion sender: every completion raised (from another thread, as the process callback
// raises them) reaches the window once, playback before recording, also those raised just
// before Stop; nothing comes after it.
#include "platform/notify/NotifyMessages.h"
#include "plugins/asio/CompletionSender.h"
#include "tests/platform/audio/NotifyPump.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CompletionSender, DeliversEveryRaisedCompletionOnceAndInOrder)
{
    ResetNotify();
    {
        NotifyPump pump;
        CompletionSender sender;
        sender.Start(pump.handle());
        std::thread process([&] {
            sender.Raise(true, true);
            for (int i = 0; i < 9; ++i)
                sender.Raise(i % 3 == 0, i % 2 == 0);
            sender.Raise(false, false);
        });
        process.join();
        sender.Stop();  // what was raised before is sent first
        pump.PumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(pump.Count(MM_WOM_DONE), 1 + 3);
        EXPECT_EQ(pump.Count(MM_WIM_DATA), 1 + 5);
        ASSERT_FALSE(pump.log.empty());
        EXPECT_EQ(pump.log.front().message, MM_WOM_DONE);

        sender.Stop();  // a second stop does nothing
        sender.Start(pump.handle());  // and it starts again
        sender.Raise(false, true);
        sender.Stop();
        pump.PumpFor(std::chrono::milliseconds(20));
        EXPECT_EQ(pump.Count(MM_WIM_DATA), 1 + 5 + 1);
    }
    ResetNotify();
}

}  // namespace
