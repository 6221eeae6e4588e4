// Notify handles without an event loop: the tests pump the queue themselves.
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyMessages.h"
#include "tests/platform/notify/NotifyRecorder.h"

#include <gtest/gtest.h>

namespace {

using NotifyHubTest = NotifyFixture;

// The marker is true just while the send is running. A message logged with it set was therefore
// handled inside the call and not by some later delivery.
TEST_F(NotifyHubTest, SendOnTheOwnThreadRunsTheHandlerBeforeReturning)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    rec.callerInside = true;
    EXPECT_EQ(SendNotifyMessage(h, MM_WOM_DONE, 7, -3), 1);
    rec.callerInside = false;

    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].target, h);
    EXPECT_EQ(rec.log[0].message, MM_WOM_DONE);
    EXPECT_EQ(rec.log[0].wParam, 7u);
    EXPECT_EQ(rec.log[0].lParam, -3);
    EXPECT_TRUE(rec.log[0].callerInside);
    // A send handled directly must not leave a second copy in the queue.
    EXPECT_EQ(PendingNotificationCount(), 0u);
}

// The handler answers the first message with a send of its own, which must run at once and return
// before the outer send does. The check on the message type ends the recursion after one level.
TEST_F(NotifyHubTest, SendInsideAHandlerNestsToo)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    rec.then = [&](const Received& r) {
        if (r.message == MM_WOM_DONE)
            SendNotifyMessage(h, MM_WIM_DATA, 0, 0);  // as a host handler inside FinishPlay
    };
    ASSERT_EQ(SendNotifyMessage(h, MM_WOM_DONE, 0, 0), 1);
    ASSERT_EQ(rec.log.size(), 2u);
    EXPECT_EQ(rec.log[1].message, MM_WIM_DATA);
}

// Posting differs from sending in that the handler waits for a delivery even when the caller is
// already on the handle's thread.
TEST_F(NotifyHubTest, PostIsQueuedEvenOnTheOwnThread)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    EXPECT_EQ(PostNotifyMessage(h, WM_PROGRESS_CANCEL, 0, 0), 1);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(PendingNotificationCount(), 1u);

    EXPECT_EQ(DeliverQueuedNotifications(), 1u);
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(rec.log[0].message, 0x415u);
    // The first delivery has emptied the queue, so a message is not handed out twice.
    EXPECT_EQ(DeliverQueuedNotifications(), 0u);
}

TEST_F(NotifyHubTest, WorkerSendsQueueWithoutWaitingForTheBusyUiThread)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    // The UI thread is busy joining the worker: a send that waited for it would never finish.
    EXPECT_EQ(SendFromWorker(h, MM_WIM_DATA, 10000), 10000);
    EXPECT_TRUE(rec.log.empty());
    EXPECT_EQ(PendingNotificationCount(), 10000u);

    EXPECT_EQ(DeliverQueuedNotifications(), 10000u);
    EXPECT_EQ(rec.WParamsOf(h), Sequence(10000));
    for (const auto& r : rec.log)
        ASSERT_EQ(r.thread, uiThread_);
}

// A delivery takes what was queued when it began. Without that limit, a worker that keeps sending
// could hold the UI thread in one delivery for as long as it likes.
TEST_F(NotifyHubTest, WorkerSendsWhileAHandlerRunsAreLeftForTheNextDelivery)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    int acceptedDuringHandler = 0;
    rec.then = [&](const Received& r) {
        // Only the first message, with wParam 0, starts the worker. Its messages carry 1 to 1000,
        // so they do not start another one and the whole log reads 0 to 1000.
        if (r.wParam == 0)
            acceptedDuringHandler = SendFromWorker(h, MM_WIM_DATA, 1000, 1);
    };
    ASSERT_EQ(PostNotifyMessage(h, MM_WIM_DATA, 0, 0), 1);

    EXPECT_EQ(DeliverQueuedNotifications(), 1u);  // only what was queued when it began
    EXPECT_EQ(acceptedDuringHandler, 1000);
    EXPECT_EQ(PendingNotificationCount(), 1000u);
    EXPECT_EQ(DeliverQueuedNotifications(), 1000u);
    EXPECT_EQ(rec.WParamsOf(h), Sequence(1001));
}

// Messages to different handles, sent or posted, must share one queue. Separate queues for each
// handle or each kind of call would lose the order in which the worker made its calls.
TEST_F(NotifyHubTest, OneOrderAcrossHandlesAndBetweenSendsAndPosts)
{
    Recorder rec;
    NotifyHandle a = rec.Create();
    NotifyHandle b = rec.Create();
    std::thread worker([&] {
        for (NotifyWParam i = 0; i < 300; ++i) {
            // Of each three messages the first is sent to a, the second is sent to b and the third
            // is posted to a. Message 4, for example, has remainder 1 and goes to b.
            if (i % 3 == 2)
                PostNotifyMessage(a, 0, i, 0);
            else
                SendNotifyMessage(i % 3 == 0 ? a : b, 0, i, 0);
        }
    });
    worker.join();
    DeliverQueuedNotifications();
    ASSERT_EQ(rec.log.size(), 300u);
    for (NotifyWParam i = 0; i < 300; ++i) {
        EXPECT_EQ(rec.log[i].wParam, i);
        EXPECT_EQ(rec.log[i].target, i % 3 == 1 ? b : a);
    }
}

TEST_F(NotifyHubTest, DestroyedHandleDropsItsQueuedMessages)
{
    Recorder rec;
    NotifyHandle a = rec.Create();
    NotifyHandle b = rec.Create();
    std::thread worker([&] {
        for (NotifyWParam i = 0; i < 1000; ++i) {
            SendNotifyMessage(a, MM_WOM_DONE, i, 0);
            SendNotifyMessage(b, MM_WIM_DATA, i, 0);
        }
    });
    worker.join();
    DestroyNotifyHandle(a);
    // Of the 2000 queued messages, the 1000 for a are gone as soon as the handle is destroyed,
    // before any delivery.
    EXPECT_EQ(PendingNotificationCount(), 1000u);

    EXPECT_EQ(DeliverQueuedNotifications(), 1000u);
    EXPECT_TRUE(rec.WParamsOf(a).empty());
    EXPECT_EQ(rec.WParamsOf(b), Sequence(1000));

    // Late senders of a destroyed handle are refused, on every thread.
    EXPECT_EQ(SendNotifyMessage(a, MM_WOM_DONE, 0, 0), 0);
    EXPECT_EQ(PostNotifyMessage(a, MM_WOM_DONE, 0, 0), 0);
    EXPECT_EQ(SendFromWorker(a, MM_WOM_DONE, 10), 0);
    EXPECT_EQ(PendingNotificationCount(), 0u);
    EXPECT_EQ(rec.log.size(), 1000u);
}

// The delivery has 50 messages to hand out when the first one destroys their target. It must
// notice this between messages: one is counted as delivered and the other 49 disappear from the
// queue.
TEST_F(NotifyHubTest, HandlerThatDestroysItsHandleDropsTheRest)
{
    Recorder rec;
    NotifyHandle a = rec.Create();
    rec.then = [&](const Received& r) { DestroyNotifyHandle(r.target); };
    ASSERT_EQ(SendFromWorker(a, MM_WOM_DONE, 50), 50);
    EXPECT_EQ(DeliverQueuedNotifications(), 1u);
    EXPECT_EQ(rec.WParamsOf(a), Sequence(1));
    EXPECT_EQ(PendingNotificationCount(), 0u);
}

TEST_F(NotifyHubTest, NullHandleIsRefused)
{
    EXPECT_EQ(SendNotifyMessage(nullptr, MM_WOM_DONE, 0, 0), 0);
    EXPECT_EQ(PostNotifyMessage(nullptr, MM_WOM_DONE, 0, 0), 0);
    // Destroying a null handle must do nothing.
    DestroyNotifyHandle(nullptr);
    EXPECT_EQ(PendingNotificationCount(), 0u);
}

// Counts the wakes it is asked for.
void CountWake(void* counter) { ++*static_cast<int*>(counter); }

// Follows the hook through its life: installed late, asked during a burst, asked again after a
// delivery, and removed. SendFromWorker joins its thread before returning, so the plain counter
// can be read without a lock.
TEST_F(NotifyHubTest, WakeHookIsAskedOnceForABurstAndAtOnceWhenInstalledLate)
{
    Recorder rec;
    NotifyHandle h = rec.Create();
    ASSERT_EQ(SendFromWorker(h, MM_WIM_DATA, 10), 10);  // no hook yet: they wait

    int wakes = 0;
    SetNotifyWakeHook(&CountWake, &wakes);
    // Ten messages were already waiting, so installing the hook must ask for a wake itself;
    // otherwise they would wait for the next send.
    EXPECT_EQ(wakes, 1);
    ASSERT_EQ(SendFromWorker(h, MM_WIM_DATA, 100), 100);
    EXPECT_EQ(wakes, 1);  // the first wake is still outstanding

    EXPECT_EQ(DeliverQueuedNotifications(), 110u);
    // A delivery may ask for a follow-up wake. The test does not fix whether it does, so it takes
    // the count here and compares later counts with it.
    const int afterDelivery = wakes;
    EXPECT_EQ(DeliverQueuedNotifications(), 0u);  // the follow-up wake finds nothing
    ASSERT_EQ(SendFromWorker(h, MM_WIM_DATA, 1), 1);
    // The empty delivery above has settled any outstanding wake, so a new message must ask for one
    // again.
    EXPECT_EQ(wakes, afterDelivery + 1);

    SetNotifyWakeHook(nullptr, nullptr);
    ASSERT_EQ(SendFromWorker(h, MM_WIM_DATA, 1), 1);
    // With the hook removed, the message is still accepted but the counter must not move.
    EXPECT_EQ(wakes, afterDelivery + 1);
}

}  // namespace
