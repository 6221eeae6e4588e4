#pragma once
// Fixtures of the driver's runs through a plug-in: the main window's stand-in, a sound manager
// and the driver, either on the in-process fake plug-in (FakeDeviceRun) or on the wave-device
// plug-in's "Virtual loop-back" in real time (SelectVirtualLoopback, WaitForTheRecording).
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/AudioFormat.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "tests/engine/run/FakePlugin.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/RunWindowStub.h"

namespace runtest {

// The driver on the fake plug-in (FakePlugin.h), its completion messages going to `window`.
class FakeDeviceRun : public RunEnvironment {
protected:
    void SetUp() override;
    // Destroys the driver, the sound manager and the window, then the environment.
    void TearDown() override;

    std::unique_ptr<RunWindowStub> window;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<RunTests> driver;
};

std::string DeliveryName(Delivery d);
void PrintTo(Delivery d, std::ostream* os);

// Loads the wave-device plug-in into sound (its messages going to window) and selects its
// virtual loop-back device for playback and recording in format.
::testing::AssertionResult SelectVirtualLoopback(CSoundManager& sound, const RunWindowStub& window,
                                                 AudioFormat format);

// Runs the main window's event loop until the next recording message has been handled; false
// when none came within a minute.
bool WaitForTheRecording(RunWindowStub& window);

}  // namespace runtest
