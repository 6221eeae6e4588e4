#include "plugins/wasapi/WaRender.h"

#include "platform/notify/NotifyMessages.h"

#include <algorithm>
#include <cstring>

namespace {

// The longest wait for one period; a device that stays silent this long is waited for again
// (until a stop request comes).
constexpr int kPeriodWaitMilliseconds = 10000;

// Waits for room for one period; false when the playback is to end without a message.
bool WaitForRoom(WaRenderContext& c)
{
    for (;;) {
        switch (c.pcm->WaitForPeriod(c.stop, kPeriodWaitMilliseconds)) {
        case ExclusiveWait::Ready: return true;
        case ExclusiveWait::TimedOut: continue;
        case ExclusiveWait::Woken:
        case ExclusiveWait::Failed: return false;
        }
    }
}

// Lets the device and the samples go; afterwards the thread touches only the flags.
void Release(WaRenderContext& c)
{
    c.pcm->Stop();
    c.pcm.reset();
    c.samples.clear();
    c.samples.shrink_to_fit();
    c.rendering = false;
}

bool Render(WaRenderContext& c)
{
    if (!c.pcm->Start())
        return false;
    const unsigned long period = c.pcm->PeriodFrames();
    const std::size_t periodBytes = period * static_cast<std::size_t>(c.blockAlign);
    std::vector<unsigned char> chunk(periodBytes);
    std::size_t pos = 0;
    while (pos < c.totalFrames) {
        if (!WaitForRoom(c))
            return false;
        const std::size_t n = std::min<std::size_t>(period, c.totalFrames - pos);
        const std::size_t bytes = n * static_cast<std::size_t>(c.blockAlign);
        std::memcpy(chunk.data(), c.samples.data() + pos * static_cast<std::size_t>(c.blockAlign), bytes);
        std::memset(chunk.data() + bytes, c.silence, periodBytes - bytes);
        if (!c.pcm->WritePeriod(chunk.data()))
            return false;
        pos += n;
    }
    // One period of silence after the signal, and the buffer played out.
    if (!WaitForRoom(c))
        return false;
    std::memset(chunk.data(), c.silence, periodBytes);
    if (!c.pcm->WritePeriod(chunk.data()))
        return false;
    const ExclusiveWait played = c.pcm->WaitUntilPlayed(c.stop, kPeriodWaitMilliseconds);
    return played == ExclusiveWait::Ready || played == ExclusiveWait::TimedOut;
}

}  // namespace

void WasapiRenderThread(WaRenderContext* context)
{
    WaRenderContext& c = *context;
    const bool completed = Render(c);
    Release(c);
    if (completed && c.completionOwed.exchange(false) && c.window)
        SendNotifyMessage(c.window, MM_WOM_DONE, 0, 0);
}

WaPlayback::WaPlayback(std::unique_ptr<WaRenderContext> context) : context_(std::move(context))
{
    thread_ = std::thread(&WasapiRenderThread, context_.get());
}

WaPlayback::~WaPlayback() { StopAndTakeCompletion(); }

bool WaPlayback::StopAndTakeCompletion()
{
    context_->stop.Set();
    if (thread_.joinable())
        thread_.join();
    return context_->completionOwed.exchange(false);
}
