#pragma once
// What the host's test plug-ins remember of the calls they received; read back with
// Call(kHostTestReadCalls, &calls).
#include "core/AudioFormat.h"
#include "platform/notify/NotifyHandle.h"

#include <cstdint>

constexpr std::int32_t kHostTestReadCalls = 100;
// Call(kHostTestHoldOpens, &flag): while flag is nonzero, OpenWavePlay waits (a device whose
// server does not answer) before it does anything.
constexpr std::int32_t kHostTestHoldOpens = 101;
// Sent by a test plug-in's DeInit to the window of Init (wParam: the plug-in's ordinal).
constexpr std::uint32_t kHostTestDeInitMessage = 0x400 + 100;

struct HostTestPluginCalls {
    std::int32_t ordinal;  // 0 MmeLink, 1 DsLink, 2 AsioLink, 3 KsLink, 4 WaLink
    std::int32_t initCount;
    NotifyHandle initWindow;
    std::int32_t openPlayDeviceId;
    AudioFormat openPlayFormat;
    std::int32_t openPlayTryExtensible;
    std::int32_t openRecDeviceId;
    AudioFormat openRecFormat;
    std::int32_t openRecTryExtensible;
    std::uint32_t startPlayCount;  // samples of the signal given to StartPlay
    AudioFormat startPlayFormat;
    std::int32_t startPlayPair;
    std::int32_t startRecFrames;
    std::int32_t streamCalls;  // every open, close, start, finish and finished call
};
