// A level adjustment in real time through the wave-device plug-in's "Virtual loop-back", driven
// as the main window drives it (completion messages handled from the event loop): two rounds
// are measured, "Start test" ends the loop, and the ticked test follows on the same devices.
#include <gtest/gtest.h>

#include <cstdio>

#include "core/LanguageTexts.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/run/CalibrationFakes.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/RunWindowStub.h"

namespace {

constexpr int kVirtualLatency = 1024;  // frames of the virtual loop-back line

class CalibrationVirtualLoopback : public runtest::RunEnvironment {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        windows = std::make_unique<runtest::CalibrationWindowFakes>();
        window = std::make_unique<runtest::RunWindowStub>();
        sound = std::make_unique<CSoundManager>();
        ASSERT_TRUE(runtest::SelectVirtualLoopback(*sound, *window, runtest::StreamFormat(44100, kFormatFloat32)));
        driver = std::make_unique<RunTests>(sound.get());
        window->driver = driver.get();
        // A short stand-in for the ticked tests, in a slot the driver's parameter push leaves alone.
        auto marker = std::make_unique<runtest::MarkerTest>(4410, 0.25f);
        ticked = marker.get();
        driver->tests[kTestDR] = std::move(marker);
    }
    void TearDown() override
    {
        driver.reset();
        sound.reset();  // ends the plug-in's streams and threads
        window.reset();
        windows.reset();
        ResetNotify();
        RunEnvironment::TearDown();
    }

    bool WaitForTheRecording() { return runtest::WaitForTheRecording(*window); }

    std::unique_ptr<runtest::CalibrationWindowFakes> windows;
    std::unique_ptr<runtest::RunWindowStub> window;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<RunTests> driver;
    runtest::MarkerTest* ticked = nullptr;
};

TEST_F(CalibrationVirtualLoopback, RoundsAreMeasuredUntilStartTestAndTheTestFollows)
{
    const int calibration[] = {kTestCalibration};
    ASSERT_EQ(driver->RunTest(calibration, 1, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording());
    ASSERT_TRUE(WaitForTheRecording());
    ASSERT_EQ(windows->meters.size(), 1u);
    ASSERT_EQ(windows->meters[0]->rounds.size(), 2u);
    for (const LevelWindowRound& round : windows->meters[0]->rounds) {
        // A digital loop: the tone's -1 dB on both channels, nothing else.
        EXPECT_EQ(round.leftLevelText, "-1.0");
        EXPECT_EQ(round.rightLevelText, "-1.0");
        EXPECT_EQ(round.adviceText, Text(122));
        EXPECT_TRUE(round.summaryLamp);
        EXPECT_FALSE(round.distortionLamps[0] || round.distortionLamps[1]);
        int latency = 0;
        double shown = 0.0;
        ASSERT_EQ(std::sscanf(round.infoText.c_str(), "Latency: %lf ms (%d samples)", &shown, &latency), 2);
        EXPECT_GE(latency, kVirtualLatency);  // plus whole periods of the line and the tone's first peak
        EXPECT_NEAR(shown, latency * 1000.0 / 44100, 0.05);
    }
    EXPECT_TRUE(driver->calibrationLoop);

    windows->PressOk();
    ASSERT_TRUE(WaitForTheRecording());
    EXPECT_FALSE(driver->calibrationLoop);
    EXPECT_FALSE(driver->calibrationCancelled);
    EXPECT_EQ(driver->signal, nullptr);
    EXPECT_EQ(windows->OpenWindows(), 0);

    // The main window now starts the ticked tests on the same devices.
    const int tests[] = {kTestDR};
    ASSERT_EQ(driver->RunTest(tests, 1, nullptr, kRunLoopback), 1);
    ASSERT_TRUE(WaitForTheRecording());
    EXPECT_NE(driver->results[kTestDR], nullptr);
    ASSERT_EQ(ticked->receivedLeft.size(), 4410u);
    EXPECT_NEAR(ticked->receivedLeft[2000], 0.25f, 0.005f);  // after the normalisation
    EXPECT_NEAR(ticked->receivedRight[2000], -0.25f, 0.005f);
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_TRUE(messages.empty());
    EXPECT_FALSE(progressLog.open);
}

}  // namespace
