#pragma once
// The endpoints of exclusive playback: every ALSA card/device that can play (read through the
// control interface, opened as "hw:CARD,DEVICE": no conversion, no mixing), then the PCMs named
// in the environment variable QUON6_EXCLUSIVE_PCMS (comma-separated), so that a machine without
// a sound card can run the path through a PCM of its own.
//
// Each endpoint has a native ("mix") format: 48000 Hz if the device takes it, else the first of
// the program's eight rates it takes; 2 channels if it takes them, else its minimum. Which
// integer widths it takes at that rate and channel count is tested with hardware parameters
// alone: the PCM is opened without automatic resampling, channel or format conversion.
#include <string>
#include <vector>

// The program's rates, in the order the native rate is chosen from after 48000.
inline constexpr int kExclusiveRates[8] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
// The integer widths probed, in the order of ExclusiveEndpoint::widths.
inline constexpr int kExclusiveWidths[4] = {8, 16, 24, 32};

struct ExclusiveEndpoint {
    std::string pcmName;  // what the stream opens
    std::string name;     // "card name: device name", or the PCM name as given
    int mixRate = 0;      // native format; 0 when the device takes none of the program's rates
    int mixChannels = 0;
    bool widths[4] = {};  // kExclusiveWidths the device takes at the native format
};

// The playback devices of the ALSA cards: PCM name and "card name: device name".
struct HardwarePcm {
    std::string pcmName;
    std::string name;
};
std::vector<HardwarePcm> HardwarePlaybackPcms();

// The names in QUON6_EXCLUSIVE_PCMS, blanks around each trimmed, empty ones left out.
std::vector<std::string> ExclusivePcmsFromEnvironment();

// Reads the native format and the widths taken. A device in use elsewhere (EBUSY) is listed
// taking nothing (no native format, no width); false when the PCM cannot be opened otherwise
// (missing, broken) or reports no hardware parameters.
bool ProbeExclusiveEndpoint(const std::string& pcmName, ExclusiveEndpoint* endpoint);

// The hardware devices, then the named PCMs; one whose probe fails is left out, the others stay.
std::vector<ExclusiveEndpoint> ListExclusiveEndpoints();
