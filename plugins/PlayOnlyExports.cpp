// The entry points a play-only plug-in does not support: the record side returns 0 (null for
// RecFinished). Compiled into each play-only plug-in, which defines PlayFinished and Call itself.
#include "plugins/PluginExports.h"

std::int32_t GetRecDeviceOf() { return 0; }
std::int32_t GetRecDeviceInfo(std::uint32_t, DeviceInfo*) { return 0; }
std::int32_t OpenWaveRec(std::int32_t, const AudioFormat*, std::int32_t) { return 0; }
std::int32_t CloseWaveRec() { return 0; }
std::int32_t StartRec(std::int32_t) { return 0; }
std::int32_t FinishRec() { return 0; }
CWaveformData* RecFinished() { return nullptr; }
