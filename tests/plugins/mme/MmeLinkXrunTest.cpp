// The wave-device plug-in on ALSA PCMs that run into one xrun at a known frame: the playback's
// underrun and the recording's overrun are answered to kCallStreamDropouts at the frames played
// or recorded before them, also after the streams have closed, and a new stream starts with none.
#include "core/WaveformData.h"
#include "platform/audio/wave/AlsaPcm.h"
#include "platform/notify/NotifyMessages.h"
#include "plugins/mme/MmeLink.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/platform/audio/WaveLayerFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <memory>
#include <thread>

namespace {

constexpr int kRate = 48000;
constexpr snd_pcm_uframes_t kPeriod = 960;
constexpr std::uint64_t kBuffer = 4800;
constexpr std::int32_t kDevice = 1;  // after the default device (-1) and the virtual loop-back (0)

// A 16-bit stereo PCM that plays or records as fast as it is fed or read, with one xrun after
// `xrunAt` frames: a playback has then played everything written and runs dry (the next write
// fails with -EPIPE until recovered); a recording overflows and loses `lost` frames. Recorded
// frame k holds the value k in both channels. Each look at a running playback's delay or wait
// plays a period. It refuses what ALSA refuses: transfers in the XRUN state (-EPIPE), a capture
// read before the start, a start that is not from PREPARED.
class XrunPcm : public AlsaPcm {
public:
    XrunPcm(std::uint64_t xrunAt, std::uint64_t lost) : xrunAt_(xrunAt), lost_(lost) {}

    snd_pcm_sframes_t Readi(void* buffer, snd_pcm_uframes_t frames) override
    {
        if (state_ == SND_PCM_STATE_XRUN)
            return -EPIPE;
        if (state_ != SND_PCM_STATE_RUNNING)
            return state_ == SND_PCM_STATE_PREPARED ? -EAGAIN : -EBADFD;
        if (!xrunDone_ && frames_ >= xrunAt_) {
            xrunDone_ = true;
            frames_ += lost_;
            state_ = SND_PCM_STATE_XRUN;
            return -EPIPE;
        }
        const std::uint64_t limit = xrunDone_ ? kLastFrame : xrunAt_;
        const std::uint64_t n = std::min<std::uint64_t>(frames, limit - std::min(limit, frames_));
        if (n == 0)
            return -EAGAIN;
        auto* out = static_cast<std::int16_t*>(buffer);
        for (std::uint64_t i = 0; i < n; ++i)
            out[2 * i] = out[2 * i + 1] = static_cast<std::int16_t>(frames_ + i);
        frames_ += n;
        return static_cast<snd_pcm_sframes_t>(n);
    }
    snd_pcm_sframes_t Writei(const void*, snd_pcm_uframes_t frames) override
    {
        if (state_ == SND_PCM_STATE_XRUN)
            return -EPIPE;
        if (state_ != SND_PCM_STATE_RUNNING && state_ != SND_PCM_STATE_PREPARED)
            return -EBADFD;
        if (!xrunDone_ && state_ == SND_PCM_STATE_RUNNING && frames_ >= xrunAt_) {
            xrunDone_ = true;
            queued_ = 0;  // ran dry: all written has been played
            state_ = SND_PCM_STATE_XRUN;
            return -EPIPE;
        }
        std::uint64_t n = std::min<std::uint64_t>(frames, kBuffer - queued_);
        if (!xrunDone_ && state_ == SND_PCM_STATE_RUNNING)
            n = std::min(n, xrunAt_ - frames_);
        if (n == 0)
            return -EAGAIN;
        frames_ += n;
        queued_ += n;
        return static_cast<snd_pcm_sframes_t>(n);
    }
    int Drop() override
    {
        state_ = SND_PCM_STATE_SETUP;
        queued_ = 0;
        return 0;
    }
    int Prepare() override
    {
        state_ = SND_PCM_STATE_PREPARED;
        return 0;
    }
    int Start() override
    {
        if (state_ != SND_PCM_STATE_PREPARED)
            return -EBADFD;
        state_ = SND_PCM_STATE_RUNNING;
        return 0;
    }
    snd_pcm_state_t State() override
    {
        if (state_ == SND_PCM_STATE_RUNNING && written() && queued_ == 0)
            state_ = SND_PCM_STATE_XRUN;  // a playback that played all it was given
        return state_;
    }
    int Delay(snd_pcm_sframes_t* frames) override
    {
        PlayAPeriod();
        *frames = static_cast<snd_pcm_sframes_t>(queued_);
        return 0;
    }
    int Wait(int) override
    {
        PlayAPeriod();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return 1;
    }
    int Recover(int error, int) override
    {
        if (error != -EPIPE)
            return error;
        state_ = SND_PCM_STATE_PREPARED;
        return 0;
    }

private:
    static constexpr std::uint64_t kLastFrame = 32000;
    bool written() const { return queued_ > 0 || frames_ > 0; }
    void PlayAPeriod()
    {
        if (state_ == SND_PCM_STATE_RUNNING)
            queued_ -= std::min<std::uint64_t>(queued_, kPeriod);
    }

    const std::uint64_t xrunAt_;
    const std::uint64_t lost_;
    snd_pcm_state_t state_ = SND_PCM_STATE_PREPARED;  // configured, as OpenAlsaPcm leaves it
    std::uint64_t frames_ = 0;  // written or recorded (the lost ones included)
    std::uint64_t queued_ = 0;  // written, not yet played
    bool xrunDone_ = false;
};

class MmeLinkXrunTest : public WaveLayerFixture {
protected:
    void SetUp() override
    {
        WaveLayerFixture::SetUp();
        SetAlsaPcmOpenerForTest([this](const std::string&, bool, const ::StreamFormat&, snd_pcm_uframes_t* period,
                                       int* error) -> std::unique_ptr<AlsaPcm> {
            *error = 0;
            *period = kPeriod;
            return std::make_unique<XrunPcm>(xrunAt, lost);
        });
        SetAlsaDeviceNamesForTest({"xrun"});
        pump_ = std::make_unique<NotifyPump>();  // after the fixture has reset the handles
        link_.Init(pump_->handle());
    }
    void TearDown() override
    {
        link_.DeInit();
        pump_.reset();
        SetAlsaPcmOpenerForTest({});
        WaveLayerFixture::TearDown();
    }

    StreamDropouts Dropouts()
    {
        StreamDropouts d{};
        link_.Call(kCallStreamDropouts, &d);
        return d;
    }

    std::uint64_t xrunAt = 0;
    std::uint64_t lost = 0;
    AudioFormat format_{kRate, 16, 2, 2, 0};
    std::unique_ptr<NotifyPump> pump_;
    MmeLink link_;
};

TEST_F(MmeLinkXrunTest, APlaybackUnderrunIsAnsweredAtTheFramesPlayedBeforeIt)
{
    xrunAt = 20000;
    CWaveformData signal(30000);
    signal.Zero(0, signal.count);
    ASSERT_EQ(link_.OpenWavePlay(kDevice, &format_, 0), 1);
    ASSERT_EQ(link_.StartPlay(&signal, &format_, 0), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return pump_->Count(MM_WOM_DONE) == 1; }));
    ASSERT_EQ(link_.PlayFinished(), 1);
    ASSERT_EQ(link_.CloseWavePlay(), 1);
    const StreamDropouts closed = Dropouts();
    EXPECT_EQ(closed.playCount, 1);
    EXPECT_EQ(closed.playFrames[0], 20000);
    EXPECT_EQ(closed.recordCount, 0);

    xrunAt = 1u << 30;  // never
    ASSERT_EQ(link_.OpenWavePlay(kDevice, &format_, 0), 1);
    ASSERT_EQ(link_.StartPlay(&signal, &format_, 0), 1);
    EXPECT_EQ(Dropouts().playCount, 0) << "a new playback starts with none";
    ASSERT_TRUE(pump_->PumpUntil([&] { return pump_->Count(MM_WOM_DONE) == 2; }));
    ASSERT_EQ(link_.PlayFinished(), 1);
    ASSERT_EQ(link_.CloseWavePlay(), 1);
    EXPECT_EQ(Dropouts().playCount, 0);
}

TEST_F(MmeLinkXrunTest, ARecordingOverrunIsAnsweredWhereTheLostFramesAreMissing)
{
    xrunAt = 12000;
    lost = 2000;
    ASSERT_EQ(link_.OpenWaveRec(kDevice, &format_, 0), 1);
    ASSERT_EQ(link_.StartRec(25000), 1);
    ASSERT_TRUE(pump_->PumpUntil([&] { return pump_->Count(MM_WIM_DATA) == 1; }));
    ASSERT_EQ(link_.FinishRec(), 1);
    const std::unique_ptr<CWaveformData> recording(link_.RecFinished());
    ASSERT_EQ(link_.CloseWaveRec(), 1);
    ASSERT_NE(recording, nullptr);
    ASSERT_EQ(recording->count, 25000u);
    const StreamDropouts d = Dropouts();
    ASSERT_EQ(d.recordCount, 1);
    EXPECT_EQ(d.playCount, 0);
    const auto at = static_cast<std::uint32_t>(d.recordFrames[0]);
    EXPECT_EQ(at, 12000u);
    // Frame at-1 was recorded at the device's frame at-1; frame `at` lost `lost` frames before it.
    ASSERT_LT(at, recording->count);
    EXPECT_FLOAT_EQ(recording->left[at - 1] * 32768.0f, static_cast<float>(at - 1));
    EXPECT_FLOAT_EQ(recording->left[at] * 32768.0f, static_cast<float>(at + lost));
}

}  // namespace
