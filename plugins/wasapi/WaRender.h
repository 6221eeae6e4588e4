#pragma once
// One playback of WaLink: the converted samples, the open device and the render thread that
// feeds it one period per wake.
//
// The render thread alone touches the device and the samples once it runs. It ends after the
// signal, one period of silence and the play-out of the buffer: it closes the device, then sends
// MM_WOM_DONE to the window when the completion is still owed. A device that fails or stops
// taking frames (kExclusiveStallMilliseconds) ends it with the message sent first, marked failed,
// and then the device closed: closing a device whose sound server stopped answering waits for
// that server, and the host learns of the failure without waiting for it. A stop request
// (FinishPlay, CloseWavePlay, DeInit) ends it without a message; FinishPlay then sends the
// message itself when it is still owed. The "completion owed" flag is taken by one atomic
// exchange, so one playback gives exactly one message. A render thread that does not end within
// kStuckThreadWait of a stop request is left to end by itself, sharing the context.
#include "platform/audio/StuckThreads.h"
#include "platform/audio/exclusive/ExclusivePcm.h"
#include "platform/notify/NotifyHandle.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

struct WaRenderContext {
    std::unique_ptr<ExclusivePcm> pcm;   // initialised, the first period written, not started
    std::vector<std::uint8_t> samples;   // totalFrames frames of blockAlign bytes
    std::size_t totalFrames = 0;
    int blockAlign = 0;
    unsigned char silence = 0;
    NotifyHandle window = nullptr;
    ExclusiveWake stop;                       // this playback's stop request
    std::atomic<bool> rendering{true};        // cleared when the thread has let the device go
    std::atomic<bool> completionOwed{true};
    std::atomic<bool> failed{false};          // set before the completion of a failed playback
    // The device's underruns, at frames of the signal played before each; noted when the thread
    // lets the device go (before the completion of a playback that played out).
    XrunLog xruns;
};

// The render thread's body.
void WasapiRenderThread(WaRenderContext* context);

class WaPlayback {
public:
    // Starts the render thread on the context.
    explicit WaPlayback(std::unique_ptr<WaRenderContext> context);
    // Asks the thread to stop and joins it (within kStuckThreadWait); the completion is dropped
    // if still owed.
    ~WaPlayback();
    WaPlayback(const WaPlayback&) = delete;
    WaPlayback& operator=(const WaPlayback&) = delete;

    bool Rendering() const { return context_->rendering.load(); }
    // The device failed during this playback.
    bool Failed() const { return context_->failed.load(); }
    XrunSnapshot Xruns() const { return context_->xruns.Snapshot(); }
    // Asks the thread to stop, joins it (within kStuckThreadWait) and takes the completion: true
    // when it was still owed.
    bool StopAndTakeCompletion();

private:
    std::shared_ptr<WaRenderContext> context_;  // shared with the render thread
    BoundedThread thread_;
};
