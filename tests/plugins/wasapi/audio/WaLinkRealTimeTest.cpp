// WaLink on a PCM that plays in real time (ALSA's pulse PCM on the private PulseAudio server):
// FinishPlay in the middle stops at once with one message, the next playback plays, and DeInit in
// the middle of a playback leaves no thread behind.
#include "platform/notify/NotifyMessages.h"
#include "plugins/wasapi/WaLink.h"
#include "tests/platform/audio/NotifyPump.h"

#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>

namespace {

class WaLinkRealTimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server (scripts/test.sh starts one)";
        setenv("QUON6_EXCLUSIVE_PCMS", "pulse:loop48000", 1);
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

    void Open()
    {
        link_ = std::make_unique<WaLink>();
        ASSERT_EQ(link_->Init(pump_->handle()), 1);
        ASSERT_EQ(link_->GetPlayDeviceOf(), static_cast<std::int32_t>(HardwarePlaybackPcms().size()) + 1);
        device_ = link_->GetPlayDeviceOf() - 1;
    }

    int Done() const { return pump_->Count(MM_WOM_DONE); }

    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<WaLink> link_;
    std::int32_t device_ = 0;
};

TEST_F(WaLinkRealTimeTest, FinishPlayStopsAtOnceWithOneMessage)
{
    Open();
    CWaveformData longSignal(20 * 48000);
    longSignal.Zero(0, 20 * 48000);
    AudioFormat f{48000, 24, 2, 3, 0};
    ASSERT_EQ(link_->OpenWavePlay(device_, &f), 1);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(link_->StartPlay(&longSignal, &f, 0), 1);
    EXPECT_EQ(link_->StartPlay(&longSignal, &f, 0), 0);  // still playing
    pump_->PumpFor(std::chrono::milliseconds(200));
    EXPECT_EQ(Done(), 0);
    EXPECT_EQ(link_->FinishPlay(), 1);
    EXPECT_EQ(Done(), 1);  // sent from FinishPlay on this thread: handled inside the call
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Done(), 1);

    // The stop request belonged to that playback: this one plays to its end.
    CWaveformData shortSignal(4800);
    shortSignal.Zero(0, 4800);
    ASSERT_EQ(link_->StartPlay(&shortSignal, &f, 0), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 2; }));
    EXPECT_EQ(link_->FinishPlay(), 1);
    pump_->PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Done(), 2);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

TEST_F(WaLinkRealTimeTest, DeInitInTheMiddleOfAPlaybackLeavesNoThread)
{
    const int before = mmetest::ThreadCount();
    Open();
    CWaveformData signal(10 * 48000);
    signal.Zero(0, 10 * 48000);
    AudioFormat f{48000, 16, 2, 2, 0};
    ASSERT_EQ(link_->OpenWavePlay(device_, &f), 1);
    ASSERT_EQ(link_->StartPlay(&signal, &f, 0), 1);
    EXPECT_GT(mmetest::ThreadCount(), before);
    EXPECT_EQ(link_->DeInit(), 0);
    EXPECT_EQ(mmetest::ThreadCount(), before);
    pump_->PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Done(), 0);  // torn down, not stopped: no message
}

}  // namespace
