#pragma once
// Wave devices: general-purpose play ("out") and record ("in") devices with a message to a notify
// handle when a buffer is done.
//
// Devices are numbered 0 .. count-1 in each direction; kWaveMapper (-1) is the system's default
// device (ALSA "default"). Device 0 of each direction is the "Virtual loop-back": a digital
// play/record pair without a sound card that returns what is played on the recording, sample for
// sample, kVirtualLoopbackLatencyFrames later. The other devices are the PCMs ALSA names in its
// hints. The list is read once (on the first query) and kept, so device numbers stay valid.
//
// A stream plays or records whole buffers described by WaveHeader records:
//   out: Open, PrepareHeader, Write (playback starts at once), ... done message,
//        UnprepareHeader, Close
//   in:  Open, PrepareHeader, AddBuffer, Start, ... done message, UnprepareHeader, Close
// Each buffer handed to a stream comes back exactly once: its header gets kWaveHeaderDone and the
// stream posts one message (MM_WOM_DONE for out, MM_WIM_DATA for in; wParam the stream's handle,
// lParam the header) to the notify handle given to Open. The message is always posted, never
// handled inside the call, also when Reset returns the buffers. A recorded buffer comes back when
// it is full or at Reset, with bytesRecorded set.
//
// Threads: the calls are meant for one thread (the user-interface thread). Each stream moves its
// samples on a thread of the layer (one per ALSA stream; one clock thread for the virtual
// loop-back), which the stream ends when it is closed. Close a stream before the code of this
// layer is unloaded.
#include "platform/audio/XrunLog.h"
#include "platform/audio/wave/WaveFormat.h"
#include "platform/notify/NotifyHandle.h"

#include <cstdint>
#include <string>
#include <vector>

enum class WaveResult {
    Ok = 0,
    BadDeviceId,    // no device of that number
    Allocated,      // the device is in use
    InvalidHandle,  // not an open stream
    NoMemory,
    InvalidParam,
    BadFormat,      // the device cannot take the format, rate or channel count
    StillPlaying,   // buffers are still queued
    Unprepared,     // the header was not prepared
    Failed,         // the device reported an error
};

constexpr int kWaveMapper = -1;

// What a device reports of itself.
struct WaveDeviceCaps {
    char name[32];          // zero-terminated, at most 31 characters
    std::uint16_t channels; // channels of the device (2 for a PCM that converts any count)
};

// One buffer of a stream. The caller owns the header and the bytes, and leaves both alone from
// Write/AddBuffer until the header is done.
struct WaveHeader {
    char* data = nullptr;
    std::uint32_t bufferLength = 0;   // bytes; only whole frames are played or recorded
    std::uint32_t bytesRecorded = 0;  // in: bytes recorded into the buffer
    std::uint32_t flags = 0;          // kWaveHeader* bits, kept by the layer
    std::uint32_t loops = 0;          // kept for the caller; buffers are played once
};
constexpr std::uint32_t kWaveHeaderDone = 0x01;
constexpr std::uint32_t kWaveHeaderPrepared = 0x02;
constexpr std::uint32_t kWaveHeaderInQueue = 0x10;

// Position of a stream: frames played (out) or recorded into buffers (in) since it was opened or
// last reset, in the unit asked for (bytes or samples; other units are answered in samples).
enum class WavePositionType : std::uint32_t { Milliseconds = 1, Samples = 2, Bytes = 4 };
struct WavePosition {
    WavePositionType type = WavePositionType::Bytes;
    std::uint32_t value = 0;
};

typedef struct WaveOutStreamTag* WaveOutHandle;
typedef struct WaveInStreamTag* WaveInHandle;

// Devices. Counts do not include the mapper; caps accept kWaveMapper.
unsigned WaveOutDeviceCount();
WaveResult WaveOutGetCaps(int deviceId, WaveDeviceCaps* caps);
unsigned WaveInDeviceCount();
WaveResult WaveInGetCaps(int deviceId, WaveDeviceCaps* caps);

// Playback.
WaveResult WaveOutOpen(WaveOutHandle* handle, int deviceId, const WaveFormatEx* format,
                       NotifyHandle window);
WaveResult WaveOutPrepareHeader(WaveOutHandle handle, WaveHeader* header);
WaveResult WaveOutWrite(WaveOutHandle handle, WaveHeader* header);
// Stops playback at once and returns every queued buffer (done, with its message); position 0.
WaveResult WaveOutReset(WaveOutHandle handle);
WaveResult WaveOutGetPosition(WaveOutHandle handle, WavePosition* position);
// StillPlaying while the buffer is queued.
WaveResult WaveOutUnprepareHeader(WaveOutHandle handle, WaveHeader* header);
// StillPlaying while buffers are queued (the stream then stays open).
WaveResult WaveOutClose(WaveOutHandle handle);

// Recording.
WaveResult WaveInOpen(WaveInHandle* handle, int deviceId, const WaveFormatEx* format,
                      NotifyHandle window);
WaveResult WaveInPrepareHeader(WaveInHandle handle, WaveHeader* header);
WaveResult WaveInAddBuffer(WaveInHandle handle, WaveHeader* header);
WaveResult WaveInStart(WaveInHandle handle);
// Stops recording and returns every queued buffer with what it holds; position 0.
WaveResult WaveInReset(WaveInHandle handle);
WaveResult WaveInGetPosition(WaveInHandle handle, WavePosition* position);
WaveResult WaveInUnprepareHeader(WaveInHandle handle, WaveHeader* header);
WaveResult WaveInClose(WaveInHandle handle);

// The virtual loop-back device.
inline constexpr const char* kVirtualLoopbackName = "Virtual loop-back";
// Frames between a frame entering the loop on the play side and leaving it on the record side.
constexpr int kVirtualLoopbackLatencyFrames = 1024;
// The loop moves this many frames at a time, at the stream's rate in real time; streams start at
// these boundaries, so the offset of a recording started before the playback is the latency
// plus a multiple of this.
int VirtualLoopbackPeriodFrames(int sampleRate);

// The xruns (see platform/audio/XrunLog.h) the stream recovered from during its current or last
// play or recording: positions in frames of it played or recorded before each. Kept across a
// reset until the next one begins.
WaveResult WaveOutGetXruns(WaveOutHandle handle, XrunSnapshot* xruns);
WaveResult WaveInGetXruns(WaveInHandle handle, XrunSnapshot* xruns);

// Streams open in this copy of the layer.
int OpenWaveStreamCount();

// The user cancelled what the streams open now are doing: their next resets (and starts) give a
// device that is slow to stop kStuckThreadWait (StuckThreads.h) instead of waiting for it as long
// as the stall rule allows; one that does not make it counts as failed.
void WaveStopPromptly();

// Whether an open of the device (output or input, by id) still waits for its sound server's
// answer (see OpenAlsaPcm): the server is stopped or hung. Asks nothing of the server.
bool WaveDeviceNotAnswering(bool output, int deviceId);

// For tests: the ALSA PCM names listed after the virtual loop-back (in both directions) instead of
// those of the hints, or the hints again after ResetWaveDevices. Takes effect on the next query.
void SetAlsaDeviceNamesForTest(const std::vector<std::string>& names);
// Forgets the device list (it is read again on the next query) and any names set for tests. No
// stream may be open.
void ResetWaveDevices();
