// MmeLink's device lists and records, on this process's own wave layer (with ALSA devices named
// by the test).
#include "core/WaveformData.h"
#include "platform/audio/wave/WaveApi.h"
#include "plugins/mme/MmeLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/platform/audio/WaveLayerFixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Drives an MmeLink directly, with no sound manager in between, and compares its answers with the
// three devices expected here. Each test builds its own link and calls Init before asking for
// anything, since the counts and records are read from an initialised link. Tests that open
// streams hand Init a pump's handle and, where they check what is open, ask the wave layer through
// OpenWaveStreamCount rather than trusting the link's own return values.
class MmeLinkDevicesTest : public WaveLayerFixture {
protected:
    // GetPlayDeviceInfo appends to the displayName it is given, so that field must hold a
    // terminated string before the call; zeroing the record makes it an empty one.
    static DeviceInfo Zeroed()
    {
        DeviceInfo d;
        std::memset(&d, 0, sizeof d);
        return d;
    }
};

TEST_F(MmeLinkDevicesTest, ListsTheMapperThenEveryDevice)
{
    MmeLink link;
    link.Init(nullptr);
    ASSERT_EQ(link.GetPlayDeviceOf(), 3);
    ASSERT_EQ(link.GetRecDeviceOf(), 3);
    const char* names[] = {"Default device", "Virtual loop-back", "null"};
    for (std::uint32_t i = 0; i < 3; ++i) {
        DeviceInfo play = Zeroed();
        ASSERT_EQ(link.GetPlayDeviceInfo(i, &play), 1);
        EXPECT_EQ(std::string(play.displayName), std::string("[ALSA] ") + names[i]);
        EXPECT_STREQ(play.deviceName, names[i]);
        // Ids run one behind list indexes: index 0 has id -1, index 1 has id 0 and index 2 has id
        // 1.
        EXPECT_EQ(play.deviceId, static_cast<std::int32_t>(i) - 1);
        EXPECT_EQ(play.featureFlags, 6);
        // Six elements are compared for five codes, so a surplus code in place of the closing 0
        // fails too.
        EXPECT_EQ(std::vector<std::int32_t>(play.sampleFormats, play.sampleFormats + 6),
                  (std::vector<std::int32_t>{8, 16, 24, 32, 33, 0}));
        EXPECT_EQ(std::vector<std::int32_t>(play.sampleRates, play.sampleRates + 9),
                  (std::vector<std::int32_t>{44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 0}));
        DeviceInfo rec = Zeroed();
        ASSERT_EQ(link.GetRecDeviceInfo(i, &rec), 1);
        EXPECT_STREQ(rec.deviceName, names[i]);
        EXPECT_EQ(rec.featureFlags, 0);
    }
    // The argument is a device id, not a list index: 2 is a valid index in this list of three, yet
    // it gets 0 because the ids end at 1.
    EXPECT_EQ(link.GetChannels(0), 2);
    EXPECT_EQ(link.GetChannels(1), 2);
    EXPECT_EQ(link.GetChannels(2), 0);
    EXPECT_EQ(link.GetChannels(-2), 0);
}

TEST_F(MmeLinkDevicesTest, AppendsToTheNamesAndRefusesIndexesBeyondTheList)
{
    MmeLink link;
    link.Init(nullptr);
    DeviceInfo d = Zeroed();
    std::strcpy(d.displayName, "1: ");
    ASSERT_EQ(link.GetPlayDeviceInfo(1, &d), 1);
    EXPECT_STREQ(d.displayName, "1: [ALSA] Virtual loop-back");

    DeviceInfo untouched = Zeroed();
    // A non-zero mark, so that a refused call that cleared the record would show in the comparison
    // below.
    untouched.pluginIndex = 7;
    DeviceInfo copy = untouched;
    EXPECT_EQ(link.GetPlayDeviceInfo(3, &untouched), 0);
    EXPECT_EQ(link.GetRecDeviceInfo(99, &untouched), 0);
    EXPECT_EQ(std::memcmp(&copy, &untouched, sizeof copy), 0);

    // A name that fills the field is cut, never written past it.
    DeviceInfo full = Zeroed();
    // Fills all but the last byte, which stays 0, leaving no room for the text to be appended.
    std::memset(full.displayName, 'x', sizeof full.displayName - 1);
    ASSERT_EQ(link.GetPlayDeviceInfo(0, &full), 1);
    EXPECT_EQ(full.displayName[sizeof full.displayName - 1], '\0');
}

TEST_F(MmeLinkDevicesTest, OlderSystemsOfferNoChannelPairs)
{
    MmeLink link(5);
    link.Init(nullptr);
    DeviceInfo d = Zeroed();
    ASSERT_EQ(link.GetPlayDeviceInfo(1, &d), 1);
    // The 6 of a default link less the bit of value 2; the channel count below stays the same.
    EXPECT_EQ(d.featureFlags, 4);
    EXPECT_EQ(link.GetChannels(0), 2);
}

TEST_F(MmeLinkDevicesTest, DeInitEmptiesTheListsAndClosesOpenStreams)
{
    // Declared before the link, so it is destroyed after it and the handle given to Init stays
    // valid for the link's whole life.
    NotifyPump pump;
    MmeLink link;
    link.Init(pump.handle());
    AudioFormat f{48000, 16, 2, 2, 0};
    ASSERT_EQ(link.OpenWavePlay(0, &f, 1), 1);
    ASSERT_EQ(link.OpenWaveRec(0, &f, 0), 1);
    // DeInit then meets both cases: a recording under way and a playback stream that is open but
    // idle.
    ASSERT_EQ(link.StartRec(48000), 1);
    EXPECT_EQ(OpenWaveStreamCount(), 2);
    EXPECT_EQ(link.DeInit(), 0);
    EXPECT_EQ(OpenWaveStreamCount(), 0);
    EXPECT_EQ(link.GetPlayDeviceOf(), 0);
    EXPECT_EQ(link.GetRecDeviceOf(), 0);
    DeviceInfo d = Zeroed();
    EXPECT_EQ(link.GetPlayDeviceInfo(0, &d), 0);
}

// A second open of a side closes the stream still open there, which would otherwise be lost.
TEST_F(MmeLinkDevicesTest, ReopeningASideClosesItsStreamFirst)
{
    NotifyPump pump;
    MmeLink link;
    link.Init(pump.handle());
    AudioFormat f{44100, 24, 2, 3, 0};
    ASSERT_EQ(link.OpenWavePlay(0, &f, 1), 1);
    ASSERT_EQ(link.OpenWavePlay(0, &f, 0), 1);  // the loop-back takes one stream per side
    EXPECT_EQ(OpenWaveStreamCount(), 1);
    EXPECT_EQ(link.CloseWavePlay(), 1);
    // Closing a side with nothing open also succeeds.
    EXPECT_EQ(link.CloseWavePlay(), 1);
}

}  // namespace

namespace {

// A stream closed after its run keeps no copy of the signal or the recording until the next start.
TEST_F(MmeLinkDevicesTest, ClosedStreamsKeepNoBuffer)
{
    NotifyPump pump;
    MmeLink link;
    link.Init(pump.handle());
    AudioFormat f{48000, 16, 2, 2, 0};
    CWaveformData signal(4800);
    signal.sampleRate = 48000.0f;
    signal.Zero(0, 4800);
    ASSERT_EQ(link.OpenWaveRec(0, &f, 0), 1);
    ASSERT_EQ(link.OpenWavePlay(0, &f, 0), 1);
    ASSERT_EQ(link.StartRec(48000), 1);
    ASSERT_EQ(link.StartPlay(&signal, &f, 0), 1);
    EXPECT_TRUE(link.HoldsBuffers());
    // The pump is not run and neither PlayFinished nor RecFinished is called, so the buffers have
    // to go through the finish and close calls alone.
    ASSERT_EQ(link.FinishPlay(), 1);
    ASSERT_EQ(link.FinishRec(), 1);
    EXPECT_EQ(link.CloseWavePlay(), 1);
    EXPECT_EQ(link.CloseWaveRec(), 1);
    EXPECT_FALSE(link.HoldsBuffers());
}

}  // namespace
