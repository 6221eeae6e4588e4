/*
 * Builds the list of playback endpoints by walking the ALSA cards through their control interface,
 * adding the PCMs named in the environment and probing each candidate. A probe opens the PCM
 * briefly, settles on one native rate and channel count, then tests the integer widths at exactly
 * that format. Nothing is cached, so each listing opens the devices anew. A candidate that is busy
 * or does not answer keeps its place with an empty format, while one that fails to open otherwise
 * is dropped.
 */
#include "platform/audio/exclusive/ExclusiveEndpoints.h"

#include "platform/audio/exclusive/ExclusivePcm.h"
#include "platform/audio/wave/AlsaFormat.h"

#include <alsa/asoundlib.h>

#include <cerrno>
#include <cstdlib>
#include <memory>

namespace {

// Same order as kExclusiveWidths, because ExclusiveEndpoint::widths is filled by this index: the
// two must change together.
constexpr SampleKind kExclusiveKinds[4] = {SampleKind::U8, SampleKind::S16, SampleKind::S24, SampleKind::S32};

using CtlPtr = std::unique_ptr<snd_ctl_t, decltype(&snd_ctl_close)>;

std::string Trim(const std::string& s)
{
    const auto first = s.find_first_not_of(" \t");
    if (first == std::string::npos)
        return {};
    // Some character is not a blank by now, so last is at least first: " a b\t" gives 1 and 3, and
    // three characters are kept.
    const auto last = s.find_last_not_of(" \t");
    return s.substr(first, last - first + 1);
}

// The playback devices of one card.
void AppendCardDevices(int card, std::vector<HardwarePcm>* out)
{
    const std::string ctlName = "hw:" + std::to_string(card);
    snd_ctl_t* raw = nullptr;
    // A card whose control device does not open adds nothing; the walk over the other cards goes
    // on.
    if (snd_ctl_open(&raw, ctlName.c_str(), SND_CTL_NONBLOCK) < 0)
        return;
    CtlPtr ctl(raw, &snd_ctl_close);
    snd_ctl_card_info_t* cardInfo = nullptr;
    snd_ctl_card_info_alloca(&cardInfo);
    if (snd_ctl_card_info(ctl.get(), cardInfo) < 0)
        return;
    const std::string cardName = snd_ctl_card_info_get_name(cardInfo);
    snd_pcm_info_t* pcmInfo = nullptr;
    snd_pcm_info_alloca(&pcmInfo);
    // -1 asks for the first device, and ALSA sets it back to -1 after the last one, which ends the
    // loop.
    int device = -1;
    while (snd_ctl_pcm_next_device(ctl.get(), &device) >= 0 && device >= 0) {
        snd_pcm_info_set_device(pcmInfo, static_cast<unsigned>(device));
        snd_pcm_info_set_subdevice(pcmInfo, 0);
        snd_pcm_info_set_stream(pcmInfo, SND_PCM_STREAM_PLAYBACK);
        if (snd_ctl_pcm_info(ctl.get(), pcmInfo) < 0)
            continue;  // capture only
        out->push_back({ctlName + "," + std::to_string(device), cardName + ": " + snd_pcm_info_get_name(pcmInfo)});
    }
}

}  // namespace

std::vector<HardwarePcm> HardwarePlaybackPcms()
{
    std::vector<HardwarePcm> pcms;
    int card = -1;
    while (snd_card_next(&card) >= 0 && card >= 0)
        AppendCardDevices(card, &pcms);
    return pcms;
}

std::vector<std::string> ExclusivePcmsFromEnvironment()
{
    std::vector<std::string> names;
    const char* value = std::getenv("QUON6_EXCLUSIVE_PCMS");
    if (!value)
        return names;
    const std::string list = value;
    std::size_t start = 0;
    while (start <= list.size()) {
        // Without a further comma, npos becomes the end of the list. "a,,b" gives "a", an empty
        // piece that is dropped, and "b"; start is then 5, past the size of 4, and the loop ends.
        const std::size_t comma = std::min(list.find(',', start), list.size());
        const std::string name = Trim(list.substr(start, comma - start));
        if (!name.empty())
            names.push_back(name);
        start = comma + 1;
    }
    return names;
}

bool ProbeExclusiveEndpoint(const std::string& pcmName, ExclusiveEndpoint* endpoint)
{
    snd_pcm_t* pcm = nullptr;
    const int opened = OpenExclusivePcmWithinServerWait(pcmName, &pcm);
    if (opened == -EBUSY || opened == -ETIMEDOUT) {
        // In use elsewhere, as an exclusive device can be, or behind a server that does not
        // answer: listed, taking nothing.
        const std::string name = endpoint->name.empty() ? pcmName : endpoint->name;
        *endpoint = ExclusiveEndpoint{};
        endpoint->pcmName = pcmName;
        endpoint->name = name;
        return true;
    }
    if (opened < 0)
        return false;
    // Closes the PCM on every return below, so that the stream can open it afterwards.
    const std::unique_ptr<snd_pcm_t, decltype(&snd_pcm_close)> owner(pcm, &snd_pcm_close);
    snd_pcm_hw_params_t* any = nullptr;
    snd_pcm_hw_params_alloca(&any);
    if (snd_pcm_hw_params_any(pcm, any) < 0)
        return false;
    // With resampling left on, a plug-in PCM could accept rates below that it only reaches by
    // converting.
    snd_pcm_hw_params_set_rate_resample(pcm, any, 0);
    ExclusiveEndpoint e;
    e.pcmName = pcmName;
    e.name = endpoint->name.empty() ? pcmName : endpoint->name;
    if (snd_pcm_hw_params_test_rate(pcm, any, 48000, 0) == 0) {
        e.mixRate = 48000;
    } else {
        // The first match wins: a device that takes 44100 and 96000 but not 48000 gets 44100.
        for (const int rate : kExclusiveRates)
            if (snd_pcm_hw_params_test_rate(pcm, any, static_cast<unsigned>(rate), 0) == 0) {
                e.mixRate = rate;
                break;
            }
    }
    unsigned minChannels = 0;
    if (snd_pcm_hw_params_test_channels(pcm, any, 2) == 0)
        e.mixChannels = 2;
    else if (snd_pcm_hw_params_get_channels_min(any, &minChannels) == 0)
        e.mixChannels = static_cast<int>(minChannels);
    if (e.mixRate == 0 || e.mixChannels == 0) {
        *endpoint = e;
        return true;  // listed, taking nothing
    }
    snd_pcm_hw_params_t* trial = nullptr;
    snd_pcm_hw_params_alloca(&trial);
    for (int i = 0; i < 4; ++i) {
        // Each set call narrows the space it works on, so every width starts from a fresh copy;
        // after U8 had been set, S16 could no longer match.
        snd_pcm_hw_params_copy(trial, any);
        e.widths[i] = snd_pcm_hw_params_set_access(pcm, trial, SND_PCM_ACCESS_RW_INTERLEAVED) == 0 &&
                      snd_pcm_hw_params_set_format(pcm, trial, AlsaSampleFormat(kExclusiveKinds[i])) == 0 &&
                      snd_pcm_hw_params_set_channels(pcm, trial, static_cast<unsigned>(e.mixChannels)) == 0 &&
                      snd_pcm_hw_params_set_rate(pcm, trial, static_cast<unsigned>(e.mixRate), 0) == 0;
    }
    *endpoint = e;
    return true;
}

std::vector<ExclusiveEndpoint> ListExclusiveEndpoints()
{
    std::vector<ExclusiveEndpoint> list;
    // The name goes in before the probe, which keeps a name it finds and falls back to the PCM
    // name only when it is empty.
    auto add = [&list](const std::string& pcmName, const std::string& name) {
        ExclusiveEndpoint e;
        e.name = name;
        if (ProbeExclusiveEndpoint(pcmName, &e))
            list.push_back(e);
    };
    for (const HardwarePcm& hw : HardwarePlaybackPcms())
        add(hw.pcmName, hw.name);
    for (const std::string& name : ExclusivePcmsFromEnvironment())
        add(name, name);
    return list;
}
