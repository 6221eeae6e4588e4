#pragma once
// One open stream of the wave layer: its queue of buffers, its position and its completion
// messages. A back end (ALSA or the virtual loop-back) moves the frames on its own thread through
// TakeFrames/MarkPlayed (out) or StoreFrames (in); the caller's thread queues, resets and closes.
// Every member is guarded by the stream's mutex, also the fields of queued headers.
#include "platform/audio/XrunLog.h"
#include "platform/audio/wave/WaveApi.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>

class WaveStream {
public:
    enum class Direction { Out, In };

    WaveStream(Direction direction, const StreamFormat& format, NotifyHandle window);
    virtual ~WaveStream() = default;
    WaveStream(const WaveStream&) = delete;
    WaveStream& operator=(const WaveStream&) = delete;

    Direction direction() const { return direction_; }
    const StreamFormat& format() const { return format_; }

    // Caller's side.
    WaveResult Prepare(WaveHeader* header);
    WaveResult Unprepare(WaveHeader* header);
    // Out: the buffer joins the queue and plays after those before it. In: it is filled next.
    WaveResult Queue(WaveHeader* header);
    // In: frames are recorded from now on. Out: nothing to do.
    virtual WaveResult Start();
    // Stops the stream and returns every queued buffer; the position goes back to 0.
    virtual WaveResult Reset() = 0;
    WaveResult GetPosition(WavePosition* position) const;
    bool HasQueuedBuffers() const;
    // Ends the back end's use of the stream; called once before the stream is destroyed. False
    // when the back end's thread is stuck in the device (a sound server that stopped answering):
    // the stream must then be destroyed where waiting does no harm, for its destructor waits
    // for that thread.
    virtual bool Shutdown() { return true; }
    // The user cancelled: the stream's next stops need not wait for a slow device (a back end
    // that waits for one gives it kStuckThreadWait only, see StuckThreads.h).
    virtual void StopPromptly() {}
    // The back end has given the stream up (see Fail).
    bool HasFailed() const;
    // The xruns of the current play or recording, which begins when a buffer is queued into an
    // out stream with none queued, or when an in stream is started: the frames of it played or
    // recorded before each. Kept across Reset until the next one begins.
    XrunSnapshot Xruns() const;

    // Back end's side, out: copies up to maxFrames frames that have not been taken yet into dst
    // (blockAlign bytes each) and returns how many.
    std::size_t TakeFrames(std::uint8_t* dst, std::size_t maxFrames);
    // Out: frames taken and not yet counted as played.
    std::uint64_t FramesTakenNotPlayed() const;
    // Out: `frames` more of the taken frames have been played; buffers whose every frame has
    // been played are returned.
    void MarkPlayed(std::uint64_t frames);
    // In: whether recorded frames are wanted now (Start called, no Reset since).
    bool IsRecording() const;
    // In: stores frames into the queued buffers in order; a buffer that fills up is returned.
    // Frames beyond the queued buffers are dropped. Returns the frames stored.
    std::size_t StoreFrames(const std::uint8_t* src, std::size_t frames);

protected:
    // The back end gives the stream up (the device failed for good): every queued buffer is
    // returned with its completion message, and from then on buffers are refused and
    // Unprepare and GetPosition report Failed, so the caller learns of it. Only closing ends it.
    void Fail();
    // The back end recovered the device from an xrun: out, it ran dry after every frame counted
    // as played (MarkPlayed) and plays on later; in, frames after every one stored were lost.
    void NoteXrun();
    // Tells the back end that buffers were queued or recording was started. Called without
    // mutex_ held.
    virtual void Wake() {}
    // Returns every queued buffer and clears the position. Called with mutex_ held.
    void ReturnAllLocked();

    mutable std::mutex mutex_;

private:
    void ReturnFrontLocked();
    std::size_t FramesIn(const WaveHeader* header) const;

    const Direction direction_;
    const StreamFormat format_;
    const NotifyHandle window_;
    std::deque<WaveHeader*> queue_;
    // Out: frames of queue_.front() (and after) already taken; frames taken and frames played in
    // all, since the last reset.
    std::size_t takenInFront_ = 0;
    std::uint64_t framesTaken_ = 0;
    std::uint64_t framesPlayed_ = 0;
    std::uint64_t playedBeforeFront_ = 0;  // frames of buffers already returned since the reset
    bool failed_ = false;  // see Fail
    // In.
    bool recording_ = false;
    std::uint64_t framesStored_ = 0;
    // Both: frames played (out) or stored (in) when the current play or recording began.
    std::uint64_t xrunBase_ = 0;
    XrunLog xruns_;
};
