#include "platform/audio/wave/WaveDeviceList.h"

#include "platform/audio/StuckThreads.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <chrono>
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
// How long the list waits for the probes of its PCMs. Opening a PCM of a sound server that does
// not answer (stopped or hung) waits until the server goes on: such a PCM is listed without its
// answer. Shorter than the host's bound on listing a plug-in's devices, so that the list, with
// the virtual loop-back and every other device, always comes back.
constexpr std::chrono::milliseconds kProbeWait{1500};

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

struct PcmProbe {
    std::string name;
    Direction direction;
};

// The channel counts of the PCMs, probed side by side. A probe not back within kProbeWait gives
// 2, as a PCM that cannot be asked now, and is left to end by itself.
std::vector<int> ProbeAllChannels(const std::vector<PcmProbe>& probes)
{
    struct Counts {
        std::mutex mutex;
        std::vector<int> channels;
    };
    const auto counts = std::make_shared<Counts>();
    counts->channels.assign(probes.size(), 2);
    std::vector<BoundedThread> threads;
    threads.reserve(probes.size());
    for (std::size_t i = 0; i < probes.size(); ++i) {
        threads.emplace_back([counts, i, probe = probes[i]] {
            const int channels = ProbeChannels(probe.name, probe.direction);
            std::lock_guard lock(counts->mutex);
            counts->channels[i] = channels;
        });
    }
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    for (BoundedThread& thread : threads) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        thread.JoinWithin(std::max(left, std::chrono::milliseconds(0)));
    }
    std::lock_guard lock(counts->mutex);
    return counts->channels;
}

WaveDeviceEntry AlsaEntry(const std::string& pcmName, int channels)
{
    WaveDeviceEntry e;
    e.pcmName = pcmName;
    e.name = pcmName.substr(0, kMaxNameLength);
    e.channels = channels;
    return e;
}

// Entries for the PCMs named from `first` on, with the channel counts probed for them.
std::vector<WaveDeviceEntry> BuildList(const std::vector<PcmProbe>& probes, const std::vector<int>& channels,
                                       std::size_t first, std::size_t count)
{
    std::vector<WaveDeviceEntry> list;
    WaveDeviceEntry loop;
    loop.isVirtual = true;
    loop.name = kVirtualLoopbackName;
    loop.channels = 2;
    list.push_back(loop);
    for (std::size_t i = first; i < first + count; ++i)
        list.push_back(AlsaEntry(probes[i].name, channels[i]));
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
        // Probed in this order: the play PCMs, the record PCMs, then "default" each way.
        std::vector<PcmProbe> probes;
        for (const std::string& name : names.out)
            probes.push_back({name, Direction::Out});
        for (const std::string& name : names.in)
            probes.push_back({name, Direction::In});
        probes.push_back({"default", Direction::Out});
        probes.push_back({"default", Direction::In});
        const std::vector<int> channels = ProbeAllChannels(probes);
        DeviceLists lists;
        lists.out = BuildList(probes, channels, 0, names.out.size());
        lists.in = BuildList(probes, channels, names.out.size(), names.in.size());
        lists.mapperOut = AlsaEntry("default", channels[probes.size() - 2]);
        lists.mapperIn = AlsaEntry("default", channels[probes.size() - 1]);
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
