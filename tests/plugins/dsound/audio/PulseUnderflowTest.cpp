// A playback stream on the private PulseAudio server of the test command whose client stops
// feeding it for longer than the server holds (its main loop held, as a loaded machine holds
// it): the server runs dry once, and the stream reports that underflow at the frames it had
// handed over before, which the server had all played. The end of the play is no underflow.
#include "platform/audio/pulse/PulsePlayback.h"

#include <gtest/gtest.h>

#include <pulse/thread-mainloop.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

TEST(PulseUnderflow, AStalledClientIsReportedOnceAtTheFramesItHadHandedOver)
{
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server (scripts/test.sh starts one)";
    const std::unique_ptr<PulseConnection> connection = PulseConnection::Connect();
    ASSERT_NE(connection, nullptr);
    const StreamFormat format{SampleKind::S16, 2, kRate, 2, 4};  // 16-bit stereo
    const std::vector<std::uint8_t> silence(static_cast<std::size_t>(kRate) * 4 * 2, 0);  // 2 s
    const std::unique_ptr<PulseBuffer> buffer =
        PulseBuffer::Create(*connection, "loop48000", format, silence.size());
    ASSERT_NE(buffer, nullptr);
    std::atomic<bool> ended{false};
    ASSERT_TRUE(buffer->Play(silence.data(), [&ended] { ended = true; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));

    // The server holds 0.1 s: a stall of 0.4 s runs it dry.
    pa_threaded_mainloop_lock(connection->loop());
    const std::size_t handedOver = buffer->Written();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    pa_threaded_mainloop_unlock(connection->loop());

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!ended && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(ended);
    EXPECT_FALSE(buffer->Failed());
    const XrunSnapshot xruns = buffer->Xruns();
    ASSERT_EQ(xruns.count, 1u);
    ASSERT_EQ(xruns.frames.size(), 1u);
    // What the last write before the stall sent may still have been on its way to the server.
    const std::uint64_t frames = handedOver / 4;
    EXPECT_LE(xruns.frames[0], frames);
    EXPECT_GE(xruns.frames[0] + kRate / 20, frames);
    EXPECT_GT(xruns.frames[0], static_cast<std::uint64_t>(kRate / 4)) << "after half a second of play";
}

}  // namespace
