// The entry points a play-only plug-in does not support: the record side and Call return 0
// (null for RecFinished); PlayFinished has nothing to release and returns 1. Compiled into each
// play-only plug-in.
#include "plugins/PluginExports.h"

std::int32_t PlayFinished() { return 1; }
std::int32_t Call(std::int32_t, void*) { return 0; }
std::int32_t GetRecDeviceOf() { return 0; }
std::int32_t GetRecDeviceInfo(std::uint32_t, DeviceInfo*) { return 0; }
std::int32_t OpenWaveRec(std::int32_t, const AudioFormat*, std::int32_t) { return 0; }
std::int32_t CloseWaveRec() { return 0; }
std::int32_t StartRec(std::int32_t) { return 0; }
std::int32_t FinishRec() { return 0; }
CWaveformData* RecFinished() { return nullptr; }
