// A loop-back run in real time through the wave-device plug-in on its "Virtual loop-back"
// device, driven as the main window drives it: the completion messages arrive through the
// notify handle and are handled from the event loop. The THD result lies at the digital floor
// of the stream format; in mono mode the crosstalk test gives no figure.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/RunWindowStub.h"

namespace {

constexpr int kN = 65536;  // transform of the THD figures
const double kTone = std::pow(10.0, -3.0 / 20.0);

// THD+N of a pure tone carrying white noise of power `noise` (per sample), over 20 Hz .. 20 kHz
// without the fundamental's +-7 bins, in percent.
double NoiseFloorPercent(double noise, double rate)
{
    const double bw = rate / kN;
    const double band = (20000.0 - 20.0) - 14.0 * bw;
    const double total = kTone * kTone / 2 + noise;
    return 100.0 * std::sqrt(noise * band / (rate / 2) / total);
}

class VirtualLoopbackRun : public runtest::RunEnvironment, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        window = std::make_unique<runtest::RunWindowStub>();
        sound = std::make_unique<CSoundManager>();
        ASSERT_TRUE(runtest::SelectVirtualLoopback(*sound, *window, runtest::StreamFormat(44100, GetParam())));
        driver = std::make_unique<RunTests>(sound.get());
        window->driver = driver.get();
    }

    void TearDown() override
    {
        driver.reset();
        sound.reset();  // ends the plug-in's streams and threads
        window.reset();
        ResetNotify();
        RunEnvironment::TearDown();
    }

    bool WaitForTheRecording() { return runtest::WaitForTheRecording(*window); }

    std::unique_ptr<runtest::RunWindowStub> window;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<RunTests> driver;
};

TEST_P(VirtualLoopbackRun, ThdOfTheLoopIsTheDigitalFloor)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording());

    EXPECT_EQ(window->playMessages, 1);
    EXPECT_EQ(window->recordTaken, 1);
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(progressLog.open);
    EXPECT_FALSE(driver->busy);
    EXPECT_TRUE(std::filesystem::exists("Receive.wav"));

    const auto* thd = dynamic_cast<const TestDataTHD*>(driver->results[kTestTHD].get());
    ASSERT_NE(thd, nullptr);
    const int code = GetParam();
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        if (code == kFormatFloat32) {
            // A bit-exact loop: only the window's sidelobes remain.
            EXPECT_LT(thd->thdPercent[ch], 1e-4);
            EXPECT_LT(thd->thdNoisePercent[ch], 1e-4);
        } else {
            // The test signal's triangular dither (1/6 LSB^2) and the rounding to the format
            // (1/12 LSB^2).
            const double lsb = std::ldexp(1.0, -(code - 1));
            const double floor = NoiseFloorPercent(lsb * lsb / 4, 44100.0);
            EXPECT_NEAR(thd->thdNoisePercent[ch], floor, 0.1 * floor);
            EXPECT_LT(thd->thdPercent[ch], thd->thdNoisePercent[ch]);
        }
        EXPECT_NEAR(driver->runRecord.levelChange[ch], 0.0, 0.01);
        EXPECT_EQ(driver->runRecord.polarity[ch], 0);
    }
    EXPECT_NEAR(driver->runRecord.normalizationGainDb, 0.0, 0.05);
}

TEST_P(VirtualLoopbackRun, CancelStopsTheRunWithoutAnalysis)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DeliverQueuedNotifications();
    window->PressCancel();
    ASSERT_TRUE(WaitForTheRecording());

    EXPECT_EQ(window->lastStopResult, 1);
    EXPECT_EQ(window->playMessages, 1);
    EXPECT_EQ(window->recordTaken, 1);
    for (const auto& result : driver->results)
        EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(progressLog.open);
    EXPECT_FALSE(driver->busy);
    EXPECT_TRUE(messages.empty());
    EXPECT_TRUE(std::filesystem::exists("Receive.wav"));
    // The devices are free again: the next run starts.
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    window->PressCancel();
    ASSERT_TRUE(WaitForTheRecording());
    EXPECT_EQ(window->recordTaken, 2);
}

TEST_P(VirtualLoopbackRun, MonoModeGivesNoCrosstalkFigureAndSaysWhyOnce)
{
    // Mono mode copies the left recording onto the right: the crosstalk test would measure a
    // channel against its own copy. The THD test reads its figures as without mono.
    g_options.UseMono = true;
    const int ids[] = {kTestTHD, kTestCT};
    ASSERT_EQ(driver->RunTest(ids, 2, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording());
    EXPECT_EQ(driver->results[kTestCT], nullptr);
    const auto* thd = dynamic_cast<const TestDataTHD*>(driver->results[kTestTHD].get());
    ASSERT_NE(thd, nullptr);
    EXPECT_EQ(thd->thdNoisePercent[0], thd->thdNoisePercent[1]);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, Text(540));
    // The test as the results window names its row.
    EXPECT_EQ(messages[0].text, std::string(Text(541)) + "\n\n" + Text(169) + "\n" + Text(543));
    EXPECT_FALSE(progressLog.open);

    // Without mono the next run measures the crosstalk.
    g_options.UseMono = false;
    ASSERT_EQ(driver->RunTest(ids, 2, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording());
    EXPECT_NE(driver->results[kTestCT], nullptr);
    EXPECT_NE(driver->results[kTestTHD], nullptr);
    EXPECT_EQ(messages.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Formats, VirtualLoopbackRun, ::testing::Values(16, kFormatFloat32),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == kFormatFloat32 ? std::string("Float")
                                                              : std::to_string(p.param) + "Bit";
                         });

}  // namespace
