// MmeLink.so on the virtual loop-back, loaded and driven by the sound manager as the program
// drives it; completion messages arrive through a pumped notify handle.
#include "core/GlobalOptions.h"
#include "engine/host/SoundManager.h"
#include "platform/audio/wave/WaveApi.h"
#include "tests/plugins/mme/LoopbackRun.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

using namespace mmetest;

constexpr int kRate = 48000;
constexpr int kLatency = kVirtualLoopbackLatencyFrames;

class MmeLinkLoopbackTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetNotify();
        g_options.Reset();
        pump_ = std::make_unique<NotifyPump>();
        sm_ = std::make_unique<CSoundManager>();
        sm_->mainWindow = pump_->handle();
        ASSERT_TRUE(sm_->LoadPlugin("MmeLink.dll"));
        play_ = FindDevice(sm_->playDevices, "[ALSA] Virtual loop-back");
        rec_ = FindDevice(sm_->recordDevices, "[ALSA] Virtual loop-back");
        ASSERT_GE(play_, 0);
        ASSERT_GE(rec_, 0);
        Select(16, kRate);
    }
    void TearDown() override
    {
        sm_.reset();
        pump_.reset();
        ResetNotify();
    }

    void Select(int code, int rate)
    {
        for (AudioFormat* f : {&sm_->playFormat, &sm_->recordFormat}) {
            f->formatCode = code;
            f->sampleRate = rate;
            f->channels = 2;
        }
        sm_->playFormat.deviceListIndex = play_;
        sm_->recordFormat.deviceListIndex = rec_;
    }

    std::unique_ptr<NotifyPump> pump_;
    std::unique_ptr<CSoundManager> sm_;
    int play_ = -1;
    int rec_ = -1;
};

TEST_F(MmeLinkLoopbackTest, ListsTheLoopbackWithTheMapperFirst)
{
    ASSERT_GE(sm_->playDevices.size(), 2u);
    EXPECT_STREQ(sm_->playDevices[0].displayName, "[ALSA] Default device");
    EXPECT_EQ(sm_->playDevices[0].deviceId, -1);
    EXPECT_EQ(play_, 1);
    EXPECT_EQ(sm_->playDevices[1].deviceId, 0);
    EXPECT_STREQ(sm_->playDevices[1].deviceName, "Virtual loop-back");
    EXPECT_EQ(sm_->playDevices[1].featureFlags, 6);
    EXPECT_EQ(sm_->recordDevices[1].featureFlags, 0);
    EXPECT_EQ(sm_->PluginOfPlayDevice(1)->GetChannels(0), 2);
}

// Every sample format: the recording holds the signal at the loop's latency (plus whole periods
// between the starts), each sample changed only by the format's own quantisation, with silence
// before and after; one completion message each way.
TEST_F(MmeLinkLoopbackTest, EveryFormatRoundTripsWithItsQuantisationOnly)
{
    constexpr int kSignal = 2400;
    constexpr int kCount = kSignal + 4800;  // trailing silence outlasts the latency
    const int period = VirtualLoopbackPeriodFrames(kRate);
    for (const int code : {8, 16, 24, 32, 33}) {
        SCOPED_TRACE(code);
        Select(code, kRate);
        auto signal = MakeSignal(kCount, kSignal, kRate);
        LoopbackResult r = RunLoopback(*sm_, *pump_, *signal, 4 * kRate);
        EXPECT_EQ(r.playDone, 1);
        EXPECT_EQ(r.recordDone, 1);
        ASSERT_NE(r.recording, nullptr);
        EXPECT_EQ(r.recording->sampleRate, static_cast<float>(kRate));
        EXPECT_EQ(r.recording->selected, r.recording->left);
        const auto expected = [code](float x) { return RoundTrip(x, code); };
        const int offset = FindSignal(*r.recording, *signal, 0, kCount - kLatency, kLatency, period, expected);
        ASSERT_GE(offset, kLatency);
        const float silence = RoundTrip(0.0f, code);
        for (int k = 0; k < static_cast<int>(r.recording->count); ++k) {
            const int s = k - offset;
            const bool inSignal = s >= 0 && s < kSignal;
            ASSERT_EQ(r.recording->left[k], inSignal ? expected(signal->left[s]) : silence) << k;
            ASSERT_EQ(r.recording->right[k], inSignal ? expected(signal->right[s]) : silence) << k;
        }
        pump_->log.clear();
    }
}

TEST_F(MmeLinkLoopbackTest, RecordingStoppedEarlyHoldsWhatWasRecorded)
{
    // Handled as a recording-only run handles it: FinishRec, then RecFinished.
    LoopbackResult r;
    pump_->then = [&](const NotifyPump::Message& m) {
        if (m.message == MM_WIM_DATA) {
            ++r.recordDone;
            EXPECT_EQ(sm_->FinishRec(), 1);
            r.recording.reset(sm_->RecFinished());
        }
    };
    ASSERT_EQ(sm_->OpenRec(), 1);
    ASSERT_EQ(sm_->StartRec(10 * kRate), 1);
    pump_->PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(sm_->RecFinished(), nullptr);  // still recording: FinishRec comes first
    ASSERT_EQ(sm_->FinishRec(), 1);
    EXPECT_EQ(r.recordDone, 0);  // posted: handled after the call
    ASSERT_TRUE(pump_->PumpUntil([&] { return r.recordDone == 1; }));
    ASSERT_NE(r.recording, nullptr);
    EXPECT_GT(r.recording->count, 0u);
    EXPECT_LT(r.recording->count, 10u * kRate);
    for (std::uint32_t k = 0; k < r.recording->count; ++k)
        ASSERT_EQ(r.recording->left[k], 0.0f);

    // A calibration round records again on the open device.
    r.recording.reset();
    ASSERT_EQ(sm_->StartRec(kRate / 20), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return r.recordDone == 2; }));  // the buffer filled up
    ASSERT_NE(r.recording, nullptr);
    EXPECT_EQ(r.recording->count, static_cast<std::uint32_t>(kRate / 20));
    pump_->PumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(r.recordDone, 2);  // FinishRec after the buffer came back adds no message
    EXPECT_EQ(sm_->CloseRec(), 1);
}

// The record buffer fills while the signal still plays (as in a run whose playback outlasts the
// recording): the plug-in learns the recording's length in FinishRec, so the run's driver calls
// it before RecFinished; without it the recording holds nothing.
TEST_F(MmeLinkLoopbackTest, FullRecordBufferDuringPlaybackIsWholeAfterFinishRec)
{
    constexpr int kFrames = kRate / 2;
    auto signal = MakeSignal(2 * kRate, 2 * kRate, kRate);
    for (const bool finish : {true, false}) {
        SCOPED_TRACE(finish);
        std::unique_ptr<CWaveformData> recording;
        int recordDone = 0;
        pump_->then = [&](const NotifyPump::Message& m) {
            if (m.message != MM_WIM_DATA)
                return;
            ++recordDone;
            if (finish) {
                EXPECT_EQ(sm_->FinishRec(), 1);
            }
            recording.reset(sm_->RecFinished());
            EXPECT_EQ(sm_->FinishPlay(), 1);
        };
        ASSERT_EQ(sm_->OpenRec(), 1);
        ASSERT_EQ(sm_->OpenPlay(), 1);
        ASSERT_EQ(sm_->StartRec(kFrames), 1);
        ASSERT_EQ(sm_->StartPlay(signal.get(), kDefaultChannelPair), 1);
        ASSERT_TRUE(pump_->PumpUntil([&] { return recordDone == 1; }));
        ASSERT_NE(recording, nullptr);
        if (finish) {
            ASSERT_EQ(recording->count, static_cast<std::uint32_t>(kFrames));
            const int period = VirtualLoopbackPeriodFrames(kRate);
            const auto same = [](float x) { return RoundTrip(x, 16); };
            // At the loop's latency, plus whole periods between the two starts.
            EXPECT_GE(FindSignal(*recording, *signal, 0, 64, kLatency, period, same), kLatency);
        } else {
            EXPECT_EQ(recording->count, 0u);
        }
        pump_->PumpFor(std::chrono::milliseconds(30));
        EXPECT_EQ(sm_->PlayFinished(), 1);
        EXPECT_EQ(sm_->ClosePlay(), 1);
        EXPECT_EQ(sm_->CloseRec(), 1);
        pump_->then = nullptr;
    }
}

TEST_F(MmeLinkLoopbackTest, PlaybackStoppedByFinishPlayCompletesOnceAndLoopsAgain)
{
    int done = 0;
    pump_->then = [&](const NotifyPump::Message& m) { done += m.message == MM_WOM_DONE; };
    auto signal = MakeSignal(20 * kRate, 20 * kRate, kRate);
    ASSERT_EQ(sm_->OpenPlay(), 1);
    ASSERT_EQ(sm_->StartPlay(signal.get(), 0), 1);
    EXPECT_EQ(sm_->StartPlay(signal.get(), 0), 0);  // its buffer is still playing
    signal.reset();                                  // the plug-in plays its own copy
    pump_->PumpFor(std::chrono::milliseconds(30));
    ASSERT_EQ(sm_->FinishPlay(), 1);
    EXPECT_EQ(done, 0);  // arrives after the call
    ASSERT_TRUE(pump_->PumpUntil([&] { return done == 1; }));
    EXPECT_EQ(sm_->PlayFinished(), 1);

    auto again = MakeSignal(kRate / 50, kRate / 50, kRate);
    ASSERT_EQ(sm_->StartPlay(again.get(), kDefaultChannelPair), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return done == 2; }));
    EXPECT_EQ(sm_->FinishPlay(), 1);  // nothing playing: no further message
    pump_->PumpFor(std::chrono::milliseconds(60));
    EXPECT_EQ(done, 2);
    EXPECT_EQ(sm_->PlayFinished(), 1);
    EXPECT_EQ(sm_->ClosePlay(), 1);
}

// Starting again while the loop-back's clock thread hands the previous buffer back: the plug-in
// asks the wave layer, under the lock that guards the buffer's flags, whether the buffer is still
// queued (the flags belong to the stream's thread until then; ThreadSanitizer, run by
// scripts/test-threads.sh, reports a direct read of them here). Every round is started as soon as
// the previous buffer is back, before its completion message is handled; each round completes once.
TEST_F(MmeLinkLoopbackTest, StartingAgainAsSoonAsTheBufferIsBackTakesEveryRound)
{
    constexpr int kRounds = 40;
    // Three periods a round: a start that waits for the plug-in's worker on a loaded machine still
    // meets a buffer that is queued.
    const int period = 3 * VirtualLoopbackPeriodFrames(kRate);
    auto signal = MakeSignal(period, period, kRate);
    int playDone = 0;
    int recordDone = 0;
    pump_->then = [&](const NotifyPump::Message& m) {
        playDone += m.message == MM_WOM_DONE;
        recordDone += m.message == MM_WIM_DATA;
    };
    ASSERT_EQ(sm_->OpenRec(), 1);
    ASSERT_EQ(sm_->OpenPlay(), 1);
    int played = 0;
    int recorded = 0;
    int refused = 0;
    // A guard against a hang only: each round takes a few periods.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((played < kRounds || recorded < kRounds) && std::chrono::steady_clock::now() < end) {
        bool started = false;
        if (played < kRounds && sm_->StartPlay(signal.get(), kDefaultChannelPair) == 1) {
            ++played;
            started = true;
        }
        if (recorded < kRounds && sm_->StartRec(period) == 1) {
            ++recorded;
            started = true;
        }
        refused += started ? 0 : 1;
        std::this_thread::yield();
    }
    ASSERT_EQ(played, kRounds);
    ASSERT_EQ(recorded, kRounds);
    EXPECT_GT(refused, 0);  // some starts came while a buffer was still queued
    ASSERT_TRUE(pump_->PumpUntil([&] { return playDone == kRounds && recordDone == kRounds; }));
    ASSERT_EQ(sm_->FinishRec(), 1);
    std::unique_ptr<CWaveformData> last(sm_->RecFinished());
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->count, static_cast<std::uint32_t>(period));
    EXPECT_EQ(sm_->PlayFinished(), 1);
    pump_->PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(playDone, kRounds);
    EXPECT_EQ(recordDone, kRounds);
    EXPECT_EQ(sm_->ClosePlay(), 1);
    EXPECT_EQ(sm_->CloseRec(), 1);
    pump_->then = nullptr;
}

TEST_F(MmeLinkLoopbackTest, RefusesWhatItCannotDo)
{
    CWaveformData signal(100);
    signal.Zero(0, 100);
    EXPECT_EQ(sm_->StartPlay(&signal, 0), 0);  // not open
    EXPECT_EQ(sm_->StartRec(100), 0);
    EXPECT_EQ(sm_->FinishPlay(), 0);
    EXPECT_EQ(sm_->FinishRec(), 0);
    EXPECT_EQ(sm_->RecFinished(), nullptr);
    EXPECT_EQ(sm_->ClosePlay(), 1);  // nothing to close
    EXPECT_EQ(sm_->CloseRec(), 1);

    Select(16, 44100);
    sm_->recordFormat.sampleRate = 48000;
    ASSERT_EQ(sm_->OpenPlay(), 1);
    EXPECT_EQ(sm_->OpenRec(), 0);  // one clock: the loop-back runs at one rate
    EXPECT_EQ(sm_->ClosePlay(), 1);
    sm_->recordFormat.formatCode = 12;
    EXPECT_EQ(sm_->OpenRec(), 0);
    sm_->recordFormat.formatCode = 16;
    ASSERT_EQ(sm_->OpenRec(), 1);
    EXPECT_EQ(sm_->StartRec(-5), 0);
    EXPECT_EQ(sm_->CloseRec(), 1);
}

// Unloading code whose threads still run would crash: DeInit, which the host calls before it
// unloads, ends every stream and thread of the plug-in, also in the middle of a run.
TEST_F(MmeLinkLoopbackTest, UnloadingInTheMiddleOfARunLeavesNoThread)
{
    sm_.reset();
    const int before = ThreadCount();
    sm_ = std::make_unique<CSoundManager>();
    sm_->mainWindow = pump_->handle();
    ASSERT_TRUE(sm_->LoadPlugin("MmeLink.dll"));
    Select(33, kRate);
    auto signal = MakeSignal(5 * kRate, 5 * kRate, kRate);
    ASSERT_EQ(sm_->OpenRec(), 1);
    ASSERT_EQ(sm_->OpenPlay(), 1);
    ASSERT_EQ(sm_->StartRec(6 * kRate), 1);
    ASSERT_EQ(sm_->StartPlay(signal.get(), 0), 1);
    EXPECT_GT(ThreadCount(), before);
    sm_.reset();
    EXPECT_EQ(ThreadCount(), before);
}

TEST_F(MmeLinkLoopbackTest, ExportsOnlyTheEntryPoints)
{
    DevicePluginTable* plugin = sm_->PluginOfPlayDevice(0);
    ASSERT_NE(plugin, nullptr);
    for (const char* name : kPluginEntryNames)
        EXPECT_NE(GetProcAddress(plugin->module, name), nullptr) << name;
    for (const char* hidden : {"_ZN13CWaveformDataC1Ei", "_ZN13CWaveformDataD0Ev", "_Z11RuntimeRandv",
                               "SendNotifyMessage", "_Z11WaveOutOpenPP16WaveOutStreamTagiPK12WaveFormatExP12NotifyTarget"})
        EXPECT_EQ(GetProcAddress(plugin->module, hidden), nullptr) << hidden;
}

}  // namespace
