// WaLink on ALSA's pulse PCM over a PulseAudio daemon of the test's own: a server that dies in the
// middle of a playback ends it with one completion that PlayFinished reports as a failure, and
// once a server answers again the next playback plays.
#include "platform/notify/NotifyMessages.h"
#include "plugins/wasapi/WaLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/support/PrivatePulseServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

class WaLinkServerLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUON6_EXCLUSIVE_PCMS", "pulse:loop48", 1);
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
        ASSERT_TRUE(server_.Start());
        link_ = std::make_unique<WaLink>();
        ASSERT_EQ(link_->Init(pump_->handle()), 1);
        ASSERT_EQ(link_->GetPlayDeviceOf(), static_cast<std::int32_t>(HardwarePlaybackPcms().size()) + 1);
        device_ = link_->GetPlayDeviceOf() - 1;
    }
    void TearDown() override
    {
        link_.reset();
        pump_.reset();
        ResetNotify();
        unsetenv("QUON6_EXCLUSIVE_PCMS");
    }

    int Done() const { return pump_->Count(MM_WOM_DONE); }

    testsupport::PrivatePulseServer server_{{"sink_name=loop48 rate=48000"}};
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<WaLink> link_;
    std::int32_t device_ = 0;
};

TEST_F(WaLinkServerLossTest, AServerThatDiesEndsThePlaybackOnceAsAFailure)
{
    AudioFormat f{48000, 16, 2, 2, 0};
    ASSERT_EQ(link_->OpenWavePlay(device_, &f), 1);
    CWaveformData signal(20 * 48000);
    signal.Zero(0, 20 * 48000);
    ASSERT_EQ(link_->StartPlay(&signal, &f, 0), 1);
    pump_->PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(Done(), 0);
    server_.Kill();
    // The bound guards against a hang; the message comes as soon as the device has failed.
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 1; }, std::chrono::seconds(15)));
    EXPECT_EQ(link_->PlayFinished(), 0);
    EXPECT_EQ(link_->FinishPlay(), 1);  // the host's Cancel arriving late adds no message
    EXPECT_EQ(link_->PlayFinished(), 0);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Done(), 1);

    ASSERT_TRUE(server_.Start());
    ASSERT_EQ(link_->OpenWavePlay(device_, &f), 1);
    CWaveformData shortSignal(4800);
    shortSignal.Zero(0, 4800);
    ASSERT_EQ(link_->StartPlay(&shortSignal, &f, 0), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 2; }));
    EXPECT_EQ(link_->PlayFinished(), 1);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

}  // namespace
