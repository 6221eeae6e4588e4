// The play entry points of WaLink.so over the one WaLink object of the module; the record side
// is in plugins/PlayOnlyExports.cpp.
#include "plugins/PluginExports.h"
#include "plugins/wasapi/WaLink.h"

namespace {

// The object is built on the first call of an export; its destructor runs DeInit, which stops a
// playback still held.
WaLink& Link()
{
    static WaLink link;
    return link;
}

}  // namespace

std::int32_t Init(NotifyHandle notifyWindow)
{
    // A repeated Init ends the current playback and lists the endpoints anew, so earlier device
    // ids may no longer match.
    return Guarded<std::int32_t>(0, [&] { return Link().Init(notifyWindow); });
}

std::int32_t DeInit()
{
    return Guarded<std::int32_t>(0, [] { return Link().DeInit(); });
}

std::int32_t GetChannels(std::int32_t deviceId)
{
    return Guarded<std::int32_t>(0, [&] { return Link().GetChannels(deviceId); });
}

std::int32_t GetPlayDeviceOf()
{
    return Guarded<std::int32_t>(0, [] { return Link().GetPlayDeviceOf(); });
}

std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return Guarded<std::int32_t>(0, [&] { return Link().GetPlayDeviceInfo(index, info); });
}

// The unnamed last argument is dropped: the link takes the channel count from the endpoint itself.
std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t)
{
    return Guarded<std::int32_t>(0, [&] { return Link().OpenWavePlay(deviceId, format); });
}

std::int32_t CloseWavePlay()
{
    return Guarded<std::int32_t>(0, [] { return Link().CloseWavePlay(); });
}

std::int32_t StartPlay(CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair)
{
    // The signal is converted into a buffer of the playback before this returns; the render thread
    // never reads the host's arrays.
    return Guarded<std::int32_t>(0, [&] { return Link().StartPlay(signal, format, channelPair); });
}

std::int32_t FinishPlay()
{
    // An owed completion message is sent within this call, before it returns.
    return Guarded<std::int32_t>(0, [] { return Link().FinishPlay(); });
}

std::int32_t Call(std::int32_t code, void* record)
{
    return Guarded<std::int32_t>(0, [&] { return Link().Call(code, record); });
}

std::int32_t PlayFinished()
{
    return Guarded<std::int32_t>(0, [] { return Link().PlayFinished(); });
}
