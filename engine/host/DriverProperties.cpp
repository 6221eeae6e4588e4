#include "engine/host/DriverProperties.h"

#include <algorithm>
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

DriverPropertiesSession::DriverPropertiesSession(DevicePluginTable* plugin, std::int32_t deviceId) : plugin_(plugin)
{
    if (!plugin_) {
        closed_ = true;
        return;
    }
    std::vector<char> text(kAsioReportChars, '\0');
    AsioReportRequest report{deviceId, text.data()};
    plugin_->Call(kCallDriverReport, &report);
    text.back() = '\0';
    report_ = text.data();
    AsioOpenRequest open{deviceId, kPanelRate};
    plugin_->Call(kCallOpenDriver, &open);
    AsioChannelList list{};
    plugin_->Call(kCallChannelList, &list);
    reached_ = HasChannels(list);
}

bool DriverReachable(DevicePluginTable* plugin, std::int32_t deviceId, std::int32_t rate)
{
    if (!plugin)
        return false;
    AsioOpenRequest open{deviceId, rate};
    plugin->Call(kCallOpenDriver, &open);
    AsioChannelList list{};
    plugin->Call(kCallChannelList, &list);
    plugin->Call(kCallReleaseDriver, nullptr);
    return HasChannels(list);
}

DriverPropertiesSession::~DriverPropertiesSession()
{
    if (!closed_)
        plugin_->Call(kCallReleaseDriver, nullptr);
}

DriverPropertiesSession::Channels DriverPropertiesSession::ReadChannels() const
{
    Channels channels;
    if (!plugin_)
        return channels;
    AsioChannelList list{};
    plugin_->Call(kCallChannelList, &list);
    channels.inputs = Names(list, list.words[1], kAsioFirstInputName);
    channels.outputs = Names(list, list.words[2], kAsioFirstOutputName);
    plugin_->Call(kCallGetRoutes, &channels.routes);
    return channels;
}

void DriverPropertiesSession::Release()
{
    if (closed_)
        return;
    closed_ = true;
    plugin_->Call(kCallReleaseDriver, nullptr);
}

void DriverPropertiesSession::Close(const AsioChannelRoute& routes)
{
    if (closed_)
        return;
    closed_ = true;
    AsioChannelRoute sent = routes;
    plugin_->Call(kCallSetRoutes, &sent);
    plugin_->Call(kCallReleaseDriver, nullptr);
}
