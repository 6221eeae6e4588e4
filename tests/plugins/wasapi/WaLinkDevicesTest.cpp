// WaLink on named ALSA PCMs standing in for exclusive devices (QUON6_EXCLUSIVE_PCMS and a private
// configuration): the endpoint list with each device's native format, the bytes that reach the
// device (through the "file" PCM, which writes exactly what it is given), and the completion.
#include "engine/host/SoundManager.h"
#include "platform/notify/NotifyMessages.h"
#include "plugins/wasapi/WaLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/plugins/wasapi/ExclusivePcmConfig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace {

testsupport::TempDir& Folder()
{
    static testsupport::TempDir folder;
    return folder;
}

std::string OutputFile() { return Folder().file("device.raw"); }

// Plugs opened without automatic conversion take exactly their slave's rate, format or channels.
void DefinePcms()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    watest::UsePrivateAlsaConfig(Folder().file("asound.conf"),
                                 "pcm.quon44 { type plug slave { pcm \"null\" rate 44100 } }\n"
                                 "pcm.quon16 { type plug slave { pcm \"null\" format S16_LE } }\n"
                                 "pcm.quon8k { type plug slave { pcm \"null\" rate 8000 } }\n"
                                 "pcm.quonfile { type file slave.pcm \"null\" file \"" + OutputFile() +
                                     "\" format \"raw\" }\n"
                                 "pcm.quonfile4 { type plug slave { pcm \"quonfile\" channels 4 } }\n");
}

std::vector<std::uint8_t> ReadOutput()
{
    std::ifstream in(OutputFile(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class WaLinkDevicesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DefinePcms();
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
    }
    void TearDown() override
    {
        link_.reset();
        pump_.reset();
        ResetNotify();
        unsetenv("QUON6_EXCLUSIVE_PCMS");
    }

    WaLink& Open(const char* pcms)
    {
        setenv("QUON6_EXCLUSIVE_PCMS", pcms, 1);
        link_ = std::make_unique<WaLink>();
        EXPECT_EQ(link_->Init(pump_->handle()), 1);
        return *link_;
    }

    DeviceInfo Info(std::uint32_t index)
    {
        DeviceInfo info{};
        EXPECT_EQ(link_->GetPlayDeviceInfo(index, &info), 1);
        return info;
    }

    // Plays left/right on device 0 in formatCode and returns the bytes the device received, once
    // the completion message has come.
    std::vector<std::uint8_t> Play(int formatCode, const std::vector<float>& left, const std::vector<float>& right,
                                   int channelPair)
    {
        std::remove(OutputFile().c_str());
        CWaveformData signal(static_cast<int>(left.size()));
        std::copy(left.begin(), left.end(), signal.left);
        std::copy(right.begin(), right.end(), signal.right);
        AudioFormat f{48000, formatCode, 2, formatCode / 8, 0};
        EXPECT_EQ(link_->OpenWavePlay(0, &f), 1);
        const int before = pump_->Count(MM_WOM_DONE);
        EXPECT_EQ(link_->StartPlay(&signal, &f, channelPair), 1);
        EXPECT_TRUE(pump_->PumpUntil([&] { return pump_->Count(MM_WOM_DONE) > before; }));
        EXPECT_EQ(link_->CloseWavePlay(), 1);
        return ReadOutput();
    }

    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<WaLink> link_;
};

TEST_F(WaLinkDevicesTest, ListsTheNamedPcmsWithTheirNativeFormats)
{
    WaLink& link = Open(" null, quon44 ,nosuchpcm,,quon16, quonfile4,quon8k");
    // The PCM that cannot be opened is left out; the others stay.
    ASSERT_EQ(link.GetPlayDeviceOf(), 5);
    struct Expected {
        const char* name;
        std::vector<std::int32_t> formats;
        std::int32_t rate;
        std::int32_t channels;
    };
    const Expected expected[] = {{"null", {8, 16, 24, 32}, 48000, 2},
                                 {"quon44", {8, 16, 24, 32}, 44100, 2},
                                 {"quon16", {16}, 48000, 2},
                                 {"quonfile4", {8, 16, 24, 32}, 48000, 4},
                                 {"quon8k", {}, 0, 0}};
    for (std::uint32_t i = 0; i < 5; ++i) {
        const Expected& e = expected[i];
        SCOPED_TRACE(e.name);
        const DeviceInfo info = Info(i);
        EXPECT_EQ(std::string(info.displayName), std::string("[ALSA exclusive] ") + e.name);
        EXPECT_EQ(std::string(info.deviceName), e.name);
        for (std::size_t k = 0; k < 16; ++k)
            EXPECT_EQ(info.sampleFormats[k], k < e.formats.size() ? e.formats[k] : 0) << k;
        EXPECT_EQ(info.sampleRates[0], e.rate);
        EXPECT_EQ(info.sampleRates[1], 0);
        EXPECT_EQ(info.deviceId, static_cast<std::int32_t>(i));
        EXPECT_EQ(info.featureFlags, kDeviceHasChannelPairs);
        EXPECT_EQ(link.GetChannels(static_cast<std::int32_t>(i)), e.channels);
    }
    DeviceInfo untouched{};
    untouched.deviceId = 77;
    EXPECT_EQ(link.GetPlayDeviceInfo(5, &untouched), 0);
    EXPECT_EQ(untouched.deviceId, 77);
    EXPECT_EQ(link.GetChannels(5), 0);
    EXPECT_EQ(link.GetChannels(-1), 0);
    // A device that takes none of the program's rates has no format to play in.
    AudioFormat f{48000, 16, 2, 2, 0};
    EXPECT_EQ(link.OpenWavePlay(4, &f), 0);
    EXPECT_EQ(link.OpenWavePlay(5, &f), 0);
    EXPECT_EQ(link.DeInit(), 0);
    EXPECT_EQ(link.GetPlayDeviceOf(), 0);
}

TEST_F(WaLinkDevicesTest, NoNamedPcmAndNoCardListNothing)
{
    unsetenv("QUON6_EXCLUSIVE_PCMS");
    WaLink link;
    EXPECT_EQ(link.Init(pump_->handle()), 1);
    EXPECT_EQ(link.GetPlayDeviceOf(), static_cast<std::int32_t>(HardwarePlaybackPcms().size()));
}

// What reaches the device: one period of silence, the signal converted (rounded to nearest,
// saturated, 8-bit offset binary), silence after it.
TEST_F(WaLinkDevicesTest, TheDeviceReceivesTheHandComputedBytes)
{
    Open("quonfile");
    const std::vector<float> left = {1.0f, -1.0f, 0.5f};
    const std::vector<float> right = {-0.25f, 0.25f, -1.0f};
    struct Case {
        int code;
        std::vector<std::uint8_t> frames;  // the three frames, left then right
    };
    const Case cases[] = {
        {8, {0xFF, 0x60, 0x00, 0xA0, 0xC0, 0x00}},
        {16, {0xFF, 0x7F, 0x00, 0xE0, 0x00, 0x80, 0x00, 0x20, 0x00, 0x40, 0x00, 0x80}},
        {24, {0xFF, 0xFF, 0x7F, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x80, 0x00, 0x00, 0x20, 0x00, 0x00, 0x40, 0x00, 0x00, 0x80}},
        {32, {0xFF, 0xFF, 0xFF, 0x7F, 0x00, 0x00, 0x00, 0xE0, 0x00, 0x00, 0x00, 0x80,
              0x00, 0x00, 0x00, 0x20, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x80}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const std::uint8_t silence = c.code == 8 ? 0x80 : 0x00;
        const std::vector<std::uint8_t> bytes = Play(c.code, left, right, kDefaultChannelPair);
        const std::size_t frameBytes = 2 * static_cast<std::size_t>(c.code / 8);
        // The first period is silent, the signal starts with a non-silent byte.
        std::size_t start = 0;
        while (start < bytes.size() && bytes[start] == silence)
            ++start;
        ASSERT_GT(start, 0u);
        ASSERT_EQ(start % frameBytes, 0u);
        ASSERT_GE(bytes.size(), start + c.frames.size());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(start),
                                            bytes.begin() + static_cast<long>(start + c.frames.size())),
                  c.frames);
        // The rest of the last period and one more period: silence.
        const std::size_t after = bytes.size() - start - c.frames.size();
        EXPECT_GE(after, start);
        for (std::size_t k = start + c.frames.size(); k < bytes.size(); ++k)
            ASSERT_EQ(bytes[k], silence) << k;
    }
}

// On a four-channel device pair 1 plays on channels 3 and 4, channels 1 and 2 silent; pair 2
// does not fit and plays on channels 1 and 2.
TEST_F(WaLinkDevicesTest, ChannelPairsOnAWiderDevice)
{
    Open("quonfile4");
    for (const int pair : {1, 2}) {
        SCOPED_TRACE(pair);
        const std::vector<std::uint8_t> bytes = Play(8, {1.0f, 0.5f}, {-1.0f, -0.25f}, pair);
        std::size_t start = 0;
        while (start < bytes.size() && bytes[start] == 0x80)
            ++start;
        if (pair == 1)
            start -= 2;  // the frame begins with the two silent channels
        ASSERT_EQ(start % 4, 0u);
        const std::vector<std::uint8_t> expected =
            pair == 1 ? std::vector<std::uint8_t>{0x80, 0x80, 0xFF, 0x00, 0x80, 0x80, 0xC0, 0x60}
                      : std::vector<std::uint8_t>{0xFF, 0x00, 0x80, 0x80, 0xC0, 0x60, 0x80, 0x80};
        ASSERT_GE(bytes.size(), start + expected.size());
        EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + static_cast<long>(start),
                                            bytes.begin() + static_cast<long>(start + expected.size())),
                  expected);
    }
}

TEST_F(WaLinkDevicesTest, RefusesWhatItCannotPlay)
{
    WaLink& link = Open("null");
    CWaveformData signal(10);
    signal.Zero(0, 10);
    AudioFormat f{48000, 16, 2, 2, 0};
    EXPECT_EQ(link.StartPlay(&signal, &f, 0), 0);  // not open
    EXPECT_EQ(link.FinishPlay(), 1);                // nothing to stop: no message
    pump_->PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(pump_->Count(MM_WOM_DONE), 0);
}

// An exclusive device plays its native rate in the widths it takes and nothing else: every other
// rate or width is refused at the open, so that what the host probes is what plays.
TEST_F(WaLinkDevicesTest, OpensOnlyTheNativeRateAndTheWidthsTaken)
{
    WaLink& link = Open("null,quon44,quon16");
    struct Case {
        std::int32_t device;
        std::int32_t rate;
        std::int32_t code;
        std::int32_t opens;
    };
    const Case cases[] = {
        {0, 48000, 16, 1}, {0, 48000, 8, 1},  {0, 48000, 24, 1}, {0, 48000, 32, 1}, {0, 48000, 33, 0},
        {0, 44100, 16, 0}, {0, 96000, 16, 0}, {0, 192000, 24, 0},
        {1, 44100, 24, 1}, {1, 48000, 24, 0}, {1, 44100, 33, 0},
        {2, 48000, 16, 1}, {2, 48000, 24, 0}, {2, 48000, 8, 0},  {2, 44100, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "device " << c.device << " " << c.rate << " Hz code " << c.code);
        AudioFormat f{c.rate, c.code, 2, c.code == 33 ? 4 : c.code / 8, 0};
        EXPECT_EQ(link.OpenWavePlay(c.device, &f), c.opens);
        EXPECT_EQ(link.CloseWavePlay(), 1);
    }
}

// However FinishPlay meets the render thread (still playing, or already done), one playback
// gives exactly one MM_WOM_DONE; a second StartPlay after the stop plays again.
TEST_F(WaLinkDevicesTest, EachPlaybackCompletesExactlyOnce)
{
    WaLink& link = Open("null");
    CWaveformData signal(48000);
    signal.Zero(0, 48000);
    AudioFormat f{48000, 16, 2, 2, 0};
    ASSERT_EQ(link.OpenWavePlay(0, &f), 1);
    constexpr int kRounds = 20;
    for (int i = 0; i < kRounds; ++i) {
        ASSERT_EQ(link.StartPlay(&signal, &f, 0), 1);
        if (i % 2)
            pump_->PumpUntil([&] { return pump_->Count(MM_WOM_DONE) == i + 1; });
        EXPECT_EQ(link.FinishPlay(), 1);
        pump_->PumpFor(std::chrono::milliseconds(10));
        ASSERT_EQ(pump_->Count(MM_WOM_DONE), i + 1) << i;
    }
    EXPECT_EQ(link.CloseWavePlay(), 1);
}

// As the host loads it: the named PCMs as play devices, no record device, the record side and
// Call as stubs, and only the 18 entry points exported.
TEST_F(WaLinkDevicesTest, TheModuleOffersPlayDevicesOnly)
{
    setenv("QUON6_EXCLUSIVE_PCMS", "null", 1);
    CSoundManager sm;
    sm.mainWindow = pump_->handle();
    ASSERT_TRUE(sm.LoadPlugin("WaLink.dll"));
    ASSERT_EQ(sm.playDevices.size(), HardwarePlaybackPcms().size() + 1);
    EXPECT_STREQ(sm.playDevices.back().displayName, "[ALSA exclusive] null");
    EXPECT_TRUE(sm.recordDevices.empty());
    DevicePluginTable* plugin = sm.plugins[0].get();
    EXPECT_EQ(plugin->PlayFinished(), 1);
    EXPECT_EQ(plugin->Call(5, nullptr), 0);
    EXPECT_EQ(plugin->GetRecDeviceOf(), 0);
    EXPECT_EQ(plugin->OpenWaveRec(0, nullptr, 0), 0);
    EXPECT_EQ(plugin->StartRec(10), 0);
    EXPECT_EQ(plugin->FinishRec(), 0);
    EXPECT_EQ(plugin->RecFinished(), nullptr);
    for (const char* name : kPluginEntryNames)
        EXPECT_NE(GetProcAddress(plugin->module, name), nullptr) << name;
    for (const char* hidden : {"_ZN13CWaveformDataC1Ei", "SendNotifyMessage", "_Z22ListExclusiveEndpointsv"})
        EXPECT_EQ(GetProcAddress(plugin->module, hidden), nullptr) << hidden;
}

}  // namespace
