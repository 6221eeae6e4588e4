// DsLink against the private PulseAudio server of the test command: the sink list, the buffer
// kept for playbacks of the same size, one completion per playback however it ends, and nothing
// left behind by DeInit.
#include "platform/notify/NotifyMessages.h"
#include "plugins/dsound/DsLink.h"
#include "tests/platform/audio/NotifyPump.h"

#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>

namespace {

// Silent signals are played through DsLink, and the MM_WOM_DONE messages that reach the pump's
// window are counted to tell how each playback ended. The pump is made before the link, because
// Init takes its handle, and the tests pump before they read the count. The count runs on through
// a test, so the waits name totals: the second playback waits for 2, not for another 1.
std::unique_ptr<CWaveformData> Silence(int frames)
{
    auto s = std::make_unique<CWaveformData>(frames);
    s->sampleRate = 48000;
    s->Zero(0, frames);
    return s;
}

class DsLinkServerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A skip leaves SetUp here, but TearDown still runs; its resets then meet null pointers,
        // which is harmless.
        if (!std::getenv("PULSE_SERVER"))
            GTEST_SKIP() << "no PulseAudio server (scripts/test.sh starts one)";
        // libpulse takes its default sink from PULSE_SINK, so a stream that names no sink plays
        // into loop48000 whatever the server prefers. It has to be set before the link connects.
        setenv("PULSE_SINK", "loop48000", 1);
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
        link_ = std::make_unique<DsLink>();
        ASSERT_EQ(link_->Init(pump_->handle()), 1);
    }
    void TearDown() override
    {
        // The link goes before the pump, since it was given the handle of the pump's window.
        link_.reset();
        pump_.reset();
        ResetNotify();
    }

    int Done() const { return pump_->Count(MM_WOM_DONE); }
    // At least n messages are enough here, so one too many would pass; tests that must rule that
    // out pump a little longer and compare Done() exactly.
    bool WaitForDone(int n) { return pump_->PumpUntil([&] { return Done() >= n; }); }

    AudioFormat format_{48000, 16, 2, 2, 0};
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<DsLink> link_;
};

TEST_F(DsLinkServerTest, ListsTheDefaultOutputFirstThenEverySink)
{
    ASSERT_GE(link_->GetPlayDeviceOf(), 3);  // the default and the two test sinks
    DeviceInfo info{};
    ASSERT_EQ(link_->GetPlayDeviceInfo(0, &info), 1);
    EXPECT_STREQ(info.displayName, "[PulseAudio] Default output");
    EXPECT_STREQ(info.deviceName, "Default output");
    const std::int32_t formats[] = {8, 16, 24, 32, 33, 0};
    const std::int32_t rates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000, 0};
    // The closing 0 of each expected list is compared too, so a further format or rate in the
    // record would fail.
    for (std::size_t k = 0; k < std::size(formats); ++k)
        EXPECT_EQ(info.sampleFormats[k], formats[k]);
    for (std::size_t k = 0; k < std::size(rates); ++k)
        EXPECT_EQ(info.sampleRates[k], rates[k]);
    EXPECT_EQ(info.featureFlags, kDeviceHasFormatChoice);
    DeviceInfo sink{};
    ASSERT_EQ(link_->GetPlayDeviceInfo(1, &sink), 1);
    EXPECT_EQ(std::string(sink.displayName).rfind("[PulseAudio] ", 0), 0u);
    EXPECT_GT(std::strlen(sink.deviceName), 0u);
    EXPECT_EQ(sink.deviceId, 1);
    // The count itself is the first index past the end: both the query and the open must refuse
    // it.
    EXPECT_EQ(link_->GetPlayDeviceInfo(static_cast<std::uint32_t>(link_->GetPlayDeviceOf()), &sink), 0);
    EXPECT_EQ(link_->OpenWavePlay(link_->GetPlayDeviceOf(), &format_, 1), 0);
}

TEST_F(DsLinkServerTest, PlaybacksOfOneSizeShareTheBuffer)
{
    ASSERT_EQ(link_->OpenWavePlay(0, &format_, 1), 1);
    auto shortSignal = Silence(2400);
    ASSERT_EQ(link_->StartPlay(shortSignal.get(), &format_), 1);
    ASSERT_NE(link_->Buffer(), nullptr);
    // The index tells one buffer from another: 2400 frames played twice keep it, 4800 frames must
    // change it.
    const std::uint32_t first = link_->Buffer()->index();
    ASSERT_TRUE(WaitForDone(1));
    ASSERT_EQ(link_->StartPlay(shortSignal.get(), &format_), 1);
    EXPECT_EQ(link_->Buffer()->index(), first);
    ASSERT_TRUE(WaitForDone(2));
    auto other = Silence(4800);
    ASSERT_EQ(link_->StartPlay(other.get(), &format_), 1);
    EXPECT_NE(link_->Buffer()->index(), first);
    ASSERT_TRUE(WaitForDone(3));
    // Time for a surplus message to arrive before the exact count.
    pump_->PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Done(), 3);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

// FinishPlay stops the sound at once; the waiter's message follows the call. After a natural
// end FinishPlay adds no message.
TEST_F(DsLinkServerTest, EveryPlaybackCompletesOnce)
{
    ASSERT_EQ(link_->OpenWavePlay(0, &format_, 0), 1);
    auto longSignal = Silence(20 * 48000);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(link_->StartPlay(longSignal.get(), &format_), 1);
    EXPECT_EQ(link_->StartPlay(longSignal.get(), &format_), 0);  // still playing
    longSignal.reset();                                            // the plug-in holds its copy
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(link_->FinishPlay(), 1);
    ASSERT_TRUE(WaitForDone(1));
    // 20 * 48000 frames last 20 s, so a completion within 10 s can only come from FinishPlay, not
    // from the signal running out.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    auto shortSignal = Silence(1200);
    ASSERT_EQ(link_->StartPlay(shortSignal.get(), &format_), 1);
    ASSERT_TRUE(WaitForDone(2));
    EXPECT_EQ(link_->FinishPlay(), 1);
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(Done(), 2);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
}

TEST_F(DsLinkServerTest, DeInitInTheMiddleOfAPlaybackLeavesNothing)
{
    // The fixture's link is dropped first, so that the thread count taken next is the level
    // without any link.
    link_.reset();
    const int before = mmetest::ThreadCount();
    link_ = std::make_unique<DsLink>();
    ASSERT_EQ(link_->Init(pump_->handle()), 1);
    EXPECT_EQ(mmetest::ThreadCount(), before);  // the listing's connection is closed again
    ASSERT_EQ(link_->OpenWavePlay(0, &format_, 1), 1);
    auto longSignal = Silence(10 * 48000);
    ASSERT_EQ(link_->StartPlay(longSignal.get(), &format_), 1);
    EXPECT_GT(mmetest::ThreadCount(), before);
    EXPECT_EQ(link_->DeInit(), 0);
    EXPECT_EQ(mmetest::ThreadCount(), before);
    EXPECT_EQ(link_->GetPlayDeviceOf(), 0);
    pump_->PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(Done(), 0);  // torn down, not stopped: no message
}

TEST_F(DsLinkServerTest, RefusesToStartWithoutAnOpenDevice)
{
    auto signal = Silence(100);
    EXPECT_EQ(link_->StartPlay(signal.get(), &format_), 0);
    // Format code 12 has no sample size (DsBytesPerSample gives 0 for it). The open still takes
    // it; the refusal comes at StartPlay, and neither refused start may leave a completion message
    // behind.
    AudioFormat odd{48000, 12, 2, 1, 0};
    ASSERT_EQ(link_->OpenWavePlay(0, &odd, 0), 1);
    EXPECT_EQ(link_->StartPlay(signal.get(), &odd), 0);
    EXPECT_EQ(link_->FinishPlay(), 1);
    EXPECT_EQ(link_->CloseWavePlay(), 1);
    pump_->PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(Done(), 0);
}

}  // namespace
