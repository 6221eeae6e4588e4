#pragma once
// Playback through a PulseAudio server with libpulse's threaded main loop.
//
// PulseConnection is one connection to the server (its main-loop thread included); the sinks are
// read through a short-lived connection of their own. PulseBuffer is one playback stream of a
// fixed size in bytes that plays the block it is given once per Play: the bytes stay the
// caller's and must stay valid until the stop notification has come or Stop has returned; the
// stream's write callback (on the main-loop thread) copies them to the server as it asks for
// them. The stop notification runs exactly once per Play: on the main-loop thread when the
// server has played the last byte (drain completion) or when the stream fails (the server or the
// sink went away, or the server asked for no data and finished no drain for kStreamStallLimit:
// it stopped answering; Failed() then tells), or inside Stop. It must not block.
//
// Every member is called from one thread (the plug-in's user-interface thread); destroying a
// buffer or a connection waits for nothing but the main-loop thread.
#include "platform/audio/XrunLog.h"
#include "platform/audio/wave/WaveFormat.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct pa_threaded_mainloop;
struct pa_context;
struct pa_stream;
struct pa_operation;
struct pa_time_event;
struct pa_mainloop_api;
struct timeval;

struct PulseSink {
    std::string name;         // what a stream connects to; empty: the server's default sink
    std::string description;  // what the user sees
};

// The server's sinks, "Default output" (the default sink) first; empty when no server answers.
std::vector<PulseSink> ListPulseSinks();

class PulseConnection {
public:
    // Null when the server cannot be reached (no automatic spawn).
    static std::unique_ptr<PulseConnection> Connect();
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_threaded_mainloop* loop() const { return loop_; }
    pa_context* context() const { return context_; }

private:
    PulseConnection() = default;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
};

class PulseBuffer {
public:
    // A stream of `bytes` bytes per play in `format` (channels in the extensible speaker order)
    // on sink (empty: the default sink); null when the server refuses it.
    static std::unique_ptr<PulseBuffer> Create(PulseConnection& connection, const std::string& sink,
                                               const StreamFormat& format, std::size_t bytes);
    ~PulseBuffer();
    PulseBuffer(const PulseBuffer&) = delete;
    PulseBuffer& operator=(const PulseBuffer&) = delete;

    std::size_t bytes() const { return bytes_; }
    // The server's number of the stream.
    std::uint32_t index() const;
    // Plays data (bytes() bytes) from its start; onStop follows once. False when the stream has
    // failed or a play is still running.
    bool Play(const std::uint8_t* data, std::function<void()> onStop);
    // Stops a running play at once (corked and flushed) and runs its stop notification; nothing
    // when none runs.
    void Stop();
    bool Playing() const;
    // The stream has failed (its server or sink went away): it plays no more.
    bool Failed() const;
    // The underflows (and overflows) the server reported during the last play: frames of it
    // played before each; the server plays on where the data resumes. Any thread.
    XrunSnapshot Xruns() const { return xruns_.Snapshot(); }
    // Bytes of the running play handed to the server so far.
    std::size_t Written() const;
    // Whether the server's index of this stream's bytes is known here, which placing an
    // underflow needs: false after a Stop, which drops what the server holds.
    bool PlacesUnderflows() const;

private:
    PulseBuffer(PulseConnection& connection, std::size_t bytes, int blockAlign)
        : connection_(connection), bytes_(bytes), blockAlign_(blockAlign)
    {
    }
    static void OnWrite(pa_stream* stream, std::size_t requested, void* self);
    static void OnDrained(pa_stream* stream, int success, void* self);
    static void OnState(pa_stream* stream, void* self);
    static void OnUnderflow(pa_stream* stream, void* self);
    static void OnOverflow(pa_stream* stream, void* self);
    // Notes an xrun at byte `streamIndex` of the stream, when it lies inside the running play.
    void NoteXrunLocked(std::int64_t streamIndex);
    // Main-loop thread, every watch interval while a play runs: fails a play that has made no
    // progress for kStreamStallLimit.
    static void OnWatch(pa_mainloop_api* api, pa_time_event* event, const struct timeval* when, void* self);
    void WatchLocked();
    // With the main-loop lock held.
    void FillLocked(std::size_t requested);
    void FinishLocked();
    void CancelDrainLocked();

    PulseConnection& connection_;
    pa_stream* stream_ = nullptr;
    const std::size_t bytes_;
    const int blockAlign_;
    // Guarded by the main-loop lock.
    const std::uint8_t* data_ = nullptr;
    std::size_t written_ = 0;
    // The server's index of the next byte written (its write index), and of the running play's
    // first byte; known from the stream's creation until a Stop.
    std::int64_t streamBytes_ = 0;
    std::int64_t playStart_ = 0;
    bool indexKnown_ = true;
    XrunLog xruns_;  // noted by the main-loop thread, cleared by Play under the lock
    bool playing_ = false;
    bool corked_ = false;
    bool failed_ = false;
    pa_operation* drain_ = nullptr;  // the drain of the running play, cancelled by Stop
    pa_time_event* watch_ = nullptr;  // armed while a play runs
    std::uint64_t lastProgress_ = 0;  // microseconds of the main loop's clock
    std::function<void()> onStop_;
};
