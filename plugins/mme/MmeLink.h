#pragma once
// The general-purpose wave devices as a device plug-in: one play stream and one record stream,
// each a single buffer that holds the whole signal or recording. The wave layer posts the
// completion messages (MM_WOM_DONE, MM_WIM_DATA) to the notify handle given to Init; this class
// creates no thread. Every member runs on the host's user-interface thread.
#include "platform/audio/wave/WaveApi.h"
#include "plugins/PluginApi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// The behaviour this layer gives: multichannel devices with an extensible layout, channel pairs
// chosen freely, as systems of major version 6 and later.
constexpr int kMmeSystemMajorVersion = 6;

class MmeLink {
public:
    explicit MmeLink(int systemMajorVersion = kMmeSystemMajorVersion);
    ~MmeLink();
    MmeLink(const MmeLink&) = delete;
    MmeLink& operator=(const MmeLink&) = delete;

    std::int32_t Init(NotifyHandle window);
    // kCallStopPromptly: the streams open now stop without waiting for a slow device (see
    // WaveStopPromptly). kCallDriverNotAnswering: whether an open of the device still waits for
    // its sound server. kCallStreamDropouts: the xruns of the last playback and recording
    // (StreamDropouts). Other codes do nothing. Returns 0.
    std::int32_t Call(std::int32_t code, void* record);
    // Closes any open stream (ending the layer's threads) and empties the device lists.
    std::int32_t DeInit();
    std::int32_t GetPlayDeviceOf() const { return static_cast<std::int32_t>(playList_.size()); }
    std::int32_t GetRecDeviceOf() const { return static_cast<std::int32_t>(recList_.size()); }
    std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info) const;
    std::int32_t GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info) const;
    std::int32_t GetChannels(std::int32_t deviceId) const;

    std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible);
    std::int32_t CloseWavePlay();
    std::int32_t StartPlay(const CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair);
    std::int32_t FinishPlay();
    std::int32_t PlayFinished();

    std::int32_t OpenWaveRec(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible);
    std::int32_t CloseWaveRec();
    std::int32_t StartRec(std::int32_t frames);
    std::int32_t FinishRec();
    CWaveformData* RecFinished();

    // Whether a play or record buffer is held (for tests: none once both sides are closed).
    bool HoldsBuffers() const { return play_.bytes != nullptr || rec_.bytes != nullptr; }

private:
    struct Device {
        std::string name;  // at most 31 characters
        int channels = 2;
    };
    using DeviceList = std::vector<Device>;
    struct Buffer {
        std::unique_ptr<std::uint8_t[]> bytes;
        WaveHeader header;
    };

    static DeviceList ReadDevices(bool output, int systemMajorVersion);
    static std::int32_t FillInfo(const DeviceList& list, std::uint32_t index, std::int32_t flags, DeviceInfo* info);
    // The frame width an open on list entry deviceId + 1 tries first with the extensible layout.
    int ExtensibleChannels(const DeviceList& list, std::int32_t deviceId, const AudioFormat& format) const;
    void ForceClosePlay();
    void ForceCloseRec();
    // Takes the xruns of the open streams, which their closing forgets.
    void KeepXruns();

    const int version_;
    NotifyHandle window_ = nullptr;
    DeviceList playList_;
    DeviceList recList_;

    WaveOutHandle out_ = nullptr;
    int playWidth_ = 0;  // channels of a play frame
    Buffer play_;
    XrunSnapshot playXruns_;  // of the last playback, taken from its stream before it closes

    WaveInHandle in_ = nullptr;
    AudioFormat recFormat_;
    int recWidth_ = 0;
    Buffer rec_;
    std::uint32_t recordedBytes_ = 0;
    XrunSnapshot recXruns_;
};
