// The play entry points of DsLink.so over the one DsLink object of the module; the record side
// is in plugins/PlayOnlyExports.cpp.
#include "plugins/PluginExports.h"
#include "plugins/dsound/DsLink.h"

namespace {

// Created by the first entry point that runs, as a function-local static is initialised on first
// use. Its destructor calls DeInit, which joins a waiter still running; destroying a joinable
// std::thread would terminate the process.
DsLink& Link()
{
    static DsLink link;
    return link;
}

}  // namespace

std::int32_t Init(NotifyHandle notifyWindow)
{
    return Guarded<std::int32_t>(0, [&] { return Link().Init(notifyWindow); });
}

std::int32_t DeInit()
{
    // 0 is also DsLink::DeInit's normal result, so it does not tell the caller of a failure.
    return Guarded<std::int32_t>(0, [] { return Link().DeInit(); });
}

std::int32_t GetPlayDeviceOf()
{
    return Guarded<std::int32_t>(0, [] { return Link().GetPlayDeviceOf(); });
}

std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return Guarded<std::int32_t>(0, [&] { return Link().GetPlayDeviceInfo(index, info); });
}

std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible)
{
    return Guarded<std::int32_t>(0, [&] { return Link().OpenWavePlay(deviceId, format, tryExtensible); });
}

std::int32_t CloseWavePlay()
{
    return Guarded<std::int32_t>(0, [] { return Link().CloseWavePlay(); });
}

std::int32_t StartPlay(CWaveformData* signal, const AudioFormat* format, std::int32_t)
{
    // The third argument is dropped: DsLink places left and right in the first two channels of a
    // frame whatever pair is asked for.
    return Guarded<std::int32_t>(0, [&] { return Link().StartPlay(signal, format); });
}

std::int32_t FinishPlay()
{
    return Guarded<std::int32_t>(0, [] { return Link().FinishPlay(); });
}

std::int32_t Call(std::int32_t code, void* record)
{
    // The result is 0 for any code; an answer is found in record.
    return Guarded<std::int32_t>(0, [&] { return Link().Call(code, record); });
}

std::int32_t PlayFinished()
{
    return Guarded<std::int32_t>(0, [] { return Link().PlayFinished(); });
}

// The design offers no channel-pair choice on this plug-in's devices.
std::int32_t GetChannels(std::int32_t) { return 0; }

