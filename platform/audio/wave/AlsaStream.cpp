#include "platform/audio/wave/AlsaStream.h"

#include "platform/audio/StuckThreads.h"
#include "platform/audio/wave/AlsaPcm.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kWaitMilliseconds = 10;
// Transfers that fail in a row, each followed by a wait, before the stream is given up (a device
// unplugged: -ENODEV, which no recovery mends).
constexpr int kMaxFailures = 50;
// A playback whose end the PCM never reports counts as played this long after it should have.
constexpr std::chrono::milliseconds kEndGrace{500};

// A transfer's error that says the PCM ran dry or overflowed (or was suspended, which loses the
// same frames): the stream recovers and goes on, gapped or shifted there.
bool IsXrun(snd_pcm_sframes_t error) { return error == -EPIPE || error == -ESTRPIPE; }

class AlsaStream : public WaveStream {
public:
    AlsaStream(Direction direction, const StreamFormat& format, NotifyHandle window,
               std::unique_ptr<AlsaPcm> pcm, snd_pcm_uframes_t period)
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
    void StopPromptly() override;

private:
    void Wake() override;
    void Run();
    void RequestQuit();
    // Waits, control_ held, until the I/O thread has carried out the request that `pending`
    // watches. A slow device is waited for as long as the stall rule allows (see WaitDeadline);
    // after a Cancel (StopPromptly) or once the stream has failed, kStuckThreadWait only. False
    // when the thread did not make it (stuck in a call of the PCM: a sound server that stopped
    // answering); it is then not waited for again until it has come back.
    bool AwaitThread(std::unique_lock<std::mutex>& lock, const bool& pending, bool failed, bool starts);
    // How long a request asked at `asked` is waited for: until nothing has moved for
    // kStreamStallLimit (counted from the request at the earliest when it `starts` the stream
    // moving, or when nothing has moved yet), and at least kStuckThreadWait.
    Clock::time_point WaitDeadline(Clock::time_point asked, bool starts) const;
    void NoteProgress() { lastProgress_.store(Clock::now()); }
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

    std::unique_ptr<AlsaPcm> pcm_;
    const snd_pcm_uframes_t period_;
    std::vector<std::uint8_t> chunk_;  // frames between the queue and the PCM

    std::mutex control_;  // guards the requests below
    std::condition_variable changed_;
    bool quit_ = false;
    bool resetRequested_ = false;
    bool startRequested_ = false;
    bool woken_ = false;
    bool stuck_ = false;  // the I/O thread did not take a request in time, and has not come back
    bool prompt_ = false; // the user cancelled: no waiting on a slow device (see AwaitThread)
    BoundedThread thread_;

    // The I/O thread's own state.
    std::size_t pendingFrames_ = 0;  // taken into chunk_, not yet written
    std::size_t pendingOffset_ = 0;
    std::uint64_t written_ = 0;       // frames written since the last reset
    std::uint64_t played_ = 0;        // of those, counted as played
    bool capturing_ = false;
    Clock::time_point endDeadline_{};
    int failures_ = 0;  // transfers failed in a row
    // When a frame last moved, or the stream became busy; written by the I/O thread, read by the
    // caller's while it waits for a request.
    std::atomic<Clock::time_point> lastProgress_{Clock::time_point{}};
};

void AlsaStream::Wake()
{
    {
        std::lock_guard lock(control_);
        woken_ = true;
    }
    changed_.notify_all();
}

Clock::time_point AlsaStream::WaitDeadline(Clock::time_point asked, bool starts) const
{
    const Clock::time_point progress = lastProgress_.load();
    const Clock::time_point since = starts || progress == Clock::time_point{} ? std::max(asked, progress) : progress;
    return std::max(since + kStreamStallLimit, asked + kStuckThreadWait);
}

bool AlsaStream::AwaitThread(std::unique_lock<std::mutex>& lock, const bool& pending, bool failed, bool starts)
{
    changed_.notify_all();
    const auto taken = [&pending] { return !pending; };
    if (stuck_) {
        // Known stuck: not waited for.
    } else if (prompt_ || failed) {
        if (changed_.wait_for(lock, kStuckThreadWait, taken))
            return true;
    } else {
        const Clock::time_point asked = Clock::now();
        // Frames the thread moves while it carries the request out push the deadline on.
        while (!changed_.wait_until(lock, WaitDeadline(asked, starts), taken)) {
            if (Clock::now() >= WaitDeadline(asked, starts))
                break;
        }
        if (taken())
            return true;
    }
    stuck_ = true;
    return false;
}

void AlsaStream::StopPromptly()
{
    std::lock_guard lock(control_);
    prompt_ = true;
}

// Recording runs from the moment the call returns, as the caller expects: the I/O thread starts
// the PCM and then releases it. A thread stuck in the PCM's start leaves the stream failed.
WaveResult AlsaStream::Start()
{
    WaveStream::Start();
    const bool failed = HasFailed();
    {
        std::unique_lock lock(control_);
        if (!thread_.Joinable() || direction() != Direction::In)
            return WaveResult::Ok;
        startRequested_ = true;
        if (AwaitThread(lock, startRequested_, failed, true))
            return WaveResult::Ok;
    }
    Fail();
    return WaveResult::Failed;
}

// A thread stuck in the PCM cannot stop it: the buffers come back all the same and the stream
// fails, so that the caller goes on.
WaveResult AlsaStream::Reset()
{
    const bool failed = HasFailed();
    {
        std::unique_lock lock(control_);
        if (!thread_.Joinable())
            return WaveResult::InvalidHandle;
        resetRequested_ = true;
        if (AwaitThread(lock, resetRequested_, failed, false))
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
    pcm_->Drop();
}

bool AlsaStream::Stalled()
{
    if (Clock::now() - lastProgress_.load() < kStreamStallLimit)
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
    if (pcm_->Recover(static_cast<int>(error), 1) >= 0)
        return true;
    pcm_->Drop();
    return pcm_->Prepare() >= 0;
}

bool AlsaStream::PumpOut()
{
    AlsaPcm& pcm = *pcm_;
    const auto block = static_cast<std::size_t>(format().blockAlign);
    if (pendingFrames_ == 0) {
        pendingFrames_ = TakeFrames(chunk_.data(), period_);
        pendingOffset_ = 0;
    }
    const bool dataEnded = pendingFrames_ == 0;
    if (dataEnded && played_ == written_)
        NoteProgress();  // idle: nothing waits to move
    bool bufferFull = false;
    if (!dataEnded) {
        const snd_pcm_sframes_t r = pcm.Writei(chunk_.data() + pendingOffset_ * block, pendingFrames_);
        if (r == -EAGAIN) {
            bufferFull = true;
        } else if (r < 0) {
            if (IsXrun(r)) {
                // The PCM ran dry: every frame written has been played, the rest plays later.
                MarkPlayed(written_ - played_);
                played_ = written_;
                NoteXrun();
            }
            return CountFailure(Recover(r));
        } else {
            pendingFrames_ -= static_cast<std::size_t>(r);
            pendingOffset_ += static_cast<std::size_t>(r);
            written_ += static_cast<std::uint64_t>(r);
            endDeadline_ = {};
            failures_ = 0;
            NoteProgress();
        }
    }
    if (pcm.State() == SND_PCM_STATE_PREPARED && written_ > played_ && (bufferFull || dataEnded))
        pcm.Start();
    UpdatePlayed(dataEnded);
    if (bufferFull && Stalled())
        return false;
    if (bufferFull) {
        pcm.Wait(kWaitMilliseconds);
        return true;
    }
    return !dataEnded;
}

void AlsaStream::UpdatePlayed(bool dataEnded)
{
    AlsaPcm& pcm = *pcm_;
    std::uint64_t played = played_;
    snd_pcm_sframes_t delay = 0;
    const snd_pcm_state_t state = pcm.State();
    if (state == SND_PCM_STATE_XRUN) {
        played = written_;  // the PCM ran dry: everything written has been played
    } else if (state == SND_PCM_STATE_RUNNING && pcm.Delay(&delay) == 0) {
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
        pcm.Prepare();
}

bool AlsaStream::PumpIn()
{
    AlsaPcm& pcm = *pcm_;
    if (!IsRecording())
        return false;
    StartCapture();
    const snd_pcm_sframes_t r = pcm.Readi(chunk_.data(), period_);
    if (r == -EAGAIN) {
        if (Stalled())
            return false;
        pcm.Wait(kWaitMilliseconds);
        return true;
    }
    if (r < 0) {
        if (IsXrun(r))
            NoteXrun();  // frames after those stored were lost
        const bool recovered = Recover(r);
        pcm.Start();
        return CountFailure(recovered);
    }
    failures_ = 0;
    if (r > 0)
        NoteProgress();
    StoreFrames(chunk_.data(), static_cast<std::size_t>(r));
    return true;
}

void AlsaStream::StartCapture()
{
    if (capturing_ || !IsRecording())
        return;
    pcm_->Prepare();
    pcm_->Start();
    capturing_ = true;
    NoteProgress();
}

void AlsaStream::ResetOnThread()
{
    AlsaPcm& pcm = *pcm_;
    if (direction() == Direction::In && capturing_) {
        // What the PCM holds already belongs to the recording.
        for (;;) {
            const snd_pcm_sframes_t r = pcm.Readi(chunk_.data(), period_);
            if (r <= 0)
                break;
            StoreFrames(chunk_.data(), static_cast<std::size_t>(r));
            NoteProgress();
        }
    }
    pcm.Drop();
    pcm.Prepare();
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
    snd_pcm_uframes_t period = 0;
    int error = 0;
    std::unique_ptr<AlsaPcm> pcm =
        OpenAlsaPcm(pcmName, direction == WaveStream::Direction::Out, format, &period, &error);
    if (!pcm)
        return error == 0 ? WaveResult::BadFormat : error == -EBUSY ? WaveResult::Allocated : WaveResult::Failed;
    *stream = std::make_unique<AlsaStream>(direction, format, window, std::move(pcm), period);
    return WaveResult::Ok;
}
