// A plug-in with its own copy of quon_notify reaches the program's queue and UI thread.
#include "platform/notify/NotifyHub.h"
#include "platform/notify/NotifyMessages.h"
#include "tests/platform/notify/NotifyRecorder.h"
#include "tests/support/TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Closes the plug-in when its owner goes away. unique_ptr does not call its deleter for a null
// pointer, so a failed dlopen does not lead to dlclose.
struct ModuleCloser {
    void operator()(void* module) const { dlclose(module); }
};
using Module = std::unique_ptr<void, ModuleCloser>;

using SendHereFn = int (*)(NotifyHandle, std::uint32_t, NotifyWParam);
using SendFromThreadFn = int (*)(NotifyHandle, std::uint32_t, int);

// Loads the plug-in afresh for each test and looks up its two entry points. A failed assertion in
// SetUp keeps the test body from running with null function pointers.
class NotifyPluginTest : public NotifyFixture {
protected:
    void SetUp() override
    {
        NotifyFixture::SetUp();
        const auto path = testsupport::BinDir() / "NotifyTestPlugin.so";
        // RTLD_NOW makes an unresolved function fail here and not at its first call. RTLD_LOCAL
        // keeps the plug-in's symbols from being used to resolve those of libraries loaded later.
        module_.reset(dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL));
        ASSERT_TRUE(module_) << dlerror();
        sendHere_ = reinterpret_cast<SendHereFn>(dlsym(module_.get(), "NotifyTestSendHere"));
        sendFromThread_ = reinterpret_cast<SendFromThreadFn>(dlsym(module_.get(), "NotifyTestSendFromThread"));
        ASSERT_TRUE(sendHere_ && sendFromThread_);
    }
    Module module_;
    SendHereFn sendHere_ = nullptr;
    SendFromThreadFn sendFromThread_ = nullptr;
};

TEST_F(NotifyPluginTest, PluginSendsNestOnTheUiThreadAndQueueFromItsOwnThread)
{
    Recorder rec;
    NotifyHandle h = rec.Create();

    rec.callerInside = true;
    EXPECT_EQ(sendHere_(h, MM_WOM_DONE, 99), 1);  // as inside FinishPlay
    rec.callerInside = false;
    ASSERT_EQ(rec.log.size(), 1u);
    EXPECT_TRUE(rec.log[0].callerInside);
    EXPECT_EQ(rec.log[0].message, MM_WOM_DONE);

    EXPECT_EQ(sendFromThread_(h, MM_WIM_DATA, 500), 500);  // as from an audio thread
    EXPECT_EQ(rec.log.size(), 1u);
    EXPECT_EQ(PendingNotificationCount(), 500u);
    EXPECT_EQ(DeliverQueuedNotifications(), 500u);
    ASSERT_EQ(rec.log.size(), 501u);
    // Entry 0 is the nested send with wParam 99. The queued messages follow it, so entry i carries
    // i - 1.
    for (std::size_t i = 1; i < rec.log.size(); ++i) {
        EXPECT_EQ(rec.log[i].wParam, i - 1);
        EXPECT_EQ(rec.log[i].thread, std::this_thread::get_id());
    }

    DestroyNotifyHandle(h);
    // The plug-in's sends must also see that the handle is gone, from either thread.
    EXPECT_EQ(sendHere_(h, MM_WOM_DONE, 0), 0);
    EXPECT_EQ(sendFromThread_(h, MM_WIM_DATA, 3), 0);
    EXPECT_EQ(rec.log.size(), 501u);
}

}  // namespace
