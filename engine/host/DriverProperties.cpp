/*
 * Carries requests to a plug-in's Call entry point through its worker, and builds a driver session
 * on top. CallPlugin looks up the record size of a code and passes on to CallPluginRecord, but
 * handles a report itself because that record points to a text buffer. Both let the worker use its
 * own copy and copy back only when the call ended in time. DriverPropertiesSession takes one use
 * of the driver when constructed and gives it back in Close, Release or the destructor, whichever
 * comes first.
 */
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
        // A null name becomes an empty string instead of being dropped, so that a position in the
        // result stays the channel's index.
        names.emplace_back(name ? name : "");
    }
    return names;
}

}  // namespace

namespace {

// Bytes of the record of a Call code (0: none, or one the worker cannot copy as it stands).
std::size_t RecordBytes(std::int32_t code)
{
    // A new code that takes a record needs its size here; with 0 nothing is copied in or back.
    switch (code) {
    case kCallOpenDriver:
        return sizeof(AsioOpenRequest);
    case kCallChannelList:
        return sizeof(AsioChannelList);
    case kCallGetRoutes:
    case kCallSetRoutes:
        return sizeof(AsioChannelRoute);
    case kCallDriverNotAnswering:
    case kCallListNotAnswered:
        return sizeof(DeviceAnswerRequest);
    case kCallStreamDropouts:
        return sizeof(StreamDropouts);
    default:
        return 0;
    }
}

}  // namespace

std::int32_t CallPlugin(DevicePluginTable* plugin, std::int32_t code, void* record)
{
    if (!plugin)
        return 0;
    PluginWorker& worker = PluginWorkerOf(plugin);
    if (worker.Busy())
        return 0;
    if (code == kCallDriverReport && record) {
        auto& request = *static_cast<AsioReportRequest*>(record);
        // The call shares ownership, so a plug-in that answers after the wait has ended still
        // writes into live memory.
        auto text = std::make_shared<std::vector<char>>(kAsioReportChars, '\0');
        const std::int32_t index = request.driverIndex;
        auto call = [plugin, text, index] {
            AsioReportRequest own{index, text->data()};
            return plugin->Call(kCallDriverReport, &own);
        };
        const std::optional<std::int32_t> result = worker.Run(call, nullptr);
        // Copies all kAsioReportChars characters, so the caller's buffer must have that much room.
        if (result && request.text)
            std::memcpy(request.text, text->data(), text->size());
        return result.value_or(0);
    }
    return CallPluginRecord(plugin, code, record, record ? RecordBytes(code) : 0);
}

std::int32_t CallPluginRecord(DevicePluginTable* plugin, std::int32_t code, void* record, std::size_t bytes)
{
    if (!plugin || !plugin->Call)
        return 0;
    PluginWorker& worker = PluginWorkerOf(plugin);
    // The worker gets its own copy of the record: a call left running outlives the caller's.
    auto copy = std::make_shared<std::vector<unsigned char>>(bytes);
    if (bytes > 0)
        std::memcpy(copy->data(), record, bytes);
    auto call = [plugin, code, copy, withRecord = record != nullptr] {
        return plugin->Call(code, withRecord ? static_cast<void*>(copy->data()) : nullptr);
    };
    // A driver open back too late: the use it took is given back at once (the caller's release
    // was refused).
    std::function<void(std::int32_t)> late;
    // The late step calls the plug-in directly: it runs on the worker's thread while the worker
    // still counts as busy, when CallPlugin would refuse.
    if (code == kCallOpenDriver)
        late = [plugin](std::int32_t) { plugin->Call(kCallReleaseDriver, nullptr); };
    const std::optional<std::int32_t> result = worker.Run(call, late);
    // Without a result the call may still be writing to its copy, so the caller's record is left
    // as it was.
    if (result && bytes > 0)
        std::memcpy(record, copy->data(), bytes);
    return result.value_or(0);
}

DriverPropertiesSession::DriverPropertiesSession(DevicePluginTable* plugin, std::int32_t deviceId) : plugin_(plugin)
{
    if (!plugin_) {
        closed_ = true;
        return;
    }
    // Zero-filled, so that a report call that is refused or late leaves an empty report.
    std::vector<char> text(kAsioReportChars, '\0');
    AsioReportRequest report{deviceId, text.data()};
    CallPlugin(plugin_, kCallDriverReport, &report);
    text.back() = '\0';
    report_ = text.data();
    AsioOpenRequest open{deviceId, kPanelRate};
    CallPlugin(plugin_, kCallOpenDriver, &open);
    // Starts zeroed: while an unanswered open still runs, the list call is refused, both counts
    // stay 0 and the driver counts as not reached.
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
    // Set before the call, which can wait with the windows answering: a second Release or Close in
    // that time returns at once.
    closed_ = true;
    CallPlugin(plugin_, kCallReleaseDriver, nullptr);
}

void DriverPropertiesSession::Close(const AsioChannelRoute& routes)
{
    if (closed_)
        return;
    closed_ = true;
    // A copy, because CallPlugin takes a writable record and copies the plug-in's version back
    // into it.
    AsioChannelRoute sent = routes;
    CallPlugin(plugin_, kCallSetRoutes, &sent);
    CallPlugin(plugin_, kCallReleaseDriver, nullptr);
}
