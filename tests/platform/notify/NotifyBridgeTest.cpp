// Notify messages delivered by the Qt event loop through NotifyBridge.
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyMessages.h"
#include "platform/ui/NotifyBridge.h"
#include "tests/platform/notify/NotifyRecorder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>

namespace {

// Runs the event loop until `done` holds. The minute-long limit only stops a broken build from
// hanging the test run; it is not a measure of speed.
bool RunEventLoopUntil(const std::function<bool()>& done)
{
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    poll.start(1);
    bool gaveUp = false;
    QTimer::singleShot(60000, &loop, [&] {
        gaveUp = true;
        loop.quit();
    });
    if (!done())
        loop.exec();
    return !gaveUp && done();
}

using NotifyBridgeTest = NotifyFixture;

TEST_F(NotifyBridgeTest, TenThousandFromAWorkerArriveInOrderOnTheUiThread)
{
    NotifyBridge bridge;
    Recorder rec;
    NotifyHandle h = rec.Create();
    std::atomic<int> accepted{0};
    std::thread worker([&] {
        for (NotifyWParam i = 0; i < 10000; ++i)
            accepted += SendNotifyMessage(h, MM_WIM_DATA, i, 0);
    });
    const bool arrived = RunEventLoopUntil([&] { return rec.log.size() == 10000; });
    worker.join();

    ASSERT_TRUE(arrived);
    EXPECT_EQ(accepted, 10000);
    EXPECT_EQ(rec.WParamsOf(h), Sequence(10000));
    for (const auto& r : rec.log)
        ASSERT_EQ(r.thread, uiThread_);
}

TEST_F(NotifyBridgeTest, NestedEventLoopInsideAHandlerKeepsDelivering)
{
    NotifyBridge bridge;
    Recorder rec;
    NotifyHandle h = rec.Create();
    int depth = 0;
    std::vector<int> depthOnArrival;
    std::thread laterSends;
    rec.then = [&](const Received& r) {
        depthOnArrival.push_back(depth);
        if (r.wParam != 0)
            return;
        // As a message box inside the recording-done handler: the handler waits in a nested loop
        // for messages that another thread sends meanwhile.
        ++depth;
        laterSends = std::thread([&] { SendFromWorker(h, MM_WOM_DONE, 10, 1); });
        RunEventLoopUntil([&] { return rec.log.size() == 11; });
        --depth;
    };
    ASSERT_EQ(SendFromWorker(h, MM_WIM_DATA, 1), 1);
    ASSERT_TRUE(RunEventLoopUntil([&] { return rec.log.size() == 11 && depth == 0; }));
    laterSends.join();

    EXPECT_EQ(rec.WParamsOf(h), Sequence(11));
    const std::vector<int> expectedDepths = {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_EQ(depthOnArrival, expectedDepths);
}

TEST_F(NotifyBridgeTest, MessagesQueuedBeforeTheBridgeArriveOnceItExists)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    ASSERT_EQ(SendFromWorker(h, MM_WOM_DONE, 5), 5);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.log.empty());

    NotifyBridge bridge;
    ASSERT_TRUE(RunEventLoopUntil([&] { return rec.log.size() == 5; }));
    EXPECT_EQ(rec.WParamsOf(h), Sequence(5));
}

TEST_F(NotifyBridgeTest, AfterTheBridgeIsGoneMessagesWaitForAManualPump)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    {
        NotifyBridge bridge;
        ASSERT_EQ(SendFromWorker(h, MM_WOM_DONE, 3), 3);  // its wake event is posted, not yet run
    }
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.log.empty());
    ASSERT_EQ(SendFromWorker(h, MM_WOM_DONE, 2, 3), 2);
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.log.empty());

    EXPECT_EQ(DeliverQueuedNotifications(), 5u);
    EXPECT_EQ(rec.WParamsOf(h), Sequence(5));
}

TEST_F(NotifyBridgeTest, DestroyingAHandleWithWakesOutstandingIsSafe)
{
    NotifyBridge bridge;
    Recorder rec;
    NotifyHandle a = rec.Create();
    NotifyHandle b = rec.Create();
    ASSERT_EQ(SendFromWorker(a, MM_WOM_DONE, 100), 100);
    ASSERT_EQ(SendFromWorker(b, MM_WIM_DATA, 1), 1);
    DestroyNotifyHandle(a);
    ASSERT_TRUE(RunEventLoopUntil([&] { return rec.log.size() == 1; }));
    QCoreApplication::processEvents();
    EXPECT_TRUE(rec.WParamsOf(a).empty());
    EXPECT_EQ(rec.WParamsOf(b), Sequence(1));
}

}  // namespace

TEST_F(NotifyBridgeTest, HeldDeliveriesWaitForTheEventLoopAfterTheHold)
{
    NotifyBridge bridge;
    Recorder rec;
    NotifyHandle h = rec.Create();
    {
        NotifyBridge::Hold hold;
        ASSERT_EQ(SendFromWorker(h, MM_WOM_DONE, 1), 1);
        // Event-loop passes inside the hold (as while a new window is made to appear) deliver
        // nothing.
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        EXPECT_TRUE(rec.log.empty());
    }
    EXPECT_TRUE(rec.log.empty());  // not inside the hold's end either
    ASSERT_TRUE(RunEventLoopUntil([&] { return rec.log.size() == 1; }));
}
