// Exclusive playback on ALSA's pulse PCM (set to report underruns) over the private PulseAudio
// server of the test command, whose writer stops writing for longer than the device buffer holds:
// the device runs dry once, the writer recovers and plays on, and the underrun is kept at the
// frames written before it, all of which had played.
#include "platform/audio/exclusive/ExclusivePcm.h"
#include "tests/plugins/wasapi/ExclusivePcmConfig.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr int kRate = 48000;

TEST(ExclusiveXrun, AWriterThatStallsPastTheBufferIsKeptAtTheFramesWrittenBeforeIt)
{
    if (!std::getenv("PULSE_SERVER"))
        GTEST_SKIP() << "no PulseAudio server (scripts/test.sh starts one)";
    testsupport::TempDir dir;
    watest::UsePrivateAlsaConfig(dir.file("asound.conf"),
                                 "pcm.xrunpulse { type pulse device loop48000 handle_underrun true }\n");
    std::unique_ptr<ExclusivePcm> pcm;
    ASSERT_EQ(ExclusivePcm::Open("xrunpulse", &pcm), ExclusiveResult::Ok);
    const StreamFormat f{SampleKind::S16, 2, kRate, 2, 4};  // 16-bit stereo
    unsigned long period = 0;
    ASSERT_EQ(pcm->MinimumPeriod(f, &period), ExclusiveResult::Ok);
    unsigned long aligned = 0;
    ASSERT_EQ(pcm->Initialize(f, period, &aligned), ExclusiveResult::Ok);
    period = pcm->PeriodFrames();
    ASSERT_TRUE(pcm->WriteSilence(period, 0));
    ASSERT_TRUE(pcm->Start());
    const std::vector<unsigned char> silence(period * 4, 0);
    ExclusiveWake wake;
    const auto writeFor = [&](std::chrono::milliseconds span) {
        const auto end = std::chrono::steady_clock::now() + span;
        while (std::chrono::steady_clock::now() < end) {
            ASSERT_EQ(pcm->WaitForPeriod(wake, 2000), ExclusiveWait::Ready);
            ASSERT_TRUE(pcm->WritePeriod(silence.data()));
        }
    };
    writeFor(std::chrono::milliseconds(500));
    ASSERT_EQ(pcm->Xruns().Snapshot().count, 0u);
    const std::uint64_t before = pcm->FramesWritten();
    // The device buffer holds at least kExclusiveMinBufferMicroseconds; the server 0.1 s more.
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    writeFor(std::chrono::milliseconds(300));

    const XrunSnapshot xruns = pcm->Xruns().Snapshot();
    ASSERT_EQ(xruns.count, 1u);
    EXPECT_EQ(xruns.frames[0], before);
    EXPECT_GT(pcm->FramesWritten(), before + period);  // it played on
    pcm->Stop();
}

}  // namespace
