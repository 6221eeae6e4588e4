// A recording-only run through the wave-device plug-in (built into the test, so that its ALSA
// PCMs can be replaced) on an ALSA capture PCM whose stop takes a second, as a sound server on a
// loaded machine may: the run's normal end waits for it and lands its result; a Cancel does not
// wait for it, and the run ends untold.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "core/TestIds.h"
#include "engine/host/SoundManager.h"
#include "engine/run/RunTests.h"
#include "platform/audio/wave/AlsaPcm.h"
#include "platform/notify/NotifyHub.h"
#include "plugins/mme/MmeLink.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/RunWindowStub.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kPcmName = "slow";
constexpr int kRate = 48000;
constexpr auto kDropTime = std::chrono::seconds(1);
constexpr snd_pcm_uframes_t kBufferFrames = kRate / 2;

std::atomic<int> g_openPcms{0};

// A capture PCM as ALSA gives one in non-blocking mode, 16-bit stereo: from Start it records
// `frames` (then silence) in real time; frames not read within its buffer are lost (an overrun,
// -EPIPE until recovered). It refuses what ALSA refuses: transfers in the wrong state or
// direction, a start that is not from PREPARED, a prepare while running. Drop takes kDropTime
// before it stops the PCM.
class SlowCapturePcm : public AlsaPcm {
public:
    explicit SlowCapturePcm(std::vector<std::int16_t> frames) : frames_(std::move(frames)) { ++g_openPcms; }
    ~SlowCapturePcm() override { --g_openPcms; }

    snd_pcm_sframes_t Readi(void* buffer, snd_pcm_uframes_t frames) override
    {
        if (State() == SND_PCM_STATE_XRUN)
            return -EPIPE;
        if (state_ == SND_PCM_STATE_PREPARED)
            return -EAGAIN;
        if (state_ != SND_PCM_STATE_RUNNING)
            return -EBADFD;
        const std::uint64_t n = std::min<std::uint64_t>(frames, Due() - read_);
        if (n == 0)
            return -EAGAIN;
        auto* out = static_cast<std::int16_t*>(buffer);
        for (std::uint64_t i = 0; i < 2 * n; ++i) {
            const std::uint64_t k = 2 * read_ + i;
            out[i] = k < frames_.size() ? frames_[k] : 0;
        }
        read_ += n;
        return static_cast<snd_pcm_sframes_t>(n);
    }
    snd_pcm_sframes_t Writei(const void*, snd_pcm_uframes_t) override { return -EBADFD; }
    int Drop() override
    {
        std::this_thread::sleep_for(kDropTime);
        state_ = SND_PCM_STATE_SETUP;
        return 0;
    }
    int Prepare() override
    {
        if (state_ == SND_PCM_STATE_RUNNING)
            return -EBUSY;
        state_ = SND_PCM_STATE_PREPARED;
        return 0;
    }
    int Start() override
    {
        if (state_ != SND_PCM_STATE_PREPARED)
            return -EBADFD;
        state_ = SND_PCM_STATE_RUNNING;
        started_ = Clock::now();
        return 0;
    }
    snd_pcm_state_t State() override
    {
        if (state_ == SND_PCM_STATE_RUNNING && Due() - read_ > kBufferFrames)
            state_ = SND_PCM_STATE_XRUN;
        return state_;
    }
    int Delay(snd_pcm_sframes_t* frames) override
    {
        *frames = State() == SND_PCM_STATE_RUNNING ? static_cast<snd_pcm_sframes_t>(Due() - read_) : 0;
        return 0;
    }
    int Wait(int milliseconds) override
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(std::min(milliseconds, 5)));
        return State() == SND_PCM_STATE_RUNNING && Due() > read_ ? 1 : 0;
    }
    int Recover(int error, int) override
    {
        if (error != -EPIPE)
            return error;
        read_ = Due();  // what overran is lost
        state_ = SND_PCM_STATE_PREPARED;
        return 0;
    }

private:
    // Frames recorded since the start.
    std::uint64_t Due() const
    {
        const std::chrono::duration<double> elapsed = Clock::now() - started_;
        return static_cast<std::uint64_t>(elapsed.count() * kRate);
    }

    const std::vector<std::int16_t> frames_;  // interleaved
    snd_pcm_state_t state_ = SND_PCM_STATE_PREPARED;  // configured, as OpenAlsaPcm leaves it
    Clock::time_point started_{};
    std::uint64_t read_ = 0;
};

// The wave-device plug-in of this test program, bound as a loaded one is.
MmeLink& Link()
{
    static MmeLink link;
    return link;
}

DevicePluginTable* InProcessMmeLink()
{
    auto* t = static_cast<DevicePluginTable*>(std::calloc(1, sizeof(DevicePluginTable)));
    t->Init = [](NotifyHandle w) { return Link().Init(w); };
    t->DeInit = [] { return Link().DeInit(); };
    t->Call = [](std::int32_t code, void* record) { return Link().Call(code, record); };
    t->GetChannels = [](std::int32_t id) { return Link().GetChannels(id); };
    t->GetPlayDeviceOf = [] { return Link().GetPlayDeviceOf(); };
    t->GetPlayDeviceInfo = [](std::uint32_t i, DeviceInfo* d) { return Link().GetPlayDeviceInfo(i, d); };
    t->OpenWavePlay = [](std::int32_t id, const AudioFormat* f, std::int32_t x) {
        return Link().OpenWavePlay(id, f, x);
    };
    t->CloseWavePlay = [] { return Link().CloseWavePlay(); };
    t->StartPlay = [](CWaveformData* s, const AudioFormat* f, std::int32_t p) { return Link().StartPlay(s, f, p); };
    t->FinishPlay = [] { return Link().FinishPlay(); };
    t->PlayFinished = [] { return Link().PlayFinished(); };
    t->GetRecDeviceOf = [] { return Link().GetRecDeviceOf(); };
    t->GetRecDeviceInfo = [](std::uint32_t i, DeviceInfo* d) { return Link().GetRecDeviceInfo(i, d); };
    t->OpenWaveRec = [](std::int32_t id, const AudioFormat* f, std::int32_t x) {
        return Link().OpenWaveRec(id, f, x);
    };
    t->CloseWaveRec = [] { return Link().CloseWaveRec(); };
    t->StartRec = [](std::int32_t frames) { return Link().StartRec(frames); };
    t->FinishRec = [] { return Link().FinishRec(); };
    t->RecFinished = [] { return Link().RecFinished(); };
    return t;
}

class SlowAlsaResetRun : public runtest::RunEnvironment {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        window = std::make_unique<runtest::RunWindowStub>();
        sound = std::make_unique<CSoundManager>();
        sound->mainWindow = window->Handle();
        sound->playFormat = sound->recordFormat = runtest::StreamFormat(kRate, 16);
        driver = std::make_unique<RunTests>(sound.get());
        window->driver = driver.get();
        CaptureTheTestSignal();
        SetAlsaPcmOpenerForTest([this](const std::string& name, bool playback, const ::StreamFormat& f,
                                       snd_pcm_uframes_t* period, int* error) -> std::unique_ptr<AlsaPcm> {
            *error = -ENOENT;  // the only PCM there is
            if (name != kPcmName || playback)
                return nullptr;
            *error = 0;
            if (f.kind != SampleKind::S16 || f.channels != 2 || f.sampleRate != kRate)
                return nullptr;
            *period = kRate / 50;
            return std::make_unique<SlowCapturePcm>(captured);
        });
        SetAlsaDeviceNamesForTest({kPcmName});
        DevicePluginTable* table = InProcessMmeLink();
        sound->plugins.emplace_back(table);
        table->Init(window->Handle());
        for (std::int32_t i = 0; i < table->GetRecDeviceOf(); ++i) {
            DeviceInfo d{};
            table->GetRecDeviceInfo(static_cast<std::uint32_t>(i), &d);
            if (std::string(d.displayName) == std::string("[ALSA] ") + kPcmName)
                sound->recordFormat.deviceListIndex = static_cast<int>(sound->recordDevices.size());
            sound->recordDevices.push_back(d);
        }
        ASSERT_EQ(sound->recordFormat.deviceListIndex, 2) << "after the default device and the virtual loop-back";
    }
    void TearDown() override
    {
        driver.reset();
        Link().DeInit();  // no stream is left open
        sound.reset();
        // A PCM whose stop was not waited for is closed by the thread left with it.
        for (int i = 0; i < 500 && g_openPcms > 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(g_openPcms, 0);
        SetAlsaPcmOpenerForTest({});
        ResetWaveDevices();
        window.reset();
        ResetNotify();
        RunEnvironment::TearDown();
    }

    // The whole THD run's signal, as another device would play it into the input.
    void CaptureTheTestSignal()
    {
        RunTests player(sound.get());
        const int ids[] = {kTestTHD};
        const CWaveformData* s = player.BuildTestSignal(ids, 1);
        for (std::uint32_t i = 0; i < s->count; ++i)
            for (const float x : {s->left[i], s->right[i]}) {
                const float clipped = std::clamp(x, -1.0f, 32767.0f / 32768);
                captured.push_back(static_cast<std::int16_t>(std::lround(clipped * 32768)));
            }
    }

    std::vector<std::int16_t> captured;  // interleaved
    std::unique_ptr<runtest::RunWindowStub> window;
    std::unique_ptr<CSoundManager> sound;
    std::unique_ptr<RunTests> driver;
};

TEST_F(SlowAlsaResetRun, TheNormalEndWaitsForTheSlowStopAndLandsTheResult)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunRecordOnly), 1);
    ASSERT_TRUE(runtest::WaitForTheRecording(*window));
    EXPECT_FALSE(driver->deviceFailed);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_TRUE(window->thrown.empty());
    EXPECT_NE(driver->results[kTestTHD], nullptr);
    EXPECT_FALSE(driver->Running());
}

TEST_F(SlowAlsaResetRun, ACancelDoesNotWaitForTheSlowStopAndIsNotTold)
{
    const int ids[] = {kTestTHD};
    ASSERT_EQ(driver->RunTest(ids, 1, nullptr, kRunRecordOnly), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    window->PressCancel();
    ASSERT_TRUE(runtest::WaitForTheRecording(*window));
    EXPECT_EQ(window->lastStopResult, 0) << "the stop gave the slow device up";
    EXPECT_FALSE(driver->deviceFailed);
    EXPECT_TRUE(messages.empty()) << messages.front().text;
    EXPECT_EQ(driver->results[kTestTHD], nullptr);
    EXPECT_FALSE(driver->Running());
}

}  // namespace
