#include "platform/audio/wave/AlsaStream.h"

#include "platform/audio/StuckThreads.h"
#include "platform/audio/wave/AlsaFormat.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using PcmPtr = std::unique_ptr<snd_pcm_t, decltype(&snd_pcm_close)>;

constexpr unsigned kBufferMicroseconds = 500000;
constexpr unsigned kPeriodMicroseconds = 20000;
constexpr int kWaitMilliseconds = 10;
// Transfers that fail in a row, each followed by a wait, before the stream is given up (a device
// unplugged: -ENODEV, which no recovery mends).
constexpr int kMaxFailures = 50;
// A playback whose end the PCM never reports counts as played this long after it should have.
constexpr std::chrono::milliseconds kEndGrace{500};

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
    snd_pcm_uframes_t period = 0;
    snd_pcm_uframes_t buffer = 0;
    snd_pcm_hw_params_get_period_size(hw, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(hw, &buffer);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Playback starts when the buffer is full (or explicitly at the end of the data); recording
    // starts when asked to.
    if (snd_pcm_sw_params_current(pcm, sw) < 0 ||
        snd_pcm_sw_params_set_start_threshold(pcm, sw, playback ? buffer : buffer * 2) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm, sw, period) < 0 || snd_pcm_sw_params(pcm, sw) < 0)
        return 0;
    return std::max<snd_pcm_uframes_t>(period, 1);
}

class AlsaStream : public WaveStream {
public:
    AlsaStream(Direction direction, const StreamFormat& format, NotifyHandle window, PcmPtr pcm,
               snd_pcm_uframes_t period)
        : WaveStream(direction, format, window), pcm_(std::move(pcm)), period_(period),
          chunk_(period * static_cast<std::size_t>(format.blockAlign))
    {
        thread_ = BoundedThread([this] { Run(); });
    }
    ~AlsaStream() override
    {
        RequestQuit();
        thread_.Join();
    }

    WaveResult Start() override;
    WaveResult Reset() override;
    bool Shutdown() override;

private:
    void Wake() override;
    void Run();
    void RequestQuit();
    // Waits, control_ held, until the I/O thread has taken the request that `pending` watches;
    // false when it is stuck in a call of the PCM (a sound server that stopped answering): then
    // it is not waited for again until it has come back.
    bool AwaitThread(std::unique_lock<std::mutex>& lock, const bool& pending);
    // No frame has moved for kStreamStallLimit while the stream had frames to move: the stream
    // fails (Fail) and the I/O thread forgets what it held.
    bool Stalled();
    void GiveUp();
    // One step of the transfer; false when there was nothing to do just now.
    bool PumpOut();
    bool PumpIn();
    void ResetOnThread();
    void StartCapture();
    void UpdatePlayed(bool dataEnded);
    // Recovers the PCM from a failed transfer; false when that did not mend it.
    bool Recover(snd_pcm_sframes_t error);
    // A transfer failed: after kMaxFailures in a row the stream ends (its buffers return with
    // their completion messages and it takes no more). Returns whether to try again at once
    // (recovered) rather than after a wait.
    bool CountFailure(bool recovered);

    PcmPtr pcm_;
    const snd_pcm_uframes_t period_;
    std::vector<std::uint8_t> chunk_;  // frames between the queue and the PCM

    std::mutex control_;  // guards the requests below
    std::condition_variable changed_;
    bool quit_ = false;
    bool resetRequested_ = false;
    bool startRequested_ = false;
    bool woken_ = false;
    bool stuck_ = false;  // the I/O thread did not take a request in time, and has not come back
    BoundedThread thread_;

    // The I/O thread's own state.
    std::size_t pendingFrames_ = 0;  // taken into chunk_, not yet written
    std::size_t pendingOffset_ = 0;
    std::uint64_t written_ = 0;       // frames written since the last reset
    std::uint64_t played_ = 0;        // of those, counted as played
    bool capturing_ = false;
    Clock::time_point endDeadline_{};
    int failures_ = 0;  // transfers failed in a row
    Clock::time_point lastProgress_{};  // when a frame last moved, or the stream became busy
};

void AlsaStream::Wake()
{
    {
        std::lock_guard lock(control_);
        woken_ = true;
    }
    changed_.notify_all();
}

bool AlsaStream::AwaitThread(std::unique_lock<std::mutex>& lock, const bool& pending)
{
    changed_.notify_all();
    if (!stuck_ && changed_.wait_for(lock, kStuckThreadWait, [&pending] { return !pending; }))
        return true;
    stuck_ = true;
    return false;
}

// Recording runs from the moment the call returns, as the caller expects: the I/O thread starts
// the PCM and then releases it. A thread stuck in the PCM's start leaves the stream failed.
WaveResult AlsaStream::Start()
{
    WaveStream::Start();
    {
        std::unique_lock lock(control_);
        if (!thread_.Joinable() || direction() != Direction::In)
            return WaveResult::Ok;
        startRequested_ = true;
        if (AwaitThread(lock, startRequested_))
            return WaveResult::Ok;
    }
    Fail();
    return WaveResult::Failed;
}

// A thread stuck in the PCM cannot stop it: the buffers come back all the same and the stream
// fails, so that the caller goes on.
WaveResult AlsaStream::Reset()
{
    {
        std::unique_lock lock(control_);
        if (!thread_.Joinable())
            return WaveResult::InvalidHandle;
        resetRequested_ = true;
        if (AwaitThread(lock, resetRequested_))
            return WaveResult::Ok;
    }
    Fail();
    return WaveResult::Failed;
}

void AlsaStream::RequestQuit()
{
    {
        std::lock_guard lock(control_);
        quit_ = true;
    }
    changed_.notify_all();
}

bool AlsaStream::Shutdown()
{
    RequestQuit();
    bool stuck = false;
    {
        std::lock_guard lock(control_);
        stuck = stuck_;
    }
    return thread_.JoinWithin(stuck ? std::chrono::milliseconds(0) : kStuckThreadWait);
}

// A request is carried out without control_ held: a PCM call that hangs (a sound server that
// stopped answering) must not keep the caller from giving up on it.
void AlsaStream::Run()
{
    for (;;) {
        bool* request = nullptr;
        {
            std::unique_lock lock(control_);
            stuck_ = false;  // back from the PCM
            if (resetRequested_)
                request = &resetRequested_;
            else if (startRequested_)
                request = &startRequested_;
            else if (quit_)
                break;
            else
                woken_ = false;
        }
        if (request) {
            if (request == &resetRequested_)
                ResetOnThread();
            else
                StartCapture();
            {
                std::lock_guard lock(control_);
                *request = false;
            }
            changed_.notify_all();
            continue;
        }
        const bool busy = direction() == Direction::Out ? PumpOut() : PumpIn();
        if (busy)
            continue;
        std::unique_lock lock(control_);
        changed_.wait_for(lock, std::chrono::milliseconds(kWaitMilliseconds),
                          [this] { return quit_ || resetRequested_ || startRequested_ || woken_; });
    }
    snd_pcm_drop(pcm_.get());
}

bool AlsaStream::Stalled()
{
    if (Clock::now() - lastProgress_ < kStreamStallLimit)
        return false;
    GiveUp();
    return true;
}

void AlsaStream::GiveUp()
{
    Fail();
    pendingFrames_ = pendingOffset_ = 0;
    written_ = played_ = 0;
    endDeadline_ = {};
}

bool AlsaStream::CountFailure(bool recovered)
{
    if (++failures_ < kMaxFailures)
        return recovered;
    Fail();
    return false;
}

bool AlsaStream::Recover(snd_pcm_sframes_t error)
{
    if (snd_pcm_recover(pcm_.get(), static_cast<int>(error), 1) >= 0)
        return true;
    snd_pcm_drop(pcm_.get());
    return snd_pcm_prepare(pcm_.get()) >= 0;
}

bool AlsaStream::PumpOut()
{
    snd_pcm_t* pcm = pcm_.get();
    const auto block = static_cast<std::size_t>(format().blockAlign);
    if (pendingFrames_ == 0) {
        pendingFrames_ = TakeFrames(chunk_.data(), period_);
        pendingOffset_ = 0;
    }
    const bool dataEnded = pendingFrames_ == 0;
    if (dataEnded && played_ == written_)
        lastProgress_ = Clock::now();  // idle: nothing waits to move
    bool bufferFull = false;
    if (!dataEnded) {
        const snd_pcm_sframes_t r = snd_pcm_writei(pcm, chunk_.data() + pendingOffset_ * block, pendingFrames_);
        if (r == -EAGAIN) {
            bufferFull = true;
        } else if (r < 0) {
            return CountFailure(Recover(r));
        } else {
            pendingFrames_ -= static_cast<std::size_t>(r);
            pendingOffset_ += static_cast<std::size_t>(r);
            written_ += static_cast<std::uint64_t>(r);
            endDeadline_ = {};
            failures_ = 0;
            lastProgress_ = Clock::now();
        }
    }
    if (snd_pcm_state(pcm) == SND_PCM_STATE_PREPARED && written_ > played_ && (bufferFull || dataEnded))
        snd_pcm_start(pcm);
    UpdatePlayed(dataEnded);
    if (bufferFull && Stalled())
        return false;
    if (bufferFull) {
        snd_pcm_wait(pcm, kWaitMilliseconds);
        return true;
    }
    return !dataEnded;
}

void AlsaStream::UpdatePlayed(bool dataEnded)
{
    snd_pcm_t* pcm = pcm_.get();
    std::uint64_t played = played_;
    snd_pcm_sframes_t delay = 0;
    const snd_pcm_state_t state = snd_pcm_state(pcm);
    if (state == SND_PCM_STATE_XRUN) {
        played = written_;  // the PCM ran dry: everything written has been played
    } else if (state == SND_PCM_STATE_RUNNING && snd_pcm_delay(pcm, &delay) == 0) {
        const std::uint64_t queued = static_cast<std::uint64_t>(std::max<snd_pcm_sframes_t>(delay, 0));
        played = std::max(played_, written_ - std::min(queued, written_));
    }
    // A PCM that never reports the end of what it was given (a sound server that keeps a latency,
    // a device that stopped) has played it all some time after it should have.
    if (dataEnded && played < written_) {
        const std::uint64_t rest = written_ - played;
        const auto due = std::chrono::microseconds(rest * 1000000 / static_cast<std::uint64_t>(format().sampleRate));
        if (endDeadline_ == Clock::time_point{})
            endDeadline_ = Clock::now() + due + kEndGrace;
        else if (Clock::now() > endDeadline_)
            played = written_;
    }
    // Also with nothing new played: a buffer without a whole frame is returned here.
    MarkPlayed(played - played_);
    played_ = played;
    if (played_ == written_ && dataEnded && state == SND_PCM_STATE_XRUN)
        snd_pcm_prepare(pcm);
}

bool AlsaStream::PumpIn()
{
    snd_pcm_t* pcm = pcm_.get();
    if (!IsRecording())
        return false;
    StartCapture();
    const snd_pcm_sframes_t r = snd_pcm_readi(pcm, chunk_.data(), period_);
    if (r == -EAGAIN) {
        if (Stalled())
            return false;
        snd_pcm_wait(pcm, kWaitMilliseconds);
        return true;
    }
    if (r < 0) {
        const bool recovered = Recover(r);
        snd_pcm_start(pcm);
        return CountFailure(recovered);
    }
    failures_ = 0;
    if (r > 0)
        lastProgress_ = Clock::now();
    StoreFrames(chunk_.data(), static_cast<std::size_t>(r));
    return true;
}

void AlsaStream::StartCapture()
{
    if (capturing_ || !IsRecording())
        return;
    snd_pcm_prepare(pcm_.get());
    snd_pcm_start(pcm_.get());
    capturing_ = true;
    lastProgress_ = Clock::now();
}

void AlsaStream::ResetOnThread()
{
    snd_pcm_t* pcm = pcm_.get();
    if (direction() == Direction::In && capturing_) {
        // What the PCM holds already belongs to the recording.
        for (;;) {
            const snd_pcm_sframes_t r = snd_pcm_readi(pcm, chunk_.data(), period_);
            if (r <= 0)
                break;
            StoreFrames(chunk_.data(), static_cast<std::size_t>(r));
        }
    }
    snd_pcm_drop(pcm);
    snd_pcm_prepare(pcm);
    {
        std::lock_guard lock(mutex_);
        ReturnAllLocked();
    }
    pendingFrames_ = pendingOffset_ = 0;
    written_ = played_ = 0;
    capturing_ = false;
    endDeadline_ = {};
    failures_ = 0;
}

}  // namespace

WaveResult OpenAlsaStream(const std::string& pcmName, WaveStream::Direction direction,
                          const StreamFormat& format, NotifyHandle window,
                          std::unique_ptr<WaveStream>* stream)
{
    const bool playback = direction == WaveStream::Direction::Out;
    snd_pcm_t* raw = nullptr;
    const int err = snd_pcm_open(&raw, pcmName.c_str(),
                                 playback ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE, SND_PCM_NONBLOCK);
    if (err < 0)
        return err == -EBUSY ? WaveResult::Allocated : WaveResult::Failed;
    PcmPtr pcm(raw, &snd_pcm_close);
    const snd_pcm_uframes_t period = Configure(pcm.get(), format, playback);
    if (period == 0)
        return WaveResult::BadFormat;
    *stream = std::make_unique<AlsaStream>(direction, format, window, std::move(pcm), period);
    return WaveResult::Ok;
}
