// Exclusive playback on ALSA's pulse PCM over a PulseAudio daemon of the test's own that stops
// answering (SIGSTOP), a device that takes no frame: a wait for room that a signal interrupts
// goes on until its deadline or its wake, a playback on the stopped device ends as a failure
// after the stall limit with one completion, and the host's stop returns without waiting for
// the server. Once the server goes on, the next playback plays.
#include "platform/audio/exclusive/ExclusivePcm.h"
#include "platform/notify/NotifyMessages.h"
#include "plugins/wasapi/WaLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/support/PrivatePulseServer.h"
#include "tests/support/ResumeGuard.h"

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

class ExclusiveStallTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("QUON6_EXCLUSIVE_PCMS", "pulse:loop48", 1);
        ResetNotify();
        pump_ = std::make_unique<NotifyPump>();
        ASSERT_TRUE(server_.Start());
    }
    void TearDown() override
    {
        server_.Continue();
        link_.reset();
        pump_.reset();
        ResetNotify();
        unsetenv("QUON6_EXCLUSIVE_PCMS");
    }

    WaLink& Link()
    {
        link_ = std::make_unique<WaLink>();
        EXPECT_EQ(link_->Init(pump_->handle()), 1);
        device_ = link_->GetPlayDeviceOf() - 1;
        return *link_;
    }
    int Done() const { return pump_->Count(MM_WOM_DONE); }
    // Opens the device at 48 kHz 16 bit and starts 30 s of silence, which then plays for 0.3 s.
    void StartLongSilence(WaLink& link, AudioFormat& f, CWaveformData& signal)
    {
        ASSERT_EQ(link.OpenWavePlay(device_, &f), 1);
        signal.Zero(0, signal.count);
        ASSERT_EQ(link.StartPlay(&signal, &f, 0), 1);
        pump_->PumpFor(std::chrono::milliseconds(300));
    }

    testsupport::PrivatePulseServer server_{{"sink_name=loop48 rate=48000"}};
    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<WaLink> link_;
    std::int32_t device_ = 0;
};

// A signal handler that does nothing: the signal only interrupts what the thread waits in.
void Ignore(int) {}

TEST_F(ExclusiveStallTest, AnInterruptedWaitGoesOnUntilItsWakeOrDeadline)
{
    StreamFormat f;
    f.kind = SampleKind::S16;
    f.channels = 2;
    f.sampleRate = 48000;
    f.bytesPerSample = 2;
    f.blockAlign = 4;
    std::unique_ptr<ExclusivePcm> pcm;
    ASSERT_EQ(ExclusivePcm::Open("pulse:loop48", &pcm), ExclusiveResult::Ok);
    unsigned long period = 0;
    ASSERT_EQ(pcm->MinimumPeriod(f, &period), ExclusiveResult::Ok);
    unsigned long aligned = 0;
    if (pcm->Initialize(f, period, &aligned) == ExclusiveResult::PeriodNotAligned) {
        pcm.reset();
        ASSERT_EQ(ExclusivePcm::Open("pulse:loop48", &pcm), ExclusiveResult::Ok);
        ASSERT_EQ(pcm->Initialize(f, aligned, &aligned), ExclusiveResult::Ok);
    }
    server_.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(60), [this] { server_.Continue(); });
    // The device is filled until it has no room left: the stopped server takes nothing.
    const ExclusiveWake never;
    const std::vector<unsigned char> silence(pcm->PeriodFrames() * 4, 0);
    int periods = 0;
    while (pcm->WaitForPeriod(never, 300) == ExclusiveWait::Ready && periods < 1000) {
        ASSERT_TRUE(pcm->WritePeriod(silence.data()));
        ++periods;
    }
    ASSERT_LT(periods, 1000) << "the stopped device keeps taking frames";

    struct sigaction action{};
    action.sa_handler = &Ignore;  // no SA_RESTART: the wait sees EINTR
    struct sigaction previous{};
    ASSERT_EQ(sigaction(SIGUSR1, &action, &previous), 0);
    const pthread_t waiter = pthread_self();
    ExclusiveWake wake;
    std::thread interrupter([&] {
        for (int i = 0; i < 20; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            pthread_kill(waiter, SIGUSR1);
        }
        wake.Set();
    });
    const ExclusiveWait w = pcm->WaitForPeriod(wake, kExclusiveStallMilliseconds);
    interrupter.join();
    sigaction(SIGUSR1, &previous, nullptr);
    EXPECT_EQ(w, ExclusiveWait::Woken) << "the first signal ended the wait as timed out";
    EXPECT_FALSE(guard.Fired());
    server_.Continue();
    guard.Cancel();
}

// The bounds guard against a hang; the stall limit is kExclusiveStallMilliseconds (5 s).
TEST_F(ExclusiveStallTest, APlaybackOnAStoppedServerEndsOnceAsAFailureAndTheNextOnePlays)
{
    WaLink& link = Link();
    AudioFormat f{48000, 16, 2, 2, 0};
    CWaveformData signal(30 * 48000);
    StartLongSilence(link, f, signal);
    if (HasFatalFailure())
        return;
    ASSERT_EQ(Done(), 0);
    server_.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(40), [this] { server_.Continue(); });
    const auto stopped = Clock::now();
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 1; }, std::chrono::seconds(30)));
    std::printf("the playback failed %.3f s after the server stopped\n",
                std::chrono::duration<double>(Clock::now() - stopped).count());
    EXPECT_FALSE(guard.Fired()) << "the playback ended only when the server went on";
    EXPECT_EQ(link.PlayFinished(), 0);
    EXPECT_EQ(link.CloseWavePlay(), 1);
    EXPECT_FALSE(guard.Fired()) << "closing waited for the stopped server";

    server_.Continue();
    guard.Cancel();
    pump_->PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(Done(), 1) << "one completion";
    ASSERT_EQ(link.OpenWavePlay(device_, &f), 1);
    CWaveformData shortSignal(4800);
    shortSignal.Zero(0, 4800);
    ASSERT_EQ(link.StartPlay(&shortSignal, &f, 0), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return Done() == 2; }));
    EXPECT_EQ(link.PlayFinished(), 1);
    EXPECT_EQ(link.CloseWavePlay(), 1);
}

TEST_F(ExclusiveStallTest, FinishPlayOnAStoppedServerReturnsWithOneCompletion)
{
    WaLink& link = Link();
    AudioFormat f{48000, 16, 2, 2, 0};
    CWaveformData signal(30 * 48000);
    StartLongSilence(link, f, signal);
    if (HasFatalFailure())
        return;
    server_.Stop();
    testsupport::ResumeGuard guard(std::chrono::seconds(20), [this] { server_.Continue(); });
    pump_->PumpFor(std::chrono::milliseconds(1000));
    ASSERT_EQ(Done(), 0);
    EXPECT_EQ(link.FinishPlay(), 1);
    EXPECT_EQ(link.CloseWavePlay(), 1);
    EXPECT_FALSE(guard.Fired()) << "the stop waited for the stopped server";
    server_.Continue();
    guard.Cancel();
    pump_->PumpFor(std::chrono::milliseconds(6000));  // past the stall limit
    EXPECT_EQ(Done(), 1) << "one completion, none from the left thread";
}

}  // namespace
