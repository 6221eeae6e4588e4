// DsLink.so as the host loads it: without a reachable server it lists nothing and fails nothing;
// it exports the 18 entry points and nothing else.
#include "engine/host/SoundManager.h"
#include "platform/notify/NotifyHub.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

// The fixture points PULSE_SERVER at a socket path that does not exist before the sound manager
// loads the plug-in; the test then calls the plug-in's own table to pin what its entries return
// when there is nothing to open. The variable belongs to the whole process, so the value found at
// the start is kept and put back for the tests that follow.
class DsLinkModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Copied into a string, since the setenv below may invalidate the pointer getenv returned.
        if (const char* server = std::getenv("PULSE_SERVER"))
            saved_ = server;
        setenv("PULSE_SERVER", "unix:/nonexistent/quon-test/native", 1);
        ResetNotify();
    }
    void TearDown() override
    {
        // An empty optional means the variable was not set at all, so it is removed again rather
        // than set to an empty text.
        if (saved_)
            setenv("PULSE_SERVER", saved_->c_str(), 1);
        else
            unsetenv("PULSE_SERVER");
        ResetNotify();
    }

private:
    std::optional<std::string> saved_;
};

TEST_F(DsLinkModuleTest, WithoutAServerItLoadsAndListsNothing)
{
    CSoundManager sm;
    ASSERT_TRUE(sm.LoadPlugin("DsLink.dll"));
    EXPECT_TRUE(sm.playDevices.empty());
    EXPECT_TRUE(sm.recordDevices.empty());
    DevicePluginTable* plugin = sm.plugins[0].get();
    AudioFormat f{48000, 16, 2, 2, 0};
    EXPECT_EQ(plugin->OpenWavePlay(0, &f, 1), 0);
    EXPECT_EQ(plugin->FinishPlay(), 1);
    EXPECT_EQ(plugin->PlayFinished(), 1);
    EXPECT_EQ(plugin->GetChannels(0), 0);
    EXPECT_EQ(plugin->Call(5, nullptr), 0);
    EXPECT_EQ(plugin->OpenWaveRec(0, &f, 1), 0);
    EXPECT_EQ(plugin->StartRec(100), 0);
    EXPECT_EQ(plugin->FinishRec(), 0);
    EXPECT_EQ(plugin->RecFinished(), nullptr);
    for (const char* name : kPluginEntryNames)
        EXPECT_NE(GetProcAddress(plugin->module, name), nullptr) << name;
    for (const char* hidden : {"_ZN13CWaveformDataC1Ei", "SendNotifyMessage", "pa_context_new_hidden"})
        EXPECT_EQ(GetProcAddress(plugin->module, hidden), nullptr) << hidden;
}

}  // namespace
