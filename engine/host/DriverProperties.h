#pragma once
// What the driver properties window asks of a plug-in with the properties feature
// (kDeviceHasProperties), through its Call entry point, in the window's order: the report and one
// use of the driver when prepared, the channel names and routes when the window opens, the new
// routes and the use given back when it closes. Kept apart from the window so that runs without
// a window set their routes through the same calls. User-interface thread only.
#include "engine/host/DevicePlugin.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Call into a plug-in (null: nothing, 0). The calls that can wait on a driver's server (Call 1
// opens the driver, Call 3 loads it for the report) go through the plug-in's worker, bounded,
// with the windows answering; while the plug-in is busy with a call left running, no call goes
// in and the result is 0 (a driver open not answered counts as a driver not reached).
std::int32_t CallPlugin(DevicePluginTable* plugin, std::int32_t code, void* record);
// The same for a record of `bytes` bytes (0: none passed), read and filled as the plug-in leaves
// it when the call is back in time.
std::int32_t CallPluginRecord(DevicePluginTable* plugin, std::int32_t code, void* record, std::size_t bytes);

// Whether a channel list (Call 5) names any channel: a plug-in lists none for a driver it could
// not reach (a server that is not running or has gone away).
inline bool HasChannels(const AsioChannelList& list) { return list.words[1] > 0 || list.words[2] > 0; }

// Whether the plug-in reaches driver deviceId now: one use taken (Call 1 at `rate`), its channels
// read, the use given back.
bool DriverReachable(DevicePluginTable* plugin, std::int32_t deviceId, std::int32_t rate);

class DriverPropertiesSession {
public:
    // Call 3 (the report) with the device's driver index, then Call 1 (one more user of the
    // driver, at 44100 Hz). A null plugin makes every member do nothing.
    DriverPropertiesSession(DevicePluginTable* plugin, std::int32_t deviceId);
    // Gives the driver back (Call 2) when Close has not.
    ~DriverPropertiesSession();
    DriverPropertiesSession(const DriverPropertiesSession&) = delete;
    DriverPropertiesSession& operator=(const DriverPropertiesSession&) = delete;

    const std::string& Report() const { return report_; }
    // False when the plug-in could not reach the driver when the session began: it had no
    // channels to offer.
    bool DriverReached() const { return reached_; }

    // Call 5 and Call 6: the driver's channel names and the routes the plug-in holds.
    struct Channels {
        std::vector<std::string> inputs;
        std::vector<std::string> outputs;
        AsioChannelRoute routes;
    };
    Channels ReadChannels() const;

    // Call 7 with the routes, then Call 2; once. The routes are channel indexes, -1 for none.
    void Close(const AsioChannelRoute& routes);
    // Call 2 alone (the plug-in keeps its routes); once, as Close.
    void Release();
    bool Closed() const { return closed_; }

private:
    DevicePluginTable* plugin_;
    std::string report_;
    bool reached_ = false;
    bool closed_ = false;
};
