// AsioLink.so with servers that do not run: every server is listed, opens fail with nothing left
// open, the properties calls stay paired and safe. Also the rule that names the servers.
#include "engine/host/DriverProperties.h"
#include "engine/host/SoundManager.h"
#include "platform/audio/jack/JackServers.h"
#include "platform/notify/NotifyHub.h"
#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The first argument is the comma-separated list, the second the default server's name. Entries
// are trimmed and blank ones dropped, so " a , ,b ," gives a and b. If nothing remains the second
// argument is used, and if that is blank or null too, the literal "default".
TEST(JackServers, NamesComeFromTheListElseTheDefaultServer)
{
    using V = std::vector<std::string>;
    EXPECT_EQ(JackServerNamesFrom("a,b", "x"), (V{"a", "b"}));
    EXPECT_EQ(JackServerNamesFrom(" a , ,b ,", nullptr), (V{"a", "b"}));
    EXPECT_EQ(JackServerNamesFrom("", "x"), (V{"x"}));
    EXPECT_EQ(JackServerNamesFrom(" , ", " "), (V{"default"}));
    EXPECT_EQ(JackServerNamesFrom(nullptr, nullptr), (V{"default"}));
}

// Loads the plug-in with two server names configured that are expected not to run, and puts the
// environment variable back afterwards.
class AsioLinkNoServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const char* old = std::getenv("QUON6_JACK_SERVERS");
        // Copied before setenv, which may invalidate the pointer getenv returned. hadServers_
        // separates an unset variable from an empty one, so TearDown knows whether to restore or
        // unset it.
        saved_ = old ? old : "";
        hadServers_ = old != nullptr;
        setenv("QUON6_JACK_SERVERS", "quon-not-running-1,quon-not-running-2", 1);
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
        sm_ = std::make_unique<CSoundManager>();
        sm_->mainWindow = pump_->handle();
        // The variable must be set by now, since loading fills the device lists. A failed ASSERT
        // here skips the test body, but TearDown still runs.
        ASSERT_TRUE(sm_->LoadPlugin("AsioLink.dll"));
        plugin_ = sm_->PluginOfPlayDevice(0);
        ASSERT_NE(plugin_, nullptr);
    }
    void TearDown() override
    {
        // The manager goes before the pump because its mainWindow holds the pump's handle.
        sm_.reset();
        pump_.reset();
        ResetNotify();
        if (hadServers_)
            setenv("QUON6_JACK_SERVERS", saved_.c_str(), 1);
        else
            unsetenv("QUON6_JACK_SERVERS");
    }

    std::string saved_;
    bool hadServers_ = false;
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<CSoundManager> sm_;
    // Borrowed from sm_ and not freed here.
    DevicePluginTable* plugin_ = nullptr;
};

TEST_F(AsioLinkNoServerTest, ListsEveryServerWithAllRates)
{
    ASSERT_EQ(sm_->playDevices.size(), 2u);
    ASSERT_EQ(sm_->recordDevices.size(), 2u);
    EXPECT_STREQ(sm_->playDevices[1].displayName, "[JACK] quon-not-running-2");
    EXPECT_STREQ(sm_->recordDevices[0].deviceName, "quon-not-running-1");
    EXPECT_EQ(sm_->playDevices[1].deviceId, 1);
    EXPECT_EQ(sm_->playDevices[0].featureFlags, 5);
    EXPECT_EQ(sm_->recordDevices[0].featureFlags, 1);
    // The closing 0 ends each list and is compared as well, so a list that runs on past it fails.
    const std::int32_t rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 0};
    const std::int32_t formats[] = {8, 16, 24, 32, 33, 0};
    for (const DeviceInfo* d : {&sm_->playDevices[0], &sm_->recordDevices[1]}) {
        EXPECT_TRUE(std::equal(std::begin(rates), std::end(rates), d->sampleRates));
        EXPECT_TRUE(std::equal(std::begin(formats), std::end(formats), d->sampleFormats));
    }
    EXPECT_EQ(plugin_->GetChannels(0), 0);
    DeviceInfo info{};
    // Index 2 is the first one past the two devices, 0 and 1.
    EXPECT_EQ(plugin_->GetPlayDeviceInfo(2, &info), 0);
    EXPECT_EQ(plugin_->GetRecDeviceInfo(2, &info), 0);
}

TEST_F(AsioLinkNoServerTest, OpensFailAndNothingWaitsForACompletion)
{
    sm_->playFormat.sampleRate = sm_->recordFormat.sampleRate = 48000;
    EXPECT_EQ(sm_->OpenRec(), 0);
    EXPECT_EQ(sm_->OpenPlay(), 0);
    CWaveformData signal(100);
    signal.Zero(0, 100);
    // Starting without an open stream fails with 0, whereas the finish and close calls below
    // return 1 because there is nothing to wait for.
    EXPECT_EQ(sm_->StartRec(100), 0);
    EXPECT_EQ(sm_->StartPlay(&signal, 0), 0);
    EXPECT_EQ(sm_->FinishPlay(), 1);  // nothing playing: no message
    EXPECT_EQ(sm_->FinishRec(), 1);
    EXPECT_EQ(sm_->RecFinished(), nullptr);
    EXPECT_EQ(sm_->ClosePlay(), 1);
    EXPECT_EQ(sm_->CloseRec(), 1);
    // Gives a stray completion message 20 ms to reach the log before the log is checked.
    pump_->PumpFor(std::chrono::milliseconds(20));
    EXPECT_TRUE(pump_->log.empty());
    // Calls the plug-in directly to test its own checks: an index on either side of the range 0 to
    // 1, then a valid index with a null format.
    EXPECT_EQ(plugin_->OpenWavePlay(-1, &sm_->playFormat, 0), 0);
    EXPECT_EQ(plugin_->OpenWaveRec(2, &sm_->recordFormat, 0), 0);
    EXPECT_EQ(plugin_->OpenWavePlay(0, nullptr, 0), 0);
}

TEST_F(AsioLinkNoServerTest, PropertiesCallsStayPairedAndSafe)
{
    {
        // The inner scope ends the session before the plug-in is called directly.
        DriverPropertiesSession session(plugin_, 1);
        EXPECT_EQ(session.Report(), "Device: quon-not-running-2\n\nFeatures:\n");
        const auto channels = session.ReadChannels();
        EXPECT_TRUE(channels.inputs.empty());
        EXPECT_TRUE(channels.outputs.empty());
        EXPECT_EQ(channels.routes.inputChannel2, 1);
        EXPECT_FALSE(session.DriverReached());
        // No server is open: routes within the 32 channels are kept for the next one (which fits
        // them to its own channels when a stream opens); others are refused whole.
        session.Close({0, 2, 3, 2, 3});
    }
    // Channel 40 is past the 32 and -1 below the first. The remaining values are acceptable, yet
    // neither request may change the stored routes, so the read below still finds 2, 3, 2, 3 from
    // Close.
    AsioChannelRoute outside{0, 40, 1, 0, 1};
    EXPECT_EQ(plugin_->Call(kCallSetRoutes, &outside), 0);
    AsioChannelRoute none{0, -1, 1, 0, 1};
    EXPECT_EQ(plugin_->Call(kCallSetRoutes, &none), 0);
    // Filled with 9 so that each member the call writes shows; unused must keep its 9.
    AsioChannelRoute routes{9, 9, 9, 9, 9};
    EXPECT_EQ(plugin_->Call(kCallGetRoutes, &routes), 0);
    EXPECT_EQ(routes.inputChannel1, 2);
    EXPECT_EQ(routes.inputChannel2, 3);
    EXPECT_EQ(routes.outputChannel1, 2);
    EXPECT_EQ(routes.outputChannel2, 3);
    EXPECT_EQ(routes.unused, 9);
    // More releases than uses, null records, unknown codes and a bad index do nothing.
    for (int code = 1; code <= 9; ++code)
        EXPECT_EQ(plugin_->Call(code, nullptr), 0);
    AsioOpenRequest bad{7, 48000};
    EXPECT_EQ(plugin_->Call(kCallOpenDriver, &bad), 0);
    // The text is filled beforehand to show that a refused report still leaves an empty string in
    // the buffer, not its old contents.
    char text[16] = "unchanged";
    AsioReportRequest report{-3, text};
    EXPECT_EQ(plugin_->Call(kCallDriverReport, &report), 0);
    EXPECT_STREQ(text, "");
}

}  // namespace
