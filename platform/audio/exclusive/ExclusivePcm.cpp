/*
 * Drives one ALSA playback PCM from a bounded open to the last period played. Initialize fixes the
 * format, period and buffer that the later calls rely on; WriteFrames is the single path by which
 * silence and audio reach the device, and it counts the frames that place each xrun. The waits
 * poll the PCM's descriptors together with an eventfd, so another thread can end them. Errors from
 * reading the room or writing go through Recover, which leaves the restart to the next write.
 */
#include "platform/audio/exclusive/ExclusivePcm.h"

#include "platform/audio/ServerAnswer.h"

#include <cerrno>
#include <utility>

#include "platform/audio/wave/AlsaFormat.h"

#include <sys/eventfd.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <vector>

namespace {

// Fills hw with the exact format; false when the device cannot take it.
bool SetFormat(snd_pcm_t* pcm, snd_pcm_hw_params_t* hw, const StreamFormat& f)
{
    // The order matters: the first call fills hw with everything the device can do, and each later
    // one narrows it to a single value. The closing 0 asks for exactly this rate, not one near it.
    return snd_pcm_hw_params_any(pcm, hw) >= 0 && snd_pcm_hw_params_set_rate_resample(pcm, hw, 0) >= 0 &&
           snd_pcm_hw_params_set_access(pcm, hw, SND_PCM_ACCESS_RW_INTERLEAVED) >= 0 &&
           snd_pcm_hw_params_set_format(pcm, hw, AlsaSampleFormat(f.kind)) >= 0 &&
           snd_pcm_hw_params_set_channels(pcm, hw, static_cast<unsigned>(f.channels)) >= 0 &&
           snd_pcm_hw_params_set_rate(pcm, hw, static_cast<unsigned>(f.sampleRate), 0) >= 0;
}

}  // namespace

ExclusiveWake::ExclusiveWake() : fd_(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)) {}

ExclusiveWake::~ExclusiveWake()
{
    if (fd_ >= 0)
        close(fd_);
}

void ExclusiveWake::Set()
{
    const std::uint64_t one = 1;
    // Nothing reads the counter back, so the descriptor stays readable after the first Set. A
    // failed write on a full counter loses nothing, as the event is already set.
    [[maybe_unused]] const ssize_t n = write(fd_, &one, sizeof one);
}

bool ExclusiveWake::IsSet() const
{
    // A timeout of zero only looks at the state, and polling does not consume the event.
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, 0) > 0 && (p.revents & POLLIN);
}

int OpenExclusivePcmWithinServerWait(const std::string& pcmName, snd_pcm_t** pcm)
{
    // Closes what an open left waiting opened, when it is back and nobody took it.
    struct Opened {
        snd_pcm_t* pcm = nullptr;
        int error = 0;
        ~Opened()
        {
            if (pcm)
                snd_pcm_close(pcm);
        }
    };
    // Shared by this call and the function that opens, which captures by value: whichever lets go
    // last runs the destructor, so a late open never writes into a stack frame that is gone.
    auto opened = std::make_shared<Opened>();
    const bool back = OpenWithinServerWait(pcmName, [opened, pcmName] {
        opened->error = snd_pcm_open(&opened->pcm, pcmName.c_str(), SND_PCM_STREAM_PLAYBACK, kExclusiveOpenMode);
        if (opened->error < 0)
            opened->pcm = nullptr;
    });
    if (!back)
        return -ETIMEDOUT;
    *pcm = std::exchange(opened->pcm, nullptr);
    // On success the handle has moved to the caller and the shared one is null, so the destructor
    // does not close it.
    return opened->error;
}

bool ExclusivePcmNotAnswering(const std::string& pcmName) { return ServerKeyNotAnswering(pcmName); }

ExclusiveResult ExclusivePcm::Open(const std::string& pcmName, std::unique_ptr<ExclusivePcm>* out)
{
    snd_pcm_t* pcm = nullptr;
    const int err = OpenExclusivePcmWithinServerWait(pcmName, &pcm);
    // A server that did not answer also comes out as Failed; only EBUSY is told apart.
    if (err < 0)
        return err == -EBUSY ? ExclusiveResult::Busy : ExclusiveResult::Failed;
    out->reset(new ExclusivePcm(pcm));
    return ExclusiveResult::Ok;
}

ExclusivePcm::~ExclusivePcm()
{
    // Dropping first discards what is still queued, so that closing does not have to play it out.
    snd_pcm_drop(pcm_);
    snd_pcm_close(pcm_);
}

ExclusiveResult ExclusivePcm::MinimumPeriod(const StreamFormat& format, unsigned long* frames)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (!SetFormat(pcm_, hw, format))
        return ExclusiveResult::BadFormat;
    snd_pcm_uframes_t minimum = 0;
    int dir = 0;
    if (snd_pcm_hw_params_get_period_size_min(hw, &minimum, &dir) < 0)
        return ExclusiveResult::Failed;
    // The floor in frames: at 48000 Hz, 48000 * 10000 / 1000000 = 480, so a reported minimum of 1
    // becomes 480. The product is formed in 64 bits because at 384000 Hz it exceeds a signed
    // 32-bit integer.
    const auto floor = static_cast<snd_pcm_uframes_t>(
        static_cast<std::uint64_t>(format.sampleRate) * kExclusiveMinPeriodMicroseconds / 1000000);
    *frames = std::max(minimum, floor);
    return ExclusiveResult::Ok;
}

ExclusiveResult ExclusivePcm::Initialize(const StreamFormat& format, unsigned long periodFrames, unsigned long* aligned)
{
    snd_pcm_hw_params_t* hw = nullptr;
    snd_pcm_hw_params_alloca(&hw);
    if (!SetFormat(pcm_, hw, format))
        return ExclusiveResult::BadFormat;
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&trial);
    snd_pcm_hw_params_copy(trial, hw);
    // Tried on a copy, so that hw still holds the whole range of periods for the search for a near
    // one.
    if (snd_pcm_hw_params_set_period_size(pcm_, trial, periodFrames, 0) < 0) {
        snd_pcm_uframes_t near = periodFrames;
        int dir = 0;
        snd_pcm_hw_params_copy(trial, hw);
        if (snd_pcm_hw_params_set_period_size_near(pcm_, trial, &near, &dir) < 0 || near == 0)
            return ExclusiveResult::Failed;
        *aligned = near;
        return ExclusiveResult::PeriodNotAligned;
    }
    const std::uint64_t minBuffer =
        static_cast<std::uint64_t>(format.sampleRate) * kExclusiveMinBufferMicroseconds / 1000000;
    // Rounds up to whole periods, so periodFrames must not be zero. At 48000 Hz minBuffer is 4800:
    // periods of 480 give 10 of them, while periods of 2048 would need 3 and are raised to 4, a
    // buffer of 8192.
    const std::uint64_t periods = std::max<std::uint64_t>(kExclusiveBufferPeriods, (minBuffer + periodFrames - 1) / periodFrames);
    snd_pcm_uframes_t buffer = static_cast<snd_pcm_uframes_t>(periods * periodFrames);
    if (snd_pcm_hw_params_set_buffer_size_near(pcm_, trial, &buffer) < 0 || snd_pcm_hw_params(pcm_, trial) < 0)
        return ExclusiveResult::Failed;
    // Read back because the buffer was only asked for as a near size. The start threshold below is
    // twice the real buffer, a level that queued frames cannot reach.
    snd_pcm_uframes_t period = 0;
    snd_pcm_hw_params_get_period_size(trial, &period, nullptr);
    snd_pcm_hw_params_get_buffer_size(trial, &buffer);
    snd_pcm_sw_params_t* sw = nullptr;
    snd_pcm_sw_params_alloca(&sw);
    // Started explicitly after the first period; woken when a whole period fits.
    if (snd_pcm_sw_params_current(pcm_, sw) < 0 || snd_pcm_sw_params_set_start_threshold(pcm_, sw, buffer * 2) < 0 ||
        snd_pcm_sw_params_set_avail_min(pcm_, sw, period) < 0 || snd_pcm_sw_params(pcm_, sw) < 0)
        return ExclusiveResult::Failed;
    period_ = period;
    buffer_ = buffer;
    blockAlign_ = format.blockAlign;
    return ExclusiveResult::Ok;
}

bool ExclusivePcm::WriteSilence(unsigned long frames, unsigned char silence)
{
    // Needs blockAlign_ from Initialize. The byte is a parameter because unsigned 8-bit audio
    // rests at 128 and the signed formats at 0.
    const std::vector<unsigned char> bytes(frames * static_cast<unsigned long>(blockAlign_), silence);
    return WriteFrames(bytes.data(), frames);
}

bool ExclusivePcm::Start()
{
    // Until this is set, WriteFrames leaves a prepared PCM alone, so the silence written
    // beforehand does not start it.
    started_ = snd_pcm_start(pcm_) >= 0;
    return started_;
}

ExclusiveWait ExclusivePcm::Wait(const ExclusiveWake& wake, int timeoutMs)
{
    const int count = snd_pcm_poll_descriptors_count(pcm_);
    if (count <= 0)
        return ExclusiveWait::Failed;
    // One slot more than the PCM needs; the last one holds the wake event.
    std::vector<pollfd> fds(static_cast<std::size_t>(count) + 1);
    if (snd_pcm_poll_descriptors(pcm_, fds.data(), static_cast<unsigned>(count)) < 0)
        return ExclusiveWait::Failed;
    fds.back() = pollfd{wake.fd(), POLLIN, 0};
    // A signal that interrupts the wait does not end it: it goes on until the deadline.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    int r = 0;
    for (;;) {
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of polling with zero. A
        // deadline already past is clamped to 0, since a negative timeout would make poll wait for
        // ever.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        r = poll(fds.data(), fds.size(), static_cast<int>(std::max<std::int64_t>(left.count(), 0)));
        if (r >= 0 || errno != EINTR)
            break;
    }
    if (r < 0)
        return ExclusiveWait::Failed;
    // Looked at before the PCM, so a wake wins when both have signalled.
    if (fds.back().revents & POLLIN)
        return ExclusiveWait::Woken;
    if (r == 0)
        return ExclusiveWait::TimedOut;
    unsigned short revents = 0;
    snd_pcm_poll_descriptors_revents(pcm_, fds.data(), static_cast<unsigned>(count), &revents);
    // Ready only means that a descriptor signalled; the callers read the state or the room again
    // to learn what happened.
    return ExclusiveWait::Ready;
}

ExclusiveWait ExclusivePcm::WaitForPeriod(const ExclusiveWake& wake, int timeoutMs)
{
    // A descriptor that keeps signalling while the room stays short must not keep us here.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
        if (avail < 0 && !Recover(avail))
            return ExclusiveWait::Failed;
        if (avail >= static_cast<snd_pcm_sframes_t>(period_))
            return wake.IsSet() ? ExclusiveWait::Woken : ExclusiveWait::Ready;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return ExclusiveWait::TimedOut;
        // Passes on only the time left, so repeated wakes without enough room still end at the one
        // deadline.
        const ExclusiveWait w = Wait(wake, static_cast<int>(left.count()));
        if (w != ExclusiveWait::Ready)
            return w;
    }
}

bool ExclusivePcm::Recover(long error)
{
    // An underrun (or a suspend, which loses the same frames) leaves the PCM prepared; WritePeriod
    // starts it again with the next period, later than it was due.
    if (error == -EPIPE || error == -ESTRPIPE)
        xruns_.Note(written_);
    // Also called for other errors, which are not noted as xruns; those that ALSA cannot recover
    // come back negative and end the stream.
    return snd_pcm_recover(pcm_, static_cast<int>(error), 1) >= 0;
}

bool ExclusivePcm::WritePeriod(const unsigned char* frames) { return WriteFrames(frames, period_); }

bool ExclusivePcm::WriteFrames(const unsigned char* data, unsigned long frames)
{
    using Clock = std::chrono::steady_clock;
    const auto stall = std::chrono::milliseconds(kExclusiveStallMilliseconds);
    auto lastProgress = Clock::now();
    unsigned long done = 0;
    while (done < frames) {
        // A write may take fewer frames than offered; the next one continues at the first frame
        // not taken, blockAlign_ bytes per frame.
        const snd_pcm_sframes_t r =
            snd_pcm_writei(pcm_, data + done * static_cast<unsigned long>(blockAlign_), frames - done);
        if (r > 0) {
            done += static_cast<unsigned long>(r);
            written_ += static_cast<std::uint64_t>(r);
            lastProgress = Clock::now();
        } else if (Clock::now() - lastProgress > stall) {
            // Checked before any error is handled, so a PCM that recovers again and again without
            // taking a frame also ends here.
            return false;
        } else if (r == -EAGAIN || r == 0) {
            // A full buffer: waits at most 100 ms, so that the stall limit is checked again even
            // if the device never signals.
            snd_pcm_wait(pcm_, 100);
        } else if (!Recover(r)) {
            return false;
        }
        // A PCM prepared again after an underrun starts once the buffer holds a period.
        if (started_ && snd_pcm_state(pcm_) == SND_PCM_STATE_PREPARED && done > 0)
            snd_pcm_start(pcm_);
    }
    return true;
}

ExclusiveWait ExclusivePcm::WaitUntilPlayed(const ExclusiveWake& wake, int timeoutMs)
{
    snd_pcm_sframes_t last = -1;
    for (;;) {
        if (snd_pcm_state(pcm_) != SND_PCM_STATE_RUNNING)
            return ExclusiveWait::Ready;  // ran dry: everything has been played
        // The free room grows as frames are played, so room plus one period reaching the buffer
        // size means at most one period is queued: with 480 and 4800, from 4320 free frames on.
        const snd_pcm_sframes_t avail = snd_pcm_avail_update(pcm_);
        if (avail < 0 || avail + static_cast<snd_pcm_sframes_t>(period_) >= static_cast<snd_pcm_sframes_t>(buffer_))
            return ExclusiveWait::Ready;
        if (wake.IsSet())
            return ExclusiveWait::Woken;
        // Woken again once the next period has been played.
        snd_pcm_sw_params_t* sw = nullptr;
        snd_pcm_sw_params_alloca(&sw);
        if (snd_pcm_sw_params_current(pcm_, sw) >= 0) {
            // With 960 frames free and a period of 480, the wait ends at 1440. Left at one period,
            // the threshold would already be met and the loop would spin.
            snd_pcm_sw_params_set_avail_min(pcm_, sw, static_cast<snd_pcm_uframes_t>(avail) + period_);
            snd_pcm_sw_params(pcm_, sw);
        }
        const ExclusiveWait w = Wait(wake, timeoutMs);
        if (w == ExclusiveWait::Woken || w == ExclusiveWait::Failed)
            return w;
        // One timeout is not enough: the room must also equal that of the round before. last
        // starts at -1, which no valid room equals, so the first timeout leads to another round.
        if (w == ExclusiveWait::TimedOut && avail == last)
            return ExclusiveWait::TimedOut;
        last = avail;
    }
}

void ExclusivePcm::Stop() { snd_pcm_drop(pcm_); }
