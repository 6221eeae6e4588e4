#include "platform/audio/wave/WaveDeviceList.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

namespace {

using Direction = WaveStream::Direction;

constexpr std::size_t kMaxNameLength = 31;
// Channel counts above this are reported as this.
constexpr unsigned kMaxReportedChannels = 64;

struct DeviceLists {
    std::vector<WaveDeviceEntry> out;
    std::vector<WaveDeviceEntry> in;
    WaveDeviceEntry mapperOut;
    WaveDeviceEntry mapperIn;
};

std::mutex g_mutex;
std::optional<DeviceLists> g_lists;
std::optional<std::vector<std::string>> g_testNames;

// Hints that are converters or effects in front of another PCM rather than devices, and PCMs that
// cannot carry a measurement: "null" records uninitialised memory, "jack" drops and repeats audio.
bool IsListedPcm(std::string_view name)
{
    static constexpr std::array<std::string_view, 12> kSkipped = {
        "default", "null", "jack", "oss", "lavrate", "samplerate", "speexrate", "speex",
        "upmix", "vdownmix", "usbstream", "a52"};
    const std::string_view base = name.substr(0, name.find(':'));
    return !name.empty() && std::find(kSkipped.begin(), kSkipped.end(), base) == kSkipped.end();
}

std::string HintValue(const void* hint, const char* id)
{
    std::unique_ptr<char, decltype(&std::free)> value(snd_device_name_get_hint(hint, id), &std::free);
    return value ? std::string(value.get()) : std::string();
}

struct HintNames {
    std::vector<std::string> out;
    std::vector<std::string> in;
};

HintNames ReadHints()
{
    HintNames names;
    void** hints = nullptr;
    if (snd_device_name_hint(-1, "pcm", &hints) < 0 || !hints)
        return names;
    for (void** h = hints; *h; ++h) {
        const std::string name = HintValue(*h, "NAME");
        const std::string ioid = HintValue(*h, "IOID");  // empty: both directions
        if (!IsListedPcm(name))
            continue;
        if (ioid.empty() || ioid == "Output")
            names.out.push_back(name);
        if (ioid.empty() || ioid == "Input")
            names.in.push_back(name);
    }
    snd_device_name_free_hint(hints);
    return names;
}

// The channel count reported for a PCM: a hardware device's most channels; for a PCM that
// converts (plug, sound servers, mixers) 2, unless it needs more; 2 when the PCM cannot be asked
// now (busy, gone).
int ProbeChannels(const std::string& pcmName, Direction direction)
{
    snd_pcm_t* raw = nullptr;
    const auto stream = direction == Direction::Out ? SND_PCM_STREAM_PLAYBACK : SND_PCM_STREAM_CAPTURE;
    if (snd_pcm_open(&raw, pcmName.c_str(), stream, SND_PCM_NONBLOCK) < 0)
        return 2;
    std::unique_ptr<snd_pcm_t, decltype(&snd_pcm_close)> pcm(raw, &snd_pcm_close);
    snd_pcm_hw_params_t* params = nullptr;
    snd_pcm_hw_params_alloca(&params);
    unsigned minChannels = 0;
    unsigned maxChannels = 0;
    if (snd_pcm_hw_params_any(pcm.get(), params) < 0 ||
        snd_pcm_hw_params_get_channels_min(params, &minChannels) < 0 ||
        snd_pcm_hw_params_get_channels_max(params, &maxChannels) < 0 || maxChannels == 0)
        return 2;
    if (snd_pcm_type(pcm.get()) == SND_PCM_TYPE_HW)
        return static_cast<int>(std::min(maxChannels, kMaxReportedChannels));
    return static_cast<int>(std::clamp(minChannels, 2u, kMaxReportedChannels));
}

WaveDeviceEntry AlsaEntry(const std::string& pcmName, Direction direction)
{
    WaveDeviceEntry e;
    e.pcmName = pcmName;
    e.name = pcmName.substr(0, kMaxNameLength);
    e.channels = ProbeChannels(pcmName, direction);
    return e;
}

std::vector<WaveDeviceEntry> BuildList(const std::vector<std::string>& pcmNames, Direction direction)
{
    std::vector<WaveDeviceEntry> list;
    WaveDeviceEntry loop;
    loop.isVirtual = true;
    loop.name = kVirtualLoopbackName;
    loop.channels = 2;
    list.push_back(loop);
    for (const auto& name : pcmNames)
        list.push_back(AlsaEntry(name, direction));
    return list;
}

// ALSA prints its own errors on stderr (unknown PCMs, a sound server that does not answer, a
// card that is gone) while the list is probed and devices are opened. Every failure reaches the
// user through this layer's results instead, told by the program once, and only for a device
// the user asked for; ALSA's printing is silenced. Set before the first ALSA call of a process.
void SilentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

DeviceLists& ListsLocked()
{
    if (!g_lists) {
        snd_lib_error_set_handler(&SilentAlsaErrors);
        HintNames names;
        if (g_testNames)
            names = {*g_testNames, *g_testNames};
        else
            names = ReadHints();
        DeviceLists lists;
        lists.out = BuildList(names.out, Direction::Out);
        lists.in = BuildList(names.in, Direction::In);
        lists.mapperOut = AlsaEntry("default", Direction::Out);
        lists.mapperIn = AlsaEntry("default", Direction::In);
        lists.mapperOut.name = lists.mapperIn.name = "System default";
        g_lists = std::move(lists);
    }
    return *g_lists;
}

}  // namespace

unsigned WaveDeviceCount(Direction direction)
{
    std::lock_guard lock(g_mutex);
    const DeviceLists& lists = ListsLocked();
    return static_cast<unsigned>(direction == Direction::Out ? lists.out.size() : lists.in.size());
}

bool FindWaveDevice(Direction direction, int deviceId, WaveDeviceEntry* entry)
{
    std::lock_guard lock(g_mutex);
    const DeviceLists& lists = ListsLocked();
    const auto& list = direction == Direction::Out ? lists.out : lists.in;
    if (deviceId == kWaveMapper) {
        *entry = direction == Direction::Out ? lists.mapperOut : lists.mapperIn;
        return true;
    }
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= list.size())
        return false;
    *entry = list[static_cast<std::size_t>(deviceId)];
    return true;
}

void SetAlsaDeviceNamesForTest(const std::vector<std::string>& names)
{
    std::lock_guard lock(g_mutex);
    g_testNames = names;
    g_lists.reset();
}

void ResetWaveDevices()
{
    std::lock_guard lock(g_mutex);
    g_testNames.reset();
    g_lists.reset();
}
