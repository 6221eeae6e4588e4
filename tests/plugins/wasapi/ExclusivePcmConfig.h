#pragma once
// Named ALSA PCMs that stand in for exclusive hardware devices in tests, defined in a private
// configuration file read after the system's (ALSA_CONFIG_PATH). Plugs opened without automatic
// conversion take exactly their slave's fixed rate, channel count or format.
#include <cstdlib>
#include <fstream>
#include <string>

namespace watest {

// Writes `definitions` to path and makes ALSA read it after its own configuration, from the
// next open on. Call before the first use of ALSA in the process.
inline void UsePrivateAlsaConfig(const std::string& path, const std::string& definitions)
{
    std::ofstream(path) << definitions;
    setenv("ALSA_CONFIG_PATH", ("/usr/share/alsa/alsa.conf:" + path).c_str(), 1);
}

}  // namespace watest
