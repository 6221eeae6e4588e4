#pragma once
// The 18 entry points as a plug-in defines them: include this in the file that defines them, so
// the compiler holds each definition to the interface. Only these functions leave the plug-in.
// Guarded runs an entry point's body so that no exception crosses the C boundary.
#include "plugins/PluginApi.h"

// No exception leaves a plug-in: a failure is the entry point's failure value.
template <typename Result, typename Fn>
Result Guarded(Result failure, Fn fn) noexcept
{
    try {
        return fn();
    } catch (...) {
        return failure;
    }
}

QUON_PLUGIN_EXPORT std::int32_t Init(NotifyHandle notifyWindow);
QUON_PLUGIN_EXPORT std::int32_t DeInit();
QUON_PLUGIN_EXPORT std::int32_t Call(std::int32_t code, void* record);
QUON_PLUGIN_EXPORT std::int32_t GetChannels(std::int32_t deviceId);
QUON_PLUGIN_EXPORT std::int32_t GetPlayDeviceOf();
QUON_PLUGIN_EXPORT std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info);
QUON_PLUGIN_EXPORT std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format,
                                             std::int32_t tryExtensible);
QUON_PLUGIN_EXPORT std::int32_t CloseWavePlay();
QUON_PLUGIN_EXPORT std::int32_t StartPlay(CWaveformData* signal, const AudioFormat* format,
                                          std::int32_t channelPair);
QUON_PLUGIN_EXPORT std::int32_t FinishPlay();
QUON_PLUGIN_EXPORT std::int32_t PlayFinished();
QUON_PLUGIN_EXPORT std::int32_t GetRecDeviceOf();
QUON_PLUGIN_EXPORT std::int32_t GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info);
QUON_PLUGIN_EXPORT std::int32_t OpenWaveRec(std::int32_t deviceId, const AudioFormat* format,
                                            std::int32_t tryExtensible);
QUON_PLUGIN_EXPORT std::int32_t CloseWaveRec();
QUON_PLUGIN_EXPORT std::int32_t StartRec(std::int32_t frames);
QUON_PLUGIN_EXPORT std::int32_t FinishRec();
QUON_PLUGIN_EXPORT CWaveformData* RecFinished();
