// MmeLink recording through ALSA's pulse PCM from a PulseAudio daemon of the test's own that
// stops answering (SIGSTOP): the recording ends after the stall limit with its completion, as a
// failure; a stop and a close while the server does not answer return without waiting for it;
// once the server goes on, the next recording records.
#include "platform/audio/wave/WaveDeviceList.h"
#include "platform/notify/NotifyMessages.h"
#include "plugins/mme/MmeLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ResumeGuard.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

class MmeLinkStallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNotify();
        ASSERT_TRUE(server_.Start());
        setenv("PULSE_SOURCE", "loop48.monitor", 1);
        SetAlsaDeviceNamesForTest({"pulse"});
        pump_ = std::make_unique<NotifyPump>();
        link_ = std::make_unique<MmeLink>();
        link_->Init(pump_->handle());
        ASSERT_EQ(link_->GetRecDeviceOf(), 3);  // the default device, the virtual loop-back, pulse
    }
    void TearDown() override
    {
        server_.Continue();
        link_.reset();
        pump_.reset();
        ResetWaveDevices();
        ResetNotify();
        unsetenv("PULSE_SOURCE");
    }

    // Opens "pulse" and records into a buffer of ten seconds.
    void StartRecording()
    {
        ASSERT_EQ(link_->OpenWaveRec(1, &format_, 0), 1);
        ASSERT_EQ(link_->StartRec(10 * 48000), 1);
        pump_->PumpFor(std::chrono::milliseconds(500));
        ASSERT_EQ(Done(), 0);
    }
    int Done() const { return pump_->Count(MM_WIM_DATA); }

    testsupport::PrivatePulseServer server_{{"sink_name=loop48 rate=48000"}};
    AudioFormat format_{48000, 16, 2, 2, 0};
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<MmeLink> link_;
};

// The bounds guard against a hang; the stall limit of the streams is 5 s.
TEST_F(MmeLinkStallTest, ARecordingWhoseServerStopsEndsAsAFailure)
{
    StartRecording();
    server_.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [this] { server_.Continue(); });
    const auto stopped = Clock::now();
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 1; }, std::chrono::seconds(30)));
    std::printf("the recording failed %.3f s after the server stopped\n",
                std::chrono::duration<double>(Clock::now() - stopped).count());
    EXPECT_EQ(link_->FinishRec(), 0);
    EXPECT_EQ(link_->CloseWaveRec(), 1);
    EXPECT_FALSE(guard.Fired()) << "the recording waited for the stopped server";

    server_.Continue();
    guard.Cancel();
    ASSERT_EQ(link_->OpenWaveRec(1, &format_, 0), 1);
    ASSERT_EQ(link_->StartRec(4800), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 2; }));
    EXPECT_EQ(link_->FinishRec(), 1);
    const std::unique_ptr<CWaveformData> recording(link_->RecFinished());
    ASSERT_NE(recording, nullptr);
    EXPECT_EQ(recording->count, 4800u);
    EXPECT_EQ(link_->CloseWaveRec(), 1);
}

TEST_F(MmeLinkStallTest, StopAndCloseWhileTheServerDoesNotAnswerReturnWithTheBuffer)
{
    StartRecording();
    server_.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(20), [this] { server_.Continue(); });
    pump_->PumpFor(std::chrono::milliseconds(1000));
    ASSERT_EQ(Done(), 0);
    link_->Call(kCallStopPromptly, nullptr);  // the host's Cancel
    link_->FinishRec();
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 1; }, std::chrono::seconds(3)));
    EXPECT_EQ(link_->CloseWaveRec(), 1);
    EXPECT_EQ(OpenWaveStreamCount(), 0);
    EXPECT_FALSE(guard.Fired()) << "the stop waited for the stopped server";
    server_.Continue();
    guard.Cancel();
    pump_->PumpFor(std::chrono::milliseconds(1000));
    EXPECT_EQ(Done(), 1) << "the buffer came back once";
}

// Listing the devices while the server does not answer: its PCMs cannot be asked for their
// channels, yet the list comes back without waiting for the server, whole.
TEST_F(MmeLinkStallTest, DevicesListedWhileTheServerDoesNotAnswerAreAllThere)
{
    using Direction = WaveStream::Direction;
    server_.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(20), [this] { server_.Continue(); });
    SetAlsaDeviceNamesForTest({"pulse"});  // the next call lists anew
    ASSERT_EQ(WaveDeviceCount(Direction::In), 2u);
    EXPECT_FALSE(guard.Fired()) << "the list waited for the stopped server";
    EXPECT_EQ(WaveDeviceCount(Direction::Out), 2u);
    for (const Direction direction : {Direction::In, Direction::Out}) {
        WaveDeviceEntry entry;
        ASSERT_TRUE(FindWaveDevice(direction, 0, &entry));
        EXPECT_TRUE(entry.isVirtual);
        ASSERT_TRUE(FindWaveDevice(direction, 1, &entry));
        EXPECT_EQ(entry.pcmName, "pulse");
        EXPECT_EQ(entry.channels, 2);
        ASSERT_TRUE(FindWaveDevice(direction, kWaveMapper, &entry));
        EXPECT_EQ(entry.pcmName, "default");
    }
}

}  // namespace
