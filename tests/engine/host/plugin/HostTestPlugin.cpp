// A device plug-in for the host's tests, built once under each plug-in file name. Plug-in number
// HOST_TEST_ORDINAL has ordinal + 1 play devices and ordinal record devices; the build named by
// HOST_TEST_WITHOUT_REC_FINISHED lacks the entry point RecFinished.
#include "plugins/PluginExports.h"
#include "tests/engine/host/HostTestPluginCalls.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

constexpr int kOrdinal = HOST_TEST_ORDINAL;
constexpr const char* kName = HOST_TEST_NAME;
HostTestPluginCalls g_calls{kOrdinal};
std::atomic<bool> g_holdOpens{false};

void Append(char* field, std::size_t size, const char* text)
{
    std::strncat(field, text, size - 1 - std::strlen(field));
}

std::int32_t FillInfo(std::uint32_t index, DeviceInfo* info, const char* kind, std::int32_t count)
{
    if (static_cast<std::int32_t>(index) >= count)
        return 0;
    // The last play device of KsLink is refused, as a plug-in may refuse an index.
    if (kOrdinal == 3 && std::strcmp(kind, "Play") == 0 && static_cast<std::int32_t>(index) == count - 1)
        return 0;
    char name[64];
    std::snprintf(name, sizeof name, "%s %u", kind, index);
    char prefix[64];
    std::snprintf(prefix, sizeof prefix, "[%s] ", kName);
    Append(info->displayName, sizeof info->displayName, prefix);
    Append(info->displayName, sizeof info->displayName, name);
    Append(info->deviceName, sizeof info->deviceName, name);
    info->sampleFormats[0] = 16;  // the rest of the list is left as the host gave it
    info->sampleFormats[1] = 24;
    info->sampleRates[0] = 44100;
    info->sampleRates[1] = 48000;
    info->deviceId = 10 * kOrdinal + static_cast<std::int32_t>(index);
    info->featureFlags = kOrdinal;
    return 1;
}

}  // namespace

std::int32_t Init(NotifyHandle notifyWindow)
{
    g_calls.initCount++;
    g_calls.initWindow = notifyWindow;
    return 1;
}

std::int32_t DeInit()
{
    SendNotifyMessage(g_calls.initWindow, kHostTestDeInitMessage, static_cast<NotifyWParam>(kOrdinal), 0);
    return 0;
}

std::int32_t Call(std::int32_t code, void* record)
{
    if (code == kHostTestReadCalls && record)
        std::memcpy(record, &g_calls, sizeof g_calls);
    if (code == kHostTestHoldOpens && record)
        g_holdOpens = *static_cast<const std::int32_t*>(record) != 0;
    return 0;
}

// Device id 10 k + i has 2 (i + 1) channels.
std::int32_t GetChannels(std::int32_t deviceId) { return 2 * (deviceId % 10 + 1); }

std::int32_t GetPlayDeviceOf() { return kOrdinal + 1; }

std::int32_t GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return FillInfo(index, info, "Play", GetPlayDeviceOf());
}

std::int32_t OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible)
{
    while (g_holdOpens.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    g_calls.streamCalls++;
    g_calls.openPlayDeviceId = deviceId;
    g_calls.openPlayFormat = *format;
    g_calls.openPlayTryExtensible = tryExtensible;
    return 1;
}

std::int32_t CloseWavePlay() { return ++g_calls.streamCalls, 1; }

std::int32_t StartPlay(CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair)
{
    g_calls.streamCalls++;
    g_calls.startPlayCount = signal ? signal->count : 0;
    g_calls.startPlayFormat = *format;
    g_calls.startPlayPair = channelPair;
    return 1;
}

// Stops at once and reports it from the calling thread, as the ASIO plug-in does.
std::int32_t FinishPlay()
{
    g_calls.streamCalls++;
    SendNotifyMessage(g_calls.initWindow, MM_WOM_DONE, 0, 0);
    return 1;
}

std::int32_t PlayFinished() { return ++g_calls.streamCalls, 1; }

std::int32_t GetRecDeviceOf() { return kOrdinal; }

std::int32_t GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return FillInfo(index, info, "Rec", GetRecDeviceOf());
}

std::int32_t OpenWaveRec(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible)
{
    g_calls.streamCalls++;
    g_calls.openRecDeviceId = deviceId;
    g_calls.openRecFormat = *format;
    g_calls.openRecTryExtensible = tryExtensible;
    return 1;
}

std::int32_t CloseWaveRec() { return ++g_calls.streamCalls, 1; }

std::int32_t StartRec(std::int32_t frames)
{
    g_calls.streamCalls++;
    g_calls.startRecFrames = frames;
    return 1;
}

std::int32_t FinishRec() { return ++g_calls.streamCalls, 1; }

#ifndef HOST_TEST_WITHOUT_REC_FINISHED
// Four samples: left 0.1 .. 0.4, right -0.5; built with this plug-in's own waveform code.
CWaveformData* RecFinished()
{
    g_calls.streamCalls++;
    auto* recording = new CWaveformData(4);
    recording->sampleRate = 48000.0f;
    for (int i = 0; i < 4; ++i) {
        recording->left[i] = 0.1f * static_cast<float>(i + 1);
        recording->right[i] = -0.5f;
    }
    return recording;
}
#endif
