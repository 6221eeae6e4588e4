#pragma once
// Exclusive playback as a device plug-in (play only): the endpoints of
// platform/audio/exclusive, each playing at its native rate and channel count in the integer
// widths it takes, and in nothing else (an exclusive device does not convert), one render thread
// per playback (see WaRender.h). A playback whose device failed completes all the same and
// PlayFinished answers 0 for it, so the host tells the user. Every member runs on the host's
// user-interface thread.
#include "platform/audio/exclusive/ExclusiveEndpoints.h"
#include "plugins/PluginApi.h"
#include "plugins/wasapi/WaRender.h"

#include <cstdint>
#include <memory>
#include <vector>

class WaLink {
public:
    WaLink() = default;
    ~WaLink();
    WaLink(const WaLink&) = delete;
    WaLink& operator=(const WaLink&) = delete;

    // Lists the endpoints; an endpoint whose probe fails is left out, the others stay. 1.
    std::int32_t Init(NotifyHandle window);
    // Ends a playback (no message), forgets the endpoints; no thread is left. 0.
    std::int32_t DeInit();
    std::int32_t GetChannels(std::int32_t deviceId) const;
    std::int32_t GetPlayDeviceOf() const { return static_cast<std::int32_t>(endpoints_.size()); }
    std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info) const;
    // kCallDriverNotAnswering: whether an open of the endpoint's PCM still waits for its sound
    // server. kCallStreamDropouts: the underruns of the last playback (StreamDropouts). Other
    // codes do nothing. Returns 0.
    std::int32_t Call(std::int32_t code, void* record) const;

    // Keeps the stream format: the endpoint's native rate and channels with the width of the
    // request's format code (its channel count is not used). 0 when the request's rate is not
    // the native one or its width is not one the endpoint takes.
    std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format);
    std::int32_t CloseWavePlay();
    std::int32_t StartPlay(const CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair);
    // Stops and joins a running render thread, then sends MM_WOM_DONE if this playback still owes it.
    std::int32_t FinishPlay();
    // After MM_WOM_DONE: 0 when the device failed during the playback, else 1.
    std::int32_t PlayFinished() const;

private:
    const ExclusiveEndpoint* Endpoint(std::int32_t deviceId) const;
    // Opens and initialises the device for the stream format (with the second try at an aligned
    // period); null on failure.
    std::unique_ptr<ExclusivePcm> OpenDevice(const ExclusiveEndpoint& endpoint) const;

    NotifyHandle window_ = nullptr;
    std::vector<ExclusiveEndpoint> endpoints_;
    std::int32_t device_ = -1;
    bool open_ = false;
    StreamFormat stream_;        // of the open stream
    // Ends the playback (no message), keeping its underruns.
    void DropPlayback();

    std::unique_ptr<WaPlayback> playback_;
    XrunSnapshot playXruns_;  // of the last playback, once it has been dropped
    bool stoppedFailed_ = false;  // the playback FinishPlay ended had failed
};
