/*
 * Keeps a queue of the caller's buffers and counts the frames that pass through them. For
 * playback, frames are first taken by the back end and later marked as played, and only then do
 * their buffers go back; for recording, incoming frames fill the front buffer until it is full. A
 * buffer must be prepared before it is queued, and it comes back with its done flag set and a
 * posted message. Caller and back end meet under one mutex, and methods ending in Locked expect it
 * to be held.
 */
#include "platform/audio/wave/WaveStream.h"

#include "platform/notify/NotifyMessages.h"

#include <algorithm>
#include <cstring>

WaveStream::WaveStream(Direction direction, const StreamFormat& format, NotifyHandle window)
    : direction_(direction), format_(format), window_(window)
{
}

// Only sets a flag; no memory is allocated or pinned. An empty buffer may have null data.
WaveResult WaveStream::Prepare(WaveHeader* header)
{
    if (!header || (!header->data && header->bufferLength > 0))
        return WaveResult::InvalidParam;
    std::lock_guard lock(mutex_);
    if (header->flags & kWaveHeaderInQueue)
        return WaveResult::StillPlaying;
    header->flags |= kWaveHeaderPrepared;
    return WaveResult::Ok;
}

WaveResult WaveStream::Unprepare(WaveHeader* header)
{
    if (!header)
        return WaveResult::InvalidParam;
    std::lock_guard lock(mutex_);
    if (header->flags & kWaveHeaderInQueue)
        return WaveResult::StillPlaying;
    // The flag is cleared even on a failed stream, so the caller can release the buffer although
    // the result is Failed.
    header->flags &= ~kWaveHeaderPrepared;
    return failed_ ? WaveResult::Failed : WaveResult::Ok;
}

WaveResult WaveStream::Queue(WaveHeader* header)
{
    if (!header)
        return WaveResult::InvalidParam;
    {
        std::lock_guard lock(mutex_);
        if (failed_)
            return WaveResult::Failed;
        if (!(header->flags & kWaveHeaderPrepared))
            return WaveResult::Unprepared;
        if (header->flags & kWaveHeaderInQueue)
            return WaveResult::StillPlaying;
        // Done is cleared as InQueue is set, so a reused buffer does not look finished while it
        // waits.
        header->flags = (header->flags & ~kWaveHeaderDone) | kWaveHeaderInQueue;
        if (direction_ == Direction::In)
            header->bytesRecorded = 0;
        // An empty queue means a new play begins. framesPlayed_ runs on without a reset, so its
        // present value becomes the zero point for xrun positions.
        if (direction_ == Direction::Out && queue_.empty()) {
            xrunBase_ = framesPlayed_;
            xruns_.Clear();
        }
        queue_.push_back(header);
    }
    // Called after the lock's scope ends: mutex_ is not recursive, so a Wake that locked it would
    // deadlock.
    Wake();
    return WaveResult::Ok;
}

WaveResult WaveStream::Start()
{
    {
        std::lock_guard lock(mutex_);
        if (direction_ == Direction::In) {
            recording_ = true;
            xrunBase_ = framesStored_;
            xruns_.Clear();
        }
    }
    Wake();
    return WaveResult::Ok;
}

WaveResult WaveStream::GetPosition(WavePosition* position) const
{
    if (!position)
        return WaveResult::InvalidParam;
    std::lock_guard lock(mutex_);
    if (failed_)
        return WaveResult::Failed;
    const std::uint64_t frames = direction_ == Direction::Out ? framesPlayed_ : framesStored_;
    if (position->type == WavePositionType::Bytes) {
        // The position wraps at 32 bits: with 4-byte frames, a byte position starts over after
        // 1073741824 frames.
        position->value = static_cast<std::uint32_t>(frames * static_cast<std::uint64_t>(format_.blockAlign));
    } else {
        // Any other requested type is answered in samples, so the caller must read the type back
        // before using the value.
        position->type = WavePositionType::Samples;
        position->value = static_cast<std::uint32_t>(frames);
    }
    return WaveResult::Ok;
}

bool WaveStream::HasFailed() const
{
    std::lock_guard lock(mutex_);
    return failed_;
}

XrunSnapshot WaveStream::Xruns() const
{
    std::lock_guard lock(mutex_);
    return xruns_.Snapshot();
}

void WaveStream::NoteXrun()
{
    std::lock_guard lock(mutex_);
    const std::uint64_t done = direction_ == Direction::Out ? framesPlayed_ : framesStored_;
    // The min keeps the unsigned difference from wrapping below zero. With a base of 1000 and 1480
    // frames done, the xrun is noted at 480.
    xruns_.Note(done - std::min(done, xrunBase_));
}

bool WaveStream::HasQueuedBuffers() const
{
    std::lock_guard lock(mutex_);
    return !queue_.empty();
}

// Bytes that do not make a whole frame are left out: 10 bytes at 4 per frame count as 2 frames.
std::size_t WaveStream::FramesIn(const WaveHeader* header) const
{
    return header->bufferLength / static_cast<std::size_t>(format_.blockAlign);
}

// Copies without removing buffers, which stay queued until MarkPlayed. With buffers of 100 and 50
// frames, 80 already taken and 40 wanted, 20 come from the first and 20 from the second, leaving
// takenInFront_ at 120.
std::size_t WaveStream::TakeFrames(std::uint8_t* dst, std::size_t maxFrames)
{
    std::lock_guard lock(mutex_);
    const auto block = static_cast<std::size_t>(format_.blockAlign);
    std::size_t done = 0;
    std::size_t start = 0;  // first frame of queue_[i], counted from the front buffer's start
    for (std::size_t i = 0; i < queue_.size() && done < maxFrames; ++i) {
        const WaveHeader* h = queue_[i];
        const std::size_t frames = FramesIn(h);
        // Frames are taken in queue order, so takenInFront_ never lies before this buffer.
        if (takenInFront_ < start + frames) {
            const std::size_t takenHere = takenInFront_ - start;
            const std::size_t n = std::min(frames - takenHere, maxFrames - done);
            std::memcpy(dst + done * block, h->data + takenHere * block, n * block);
            done += n;
            takenInFront_ += n;
        }
        start += frames;
    }
    framesTaken_ += done;
    return done;
}

std::uint64_t WaveStream::FramesTakenNotPlayed() const
{
    std::lock_guard lock(mutex_);
    return framesTaken_ - framesPlayed_;
}

void WaveStream::MarkPlayed(std::uint64_t frames)
{
    std::lock_guard lock(mutex_);
    // Played frames are limited to those taken, so the difference in FramesTakenNotPlayed cannot
    // wrap.
    framesPlayed_ = std::min(framesTaken_, framesPlayed_ + frames);
    while (!queue_.empty()) {
        const std::size_t frontFrames = FramesIn(queue_.front());
        // The second test keeps the subtraction below from wrapping. With buffers of 100 and 50
        // frames, 120 taken and 100 played, the first goes back and takenInFront_ drops to 20. A
        // buffer without a whole frame passes both tests and goes back once it is at the front.
        if (framesPlayed_ - playedBeforeFront_ < frontFrames || takenInFront_ < frontFrames)
            break;
        playedBeforeFront_ += frontFrames;
        takenInFront_ -= frontFrames;
        ReturnFrontLocked();
    }
}

bool WaveStream::IsRecording() const
{
    std::lock_guard lock(mutex_);
    return recording_;
}

std::size_t WaveStream::StoreFrames(const std::uint8_t* src, std::size_t frames)
{
    std::lock_guard lock(mutex_);
    if (!recording_)
        return 0;
    const auto block = static_cast<std::size_t>(format_.blockAlign);
    std::size_t stored = 0;
    while (stored < frames && !queue_.empty()) {
        WaveHeader* h = queue_.front();
        // The fill level lives in the header itself, which Queue set to 0. If 70 of 100 frames are
        // filled and 50 arrive, 30 complete this buffer and 20 start the next.
        const std::size_t have = h->bytesRecorded / block;
        const std::size_t n = std::min(FramesIn(h) - have, frames - stored);
        std::memcpy(h->data + have * block, src + stored * block, n * block);
        h->bytesRecorded += static_cast<std::uint32_t>(n * block);
        stored += n;
        // Also true for a buffer too small for one frame, which is returned at once; otherwise the
        // loop would never end.
        if (have + n == FramesIn(h))
            ReturnFrontLocked();
    }
    framesStored_ += stored;
    return stored;
}

// Needs mutex_ held and a queue that is not empty. The flags are final before the message is
// posted, so its receiver finds the buffer done and free to queue again.
void WaveStream::ReturnFrontLocked()
{
    WaveHeader* h = queue_.front();
    queue_.pop_front();
    h->flags = (h->flags & ~kWaveHeaderInQueue) | kWaveHeaderDone;
    // Posted, never handled inside this call: the caller of Reset may hold its own state.
    const std::uint32_t message = direction_ == Direction::Out ? MM_WOM_DONE : MM_WIM_DATA;
    PostNotifyMessage(window_, message, reinterpret_cast<NotifyWParam>(this),
                      reinterpret_cast<NotifyLParam>(h));
}

void WaveStream::Fail()
{
    std::lock_guard lock(mutex_);
    // Set under the same lock that empties the queue, so no buffer can be queued in between and
    // stay there unreturned.
    failed_ = true;
    ReturnAllLocked();
}

void WaveStream::ReturnAllLocked()
{
    while (!queue_.empty())
        ReturnFrontLocked();
    // The counters are cleared together because they depend on each other: framesTaken_ equals
    // playedBeforeFront_ plus takenInFront_. failed_ and xruns_ are left as they are.
    takenInFront_ = 0;
    framesTaken_ = 0;
    framesPlayed_ = 0;
    playedBeforeFront_ = 0;
    recording_ = false;
    framesStored_ = 0;
    xrunBase_ = 0;
}
