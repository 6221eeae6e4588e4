/*
 * Opens ALSA PCMs for the wave streams and reads the channel range of a PCM. OpenAlsaPcm runs
 * OpenNow under the server wait; OpenNow opens the PCM, hands it to a SystemPcm and has Configure
 * set the format and report the period, the size of one transfer. ReadAlsaChannelRange opens a PCM
 * of its own for the query. Both paths first look for a replacement function set by the tests,
 * kept in globals under one mutex.
 */
#include "platform/audio/wave/AlsaPcm.h"

#include "platform/audio/ServerAnswer.h"

#include <cerrno>

#include "platform/audio/wave/AlsaFormat.h"

#include <algorithm>
#include <mutex>

namespace {

// Both times are requests: at 48000 Hz they come to 24000 frames of buffer and 960 frames a
// period, and the PCM may settle on others.
constexpr unsigned kBufferMicroseconds = 500000;
constexpr unsigned kPeriodMicroseconds = 20000;

// Sets the exact format, channels and rate with a short buffer; returns the period in frames, or
// 0 when the PCM cannot take them.
snd_pcm_uframes_t Configure(snd_pcm_t* pcm, const StreamFormat& f, bool playback)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    unsigned bufferTime = kBufferMicroseconds;
    unsigned periodTime = kPeriodMicroseconds;
    if (snd_pcm_hw_params_any(pcm, hw) < 0 ||
        snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) < 0 ||
        snd_pcm_hw_params_set_format(pcm, hw, AlsaSampleFormat(f.kind)) < 0 ||
        snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(f.channels)) < 0 ||
        snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(f.sampleRate), 0) < 0)
        return 0;
    snd_pcm_hw_params_set_buffer_time_near(pcm, hw, &bufferTime, nullptr);
    snd_pcm_hw_params_set_period_time_near(pcm, hw, &periodTime, nullptr);
    if (snd_pcm_hw_params(pcm, hw) < 0)
        return 0;
    // Read back after the commit, since the near calls above may have chosen other sizes.
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    // A read starts a prepared capture when it asks for at least the threshold; twice the buffer
    // is more than one period can be, so reads of a period leave the start to Start.
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Playback starts when the buffer is full (or explicitly at the end of the data); recording
    // starts when asked to.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? buffer : buffer * 2) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
        return 0;
    // At least 1, because 0 means refusal to OpenNow.
    return std::max<snd_pcm_uframes_t>(period, 1);
}

// Owns the handle it is given, hence no copies: a second object would close the same PCM again.
class SystemPcm : public AlsaPcm {
public:
    explicit SystemPcm(snd_pcm_t* pcm) : pcm_(pcm) {}
    ~SystemPcm() override { snd_pcm_close(pcm_); }
    SystemPcm(const SystemPcm&) = delete;
    SystemPcm& operator=(const SystemPcm&) = delete;

    snd_pcm_sframes_t Readi(void* buffer, snd_pcm_uframes_t frames) override
    {
        return snd_pcm_readi(pcm_, buffer, frames);
    }
    snd_pcm_sframes_t Writei(const void* buffer, snd_pcm_uframes_t frames) override
    {
        return snd_pcm_writei(pcm_, buffer, frames);
    }
    int Drop() override { return snd_pcm_drop(pcm_); }
    int Prepare() override { return snd_pcm_prepare(pcm_); }
    int Start() override { return snd_pcm_start(pcm_); }
    snd_pcm_state_t State() override { return snd_pcm_state(pcm_); }
    int Delay(snd_pcm_sframes_t* frames) override { return snd_pcm_delay(pcm_, frames); }
    int Wait(int milliseconds) override { return snd_pcm_wait(pcm_, milliseconds); }
    int Recover(int error, int silent) override { return snd_pcm_recover(pcm_, error, silent); }

private:
    snd_pcm_t* const pcm_;
};

std::mutex g_openerMutex;
AlsaPcmOpener g_opener;
AlsaChannelReader g_channelReader;

}  // namespace

namespace {

std::unique_ptr<AlsaPcm> OpenNow(const std::string& name, bool playback, const StreamFormat& format,
                                 snd_pcm_uframes_t* period, int* error)
{
    {
        // Held while the test's opener runs, so that opener must not call the setters below;
        // ALSA's own open comes after the release.
        std::lock_guard lock(g_openerMutex);
        if (g_opener)
            return g_opener(name, playback, format, period, error);
    }
    snd_pcm_t* raw = nullptr;
    *error = snd_pcm_open(&raw, name.c_str(), playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                          SND_PCM_NONBLOCK);
    if (*error < 0)
        return nullptr;
    // From here the wrapper owns raw, so the null return below closes the PCM too.
    auto pcm = std::make_unique<SystemPcm>(raw);
    *period = Configure(raw, format, playback);
    // Error 0 lets OpenAlsaStream report BadFormat rather than Failed.
    if (*period == 0) {
        *error = 0;
        return nullptr;
    }
    return pcm;
}

}  // namespace

// Opening a PCM of a sound server connects to it: bounded, the PCM's name standing for its
// server (see platform/audio/ServerAnswer.h).
std::unique_ptr<AlsaPcm> OpenAlsaPcm(const std::string& name, bool playback, const StreamFormat& format,
                                     snd_pcm_uframes_t* period, int* error)
{
    struct Opened {
        std::unique_ptr<AlsaPcm> pcm;
        snd_pcm_uframes_t period = 0;
        int error = 0;
    };
    // Shared with the closure, which holds copies of its arguments: an open that outlasts the wait
    // writes here and not into a stack frame already gone, and the PCM it brings back is closed
    // with the last reference.
    auto opened = std::make_shared<Opened>();
    const bool back = OpenWithinServerWait(name, [opened, name, playback, format] {
        opened->pcm = OpenNow(name, playback, format, &opened->period, &opened->error);
    });
    if (!back) {
        *error = -ETIMEDOUT;
        return nullptr;
    }
    *period = opened->period;
    *error = opened->error;
    // A member is not moved implicitly on return, and a unique_ptr cannot be copied.
    return std::move(opened->pcm);
}

bool AlsaPcmNotAnswering(const std::string& name) { return ServerKeyNotAnswering(name); }

void SetAlsaPcmOpenerForTest(AlsaPcmOpener open)
{
    std::lock_guard lock(g_openerMutex);
    g_opener = std::move(open);
}

int ReadAlsaChannelRange(const std::string& name, bool playback, AlsaChannelRange* range)
{
    AlsaChannelReader reader;
    {
        // Copied so that the reader runs unlocked and several threads can read ranges at once.
        std::lock_guard lock(g_openerMutex);
        reader = g_channelReader;
    }
    if (reader)
        return reader(name, playback, range);
    snd_pcm_t* raw = nullptr;
    const int opened = snd_pcm_open(&raw, name.c_str(), playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE,
                                    SND_PCM_NONBLOCK);
    if (opened < 0)
        return opened;
    std::unique_ptr<snd_pcm_t, decltype(&snd_pcm_close)> pcm(raw, &snd_pcm_close);
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    // The first failing call's code is returned; the minimum may be filled in by then, but
    // hardware is set on success alone.
    int error = snd_pcm_hw_params_any(pcm.get(), params);
    if (error >= 0)
        error = snd_pcm_hw_params_get_channels_min(params, &range->minChannels);
    if (error >= 0)
        error = snd_pcm_hw_params_get_channels_max(params, &range->maxChannels);
    if (error < 0)
        return error;
    range->hardware = snd_pcm_type(pcm.get()) == SND_PCM_TYPE_HW;
    return 0;
}

void SetAlsaChannelReaderForTest(AlsaChannelReader read)
{
    std::lock_guard lock(g_openerMutex);
    g_channelReader = std::move(read);
}
