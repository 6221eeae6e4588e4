// Loop-back runs through AsioLink.so on real JACK servers, handled as the test-run driver handles
// them: the recording holds the played signal sample for sample, a whole number of periods
// later, with silence around it; one completion message per stream; nothing left open or
// running after the plug-in is unloaded.
#include "core/GlobalOptions.h"
#include "tests/plugins/asio/audio/JackLoopback.h"
#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <jack/jack.h>

#include <memory>
#include <string>

namespace {

using namespace mmetest;
using namespace jacktest;

// Ports of clients named Quon6 on the server of the selected device.
int PluginPortsOnServer(const CSoundManager& sm)
{
    const std::string server = sm.playDevices[static_cast<std::size_t>(sm.playFormat.deviceListIndex)].deviceName;
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("quon-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                            &status, server.c_str());
    if (!probe)
        return -1;
    int n = 0;
    if (const char** ports = jack_get_ports(probe, "^Quon6", nullptr, 0)) {
        while (ports[n])
            ++n;
        jack_free(static_cast<void*>(ports));
    }
    jack_client_close(probe);
    return n;
}

// Playback latency of the server's first physical playback port, as JACK reports it (one period
// more in asynchronous mode than in the synchronous mode of the test servers).
std::uint32_t PlaybackLatency(const std::string& server)
{
    jack_status_t status{};
    jack_client_t* probe = jack_client_open("quon-probe", static_cast<jack_options_t>(JackNoStartServer | JackServerName),
                                            &status, server.c_str());
    if (!probe)
        return 0;
    jack_latency_range_t range{0, 0};
    if (jack_port_t* port = jack_port_by_name(probe, "system:playback_1"))
        jack_port_get_latency_range(port, JackPlaybackLatency, &range);
    jack_client_close(probe);
    return range.max;
}

class AsioLinkJackTest : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override
    {
        if (!HaveServers())
            GTEST_SKIP() << "no JACK servers (scripts/test.sh starts them)";
        ResetNotify();
        g_options.Reset();
        threadsBefore_ = ThreadCount();
        Load();
    }
    void TearDown() override
    {
        sm_.reset();
        pump_.reset();
        ResetNotify();
    }
    void Load()
    {
        pump_ = std::make_unique<NotifyPump>();
        sm_ = std::make_unique<CSoundManager>();
        sm_->mainWindow = pump_->handle();
        ASSERT_TRUE(sm_->LoadPlugin("AsioLink.dll"));
        ASSERT_TRUE(SelectServer(*sm_, GetParam(), kFormatFloat32)) << "no server at " << GetParam();
        ASSERT_TRUE(RouteThroughTheLoop(*sm_));
    }

    // One run of `signalFrames` frames of tones after `lead` frames of silence; the recording must
    // hold the signal unchanged at a whole number of periods, silence everywhere else.
    void ExactRun(int lead, int signalFrames, int trailing)
    {
        const int rate = GetParam();
        const int count = lead + signalFrames + trailing;
        auto signal = MakeSignal(count, signalFrames, static_cast<float>(rate), lead);
        LoopbackResult r = RunLoopback(*sm_, *pump_, *signal, 8 * kPeriod);
        EXPECT_EQ(r.playDone, 1);
        EXPECT_EQ(r.recordDone, 1);
        ASSERT_NE(r.recording, nullptr);
        EXPECT_EQ(r.recording->sampleRate, static_cast<float>(rate));
        const auto same = [](float x) { return x; };
        const int offset = FindSignal(*r.recording, *signal, lead, signalFrames, 0, 1, same);
        ASSERT_GE(offset, kPeriod) << "the signal did not come back";
        EXPECT_EQ((offset - lead) % kPeriod, 0) << offset;
        for (int k = 0; k < static_cast<int>(r.recording->count); ++k) {
            const int s = k - offset + lead;
            const bool inSignal = s >= lead && s < lead + signalFrames;
            ASSERT_EQ(r.recording->left[k], inSignal ? signal->left[s] : 0.0f) << k;
            ASSERT_EQ(r.recording->right[k], inSignal ? signal->right[s] : 0.0f) << k;
        }
    }

    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<CSoundManager> sm_;
    int threadsBefore_ = 0;
};

TEST_P(AsioLinkJackTest, ListsTheServersRateAndItsChannels)
{
    const DeviceInfo& play = sm_->playDevices[static_cast<std::size_t>(sm_->playFormat.deviceListIndex)];
    EXPECT_EQ(play.featureFlags, 5);
    DevicePluginTable* plugin = sm_->PluginOfPlayDevice(static_cast<std::uint32_t>(sm_->playFormat.deviceListIndex));
    DriverPropertiesSession session(plugin, play.deviceId);
    const std::string& report = session.Report();
    const std::string rate = " " + std::to_string(GetParam()) + " Hz - supported\n";
    for (const std::string& line : {std::string("Device: ") + play.deviceName + "\n\nFeatures:\n",
                                    std::string("Input channels: 4\nOutput channels: 4\n"),
                                    "Input latency: " + std::to_string(kPeriod) + "\nOutput latency: " +
                                        std::to_string(PlaybackLatency(play.deviceName)) + "\n",
                                    "Min buffer size: " + std::to_string(kPeriod) + "\nMax buffer size: " +
                                        std::to_string(kPeriod) + "\nPreferred buffer size: " +
                                        std::to_string(kPeriod) + "\nGranularity: 0\n",
                                    rate, std::string(" 8000 Hz -  not supported\n"),
                                    std::string(" channel: 2 (loopback:capture_1) - Float32LSB\n"),
                                    std::string("Output channels:\n channel: 0 (system:playback_1) - Float32LSB\n")})
        EXPECT_NE(report.find(line), std::string::npos) << line << "\n" << report;
    const auto channels = session.ReadChannels();
    EXPECT_EQ(channels.inputs, (std::vector<std::string>{"system:capture_1", "system:capture_2",
                                                          "loopback:capture_1", "loopback:capture_2"}));
    EXPECT_EQ(channels.outputs.size(), 4u);
    EXPECT_EQ(channels.routes.inputChannel1, 2);
    EXPECT_EQ(channels.routes.outputChannel2, 3);
    EXPECT_EQ(PluginPortsOnServer(*sm_), 8);  // the window's open holds the driver
    session.Close(channels.routes);
    EXPECT_EQ(PluginPortsOnServer(*sm_), 0);
}

TEST_P(AsioLinkJackTest, LoopbackRunIsSampleExact)
{
    ExactRun(3 * kPeriod + 17, GetParam() / 5, 2 * kPeriod);
    // Routes outside the open server's channels are refused; the loop keeps working.
    DevicePluginTable* plugin = sm_->PluginOfPlayDevice(static_cast<std::uint32_t>(sm_->playFormat.deviceListIndex));
    {
        DriverPropertiesSession session(plugin, sm_->playDevices[static_cast<std::size_t>(sm_->playFormat.deviceListIndex)].deviceId);
        AsioChannelRoute wrong{0, 2, 3, 2, 4};
        plugin->Call(kCallSetRoutes, &wrong);
        session.Release();
    }
    ExactRun(5, kPeriod * 3 + 1, kPeriod);
    // With no server open, routes are kept for the next one and fitted to its channels when a
    // stream opens: a channel it lacks falls back to the first two.
    AsioChannelRoute beyond{0, 2, 3, 2, 31};
    plugin->Call(kCallSetRoutes, &beyond);
    EXPECT_EQ(sm_->OpenPlay(), 1);
    AsioChannelRoute fitted{};
    plugin->Call(kCallGetRoutes, &fitted);
    EXPECT_EQ(fitted.outputChannel1, 2);
    EXPECT_EQ(fitted.outputChannel2, 1);
    EXPECT_EQ(sm_->ClosePlay(), 1);
}

// Both output routes on one channel play the right signal there; both input routes on one
// channel record it on both sides.
TEST_P(AsioLinkJackTest, SharedRoutesPlayTheRightSignalAndRecordOneChannelTwice)
{
    DevicePluginTable* plugin = sm_->PluginOfPlayDevice(static_cast<std::uint32_t>(sm_->playFormat.deviceListIndex));
    AsioChannelRoute routes{0, 3, 3, 3, 3};
    plugin->Call(kCallSetRoutes, &routes);
    const int frames = 4 * kPeriod;
    auto signal = MakeSignal(frames + 4 * kPeriod, frames, static_cast<float>(GetParam()), 0);
    LoopbackResult r = RunLoopback(*sm_, *pump_, *signal, 8 * kPeriod);
    ASSERT_NE(r.recording, nullptr);
    const auto rightOnBoth = [&](const CWaveformData& rec, int offset) {
        for (int k = 0; k < frames; ++k)
            if (rec.left[offset + k] != signal->right[k] || rec.right[offset + k] != signal->right[k])
                return false;
        return true;
    };
    bool found = false;
    for (int offset = kPeriod; !found && offset + frames <= static_cast<int>(r.recording->count); offset += kPeriod)
        found = rightOnBoth(*r.recording, offset);
    EXPECT_TRUE(found);
}

TEST_P(AsioLinkJackTest, RateTheServerDoesNotRunIsRefusedWithNothingOpen)
{
    const int other = GetParam() == 44100 ? 48000 : 44100;
    sm_->playFormat.sampleRate = sm_->recordFormat.sampleRate = other;
    EXPECT_EQ(sm_->OpenRec(), 0);
    EXPECT_EQ(sm_->OpenPlay(), 0);
    EXPECT_EQ(PluginPortsOnServer(*sm_), 0);
    // One server at a time: the other server's devices are refused while this one is open.
    sm_->playFormat.sampleRate = sm_->recordFormat.sampleRate = GetParam();
    ASSERT_EQ(sm_->OpenRec(), 1);
    CSoundManager& sm = *sm_;
    const std::int32_t own = sm.playFormat.deviceListIndex;
    ASSERT_TRUE(SelectServer(sm, other, kFormatFloat32));
    EXPECT_EQ(sm.OpenPlay(), 0);
    ASSERT_TRUE(SelectServer(sm, GetParam(), kFormatFloat32));
    EXPECT_EQ(sm.playFormat.deviceListIndex, own);
    EXPECT_EQ(PluginPortsOnServer(sm), 8);
    EXPECT_EQ(sm.CloseRec(), 1);
    EXPECT_EQ(sm.CloseRec(), 1);  // a second close takes nothing more
    EXPECT_EQ(PluginPortsOnServer(sm), 0);
}

TEST_P(AsioLinkJackTest, CancelEndsTheRunWithOneCompletionPerStream)
{
    LoopbackResult r;
    HandleAsDriver(*sm_, *pump_, r);
    auto signal = MakeSignal(10 * GetParam(), 10 * GetParam(), static_cast<float>(GetParam()));
    ASSERT_EQ(sm_->OpenRec(), 1);
    ASSERT_EQ(sm_->OpenPlay(), 1);
    ASSERT_EQ(sm_->StartRec(11 * GetParam()), 1);
    ASSERT_EQ(sm_->StartPlay(signal.get(), 0), 1);
    signal.reset();  // the plug-in plays its own copy
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(r.playDone, 0);
    ASSERT_EQ(sm_->FinishPlay(), 1);  // Cancel: both handlers run nested in this call
    EXPECT_EQ(r.playDone, 1);
    EXPECT_EQ(r.recordDone, 1);
    pump_->PumpFor(std::chrono::milliseconds(100));
    pump_->then = nullptr;
    EXPECT_EQ(r.playDone, 1);
    EXPECT_EQ(r.recordDone, 1);
    ASSERT_NE(r.recording, nullptr);
    EXPECT_GT(r.recording->count, 0u);
    EXPECT_LT(r.recording->count, static_cast<std::uint32_t>(GetParam()));
    EXPECT_EQ(PluginPortsOnServer(*sm_), 0);
}

// Twenty runs in a row on one server: every recording exact, every completion once, and no
// thread of the plug-in left once it is unloaded.
TEST_P(AsioLinkJackTest, TwentyRunsInARowStayExactAndLeaveNoThread)
{
    for (int run = 0; run < 20; ++run) {
        SCOPED_TRACE(run);
        ExactRun(run * 37, GetParam() / 20 + run, kPeriod);
        if (HasFatalFailure())
            return;
    }
    sm_.reset();
    EXPECT_EQ(ThreadCount(), threadsBefore_);
}

INSTANTIATE_TEST_SUITE_P(Servers, AsioLinkJackTest, ::testing::Values(44100, 48000),
                         [](const auto& p) { return std::to_string(p.param); });

}  // namespace
