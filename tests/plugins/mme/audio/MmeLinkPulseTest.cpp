// MmeLink through ALSA to a real sound server: a private PulseAudio daemon (started by
// scripts/audio-servers-start.sh) whose float null sink per rate is played into and recorded from
// its monitor. The played signal must come back whole, each sample changed only by the format's
// quantisation, at whatever latency the server adds.
#include "core/GlobalOptions.h"
#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

using namespace mmetest;

class MmeLinkPulseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server (scripts/test.sh starts one)";
        ResetNotify();
        g_options.Reset();
    }
    void TearDown() override { ResetNotify(); }
};

// One round trip of a quarter second of signal on device `device` (display name without the
// prefix) in format code `code` at `rate`.
void RoundTripThroughTheServer(const char* device, int code, int rate)
{
    const std::string sink = "loop" + std::to_string(rate);
    // The server's default sink and source for the streams this process opens.
    setenv("PULSE_SINK", sink.c_str(), 1);
    setenv("PULSE_SOURCE", (sink + ".monitor").c_str(), 1);

    NotifyPump pump;
    CSoundManager sm;
    sm.mainWindow = pump.handle();
    ASSERT_TRUE(sm.LoadPlugin("MmeLink.dll"));
    const std::string name = std::string("[ALSA] ") + device;
    const int play = FindDevice(sm.playDevices, name);
    const int rec = FindDevice(sm.recordDevices, name);
    ASSERT_GE(play, 0) << name;
    ASSERT_GE(rec, 0) << name;
    for (AudioFormat* f : {&sm.playFormat, &sm.recordFormat}) {
        f->formatCode = code;
        f->sampleRate = rate;
        f->channels = 2;
    }
    sm.playFormat.deviceListIndex = play;
    sm.recordFormat.deviceListIndex = rec;

    // The first stream after the sink is loaded may glitch: a short warm-up round first.
    auto warmUp = MakeSignal(rate / 20, 0, static_cast<float>(rate));
    ASSERT_NE(RunLoopback(sm, pump, *warmUp, rate).recording, nullptr);

    // As in a measurement, silence leads the signal: a stream's start is never sample-aligned.
    const int signalFrames = rate / 4;
    const int lead = rate / 5;
    auto signal = MakeSignal(lead + signalFrames + rate / 2, signalFrames, static_cast<float>(rate), lead);
    LoopbackResult r = RunLoopback(sm, pump, *signal, 4 * rate);
    EXPECT_EQ(r.playDone, 1);
    EXPECT_EQ(r.recordDone, 1);
    ASSERT_NE(r.recording, nullptr);
    const auto expected = [code](float x) { return RoundTrip(x, code); };
    const int offset = FindSignal(*r.recording, *signal, lead, signalFrames, 0, 1, expected);
    ASSERT_GE(offset, 0) << "signal not found in " << r.recording->count << " frames";
    for (int k = 0; k < signalFrames; ++k) {
        ASSERT_EQ(r.recording->left[offset + k], expected(signal->left[lead + k])) << k;
        ASSERT_EQ(r.recording->right[offset + k], expected(signal->right[lead + k])) << k;
    }
}

TEST_F(MmeLinkPulseTest, PlaysAndRecordsTheSignalThroughTheServer)
{
    struct Case {
        const char* device;
        int code;
        int rate;
    };
    for (const Case& c : {Case{"pulse", 33, 48000}, Case{"pulse", 16, 44100}, Case{"Default device", 24, 48000}}) {
        SCOPED_TRACE(std::string(c.device) + " " + std::to_string(c.code) + " " + std::to_string(c.rate));
        RoundTripThroughTheServer(c.device, c.code, c.rate);
        ResetNotify();
    }
}

}  // namespace
