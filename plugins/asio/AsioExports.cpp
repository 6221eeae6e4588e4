// The entry points of AsioLink.so over the one AsioLink object of the module.
#include "plugins/PluginExports.h"
#include "plugins/asio/AsioLink.h"

namespace {

// Built on the first call of an entry point that needs it, inside that entry point's Guarded
// lambda, so a failure while building it becomes the failure value. The destructor runs DeInit,
// which closes a client the host left open.
AsioLink& Link()
{
    static AsioLink link;
    return link;
}

}  // namespace

std::int32_t Init(NotifyHandle notifyWindow)
{
    return Guarded<std::int32_t>(0, [&] { return Link().Init(notifyWindow); });
}

std::int32_t DeInit()
{
    return Guarded<std::int32_t>(0, [] { return Link().DeInit(); });
}

std::int32_t Call(std::int32_t code, void* record)
{
    return Guarded<std::int32_t>(0, [&] { return Link().Call(code, record); });
}

// Channel pairs are not chosen per stream here: the routes of Call decide.
std::int32_t GetChannels(std::int32_t) { return 0; }

std::int32_t GetPlayDeviceOf()
{
    // Each server is both a play and a record device, so GetRecDeviceOf returns this same count.
    // An exception reads as no devices.
    return Guarded<std::int32_t>(0, [] { return Link().DeviceCount(); });
}

std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return Guarded<std::int32_t>(0, [&] { return Link().GetPlayDeviceInfo(index, info); });
}

std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t)
{
    return Guarded<std::int32_t>(0, [&] { return Link().OpenWavePlay(deviceId, format); });
}

std::int32_t CloseWavePlay()
{
    return Guarded<std::int32_t>(0, [] { return Link().CloseWavePlay(); });
}

// The channel pair is ignored. AsioLink::StartPlay copies the signal's samples, so the stream does
// not read the host's waveform after this returns.
std::int32_t StartPlay(CWaveformData* signal, const AudioFormat* format, std::int32_t)
{
    return Guarded<std::int32_t>(0, [&] { return Link().StartPlay(signal, format); });
}

std::int32_t FinishPlay()
{
    return Guarded<std::int32_t>(0, [] { return Link().FinishPlay(); });
}

std::int32_t PlayFinished()
{
    return Guarded<std::int32_t>(0, [] { return Link().PlayFinished(); });
}

std::int32_t GetRecDeviceOf()
{
    return Guarded<std::int32_t>(0, [] { return Link().DeviceCount(); });
}

std::int32_t GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return Guarded<std::int32_t>(0, [&] { return Link().GetRecDeviceInfo(index, info); });
}

std::int32_t OpenWaveRec(std::int32_t deviceId, const AudioFormat* format, std::int32_t)
{
    return Guarded<std::int32_t>(0, [&] { return Link().OpenWaveRec(deviceId, format); });
}

std::int32_t CloseWaveRec()
{
    return Guarded<std::int32_t>(0, [] { return Link().CloseWaveRec(); });
}

std::int32_t StartRec(std::int32_t frames)
{
    return Guarded<std::int32_t>(0, [&] { return Link().StartRec(frames); });
}

std::int32_t FinishRec()
{
    return Guarded<std::int32_t>(0, [] { return Link().FinishRec(); });
}

// Null covers a missing recording, memory running out and an exception alike. A recording of no
// frames is still an object, with a count of 0.
CWaveformData* RecFinished()
{
    return Guarded<CWaveformData*>(nullptr, [] { return Link().RecFinished(); });
}
