/*
 * Loads a plug-in library, resolves its entry points into a table and later tears both down. While
 * loading, the table and the module each sit in an owning pointer, so an early return undoes what
 * was done. On success both pass to the caller inside the table, which goes back through
 * FreeDevicePlugin.
 */
#include "engine/host/DevicePlugin.h"

#include <cstdlib>

namespace {

struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};

struct LibraryCloser {
    void operator()(LoadedLibrary* library) const { FreeLibrary(library); }
};

// Keeps the loader quiet about missing files while it lives, then restores the previous mode.
class SilentErrors {
public:
    SilentErrors() : previous_(SetErrorMode(SEM_FAILCRITICALERRORS)) {}
    ~SilentErrors() { SetErrorMode(previous_); }
    SilentErrors(const SilentErrors&) = delete;
    SilentErrors& operator=(const SilentErrors&) = delete;

private:
    unsigned previous_;
};

template <typename Fn>
bool Bind(LibraryHandle module, const char* name, Fn& slot)
{
    // Only the name is checked here; the function type comes from the slot, so the table's
    // declarations must match what the plug-in exports.
    slot = reinterpret_cast<Fn>(GetProcAddress(module, name));
    return slot != nullptr;
}

bool BindAll(DevicePluginTable& t)
{
    const LibraryHandle m = t.module;
    return Bind(m, "Init", t.Init) && Bind(m, "DeInit", t.DeInit) && Bind(m, "Call", t.Call) &&
           Bind(m, "GetChannels", t.GetChannels) && Bind(m, "GetPlayDeviceOf", t.GetPlayDeviceOf) &&
           Bind(m, "GetPlayDeviceInfo", t.GetPlayDeviceInfo) && Bind(m, "OpenWavePlay", t.OpenWavePlay) &&
           Bind(m, "CloseWavePlay", t.CloseWavePlay) && Bind(m, "StartPlay", t.StartPlay) &&
           Bind(m, "FinishPlay", t.FinishPlay) && Bind(m, "PlayFinished", t.PlayFinished) &&
           Bind(m, "GetRecDeviceOf", t.GetRecDeviceOf) && Bind(m, "GetRecDeviceInfo", t.GetRecDeviceInfo) &&
           Bind(m, "OpenWaveRec", t.OpenWaveRec) && Bind(m, "CloseWaveRec", t.CloseWaveRec) &&
           Bind(m, "StartRec", t.StartRec) && Bind(m, "FinishRec", t.FinishRec) &&
           Bind(m, "RecFinished", t.RecFinished);
}

}  // namespace

DevicePluginTable* LoadDevicePlugin(const char* fileName)
{
    std::unique_ptr<DevicePluginTable, FreeDeleter> table(
        static_cast<DevicePluginTable*>(std::calloc(1, sizeof(DevicePluginTable))));
    if (!table)
        return nullptr;
    const SilentErrors quiet;
    // Locals end in reverse order: after a failed bind the module is unloaded while quiet still
    // holds, and the table is freed last.
    std::unique_ptr<LoadedLibrary, LibraryCloser> module(LoadLibrary(fileName));
    if (!module)
        return nullptr;
    table->module = module.get();
    if (!BindAll(*table))
        return nullptr;
    // Given up only once every entry point is bound; from here table->module is what owns the
    // library.
    module.release();
    return table.release();
}

void FreeDevicePlugin(DevicePluginTable* table)
{
    if (!table)
        return;
    if (table->module) {
        // Unloading code whose threads still run would crash: DeInit ends them first.
        if (table->DeInit)
            table->DeInit();
        FreeLibrary(table->module);
    }
    std::free(table);
}
