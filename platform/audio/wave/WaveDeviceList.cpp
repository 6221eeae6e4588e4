#include "platform/audio/wave/WaveDeviceList.h"

#include "platform/audio/StuckThreads.h"
#include "platform/audio/wave/AlsaPcm.h"

#include <alsa/asoundlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>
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

// The channel count reported for a PCM's answer: a hardware device's most channels; for a PCM
// that converts (plug, sound servers, mixers) 2, unless it needs more.
int ReportedChannels(const AlsaChannelRange& range)
{
    if (range.maxChannels == 0)
        return 2;
    if (range.hardware)
        return static_cast<int>(std::min(range.maxChannels, kMaxReportedChannels));
    return static_cast<int>(std::clamp(range.minChannels, 2u, kMaxReportedChannels));
}

struct PcmProbe {
    std::string name;
    Direction direction;
};

// Whether a PCM's plug-in name (before the colon) is one of those that address a card.
bool IsCardPlugin(std::string_view plugin)
{
    static constexpr std::array<std::string_view, 14> kCardPlugins = {
        "hw", "plughw", "front", "rear", "center_lfe", "side", "iec958", "spdif", "hdmi", "dmix", "dsnoop",
        "sysdefault", "default", "plug"};
    return plugin.substr(0, 8) == "surround" ||
           std::find(kCardPlugins.begin(), kCardPlugins.end(), plugin) != kCardPlugins.end();
}

// The card behind a PCM of the card plug-ins ("hw:CARD=PCH,DEV=0", "plughw:1,0", "front:PCH",
// "surround51:CARD=PCH,DEV=0", "sysdefault:CARD=PCH", "dmix:CARD=PCH,DEV=0"), as its card index
// where ALSA knows the card; empty for a PCM that names no card (a sound server's, "default").
std::string CardOf(const std::string& pcmName)
{
    const std::size_t colon = pcmName.find(':');
    if (colon == std::string::npos || !IsCardPlugin(std::string_view(pcmName).substr(0, colon)))
        return {};
    std::string args = pcmName.substr(colon + 1);
    if (const std::size_t key = args.find("CARD="); key != std::string::npos)
        args = args.substr(key + 5);
    else if (args.substr(0, args.find(',')).find('=') != std::string::npos)
        return {};  // the first argument is named, and it is not the card
    std::string card = args.substr(0, args.find(','));
    if (card.size() >= 2 && (card.front() == '"' || card.front() == '\'') && card.back() == card.front())
        card = card.substr(1, card.size() - 2);
    if (card.empty())
        return {};
    const int index = snd_card_get_index(card.c_str());
    return index >= 0 ? std::to_string(index) : card;
}

// The probes that must run one after another: the PCMs of one card in one direction share one
// hardware stream, so a second one opened while the first is open is refused (busy). Every other
// PCM is a group of its own. Each group keeps the order of the probes.
std::vector<std::vector<std::size_t>> SiblingGroups(const std::vector<PcmProbe>& probes)
{
    std::vector<std::vector<std::size_t>> groups;
    std::vector<std::pair<std::string, std::size_t>> cardGroups;  // card and direction -> group
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const std::string card = CardOf(probes[i].name);
        if (card.empty()) {
            groups.push_back({i});
            continue;
        }
        const std::string key = card + (probes[i].direction == Direction::Out ? "/out" : "/in");
        auto found = std::find_if(cardGroups.begin(), cardGroups.end(), [&key](const auto& g) { return g.first == key; });
        if (found == cardGroups.end()) {
            cardGroups.emplace_back(key, groups.size());
            groups.push_back({i});
        } else {
            groups[found->second].push_back(i);
        }
    }
    return groups;
}

// Rounds through a group of sibling PCMs: a PCM that was busy is asked again after its siblings
// (one of them may have held the card), at most kBusyRounds times, and never after `deadline`.
constexpr int kBusyRounds = 3;
constexpr std::chrono::milliseconds kBusyPause{20};

// The channel counts of the PCMs: groups of siblings side by side, the PCMs of a group one after
// another. A PCM not answered within kProbeWait (its server does not answer, or it stayed busy)
// gives 2, as a PCM that cannot be asked now; a group not back by then is left to end by itself.
std::vector<int> ProbeAllChannels(const std::vector<PcmProbe>& probes)
{
    struct Counts {
        std::mutex mutex;
        std::vector<int> channels;
    };
    const auto counts = std::make_shared<Counts>();
    counts->channels.assign(probes.size(), 2);
    const auto deadline = std::chrono::steady_clock::now() + kProbeWait;
    std::vector<BoundedThread> threads;
    for (std::vector<std::size_t>& group : SiblingGroups(probes)) {
        std::vector<PcmProbe> members;
        for (std::size_t i : group)
            members.push_back(probes[i]);
        threads.emplace_back([counts, deadline, group = std::move(group), members = std::move(members)] {
            std::vector<std::size_t> pending(members.size());
            for (std::size_t k = 0; k < pending.size(); ++k)
                pending[k] = k;
            for (int round = 0; round < kBusyRounds && !pending.empty(); ++round) {
                if (round > 0) {
                    if (std::chrono::steady_clock::now() + kBusyPause >= deadline)
                        return;
                    std::this_thread::sleep_for(kBusyPause);
                }
                std::vector<std::size_t> busy;
                for (std::size_t k : pending) {
                    AlsaChannelRange range;
                    const int error = ReadAlsaChannelRange(members[k].name, members[k].direction == Direction::Out, &range);
                    if (error == -EBUSY) {
                        busy.push_back(k);
                        continue;
                    }
                    std::lock_guard lock(counts->mutex);
                    counts->channels[group[k]] = error < 0 ? 2 : ReportedChannels(range);
                }
                pending = std::move(busy);
            }
        });
    }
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
