/*
 * Sets up and dismantles a driver run on the fake plug-in, and supplies the two steps of a
 * real-time run: select the loop-back device, then wait for its recording message. The window is
 * the link between them, since plug-in messages arrive there and its counter tells the waiting
 * loop when to stop.
 */
#include "tests/engine/run/DeviceRunFixture.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "platform/notify/NotifyHub.h"

namespace runtest {

void FakeDeviceRun::SetUp()
{
    RunEnvironment::SetUp();
    window = std::make_unique<RunWindowStub>();
    sound = std::make_unique<CSoundManager>();
    // The window and the manager must exist by now: the fake keeps the handle for its messages,
    // and the device lists it fills belong to the manager.
    InstallFakePlugin(*sound, window->Handle());
    driver = std::make_unique<RunTests>(sound.get());
    window->driver = driver.get();
}

void FakeDeviceRun::TearDown()
{
    // Reverse order of creation, because the driver was built on a pointer to the manager.
    driver.reset();
    sound.reset();
    window.reset();
    ResetNotify();
    RunEnvironment::TearDown();
}

std::string DeliveryName(Delivery d) { return d == Delivery::Nested ? "Nested" : "Queued"; }

void PrintTo(Delivery d, std::ostream* os) { *os << DeliveryName(d); }

namespace {

int FindDevice(const std::vector<DeviceInfo>& devices, const char* name)
{
    for (std::size_t i = 0; i < devices.size(); ++i)
        if (std::strstr(devices[i].displayName, name) != nullptr)
            return static_cast<int>(i);
    return -1;
}

}  // namespace

::testing::AssertionResult SelectVirtualLoopback(CSoundManager& sound, const RunWindowStub& window,
                                                 AudioFormat format)
{
    sound.mainWindow = window.Handle();
    if (!sound.LoadPlugin("MmeLink.dll"))
        return ::testing::AssertionFailure() << "MmeLink cannot be loaded";
    const int play = FindDevice(sound.playDevices, "Virtual loop-back");
    const int record = FindDevice(sound.recordDevices, "Virtual loop-back");
    if (play < 0 || record < 0)
        return ::testing::AssertionFailure() << "no virtual loop-back device";
    // The whole format is assigned first; done later, it would overwrite the device indices set
    // below.
    sound.playFormat = sound.recordFormat = format;
    sound.playFormat.deviceListIndex = play;
    sound.recordFormat.deviceListIndex = record;
    return ::testing::AssertionSuccess();
}

bool WaitForTheRecording(RunWindowStub& window)
{
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // Counted from entry, so messages handled before the call do not end the wait.
    const int before = window.recordMessages;
    while (window.recordMessages == before && std::chrono::steady_clock::now() < giveUp) {
        DeliverQueuedNotifications();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    PumpMessages();
    return window.recordMessages > before;
}

}  // namespace runtest
