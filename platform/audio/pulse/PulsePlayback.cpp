#include "platform/audio/pulse/PulsePlayback.h"

#include "platform/audio/StuckThreads.h"

#include <pulse/pulseaudio.h>
#include <pulse/rtclock.h>

#include <algorithm>
#include <chrono>

namespace {

constexpr const char* kClientName = "Quon6";
constexpr const char* kDefaultSinkDescription = "Default output";
// Server-side buffer of a stream: short, so a stop is heard at once and the end comes soon
// after the last byte.
constexpr unsigned kTargetMicroseconds = 100000;
constexpr pa_usec_t kWatchMicroseconds = 250000;
constexpr auto kStallMicroseconds =
    static_cast<pa_usec_t>(std::chrono::duration_cast<std::chrono::microseconds>(kStreamStallLimit).count());

// Holds the main-loop lock for a scope.
class LoopLock {
public:
    explicit LoopLock(pa_threaded_mainloop* loop) : loop_(loop) { pa_threaded_mainloop_lock(loop_); }
    ~LoopLock() { pa_threaded_mainloop_unlock(loop_); }
    LoopLock(const LoopLock&) = delete;
    LoopLock& operator=(const LoopLock&) = delete;

private:
    pa_threaded_mainloop* loop_;
};

void SignalLoop(pa_threaded_mainloop* loop) { pa_threaded_mainloop_signal(loop, 0); }

void OnContextState(pa_context*, void* loop) { SignalLoop(static_cast<pa_threaded_mainloop*>(loop)); }

pa_sample_format_t PulseFormat(SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8: return PA_SAMPLE_U8;
    case SampleKind::S16: return PA_SAMPLE_S16LE;
    case SampleKind::S24: return PA_SAMPLE_S24LE;
    case SampleKind::S32: return PA_SAMPLE_S32LE;
    case SampleKind::F32: return PA_SAMPLE_FLOAT32LE;
    }
    return PA_SAMPLE_INVALID;
}

// Waits, lock held, until the operation is done; unreferences it.
void WaitFor(pa_threaded_mainloop* loop, pa_operation* op)
{
    if (!op)
        return;
    while (pa_operation_get_state(op) == PA_OPERATION_RUNNING)
        pa_threaded_mainloop_wait(loop);
    pa_operation_unref(op);
}

struct SinkListing {
    pa_threaded_mainloop* loop;
    std::vector<PulseSink> sinks;
};

void OnSinkInfo(pa_context*, const pa_sink_info* info, int eol, void* userdata)
{
    auto* listing = static_cast<SinkListing*>(userdata);
    if (eol == 0 && info)
        listing->sinks.push_back({info->name ? info->name : "", info->description ? info->description : ""});
    if (eol != 0)
        SignalLoop(listing->loop);
}

}  // namespace

std::vector<PulseSink> ListPulseSinks()
{
    const std::unique_ptr<PulseConnection> connection = PulseConnection::Connect();
    if (!connection)
        return {};
    SinkListing listing{connection->loop(), {{"", kDefaultSinkDescription}}};
    LoopLock lock(connection->loop());
    WaitFor(connection->loop(), pa_context_get_sink_info_list(connection->context(), &OnSinkInfo, &listing));
    return listing.sinks;
}

std::unique_ptr<PulseConnection> PulseConnection::Connect()
{
    std::unique_ptr<PulseConnection> c(new PulseConnection);
    c->loop_ = pa_threaded_mainloop_new();
    if (!c->loop_)
        return nullptr;
    c->context_ = pa_context_new(pa_threaded_mainloop_get_api(c->loop_), kClientName);
    if (!c->context_)
        return nullptr;
    pa_context_set_state_callback(c->context_, &OnContextState, c->loop_);
    if (pa_context_connect(c->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0 ||
        pa_threaded_mainloop_start(c->loop_) < 0)
        return nullptr;
    LoopLock lock(c->loop_);
    for (;;) {
        const pa_context_state_t state = pa_context_get_state(c->context_);
        if (state == PA_CONTEXT_READY)
            return c;
        if (!PA_CONTEXT_IS_GOOD(state))
            return nullptr;  // unlocked before the destructor stops the loop
        pa_threaded_mainloop_wait(c->loop_);
    }
}

PulseConnection::~PulseConnection()
{
    if (loop_)
        pa_threaded_mainloop_stop(loop_);
    if (context_) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
    }
    if (loop_)
        pa_threaded_mainloop_free(loop_);
}

std::unique_ptr<PulseBuffer> PulseBuffer::Create(PulseConnection& connection, const std::string& sink,
                                                 const StreamFormat& format, std::size_t bytes)
{
    pa_sample_spec spec{};
    spec.format = PulseFormat(format.kind);
    spec.rate = static_cast<std::uint32_t>(format.sampleRate);
    spec.channels = static_cast<std::uint8_t>(format.channels);
    pa_channel_map map{};
    if (format.channels <= 0 || static_cast<unsigned>(format.channels) > PA_CHANNELS_MAX || !pa_sample_spec_valid(&spec) ||
        !pa_channel_map_init_extend(&map, spec.channels, PA_CHANNEL_MAP_WAVEEX))
        return nullptr;
    std::unique_ptr<PulseBuffer> buffer(new PulseBuffer(connection, bytes, format.blockAlign));
    pa_threaded_mainloop* loop = connection.loop();
    LoopLock lock(loop);
    // A connection whose server has gone away takes no new stream.
    if (pa_context_get_state(connection.context()) != PA_CONTEXT_READY)
        return nullptr;
    buffer->stream_ = pa_stream_new(connection.context(), "Playback", &spec, &map);
    if (!buffer->stream_)
        return nullptr;
    pa_stream_set_state_callback(buffer->stream_, &PulseBuffer::OnState, buffer.get());
    pa_stream_set_write_callback(buffer->stream_, &PulseBuffer::OnWrite, buffer.get());
    pa_stream_set_underflow_callback(buffer->stream_, &PulseBuffer::OnUnderflow, buffer.get());
    pa_stream_set_overflow_callback(buffer->stream_, &PulseBuffer::OnOverflow, buffer.get());
    pa_buffer_attr attr{};
    attr.maxlength = static_cast<std::uint32_t>(-1);
    attr.tlength = static_cast<std::uint32_t>(pa_usec_to_bytes(kTargetMicroseconds, &spec));
    attr.prebuf = static_cast<std::uint32_t>(-1);
    attr.minreq = static_cast<std::uint32_t>(-1);
    attr.fragsize = static_cast<std::uint32_t>(-1);
    // Corked until the first play.
    const auto flags = static_cast<pa_stream_flags_t>(PA_STREAM_START_CORKED | PA_STREAM_ADJUST_LATENCY);
    if (pa_stream_connect_playback(buffer->stream_, sink.empty() ? nullptr : sink.c_str(), &attr, flags, nullptr,
                                   nullptr) < 0)
        return nullptr;
    buffer->corked_ = true;
    for (;;) {
        const pa_stream_state_t state = pa_stream_get_state(buffer->stream_);
        if (state == PA_STREAM_READY)
            return buffer;
        if (!PA_STREAM_IS_GOOD(state))
            return nullptr;
        pa_threaded_mainloop_wait(loop);
    }
}

PulseBuffer::~PulseBuffer()
{
    if (!stream_)
        return;
    LoopLock lock(connection_.loop());
    CancelDrainLocked();
    if (watch_)
        pa_threaded_mainloop_get_api(connection_.loop())->time_free(watch_);
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_overflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_state_callback(stream_, nullptr, nullptr);
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
}

bool PulseBuffer::Play(const std::uint8_t* data, std::function<void()> onStop)
{
    LoopLock lock(connection_.loop());
    if (playing_ || pa_stream_get_state(stream_) != PA_STREAM_READY)
        return false;
    data_ = data;
    written_ = 0;
    playStart_ = streamBytes_;
    xruns_.Clear();
    playing_ = true;
    failed_ = false;  // a stream that stalled once and answers again plays again
    onStop_ = std::move(onStop);
    WatchLocked();
    if (corked_) {
        if (pa_operation* op = pa_stream_cork(stream_, 0, nullptr, nullptr))
            pa_operation_unref(op);
        corked_ = false;
    }
    // The server asks for more only after it has taken what it asked for before: the first
    // block goes out now.
    FillLocked(pa_stream_writable_size(stream_));
    return true;
}

void PulseBuffer::OnWrite(pa_stream*, std::size_t requested, void* self)
{
    static_cast<PulseBuffer*>(self)->FillLocked(requested);
}

void PulseBuffer::FillLocked(std::size_t requested)
{
    if (!playing_ || !data_ || requested == static_cast<std::size_t>(-1))
        return;
    if (requested > 0)
        lastProgress_ = pa_rtclock_now();  // the server takes data: it runs
    const std::size_t n = std::min(requested, bytes_ - written_);
    if (n > 0 && pa_stream_write(stream_, data_ + written_, n, nullptr, 0, PA_SEEK_RELATIVE) == 0) {
        written_ += n;
        streamBytes_ += static_cast<std::int64_t>(n);
    }
    if (written_ == bytes_ && !drain_)
        drain_ = pa_stream_drain(stream_, &PulseBuffer::OnDrained, this);
}

void PulseBuffer::OnDrained(pa_stream*, int success, void* self)
{
    auto* buffer = static_cast<PulseBuffer*>(self);
    pa_operation_unref(buffer->drain_);
    buffer->drain_ = nullptr;
    if (success && buffer->playing_)
        buffer->FinishLocked();
}

// A stream that leaves the good states has failed: a server that dies fails its context and with
// it every stream, a sink that goes away kills its streams. Neither completes the drain, so the
// play ends here. Also wakes Create, which waits for the stream to become ready.
void PulseBuffer::OnState(pa_stream* stream, void* self)
{
    auto* buffer = static_cast<PulseBuffer*>(self);
    SignalLoop(buffer->connection_.loop());
    if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream)))
        return;
    buffer->failed_ = true;
    buffer->CancelDrainLocked();
    if (buffer->playing_)
        buffer->FinishLocked();
}

// The server ran out of this stream's data at its index (where its read index met its write
// index): everything written before had been played, and what comes later plays late. At the
// end of a play, before the drain completes, it reports the same at the play's last byte.
void PulseBuffer::OnUnderflow(pa_stream* stream, void* self)
{
    static_cast<PulseBuffer*>(self)->NoteXrunLocked(pa_stream_get_underflow_index(stream));
}

// The server dropped data it had no room for (never asked for it): the signal lost it where
// written so far, as far as this side can tell.
void PulseBuffer::OnOverflow(pa_stream*, void* self)
{
    auto* buffer = static_cast<PulseBuffer*>(self);
    buffer->NoteXrunLocked(buffer->streamBytes_);
}

void PulseBuffer::NoteXrunLocked(std::int64_t streamIndex)
{
    const std::int64_t offset = streamIndex - playStart_;
    if (!playing_ || !indexKnown_ || streamIndex < 0 || offset < 0 || offset >= static_cast<std::int64_t>(bytes_))
        return;
    xruns_.Note(static_cast<std::uint64_t>(offset / std::max(blockAlign_, 1)));
}

std::size_t PulseBuffer::Written() const
{
    LoopLock lock(connection_.loop());
    return written_;
}

bool PulseBuffer::PlacesUnderflows() const
{
    LoopLock lock(connection_.loop());
    return indexKnown_;
}

void PulseBuffer::WatchLocked()
{
    lastProgress_ = pa_rtclock_now();
    const pa_usec_t next = lastProgress_ + kWatchMicroseconds;
    if (watch_)
        pa_context_rttime_restart(connection_.context(), watch_, next);
    else
        watch_ = pa_context_rttime_new(connection_.context(), next, &PulseBuffer::OnWatch, this);
}

void PulseBuffer::OnWatch(pa_mainloop_api*, pa_time_event* event, const struct timeval*, void* self)
{
    auto* buffer = static_cast<PulseBuffer*>(self);
    if (!buffer->playing_)
        return;  // armed again by the next play
    const pa_usec_t now = pa_rtclock_now();
    if (now - buffer->lastProgress_ < kStallMicroseconds) {
        pa_context_rttime_restart(buffer->connection_.context(), event, now + kWatchMicroseconds);
        return;
    }
    buffer->failed_ = true;
    buffer->CancelDrainLocked();
    buffer->FinishLocked();
}

void PulseBuffer::CancelDrainLocked()
{
    if (!drain_)
        return;
    pa_operation_cancel(drain_);
    pa_operation_unref(drain_);
    drain_ = nullptr;
}

void PulseBuffer::FinishLocked()
{
    playing_ = false;
    data_ = nullptr;
    auto onStop = std::move(onStop_);
    onStop_ = nullptr;
    if (onStop)
        onStop();
}

void PulseBuffer::Stop()
{
    LoopLock lock(connection_.loop());
    if (!playing_)
        return;
    CancelDrainLocked();
    if (pa_operation* op = pa_stream_cork(stream_, 1, nullptr, nullptr))
        pa_operation_unref(op);
    if (pa_operation* op = pa_stream_flush(stream_, nullptr, nullptr))
        pa_operation_unref(op);
    indexKnown_ = false;  // the server's write index moves back to its read index, unknown here
    corked_ = true;
    FinishLocked();
}

bool PulseBuffer::Playing() const
{
    LoopLock lock(connection_.loop());
    return playing_;
}

bool PulseBuffer::Failed() const
{
    LoopLock lock(connection_.loop());
    return failed_;
}

std::uint32_t PulseBuffer::index() const
{
    LoopLock lock(connection_.loop());
    return pa_stream_get_index(stream_);
}
