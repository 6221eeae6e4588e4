#pragma once
// Binding a device plug-in file: its module and its 18 entry points (see plugins/PluginApi.h).
#include "platform/sys/Library.h"
#include "plugins/PluginApi.h"

#include <memory>

// A loaded plug-in. A plain record, allocated zero-filled with calloc and released with free by
// the two functions below; every entry point is set in a table LoadDevicePlugin returns.
struct DevicePluginTable {
    LibraryHandle module;
    PluginInitFn Init;
    PluginDeInitFn DeInit;
    PluginCallFn Call;
    PluginGetChannelsFn GetChannels;
    PluginGetPlayDeviceOfFn GetPlayDeviceOf;
    PluginGetPlayDeviceInfoFn GetPlayDeviceInfo;
    PluginOpenWavePlayFn OpenWavePlay;
    PluginCloseWavePlayFn CloseWavePlay;
    PluginStartPlayFn StartPlay;
    PluginFinishPlayFn FinishPlay;
    PluginPlayFinishedFn PlayFinished;
    PluginGetRecDeviceOfFn GetRecDeviceOf;
    PluginGetRecDeviceInfoFn GetRecDeviceInfo;
    PluginOpenWaveRecFn OpenWaveRec;
    PluginCloseWaveRecFn CloseWaveRec;
    PluginStartRecFn StartRec;
    PluginFinishRecFn FinishRec;
    PluginRecFinishedFn RecFinished;
};

// Loads fileName ("MmeLink.dll" and so on, see platform/sys/Library.h) and binds the 18 entry
// points by name. Null, with nothing left loaded, when the file is missing or cannot be loaded or
// lacks any of the 18.
DevicePluginTable* LoadDevicePlugin(const char* fileName);

// Calls the plug-in's DeInit (which ends its threads), unloads it and frees the table. Null is
// ignored.
void FreeDevicePlugin(DevicePluginTable* table);

struct DevicePluginDeleter {
    void operator()(DevicePluginTable* table) const { FreeDevicePlugin(table); }
};
using DevicePluginPtr = std::unique_ptr<DevicePluginTable, DevicePluginDeleter>;
