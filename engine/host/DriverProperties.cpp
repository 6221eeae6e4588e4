#include "engine/host/DriverProperties.h"

#include "engine/host/PluginWorker.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

namespace {

constexpr std::int32_t kPanelRate = 44100;

// Names behind the words of a channel list, at most the list's room.
std::vector<std::string> Names(const AsioChannelList& list, std::uintptr_t count, int first)
{
    std::vector<std::string> names;
    const auto n = std::min<std::uintptr_t>(count, kAsioMaxChannels);
    for (std::uintptr_t i = 0; i < n; ++i) {
        const auto* name = reinterpret_cast<const char*>(list.words[static_cast<std::size_t>(first) + i]);
        names.emplace_back(name ? name : "");
    }
    return names;
}

}  // namespace

std::int32_t CallPlugin(DevicePluginTable* plugin, std::int32_t code, void* record)
{
    if (!plugin)
        return 0;
    PluginWorker& worker = PluginWorkerOf(plugin);
    if (worker.Busy())
        return 0;
    if (code == kCallOpenDriver && record) {
        // The worker gets its own copy of the record: a call left running outlives the caller's.
        AsioOpenRequest open = *static_cast<const AsioOpenRequest*>(record);
        auto call = [plugin, open]() mutable { return plugin->Call(kCallOpenDriver, &open); };
        // Back too late: the use it took is given back at once (the caller's release was refused).
        auto late = [plugin](std::int32_t) { plugin->Call(kCallReleaseDriver, nullptr); };
        return worker.Run(call, late).value_or(0);
    }
    if (code == kCallDriverReport && record) {
        auto& request = *static_cast<AsioReportRequest*>(record);
        auto text = std::make_shared<std::vector<char>>(kAsioReportChars, '\0');
        const std::int32_t index = request.driverIndex;
        auto call = [plugin, text, index] {
            AsioReportRequest own{index, text->data()};
            return plugin->Call(kCallDriverReport, &own);
        };
        const std::optional<std::int32_t> result = worker.Run(call, nullptr);
        if (result && request.text)
            std::memcpy(request.text, text->data(), text->size());
        return result.value_or(0);
    }
    return plugin->Call(code, record);
}

DriverPropertiesSession::DriverPropertiesSession(DevicePluginTable* plugin, std::int32_t deviceId) : plugin_(plugin)
{
    if (!plugin_) {
        closed_ = true;
        return;
    }
    std::vector<char> text(kAsioReportChars, '\0');
    AsioReportRequest report{deviceId, text.data()};
    CallPlugin(plugin_, kCallDriverReport, &report);
    text.back() = '\0';
    report_ = text.data();
    AsioOpenRequest open{deviceId, kPanelRate};
    CallPlugin(plugin_, kCallOpenDriver, &open);
    AsioChannelList list{};
    CallPlugin(plugin_, kCallChannelList, &list);
    reached_ = HasChannels(list);
}

bool DriverReachable(DevicePluginTable* plugin, std::int32_t deviceId, std::int32_t rate)
{
    if (!plugin)
        return false;
    AsioOpenRequest open{deviceId, rate};
    CallPlugin(plugin, kCallOpenDriver, &open);
    AsioChannelList list{};
    CallPlugin(plugin, kCallChannelList, &list);
    CallPlugin(plugin, kCallReleaseDriver, nullptr);
    return HasChannels(list);
}

DriverPropertiesSession::~DriverPropertiesSession()
{
    if (!closed_)
        CallPlugin(plugin_, kCallReleaseDriver, nullptr);
}

DriverPropertiesSession::Channels DriverPropertiesSession::ReadChannels() const
{
    Channels channels;
    if (!plugin_)
        return channels;
    AsioChannelList list{};
    CallPlugin(plugin_, kCallChannelList, &list);
    channels.inputs = Names(list, list.words[1], kAsioFirstInputName);
    channels.outputs = Names(list, list.words[2], kAsioFirstOutputName);
    CallPlugin(plugin_, kCallGetRoutes, &channels.routes);
    return channels;
}

void DriverPropertiesSession::Release()
{
    if (closed_)
        return;
    closed_ = true;
    CallPlugin(plugin_, kCallReleaseDriver, nullptr);
}

void DriverPropertiesSession::Close(const AsioChannelRoute& routes)
{
    if (closed_)
        return;
    closed_ = true;
    AsioChannelRoute sent = routes;
    CallPlugin(plugin_, kCallSetRoutes, &sent);
    CallPlugin(plugin_, kCallReleaseDriver, nullptr);
}
