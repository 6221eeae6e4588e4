#pragma once
// The binary interface between the program and its device plug-ins.
//
// A plug-in is a shared object that exports exactly the 18 functions below with C linkage. The
// program binds all of them by name and ignores a file that lacks any one. Records cross by
// pointer and are only read or filled during the call; all integers are 32-bit, records have no
// padding. Results are 1 for success and 0 for failure unless said otherwise.
//
// Calling order the plug-ins rely on (all calls on the program's user-interface thread):
// 1. Init once, then GetPlayDeviceInfo for each index below GetPlayDeviceOf, each with a record
//    the host has zeroed, and likewise for the record devices.
// 2. Loop-back run: OpenWaveRec, OpenWavePlay, StartRec, StartPlay. On MM_WOM_DONE the host calls
//    PlayFinished, CloseWavePlay and FinishRec; on MM_WIM_DATA, RecFinished and CloseWaveRec.
// 3. Playback only: OpenWavePlay, StartPlay; on MM_WOM_DONE PlayFinished and CloseWavePlay (or,
//    while a calibration signal loops, StartPlay again).
// 4. Recording only: OpenWaveRec, StartRec; on MM_WIM_DATA FinishRec, RecFinished, CloseWaveRec.
// 5. Cancel: Call(kCallStopPromptly) to the plug-ins of the run's devices, then FinishPlay
//    (FinishRec when only recording); the completion message follows.
// 6. FinishRec always precedes RecFinished.
// 7. Both directions may be open at once on one plug-in.
// 8. DeInit before the plug-in is unloaded: every thread of the plug-in has ended when it returns.
//
// Completion: the plug-in notifies the handle given to Init with MM_WOM_DONE when playback has
// ended or was stopped, and MM_WIM_DATA when recording has, exactly once per started stream. A
// message sent from the user-interface thread inside FinishPlay/FinishRec is handled nested in
// that call; the plug-in updates its own state before sending and touches none after it, so the
// host may close the stream from the handler.
//
// Device failure during a run (the device or its sound server went away): the plug-in ends each
// running stream with its completion message, promptly and without waiting on the host, and then
// reports the failure where the host looks for it: PlayFinished returns 0 for the playback,
// FinishRec returns 0 for the recording. The host then ends the run and tells the user once that
// the device failed; it does not analyse the recording.
//
// Ownership: StartPlay copies or converts the signal before it returns; the signal stays the
// host's. RecFinished builds the recording with the plug-in's own copy of CWaveformData; the host
// owns it and deletes it through its virtual destructor, which runs the plug-in's code.
#include "core/AudioFormat.h"
#include "core/WaveformData.h"
#include "platform/notify/NotifyHandle.h"
#include "platform/notify/NotifyMessages.h"

#include <cstdint>

// One play or record device, 1164 bytes.
struct DeviceInfo {
    std::int32_t pluginIndex;   // written by the host before the plug-in fills the rest
    char displayName[512];      // the plug-in appends its prefix and the device name
    char deviceName[512];       // the plug-in appends the device name
    std::int32_t sampleFormats[16];  // format codes the device offers, ended by 0
    std::int32_t sampleRates[16];    // rates in Hz the device offers, ended by 0
    std::int32_t deviceId;      // what OpenWavePlay, OpenWaveRec and GetChannels take
    std::int32_t featureFlags;  // kDeviceHas* bits
};
static_assert(sizeof(DeviceInfo) == 1164, "DeviceInfo is part of the plug-in interface");

// Properties dialog and channel routing through Call.
constexpr std::int32_t kDeviceHasProperties = 1;
// Play device whose output channel pair can be chosen (the host asks GetChannels).
constexpr std::int32_t kDeviceHasChannelPairs = 2;
// Play device whose bit depth and sample rate can be chosen.
constexpr std::int32_t kDeviceHasFormatChoice = 4;

// Channel pair of StartPlay: 0 = channels 1-2, 1 = 3-4, 2 = 5-6, 3 = 7-8.
constexpr std::int32_t kDefaultChannelPair = -1;  // channels 1-2

// Call codes 1 to 7 and 9 are those of the plug-in with a properties window
// (kDeviceHasProperties); the others ignore them. Call returns 0 for every code; codes 5 to 7 and
// 10 do nothing with a null record. Every plug-in may get kCallStopPromptly and
// kCallStreamDropouts.
constexpr std::int32_t kCallOpenDriver = 1;     // AsioOpenRequest: one more user of the driver
constexpr std::int32_t kCallReleaseDriver = 2;  // no record: one user fewer
constexpr std::int32_t kCallDriverReport = 3;   // AsioReportRequest
constexpr std::int32_t kCallControlPanel = 4;   // no record: the driver's own settings window
constexpr std::int32_t kCallChannelList = 5;    // AsioChannelList
constexpr std::int32_t kCallGetRoutes = 6;      // AsioChannelRoute
constexpr std::int32_t kCallSetRoutes = 7;      // AsioChannelRoute
// Sent by the host to the plug-ins of the run's devices when the user cancels, before FinishPlay
// or FinishRec (no record): a plug-in whose stops wait for a slow device may give the device a
// short time only, as one that does not answer. The wave-device plug-in acts on it; the others
// ignore it.
constexpr std::int32_t kCallStopPromptly = 8;
// DeviceAnswerRequest: whether the device's server has left an open waiting for its answer
// (stopped or hung). Asks nothing of the server. Any plug-in may answer it; one that does not
// leaves notAnswering 0.
constexpr std::int32_t kCallDriverNotAnswering = 9;

// StreamDropouts: the xruns (underruns of a playback, overruns of a recording) that the plug-in's
// last playback and last recording recovered from, running or since ended and closed, each at
// its position: the frames of the signal played, or of the recording recorded, before it. The
// signal may have gapped or shifted there. Every plug-in may get it; the host zeroes the record
// first, so a plug-in that cannot know (or ignores the code) answers none. Asks nothing of a
// device or server.
constexpr std::int32_t kCallStreamDropouts = 10;

// DeviceAnswerRequest (deviceId and recordDevice ignored): whether the plug-in's last Init could
// not reach a sound server whose devices it lists (refused, or given up on), so its lists lack
// them. The host then lists the plug-in again later, and the devices appear once the server
// answers. Asks nothing of the server. A plug-in that ignores it leaves notAnswering 0.
constexpr std::int32_t kCallListNotAnswered = 11;

// Positions kept per direction; the counts go on past it (what lies beyond the last position kept
// comes after it).
constexpr int kMaxStreamDropouts = 16;
struct StreamDropouts {
    std::int32_t playCount;    // written: xruns of the playback
    std::int32_t recordCount;  // written: xruns of the recording
    std::int32_t playFrames[kMaxStreamDropouts];    // the first positions, in order
    std::int32_t recordFrames[kMaxStreamDropouts];
};
static_assert(sizeof(StreamDropouts) == 8 + 8 * kMaxStreamDropouts, "StreamDropouts is part of the plug-in interface");

struct DeviceAnswerRequest {
    std::int32_t deviceId = 0;
    std::int32_t notAnswering = 0;  // written: 1 when the server does not answer, else 0
    std::int32_t recordDevice = 0;  // 1: the record device of that id, 0: the play device
};

struct AsioOpenRequest {
    std::int32_t driverIndex;  // the device id
    std::int32_t sampleRate;
};

// The report text: kAsioReportChars characters including the terminator.
constexpr int kAsioReportChars = 8192;
struct AsioReportRequest {
    std::int32_t driverIndex;
    char* text;
};

// The driver's channels: word 1 the input count, word 2 the output count (at most 32 each),
// words 3.. the addresses of the inputs' zero-terminated names, words 259.. the outputs'. The
// names stay valid until the driver is opened again or the plug-in is unloaded. Word 0 carries
// nothing. Words are pointer-sized.
constexpr int kAsioMaxChannels = 32;
constexpr int kAsioFirstInputName = 3;
constexpr int kAsioFirstOutputName = 259;
struct AsioChannelList {
    std::uintptr_t words[515];
};

// Channel routes: the input channels recorded as left and right, the output channels the left
// and right signal play on, each a channel index of the driver. Word 0 carries nothing.
struct AsioChannelRoute {
    std::int32_t unused = 0;
    std::int32_t inputChannel1 = 0;
    std::int32_t inputChannel2 = 1;
    std::int32_t outputChannel1 = 0;
    std::int32_t outputChannel2 = 1;
};
static_assert(sizeof(AsioChannelRoute) == 20, "AsioChannelRoute is part of the plug-in interface");

// A route that names none of a driver's `count` channels (-1 included) falls back to the
// default channel of its side (0 for the left signal, 1 for the right), kept below count.
inline std::int32_t FittedRoute(std::int32_t route, std::int32_t fallback, std::uintptr_t count)
{
    if (route >= 0 && static_cast<std::uintptr_t>(route) < count)
        return route;
    return count > 0 && static_cast<std::uintptr_t>(fallback) >= count ? static_cast<std::int32_t>(count - 1) : fallback;
}

// The entry points, in the order of the host's table.
using PluginInitFn = std::int32_t (*)(NotifyHandle notifyWindow);  // result ignored by the host
using PluginDeInitFn = std::int32_t (*)();                           // returns 0
using PluginCallFn = std::int32_t (*)(std::int32_t code, void* record);
using PluginGetChannelsFn = std::int32_t (*)(std::int32_t deviceId);  // play channels, 0 if none
using PluginGetPlayDeviceOfFn = std::int32_t (*)();                   // number of play devices
using PluginGetPlayDeviceInfoFn = std::int32_t (*)(std::uint32_t index, DeviceInfo* info);
using PluginOpenWavePlayFn = std::int32_t (*)(std::int32_t deviceId, const AudioFormat* format,
                                              std::int32_t tryExtensible);
using PluginCloseWavePlayFn = std::int32_t (*)();
using PluginStartPlayFn = std::int32_t (*)(CWaveformData* signal, const AudioFormat* format,
                                           std::int32_t channelPair);
using PluginFinishPlayFn = std::int32_t (*)();
using PluginPlayFinishedFn = std::int32_t (*)();
using PluginGetRecDeviceOfFn = std::int32_t (*)();
using PluginGetRecDeviceInfoFn = std::int32_t (*)(std::uint32_t index, DeviceInfo* info);
using PluginOpenWaveRecFn = std::int32_t (*)(std::int32_t deviceId, const AudioFormat* format,
                                             std::int32_t tryExtensible);
using PluginCloseWaveRecFn = std::int32_t (*)();
using PluginStartRecFn = std::int32_t (*)(std::int32_t frames);
using PluginFinishRecFn = std::int32_t (*)();
using PluginRecFinishedFn = CWaveformData* (*)();  // a new recording, or null

// Plug-ins define the entry points with this mark; everything else they contain stays hidden.
#define QUON_PLUGIN_EXPORT extern "C" __attribute__((visibility("default")))

// The names the host binds, in the order of its table.
inline constexpr const char* kPluginEntryNames[18] = {
    "Init",          "DeInit",        "Call",         "GetChannels",    "GetPlayDeviceOf",
    "GetPlayDeviceInfo", "OpenWavePlay", "CloseWavePlay", "StartPlay",  "FinishPlay",
    "PlayFinished",  "GetRecDeviceOf", "GetRecDeviceInfo", "OpenWaveRec", "CloseWaveRec",
    "StartRec",      "FinishRec",     "RecFinished"};
