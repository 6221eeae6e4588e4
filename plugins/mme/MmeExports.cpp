// The entry points of MmeLink.so over the one MmeLink object of the module.
#include "plugins/PluginExports.h"
#include "plugins/mme/MmeLink.h"

namespace {

// Created by the first entry point that runs; its destructor calls DeInit, which force-closes
// streams still open.
MmeLink& Link()
{
    static MmeLink link;
    return link;
}

}  // namespace

std::int32_t Init(NotifyHandle notifyWindow)
{
    // MmeLink::Init returns 0 as its normal result, unlike DsLink::Init, which returns 1.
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

std::int32_t GetChannels(std::int32_t deviceId)
{
    // Takes a device id, not a list index; an id outside the play list gives 0.
    return Guarded<std::int32_t>(0, [&] { return Link().GetChannels(deviceId); });
}

std::int32_t GetPlayDeviceOf()
{
    return Guarded<std::int32_t>(0, [] { return Link().GetPlayDeviceOf(); });
}

std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    // index counts from 0, but the id stored in the record is index - 1, and that id is what
    // OpenWavePlay and GetChannels expect.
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

std::int32_t StartPlay(CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair)
{
    // Needs a stream from OpenWavePlay; without one the answer is 0.
    return Guarded<std::int32_t>(0, [&] { return Link().StartPlay(signal, format, channelPair); });
}

std::int32_t FinishPlay()
{
    return Guarded<std::int32_t>(0, [] { return Link().FinishPlay(); });
}

std::int32_t PlayFinished()
{
    // Asks and releases at once: 1 means the played buffer has been freed, 0 that its header could
    // not be unprepared.
    return Guarded<std::int32_t>(0, [] { return Link().PlayFinished(); });
}

std::int32_t GetRecDeviceOf()
{
    return Guarded<std::int32_t>(0, [] { return Link().GetRecDeviceOf(); });
}

std::int32_t GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return Guarded<std::int32_t>(0, [&] { return Link().GetRecDeviceInfo(index, info); });
}

std::int32_t OpenWaveRec(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible)
{
    return Guarded<std::int32_t>(0, [&] { return Link().OpenWaveRec(deviceId, format, tryExtensible); });
}

std::int32_t CloseWaveRec()
{
    return Guarded<std::int32_t>(0, [] { return Link().CloseWaveRec(); });
}

std::int32_t StartRec(std::int32_t frames)
{
    // Takes just a frame count, as the sample format was stored by OpenWaveRec.
    return Guarded<std::int32_t>(0, [&] { return Link().StartRec(frames); });
}

std::int32_t FinishRec()
{
    // Has to come before RecFinished, which decodes the number of bytes measured here.
    return Guarded<std::int32_t>(0, [] { return Link().FinishRec(); });
}

CWaveformData* RecFinished()
{
    // The recording is handed over with no pointer kept in MmeLink; a second call without a new
    // StartRec gives null.
    return Guarded<CWaveformData*>(nullptr, [] { return Link().RecFinished(); });
}
