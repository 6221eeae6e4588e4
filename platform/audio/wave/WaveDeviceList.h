#pragma once
// The devices of the wave layer, read once and kept (see WaveApi.h for the order).
#include "platform/audio/wave/WaveStream.h"

#include <string>

struct WaveDeviceEntry {
    bool isVirtual = false;  // the virtual loop-back
    std::string pcmName;     // the ALSA PCM opened for it (empty for the virtual loop-back)
    std::string name;        // as reported in the caps: at most 31 characters
    int channels = 2;
};

unsigned WaveDeviceCount(WaveStream::Direction direction);
// Device deviceId of a direction; kWaveMapper gives the system's default device. False when
// there is no such device.
bool FindWaveDevice(WaveStream::Direction direction, int deviceId, WaveDeviceEntry* entry);
