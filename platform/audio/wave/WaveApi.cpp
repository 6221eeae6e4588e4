// The handle functions of the wave layer: device queries, and the streams behind the handles.
#include "platform/audio/wave/WaveApi.h"

#include "platform/audio/StuckThreads.h"
#include "platform/audio/wave/AlsaPcm.h"
#include "platform/audio/wave/AlsaStream.h"
#include "platform/audio/wave/VirtualLoopback.h"
#include "platform/audio/wave/WaveDeviceList.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>

namespace {

using Direction = WaveStream::Direction;

// Guards the map, not the streams in it: With and Close go on using a stream after the lock is
// released, so no other call on a handle may overlap its Close.
std::mutex g_streamsMutex;
// The key is the stream's own address, which is also the handle given out, so Find can check a
// handle without dereferencing it.
std::map<const void*, std::unique_ptr<WaveStream>> g_streams;  // keyed by handle

WaveStream* Find(const void* handle, Direction direction)
{
    std::lock_guard lock(g_streamsMutex);
    const auto it = g_streams.find(handle);
    // A handle of the other direction counts as unknown: a play stream passed to WaveInReset gives
    // InvalidHandle.
    if (it == g_streams.end() || it->second->direction() != direction)
        return nullptr;
    return it->second.get();
}

WaveResult GetCaps(Direction direction, int deviceId, WaveDeviceCaps* caps)
{
    if (!caps)
        return WaveResult::InvalidParam;
    WaveDeviceEntry e;
    if (!FindWaveDevice(direction, deviceId, &e))
        return WaveResult::BadDeviceId;
    std::memset(caps, 0, sizeof *caps);
    // The zeroed last byte ends the name when it is cut: of 40 characters the first 31 are kept.
    std::strncpy(caps->name, e.name.c_str(), sizeof caps->name - 1);
    caps->channels = static_cast<std::uint16_t>(e.channels);
    return WaveResult::Ok;
}

WaveResult Open(Direction direction, const void** handle, int deviceId, const WaveFormatEx* format,
                NotifyHandle window)
{
    if (!handle)
        return WaveResult::InvalidParam;
    StreamFormat f;
    // The format is checked before the device, so a call with both wrong reports BadFormat.
    if (!ParseWaveFormat(format, &f))
        return WaveResult::BadFormat;
    WaveDeviceEntry e;
    if (!FindWaveDevice(direction, deviceId, &e))
        return WaveResult::BadDeviceId;
    std::unique_ptr<WaveStream> stream;
    const WaveResult r = e.isVirtual ? OpenVirtualStream(direction, f, window, &stream)
                                     : OpenAlsaStream(e.pcmName, direction, f, window, &stream);
    if (r != WaveResult::Ok)
        return r;
    *handle = stream.get();
    std::lock_guard lock(g_streamsMutex);
    // std::move is just a cast at this point; the pointer moves inside emplace, after get() has
    // been read for the key.
    g_streams.emplace(stream.get(), std::move(stream));
    return WaveResult::Ok;
}

// Refuses while buffers are queued and leaves the stream open, so a caller that wants to stop
// early calls Reset first. Shutdown runs without the map lock, so waiting for a stream's thread
// does not hold up other users of the map.
WaveResult Close(const void* handle, Direction direction)
{
    WaveStream* s = Find(handle, direction);
    if (!s)
        return WaveResult::InvalidHandle;
    if (s->HasQueuedBuffers())
        return WaveResult::StillPlaying;
    const bool ended = s->Shutdown();
    std::unique_ptr<WaveStream> closed;
    {
        std::lock_guard lock(g_streamsMutex);
        const auto it = g_streams.find(handle);
        // Taken out before the erase so that the stream's destructor does not run under the map
        // lock.
        closed = std::move(it->second);
        g_streams.erase(it);
    }
    // A stream whose thread is stuck in the device is destroyed once that thread comes back, by
    // a thread of its own. Its buffers have all been returned: it sends no message any more.
    if (!ended)
        RunWithin([stream = std::move(closed)]() mutable { stream.reset(); }, std::chrono::milliseconds(0));
    // If the shutdown ended, closed still owns the stream and destroys it on return.
    return WaveResult::Ok;
}

// Runs fn on the stream behind the handle, or gives InvalidHandle without calling it. The map lock
// is released by then, so a Reset that waits for its thread does not block the map.
template <typename Fn>
WaveResult With(const void* handle, Direction direction, Fn fn)
{
    WaveStream* s = Find(handle, direction);
    return s ? fn(*s) : WaveResult::InvalidHandle;
}

WaveResult GetXruns(const void* handle, Direction direction, XrunSnapshot* xruns)
{
    // Checked before the handle: a null pointer together with a bad handle gives InvalidParam.
    if (!xruns)
        return WaveResult::InvalidParam;
    return With(handle, direction, [&](WaveStream& s) {
        *xruns = s.Xruns();
        return WaveResult::Ok;
    });
}

}  // namespace

bool WaveDeviceNotAnswering(bool output, int deviceId)
{
    WaveDeviceEntry e;
    // An unknown id gives false, and so does the virtual device, which has no PCM to ask about.
    return FindWaveDevice(output ? Direction::Out : Direction::In, deviceId, &e) && !e.isVirtual &&
           AlsaPcmNotAnswering(e.pcmName);
}

unsigned WaveOutDeviceCount() { return WaveDeviceCount(Direction::Out); }
unsigned WaveInDeviceCount() { return WaveDeviceCount(Direction::In); }

WaveResult WaveOutGetCaps(int deviceId, WaveDeviceCaps* caps) { return GetCaps(Direction::Out, deviceId, caps); }
WaveResult WaveInGetCaps(int deviceId, WaveDeviceCaps* caps) { return GetCaps(Direction::In, deviceId, caps); }

WaveResult WaveOutOpen(WaveOutHandle* handle, int deviceId, const WaveFormatEx* format, NotifyHandle window)
{
    if (!handle)
        return WaveResult::InvalidParam;
    const void* h = nullptr;
    const WaveResult r = Open(Direction::Out, &h, deviceId, format, window);
    // The caller's handle is written on success alone; a failed open leaves it as it was.
    if (r == WaveResult::Ok)
        *handle = static_cast<WaveOutHandle>(const_cast<void*>(h));
    return r;
}

WaveResult WaveOutPrepareHeader(WaveOutHandle handle, WaveHeader* header)
{
    return With(handle, Direction::Out, [&](WaveStream& s) { return s.Prepare(header); });
}

WaveResult WaveOutWrite(WaveOutHandle handle, WaveHeader* header)
{
    return With(handle, Direction::Out, [&](WaveStream& s) { return s.Queue(header); });
}

WaveResult WaveOutReset(WaveOutHandle handle)
{
    // Once this has returned the queued buffers, Close no longer answers StillPlaying.
    return With(handle, Direction::Out, [](WaveStream& s) { return s.Reset(); });
}

WaveResult WaveOutGetPosition(WaveOutHandle handle, WavePosition* position)
{
    return With(handle, Direction::Out, [&](WaveStream& s) { return s.GetPosition(position); });
}

WaveResult WaveOutUnprepareHeader(WaveOutHandle handle, WaveHeader* header)
{
    return With(handle, Direction::Out, [&](WaveStream& s) { return s.Unprepare(header); });
}

WaveResult WaveOutClose(WaveOutHandle handle) { return Close(handle, Direction::Out); }

WaveResult WaveInOpen(WaveInHandle* handle, int deviceId, const WaveFormatEx* format, NotifyHandle window)
{
    if (!handle)
        return WaveResult::InvalidParam;
    const void* h = nullptr;
    const WaveResult r = Open(Direction::In, &h, deviceId, format, window);
    // As for output, a failed open leaves the caller's handle unchanged.
    if (r == WaveResult::Ok)
        *handle = static_cast<WaveInHandle>(const_cast<void*>(h));
    return r;
}

WaveResult WaveInPrepareHeader(WaveInHandle handle, WaveHeader* header)
{
    return With(handle, Direction::In, [&](WaveStream& s) { return s.Prepare(header); });
}

WaveResult WaveInAddBuffer(WaveInHandle handle, WaveHeader* header)
{
    return With(handle, Direction::In, [&](WaveStream& s) { return s.Queue(header); });
}

WaveResult WaveInStart(WaveInHandle handle)
{
    return With(handle, Direction::In, [](WaveStream& s) { return s.Start(); });
}

WaveResult WaveInReset(WaveInHandle handle)
{
    return With(handle, Direction::In, [](WaveStream& s) { return s.Reset(); });
}

WaveResult WaveInGetPosition(WaveInHandle handle, WavePosition* position)
{
    return With(handle, Direction::In, [&](WaveStream& s) { return s.GetPosition(position); });
}

WaveResult WaveInUnprepareHeader(WaveInHandle handle, WaveHeader* header)
{
    return With(handle, Direction::In, [&](WaveStream& s) { return s.Unprepare(header); });
}

WaveResult WaveInClose(WaveInHandle handle) { return Close(handle, Direction::In); }

WaveResult WaveOutGetXruns(WaveOutHandle handle, XrunSnapshot* xruns) { return GetXruns(handle, Direction::Out, xruns); }
WaveResult WaveInGetXruns(WaveInHandle handle, XrunSnapshot* xruns) { return GetXruns(handle, Direction::In, xruns); }

void WaveStopPromptly()
{
    // Held across the loop so that no Close can take a stream out of the map and destroy it while
    // it is being told.
    std::lock_guard lock(g_streamsMutex);
    for (const auto& [handle, stream] : g_streams)
        stream->StopPromptly();
}

int OpenWaveStreamCount()
{
    std::lock_guard lock(g_streamsMutex);
    // A closed stream has left the map, so one whose thread is still stuck in the device is not
    // counted.
    return static_cast<int>(g_streams.size());
}
