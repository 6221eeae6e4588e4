// Loop-back runs of the test-run driver with each play-only plug-in through the private
// PulseAudio server: DsLink plays into the null sink of the run's rate (its default output),
// WaLink into a named PCM that stands in for an exclusive device of that rate, and the wave-device
// plug-in records the sink's monitor. The THD result lies at the floor of the stream format;
// Cancel gives one completion each way and no analysis, and the next run plays.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ostream>
#include <string>
#include <thread>

#include "core/GlobalOptions.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/run/RunTests.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/RunWindowStub.h"
#include "tests/plugins/mme/LoopbackRun.h"
#include "tests/plugins/wasapi/ExclusivePcmConfig.h"

namespace {

constexpr int kN = 65536;  // transform of the THD figures
const double kTone = std::pow(10.0, -3.0 / 20.0);

// THD+N of a pure tone carrying white noise of power `noise` (per sample), over 20 Hz .. 20 kHz
// without the fundamental's +-7 bins, in percent.
double NoiseFloorPercent(double noise, double rate)
{
    const double band = (20000.0 - 20.0) - 14.0 * rate / kN;
    const double total = kTone * kTone / 2 + noise;
    return 100.0 * std::sqrt(noise * band / (rate / 2) / total);
}

enum class Player { Server, Exclusive };

struct RunCase {
    Player player;
    int rate;
};

std::string CaseText(const RunCase& c)
{
    return std::string(c.player == Player::Server ? "DsLink" : "WaLink") + std::to_string(c.rate);
}
std::string CaseName(const ::testing::TestParamInfo<RunCase>& p) { return CaseText(p.param); }
void PrintTo(const RunCase& c, std::ostream* os) { *os << CaseText(c); }

int FindDevice(const std::vector<DeviceInfo>& devices, const std::string& name)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (name == devices[i].displayName)
            return static_cast<int>(i);
    return -1;
}

// The exclusive devices of these runs: plugs on the sinks that take only the sink's rate.
void DefineExclusivePcms()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    std::string config;
    for (const int rate : {44100, 48000})
        config += "pcm.quonex" + std::to_string(rate) + " { type plug slave { pcm \"pulse:loop" + std::to_string(rate) +
                  "\" rate " + std::to_string(rate) + " } }\n";
    static testsupport::TempDir configFolder;
    watest::UsePrivateAlsaConfig(configFolder.file("asound.conf"), config);
    setenv("QUON6_EXCLUSIVE_PCMS", "quonex44100,quonex48000", 1);
}

class PlaybackPluginRun : public runtest::RunEnvironment, public ::testing::WithParamInterface<RunCase> {
protected:
    void SetUp() override
    {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server (scripts/test.sh starts one)";
        RunEnvironment::SetUp();
        DefineExclusivePcms();
        const int rate = GetParam().rate;
        const std::string sink = "loop" + std::to_string(rate);
        setenv("PULSE_SINK", sink.c_str(), 1);
        setenv("PULSE_SOURCE", (sink + ".monitor").c_str(), 1);
        WarmUpTheSink(rate);

        window = std::make_unique<runtest::RunWindowStub>();
        sound = std::make_unique<CSoundManager>();
        sound->mainWindow = window->Handle();
        ASSERT_TRUE(sound->LoadPlugin("MmeLink.dll"));
        ASSERT_TRUE(sound->LoadPlugin(GetParam().player == Player::Server ? "DsLink.dll" : "WaLink.dll"));
        const std::string player = GetParam().player == Player::Server
                                       ? "[PulseAudio] Default output"
                                       : "[ALSA exclusive] quonex" + std::to_string(rate);
        const int play = FindDevice(sound->playDevices, player);
        const int record = FindDevice(sound->recordDevices, "[ALSA] pulse");
        ASSERT_GE(play, 0) << player;
        ASSERT_GE(record, 0);
        sound->playFormat = sound->recordFormat = runtest::StreamFormat(rate, 16);
        sound->playFormat.deviceListIndex = play;
        sound->recordFormat.deviceListIndex = record;
        driver = std::make_unique<RunTests>(sound.get());
        window->driver = driver.get();
    }

    void TearDown() override
    {
        driver.reset();
        sound.reset();  // every plug-in's DeInit ends its threads and connections
        window.reset();
        ResetNotify();
        if (std::getenv("PULSE_SERVER"))
            RunEnvironment::TearDown();
    }

    // The first stream after a sink is loaded may glitch: a short round through the wave-device
    // plug-in first.
    static void WarmUpTheSink(int rate)
    {
        NotifyPump pump;
        CSoundManager sm;
        sm.mainWindow = pump.handle();
        ASSERT_TRUE(sm.LoadPlugin("MmeLink.dll"));
        const int device = FindDevice(sm.playDevices, "[ALSA] pulse");
        ASSERT_GE(device, 0);
        sm.playFormat = sm.recordFormat = runtest::StreamFormat(rate, 16);
        sm.playFormat.deviceListIndex = sm.recordFormat.deviceListIndex = device;
        auto signal = mmetest::MakeSignal(rate / 20, 0, static_cast<float>(rate));
        mmetest::RunLoopback(sm, pump, *signal, rate / 10);
    }

    void ExpectTheFloor()
    {
        const auto* thd = dynamic_cast<const TestDataTHD*>(driver->results[kTestTHD].get());
        ASSERT_NE(thd, nullptr);
        // The test signal's triangular dither (1/6 LSB^2) and the rounding to 16 bits (1/12 LSB^2);
        // the server's float sink adds nothing.
        const double lsb = std::ldexp(1.0, -15);
        const double floor = NoiseFloorPercent(lsb * lsb / 4, GetParam().rate);
        for (int ch = 0; ch < 2; ++ch) {
            SCOPED_TRACE(ch);
            EXPECT_NEAR(thd->thdNoisePercent[ch], floor, 0.1 * floor);
            EXPECT_LT(thd->thdPercent[ch], thd->thdNoisePercent[ch]);
            EXPECT_NEAR(driver->runRecord.levelChange[ch], 0.0, 0.01);
        }
    }

    std::unique_ptr<runtest::RunWindowStub> window;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<RunTests> driver;
};

bool WaitForTheRecording(runtest::RunWindowStub& window)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    const int before = window.recordMessages;
    while (window.recordMessages == before && std::chrono::steady_clock::now() < giveUp) {
        DeliverQueuedNotifications();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    runtest::PumpMessages();
    return window.recordMessages > before;
}

TEST_P(PlaybackPluginRun, ThdOfTheLoopIsTheFloorOfTheFormat)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording(*window));
    EXPECT_EQ(window->playMessages, 1);
    EXPECT_EQ(window->recordTaken, 1);
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(driver->busy);
    ExpectTheFloor();
}

// One rate is enough for the stop.
class PlaybackPluginCancel : public PlaybackPluginRun {};

TEST_P(PlaybackPluginCancel, CancelEndsTheRunAndTheNextRunPlays)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    DeliverQueuedNotifications();
    window->PressCancel();
    ASSERT_TRUE(WaitForTheRecording(*window));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    runtest::PumpMessages();
    EXPECT_EQ(window->lastStopResult, 1);
    EXPECT_EQ(window->playMessages, 1);
    EXPECT_EQ(window->recordTaken, 1);
    for (const auto& result : driver->results)
        EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(driver->busy);
    EXPECT_TRUE(messages.empty());

    // The stop belonged to that playback: this one plays to its end.
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording(*window));
    EXPECT_EQ(window->playMessages, 2);
    EXPECT_EQ(window->recordTaken, 2);
    ExpectTheFloor();
}

INSTANTIATE_TEST_SUITE_P(Players, PlaybackPluginRun,
                         ::testing::Values(RunCase{Player::Server, 44100}, RunCase{Player::Server, 48000},
                                           RunCase{Player::Exclusive, 44100}, RunCase{Player::Exclusive, 48000}),
                         CaseName);
INSTANTIATE_TEST_SUITE_P(Players, PlaybackPluginCancel,
                         ::testing::Values(RunCase{Player::Server, 48000}, RunCase{Player::Exclusive, 48000}), CaseName);

}  // namespace
