// DsLink against a PulseAudio daemon of the test's own: sinks that share a description are told
// apart by their names, and a server that dies in the middle of a playback ends it with one
// completion that PlayFinished reports as a failure; once a server answers again, the next
// playback plays.
#include "platform/notify/NotifyMessages.h"
#include "plugins/dsound/DsLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/support/PrivatePulseServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

std::unique_ptr<CWaveformData> Silence(int frames)
{
    auto s = std::make_unique<CWaveformData>(frames);
    s->sampleRate = 48000;
    s->Zero(0, frames);
    return s;
}

std::vector<std::string> DisplayNames(const DsLink& link)
{
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < link.GetPlayDeviceOf(); ++i) {
        DeviceInfo info{};
        link.GetPlayDeviceInfo(static_cast<std::uint32_t>(i), &info);
        names.emplace_back(info.displayName);
    }
    return names;
}

class DsLinkServerLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
        ASSERT_TRUE(server_.Start());
        link_ = std::make_unique<DsLink>();
        ASSERT_EQ(link_->Init(pump_->handle()), 1);
    }
    void TearDown() override
    {
        link_.reset();
        pump_.reset();
        ResetNotify();
    }

    int Done() const { return pump_->Count(MM_WOM_DONE); }

    testsupport::PrivatePulseServer server_{{"sink_name=loopA rate=48000", "sink_name=loopB rate=44100",
                                             "sink_name=speakers rate=48000 sink_properties=device.description=Speakers"}};
    AudioFormat format_{48000, 16, 2, 2, 0};
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<DsLink> link_;
};

TEST_F(DsLinkServerLossTest, SinksOfOneDescriptionAreToldApartByTheirNames)
{
    const std::vector<std::string> expected = {"[PulseAudio] Default output", "[PulseAudio] Null Output (loopA)",
                                               "[PulseAudio] Null Output (loopB)", "[PulseAudio] Speakers"};
    EXPECT_EQ(DisplayNames(*link_), expected);
    DeviceInfo info{};
    ASSERT_EQ(link_->GetPlayDeviceInfo(2, &info), 1);
    EXPECT_STREQ(info.deviceName, "loopB");  // the name a stored choice is found by
    DeviceInfo defaultSink{};
    ASSERT_EQ(link_->GetPlayDeviceInfo(0, &defaultSink), 1);
    EXPECT_STREQ(defaultSink.deviceName, "Default output");
}

TEST_F(DsLinkServerLossTest, AServerThatDiesEndsThePlaybackOnceAsAFailure)
{
    ASSERT_EQ(link_->OpenWavePlay(1, &format_, 1), 1);
    const auto signal = Silence(20 * 48000);
    ASSERT_EQ(link_->StartPlay(signal.get(), &format_), 1);
    pump_->PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(Done(), 0);
    server_.Kill();
    // The bound guards against a hang; the message comes as soon as the stream has failed.
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 1; }, std::chrono::seconds(15)));
    EXPECT_EQ(link_->PlayFinished(), 0);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Done(), 1);

    // Without a server nothing opens; with one again the next playback plays to its end.
    EXPECT_EQ(link_->OpenWavePlay(1, &format_, 1), 0);
    ASSERT_TRUE(server_.Start());
    ASSERT_EQ(link_->OpenWavePlay(1, &format_, 1), 1);
    const auto shortSignal = Silence(4800);
    ASSERT_EQ(link_->StartPlay(shortSignal.get(), &format_), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 2; }));
    EXPECT_EQ(link_->PlayFinished(), 1);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

TEST_F(DsLinkServerLossTest, AServerThatDiedBeforeTheStartRefusesIt)
{
    ASSERT_EQ(link_->OpenWavePlay(1, &format_, 1), 1);  // connected
    server_.Kill();
    const auto signal = Silence(4800);
    // The connection learns of the loss on its own thread: until it has, a start may still be
    // taken (and then completes at once, as failed); after that every start is refused.
    int taken = 0;
    ASSERT_TRUE(pump_->PumpUntil([&] {
        if (Done() < taken)
            return false;  // a start taken before is still to complete
        if (link_->StartPlay(signal.get(), &format_) == 0)
            return true;
        ++taken;
        return false;
    }));
    EXPECT_EQ(link_->PlayFinished(), taken > 0 ? 0 : 1);
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Done(), taken);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

TEST_F(DsLinkServerLossTest, APlaybackThatEndsNormallyIsNoFailure)
{
    ASSERT_EQ(link_->OpenWavePlay(1, &format_, 1), 1);
    const auto signal = Silence(4800);
    ASSERT_EQ(link_->StartPlay(signal.get(), &format_), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 1; }));
    EXPECT_EQ(link_->PlayFinished(), 1);
    // Stopped by the host: no failure either.
    ASSERT_EQ(link_->StartPlay(Silence(20 * 48000).get(), &format_), 1);
    EXPECT_EQ(link_->FinishPlay(), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 2; }));
    EXPECT_EQ(link_->PlayFinished(), 1);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

}  // namespace
