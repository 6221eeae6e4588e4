// AsioLink.so on a JACK server of the test's own that goes away while both streams run: each
// stream's completion message comes at once (the process callback has stopped), playback and
// recording report the failure, nothing hangs on closing, and once the server is back the plug-in
// runs on it again.
#include "engine/host/SoundManager.h"
#include "tests/plugins/asio/audio/JackLoopback.h"
#include "tests/plugins/asio/audio/PrivateJackServer.h"
#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace {

using namespace mmetest;

class AsioLinkServerLossTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (const char* old = std::getenv("QUON6_JACK_SERVERS"))
            oldServers_ = old;
        ASSERT_TRUE(server_.Start(48000)) << "jackd did not start";
        setenv("QUON6_JACK_SERVERS", server_.Name().c_str(), 1);
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
        sm_ = std::make_unique<CSoundManager>();
        sm_->mainWindow = pump_->handle();
        ASSERT_TRUE(sm_->LoadPlugin("AsioLink.dll"));
        ASSERT_TRUE(jacktest::SelectServer(*sm_, 48000, kFormatFloat32));
        ASSERT_TRUE(jacktest::RouteThroughTheLoop(*sm_));
    }
    void TearDown() override
    {
        sm_.reset();
        pump_.reset();
        ResetNotify();
        if (oldServers_)
            setenv("QUON6_JACK_SERVERS", oldServers_->c_str(), 1);
        else
            unsetenv("QUON6_JACK_SERVERS");
    }

    jacktest::PrivateJackServer server_{"gone"};
    std::optional<std::string> oldServers_;
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<CSoundManager> sm_;
};

TEST_F(AsioLinkServerLossTest, ServerGoneEndsBothStreamsAsFailed)
{
    const int frames = 20 * 48000;  // far longer than the test
    auto signal = MakeSignal(frames, frames, 48000.0f);
    int playDone = 0, recordDone = 0, playResult = -1, finishResult = -1;
    pump_->then = [&](const NotifyPump::Message& m) {
        if (m.message == MM_WOM_DONE) {
            ++playDone;
            playResult = sm_->PlayFinished();
            sm_->ClosePlay();
            finishResult = sm_->FinishRec();
        } else if (m.message == MM_WIM_DATA) {
            ++recordDone;
            sm_->CloseRec();
        }
    };
    ASSERT_EQ(sm_->OpenRec(), 1);
    ASSERT_EQ(sm_->OpenPlay(), 1);
    ASSERT_EQ(sm_->StartRec(frames), 1);
    ASSERT_EQ(sm_->StartPlay(signal.get(), 0), 1);
    pump_->PumpFor(std::chrono::milliseconds(300));
    ASSERT_EQ(playDone + recordDone, 0);

    server_.Kill();
    EXPECT_TRUE(pump_->PumpUntil([&] { return playDone > 0 && recordDone > 0; }));
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(playDone, 1);
    EXPECT_EQ(recordDone, 1);
    EXPECT_EQ(playResult, 0) << "a playback cut short by the server must fail";
    EXPECT_EQ(finishResult, 0);
    pump_->then = nullptr;

    // Back again: a run on it goes through.
    ASSERT_TRUE(server_.Start(48000));
    ASSERT_TRUE(jacktest::RouteThroughTheLoop(*sm_));
    auto shortSignal = MakeSignal(4 * jacktest::kPeriod, 2 * jacktest::kPeriod, 48000.0f);
    LoopbackResult r = RunLoopback(*sm_, *pump_, *shortSignal, 8 * jacktest::kPeriod);
    EXPECT_EQ(r.playDone, 1);
    EXPECT_EQ(r.recordDone, 1);
    EXPECT_NE(r.recording, nullptr);
}

// A recording alone: its message comes and finishing it reports the failure.
TEST_F(AsioLinkServerLossTest, ServerGoneEndsARecordingAsFailed)
{
    int recordDone = 0, finishResult = -1;
    pump_->then = [&](const NotifyPump::Message& m) {
        if (m.message == MM_WIM_DATA) {
            ++recordDone;
            finishResult = sm_->FinishRec();
            sm_->CloseRec();
        }
    };
    ASSERT_EQ(sm_->OpenRec(), 1);
    ASSERT_EQ(sm_->StartRec(20 * 48000), 1);
    pump_->PumpFor(std::chrono::milliseconds(200));
    server_.Kill();
    EXPECT_TRUE(pump_->PumpUntil([&] { return recordDone > 0; }));
    EXPECT_EQ(recordDone, 1);
    EXPECT_EQ(finishResult, 0);
    pump_->then = nullptr;
}

}  // namespace
