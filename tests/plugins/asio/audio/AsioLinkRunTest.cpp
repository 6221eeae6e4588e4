// The test-run driver through AsioLink.so on a real JACK server, as the main window runs it: the
// routes set through the properties window's calls, the completion messages handled from the
// event loop. The loop returns every sample unchanged, so the THD figures lie at the float floor
// of the analysis; Cancel ends the run with one completion per stream.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/run/RunTests.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/plugins/asio/audio/JackLoopback.h"

namespace {

class JackRun : public runtest::RunEnvironment, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        if (!jacktest::HaveServers())
            GTEST_SKIP() << "no JACK servers (scripts/test.sh starts them)";
        window = std::make_unique<runtest::RunWindowStub>();
        sound = std::make_unique<CSoundManager>();
        sound->mainWindow = window->Handle();
        ASSERT_TRUE(sound->LoadPlugin("AsioLink.dll"));
        ASSERT_TRUE(jacktest::SelectServer(*sound, GetParam(), kFormatFloat32));
        ASSERT_TRUE(jacktest::RouteThroughTheLoop(*sound));
        driver = std::make_unique<RunTests>(sound.get());
        window->driver = driver.get();
    }
    void TearDown() override
    {
        driver.reset();
        sound.reset();  // closes the plug-in's client
        window.reset();
        ResetNotify();
        RunEnvironment::TearDown();
    }

    std::unique_ptr<runtest::RunWindowStub> window;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<RunTests> driver;
};

TEST_P(JackRun, ThdOfTheLoopIsTheFloatFloor)
{
    const int ids[] = {kTestTHD};
    int tries = 0;
    do {
        messages.clear();
        ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
        ASSERT_TRUE(runtest::WaitForTheRecording(*window));
        ++tries;
    } while (jacktest::RunHadXruns(*sound) && tries < jacktest::kRunTries);
    if (jacktest::RunHadXruns(*sound))
        GTEST_SKIP() << "the test server reported xruns in every run";
    EXPECT_EQ(window->playMessages, tries);
    EXPECT_EQ(window->recordTaken, tries);
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(driver->busy);

    const auto* thd = dynamic_cast<const TestDataTHD*>(driver->results[kTestTHD].get());
    ASSERT_NE(thd, nullptr);
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        // A bit-exact loop: only the analysis window's sidelobes remain.
        EXPECT_LT(thd->thdPercent[ch], 1e-4);
        EXPECT_LT(thd->thdNoisePercent[ch], 1e-4);
        EXPECT_NEAR(driver->runRecord.levelChange[ch], 0.0, 0.01);
        EXPECT_EQ(driver->runRecord.polarity[ch], 0);
    }
    EXPECT_NEAR(driver->runRecord.normalizationGainDb, 0.0, 0.05);
}

TEST_P(JackRun, CancelEndsTheRunWithOneCompletionPerStream)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    DeliverQueuedNotifications();
    window->PressCancel();
    ASSERT_TRUE(runtest::WaitForTheRecording(*window));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    runtest::PumpMessages();
    EXPECT_EQ(window->lastStopResult, 1);
    EXPECT_EQ(window->playMessages, 1);
    EXPECT_EQ(window->recordMessages, 1);
    EXPECT_EQ(window->recordTaken, 1);
    for (const auto& result : driver->results)
        EXPECT_EQ(result, nullptr);
    EXPECT_FALSE(driver->busy);
    EXPECT_TRUE(messages.empty());
    // The devices are free again: the next run starts.
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunLoopback), 1);
    window->PressCancel();
    ASSERT_TRUE(runtest::WaitForTheRecording(*window));
    EXPECT_EQ(window->recordTaken, 2);
}

INSTANTIATE_TEST_SUITE_P(Servers, JackRun, ::testing::Values(44100, 48000),
                         [](const ::testing::TestParamInfo<int>& p) { return std::to_string(p.param); });

}  // namespace
