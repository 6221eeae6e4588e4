#include "plugins/wasapi/WaRender.h"

#include "platform/notify/NotifyMessages.h"

#include <algorithm>
#include <cstring>
#include <optional>

namespace {

// How a playback's rendering ended.
enum class RenderEnd { Played, Stopped, Failed };

// Waits for room for one period: nothing when there is room, else how the playback ends. A
// device that leaves no room for kExclusiveStallMilliseconds has stopped playing: failed.
std::optional<RenderEnd> WaitForRoom(WaRenderContext& c)
{
    switch (c.pcm->WaitForPeriod(c.stop, kExclusiveStallMilliseconds)) {
    case ExclusiveWait::Ready: return std::nullopt;
    case ExclusiveWait::Woken: return RenderEnd::Stopped;
    case ExclusiveWait::TimedOut:
    case ExclusiveWait::Failed: break;
    }
    return RenderEnd::Failed;
}

// Lets the device and the samples go, keeping its underruns as frames of the signal (which began
// after signalStart frames of silence); afterwards the thread touches only the flags.
void Release(WaRenderContext& c, std::uint64_t signalStart)
{
    for (const std::uint64_t frame : c.pcm->Xruns().Snapshot().frames)
        c.xruns.Note(frame - std::min(frame, signalStart));
    c.pcm->Stop();
    c.pcm.reset();
    c.samples.clear();
    c.samples.shrink_to_fit();
    c.rendering = false;
}

RenderEnd Render(WaRenderContext& c)
{
    if (!c.pcm->Start())
        return RenderEnd::Failed;
    const unsigned long period = c.pcm->PeriodFrames();
    const std::size_t periodBytes = period * static_cast<std::size_t>(c.blockAlign);
    std::vector<unsigned char> chunk(periodBytes);
    std::size_t pos = 0;
    while (pos < c.totalFrames) {
        if (const auto end = WaitForRoom(c))
            return *end;
        const std::size_t n = std::min<std::size_t>(period, c.totalFrames - pos);
        const std::size_t bytes = n * static_cast<std::size_t>(c.blockAlign);
        std::memcpy(chunk.data(), c.samples.data() + pos * static_cast<std::size_t>(c.blockAlign), bytes);
        std::memset(chunk.data() + bytes, c.silence, periodBytes - bytes);
        if (!c.pcm->WritePeriod(chunk.data()))
            return RenderEnd::Failed;
        pos += n;
    }
    // One period of silence after the signal, and the buffer played out.
    if (const auto end = WaitForRoom(c))
        return *end;
    std::memset(chunk.data(), c.silence, periodBytes);
    if (!c.pcm->WritePeriod(chunk.data()))
        return RenderEnd::Failed;
    switch (c.pcm->WaitUntilPlayed(c.stop, kExclusiveStallMilliseconds)) {
    case ExclusiveWait::Woken: return RenderEnd::Stopped;
    case ExclusiveWait::Failed: return RenderEnd::Failed;
    case ExclusiveWait::Ready:
    case ExclusiveWait::TimedOut: break;  // what is left is at most a buffer: played
    }
    return RenderEnd::Played;
}

void Complete(WaRenderContext& c)
{
    if (c.completionOwed.exchange(false) && c.window)
        SendNotifyMessage(c.window, MM_WOM_DONE, 0, 0);
}

}  // namespace

void WasapiRenderThread(WaRenderContext* context)
{
    WaRenderContext& c = *context;
    const std::uint64_t signalStart = c.pcm->FramesWritten();
    const RenderEnd end = Render(c);
    if (end == RenderEnd::Failed) {
        c.failed = true;
        Complete(c);
    }
    Release(c, signalStart);
    if (end == RenderEnd::Played)
        Complete(c);
    // Stopped: FinishPlay sends the message when it is still owed.
}

WaPlayback::WaPlayback(std::unique_ptr<WaRenderContext> context) : context_(std::move(context))
{
    thread_ = BoundedThread([context = context_] { WasapiRenderThread(context.get()); });
}

WaPlayback::~WaPlayback() { StopAndTakeCompletion(); }

bool WaPlayback::StopAndTakeCompletion()
{
    context_->stop.Set();
    thread_.JoinWithin(kStuckThreadWait);
    return context_->completionOwed.exchange(false);
}
