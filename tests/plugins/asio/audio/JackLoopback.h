#pragma once
// AsioLink.so on the private JACK servers of scripts/audio-servers-start.sh (QUON6_JACK_SERVERS):
// the dummy back-end's loopback:playback_N ports come back at loopback:capture_N one period
// later, so with the routes on those channels a run records exactly what it played.
#include "engine/host/DriverProperties.h"
#include "engine/host/SoundManager.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace jacktest {

constexpr int kPeriod = 1024;  // frames per cycle of the test servers

// The test servers (dummy back-end without real-time priority, --sync) report an xrun when a
// cycle ends after the next one was due, which a loaded machine with slow (sanitized) clients
// makes happen now and then; a run honours it and gives no figures from there. Tests that need
// the figures make such a run again, at most kRunTries times in all.
constexpr int kRunTries = 4;

// Whether the plug-ins reported an xrun for the run that ended last.
inline bool RunHadXruns(CSoundManager& sm)
{
    std::vector<std::int64_t> play;
    std::vector<std::int64_t> record;
    sm.LastDropouts(&play, &record);
    return !play.empty() || !record.empty();
}

inline bool HaveServers() { return std::getenv("QUON6_JACK_SERVERS") != nullptr; }

// The play and record devices of the server that runs at `rate` (its record lists that rate
// alone); false when there is none.
inline bool SelectServer(CSoundManager& sm, int rate, int formatCode)
{
    for (std::size_t i = 0; i < sm.playDevices.size(); ++i) {
        const DeviceInfo& d = sm.playDevices[i];
        if (std::strncmp(d.displayName, "[JACK] ", 7) != 0 || d.sampleRates[0] != rate || d.sampleRates[1] != 0)
            continue;
        for (std::size_t j = 0; j < sm.recordDevices.size(); ++j) {
            if (std::strcmp(sm.recordDevices[j].displayName, d.displayName) != 0)
                continue;
            for (AudioFormat* f : {&sm.playFormat, &sm.recordFormat}) {
                f->sampleRate = rate;
                f->formatCode = formatCode;
                f->channels = 2;
            }
            sm.playFormat.deviceListIndex = static_cast<std::int32_t>(i);
            sm.recordFormat.deviceListIndex = static_cast<std::int32_t>(j);
            return true;
        }
    }
    return false;
}

// Routes the selected play device's driver onto the loop-back channels as a user would in the
// properties window: the channels named loopback:capture_1/2 and loopback:playback_1/2 chosen
// from the lists the window shows, then the window closed. False when a channel is missing.
inline bool RouteThroughTheLoop(CSoundManager& sm)
{
    DevicePluginTable* plugin = sm.PluginOfPlayDevice(static_cast<std::uint32_t>(sm.playFormat.deviceListIndex));
    if (!plugin)
        return false;
    DriverPropertiesSession session(plugin, sm.playDevices[static_cast<std::size_t>(sm.playFormat.deviceListIndex)].deviceId);
    const DriverPropertiesSession::Channels channels = session.ReadChannels();
    auto find = [](const std::vector<std::string>& names, const char* name) {
        for (std::size_t i = 0; i < names.size(); ++i)
            if (names[i] == name)
                return static_cast<std::int32_t>(i);
        return std::int32_t{-1};
    };
    AsioChannelRoute routes;
    routes.inputChannel1 = find(channels.inputs, "loopback:capture_1");
    routes.inputChannel2 = find(channels.inputs, "loopback:capture_2");
    routes.outputChannel1 = find(channels.outputs, "loopback:playback_1");
    routes.outputChannel2 = find(channels.outputs, "loopback:playback_2");
    session.Close(routes);
    AsioChannelRoute now{};
    plugin->Call(kCallGetRoutes, &now);
    return routes.inputChannel1 >= 0 && now.inputChannel1 == routes.inputChannel1 &&
           now.inputChannel2 == routes.inputChannel2 && now.outputChannel1 == routes.outputChannel1 &&
           now.outputChannel2 == routes.outputChannel2;
}

}  // namespace jacktest
