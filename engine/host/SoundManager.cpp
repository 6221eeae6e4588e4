#include "engine/host/SoundManager.h"

#include "core/GlobalOptions.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace {

AudioFormat DefaultFormat()
{
    AudioFormat f;
    f.sampleRate = 44100;
    f.formatCode = 16;
    f.channels = 2;
    f.deviceListIndex = 0;
    return f;
}

std::int32_t BytesPerSample(std::int32_t formatCode)
{
    return (formatCode == kFormatFloat32 ? 32 : formatCode) / 8;
}

DevicePluginTable* PluginOf(const std::vector<DeviceInfo>& devices,
                            const std::vector<DevicePluginPtr>& plugins, std::int64_t index,
                            const DeviceInfo** device)
{
    if (index < 0 || static_cast<std::uint64_t>(index) >= devices.size())
        return nullptr;
    const DeviceInfo& d = devices[static_cast<std::size_t>(index)];
    if (d.pluginIndex < 0 || static_cast<std::size_t>(d.pluginIndex) >= plugins.size())
        return nullptr;
    if (device)
        *device = &d;
    return plugins[static_cast<std::size_t>(d.pluginIndex)].get();
}

// Appends a device of plug-in k for each index below count(), asking for the count again after
// every device, as the plug-ins expect.
template <typename CountFn, typename InfoFn>
void AppendDevices(std::vector<DeviceInfo>& list, std::int32_t k, CountFn count, InfoFn info)
{
    for (std::int32_t i = 0; i < count(); ++i) {
        DeviceInfo d;
        std::memset(&d, 0, sizeof d);
        d.pluginIndex = k;
        info(static_cast<std::uint32_t>(i), &d);  // the record is kept even when refused
        list.push_back(d);
    }
}

// The position of device `index` among the devices of its own plug-in in a list that
// AppendDevices filled: the index the plug-in knows it by.
std::uint32_t PositionInPlugin(const std::vector<DeviceInfo>& list, std::uint32_t index)
{
    std::uint32_t position = 0;
    for (std::uint32_t i = 0; i < index; ++i)
        position += list[i].pluginIndex == list[index].pluginIndex ? 1 : 0;
    return position;
}

// The record of kCallStreamDropouts as the plug-in answers it; none from a null plug-in.
StreamDropouts AskDropouts(DevicePluginTable* plugin)
{
    StreamDropouts answer;
    std::memset(&answer, 0, sizeof answer);
    if (plugin && plugin->Call)
        plugin->Call(kCallStreamDropouts, &answer);
    return answer;
}

std::vector<std::int64_t> KeptPositions(std::int32_t count, const std::int32_t* frames)
{
    const int kept = std::clamp(count, 0, kMaxStreamDropouts);
    return std::vector<std::int64_t>(frames, frames + kept);
}

}  // namespace

// A plug-in's Init and device lists as its worker gathers them.
struct CSoundManager::PluginListing {
    std::vector<DeviceInfo> play;
    std::vector<DeviceInfo> record;
    PluginCallPtr call;
};

CSoundManager::CSoundManager() : playFormat(DefaultFormat()), recordFormat(DefaultFormat()) {}

CSoundManager::~CSoundManager()
{
    for (auto& plugin : plugins) {
        const DevicePluginTable* table = plugin.get();
        if (Free(table)) {
            plugin.reset();
            ForgetPluginWorker(table);
        } else {
            // Its code still runs on the call left running: no DeInit beside it, and it stays
            // loaded with its table (whose address keeps the worker's busy state).
            static_cast<void>(plugin.release());
        }
    }
}

// Every plug-in's lists are gathered at once, each on its own worker, and the wait for them all
// is bounded once: the program starts within the bound whatever the servers do.
bool CSoundManager::LoadAllPlugins(NotifyHandle window)
{
    mainWindow = window;
    bool result = false;
    std::vector<std::shared_ptr<PluginListing>> listings;
    std::vector<PluginCallPtr> calls;
    for (const char* file : kDevicePluginFiles) {
        std::shared_ptr<PluginListing> listing = StartListing(file);
        result = listing != nullptr;
        if (listing) {
            calls.push_back(listing->call);
            listings.push_back(std::move(listing));
        }
    }
    WaitForPluginCalls(calls, kPluginAnswerBound);
    for (const auto& listing : listings)
        TakeListing(*listing);
    return result;
}

bool CSoundManager::LoadPlugin(const char* fileName)
{
    const std::shared_ptr<PluginListing> listing = StartListing(fileName);
    if (!listing)
        return false;
    WaitForPluginCalls({listing->call}, kPluginAnswerBound);
    TakeListing(*listing);
    return true;
}

std::shared_ptr<CSoundManager::PluginListing> CSoundManager::StartListing(const char* fileName)
{
    const auto k = static_cast<std::int32_t>(plugins.size());
    DevicePluginPtr loaded(LoadDevicePlugin(fileName));
    if (!loaded)
        return nullptr;
    DevicePluginTable* table = loaded.get();
    plugins.push_back(std::move(loaded));
    auto listing = std::make_shared<PluginListing>();
    listing->call = PluginWorkerOf(table).Start(
        [table, found = listing, window = mainWindow, k] {
            table->Init(window);
            AppendDevices(found->play, k, table->GetPlayDeviceOf, table->GetPlayDeviceInfo);
            AppendDevices(found->record, k, table->GetRecDeviceOf, table->GetRecDeviceInfo);
            return 1;
        },
        nullptr);
    return listing;
}

// The lists are taken only from a worker that answered in time: a plug-in whose server does not
// answer offers no device.
void CSoundManager::TakeListing(const PluginListing& listing)
{
    if (!PluginWorker::Finish(listing.call))
        return;
    playDevices.insert(playDevices.end(), listing.play.begin(), listing.play.end());
    recordDevices.insert(recordDevices.end(), listing.record.begin(), listing.record.end());
}

DevicePluginTable* CSoundManager::PluginOfPlayDevice(std::uint32_t index) const
{
    return PluginOf(playDevices, plugins, index, nullptr);
}

DevicePluginTable* CSoundManager::PluginOfRecDevice(std::uint32_t index) const
{
    return PluginOf(recordDevices, plugins, index, nullptr);
}

DevicePluginTable* CSoundManager::PlayPlugin(const DeviceInfo** device) const
{
    return PluginOf(playDevices, plugins, playFormat.deviceListIndex, device);
}

DevicePluginTable* CSoundManager::RecPlugin(const DeviceInfo** device) const
{
    return PluginOf(recordDevices, plugins, recordFormat.deviceListIndex, device);
}

void CSoundManager::FillChannelPairCombo(ComboBoxView& combo, std::uint32_t playIndex)
{
    static constexpr const char* kPairs[] = {"1-2", "3-4", "5-6", "7-8"};
    const DeviceInfo* device = nullptr;
    DevicePluginTable* plugin = PluginOf(playDevices, plugins, playIndex, &device);
    const std::int32_t n = plugin && Free(plugin) ? plugin->GetChannels(device->deviceId) : 0;
    combo.ResetContent();
    combo.EnableWindow(n > 2);
    for (int pair = 0; pair < 4; ++pair)
        if (n > 2 * pair + 1)
            combo.AddString(kPairs[pair]);
    if (n > 1)
        combo.SetCurSel(0);
}

int CSoundManager::Noted(int result, FailedSide side)
{
    if (result == 0)
        failedSide = side;
    return result;
}

bool CSoundManager::Free(const DevicePluginTable* plugin) const { return !PluginWorkerOf(plugin).Busy(); }

std::int32_t CSoundManager::Bounded(const DevicePluginTable* plugin, const DeviceInfo& device,
                                    std::function<std::int32_t()> call, std::function<void(std::int32_t)> late,
                                    std::int32_t fallback)
{
    if (const std::optional<std::int32_t> result = PluginWorkerOf(plugin).Run(std::move(call), std::move(late)))
        return *result;
    notAnswering.assign(device.displayName, strnlen(device.displayName, sizeof device.displayName));
    return fallback;
}

// A plug-in that bounds its own waits on a server comes back in time and fails; one with driver
// properties says whether that was a server that does not answer.
void CSoundManager::NoteDriverNotAnswering(DevicePluginTable* plugin, const DeviceInfo& device)
{
    if (!(device.featureFlags & kDeviceHasProperties) || !plugin->Call || !Free(plugin))
        return;
    AsioDriverAnswer answer{device.deviceId, 0};
    plugin->Call(kCallDriverNotAnswering, &answer);
    if (answer.notAnswering)
        notAnswering.assign(device.displayName, strnlen(device.displayName, sizeof device.displayName));
}

int CSoundManager::OpenPlay()
{
    playFormat.bytesPerSample = BytesPerSample(playFormat.formatCode);
    const DeviceInfo* device = nullptr;
    DevicePluginTable* p = PlayPlugin(&device);
    if (!p)
        return Noted(0, FailedSide::Playback);
    return OpenStream(p, *device, playFormat, p->OpenWavePlay, p->CloseWavePlay, FailedSide::Playback);
}

int CSoundManager::ClosePlay()
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return p && Free(p) ? p->CloseWavePlay() : 0;
}

int CSoundManager::StartPlay(CWaveformData* signal, int channelPair)
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return Noted(p && Free(p) ? p->StartPlay(signal, &playFormat, channelPair) : 0, FailedSide::Playback);
}

int CSoundManager::FinishPlay()
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return p && Free(p) ? p->FinishPlay() : 0;
}

int CSoundManager::PlayFinished()
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return p && Free(p) ? p->PlayFinished() : 0;
}

int CSoundManager::OpenRec()
{
    recordFormat.bytesPerSample = BytesPerSample(recordFormat.formatCode);
    const DeviceInfo* device = nullptr;
    DevicePluginTable* p = RecPlugin(&device);
    if (!p)
        return Noted(0, FailedSide::Recording);
    return OpenStream(p, *device, recordFormat, p->OpenWaveRec, p->CloseWaveRec, FailedSide::Recording);
}

// Opens one stream through the plug-in's worker; an open that comes back after the bound is
// closed again on that worker.
int CSoundManager::OpenStream(DevicePluginTable* p, const DeviceInfo& device, const AudioFormat& streamFormat,
                              PluginOpenWavePlayFn openFn, PluginCloseWavePlayFn closeFn, FailedSide side)
{
    // The plug-in reads the format during the call only; the worker gets its own copy.
    const auto format = std::make_shared<AudioFormat>(streamFormat);
    const std::int32_t id = device.deviceId;
    const std::int32_t extensible = tryExtensible;
    auto open = [openFn, format, id, extensible] { return openFn(id, format.get(), extensible); };
    auto undo = [closeFn](std::int32_t opened) {
        if (opened)
            closeFn();
    };
    const std::int32_t opened = Bounded(p, device, open, undo, 0);
    if (!opened)
        NoteDriverNotAnswering(p, device);
    return Noted(opened, side);
}

int CSoundManager::CloseRec()
{
    DevicePluginTable* p = RecPlugin(nullptr);
    return p && Free(p) ? p->CloseWaveRec() : 0;
}

int CSoundManager::StartRec(int frames)
{
    DevicePluginTable* p = RecPlugin(nullptr);
    return Noted(p ? (Free(p) ? p->StartRec(frames) : 0) : 1, FailedSide::Recording);
}

int CSoundManager::FinishRec()
{
    DevicePluginTable* p = RecPlugin(nullptr);
    return p ? (Free(p) ? p->FinishRec() : 0) : 1;
}

void CSoundManager::StopPromptly()
{
    DevicePluginTable* play = PlayPlugin(nullptr);
    DevicePluginTable* record = RecPlugin(nullptr);
    if (play)
        play->Call(kCallStopPromptly, nullptr);
    if (record && record != play)
        record->Call(kCallStopPromptly, nullptr);
}

CWaveformData* CSoundManager::RecFinished()
{
    DevicePluginTable* p = RecPlugin(nullptr);
    CWaveformData* recording = p && Free(p) ? p->RecFinished() : nullptr;
    if (recording && g_options.UseMono)
        recording->CopyLeftToRight();
    return recording;
}

void CSoundManager::LastDropouts(std::vector<std::int64_t>* play, std::vector<std::int64_t>* record)
{
    DevicePluginTable* playPlugin = PlayPlugin(nullptr);
    DevicePluginTable* recPlugin = RecPlugin(nullptr);
    const StreamDropouts played = AskDropouts(playPlugin && Free(playPlugin) ? playPlugin : nullptr);
    const StreamDropouts recorded = AskDropouts(recPlugin && Free(recPlugin) ? recPlugin : nullptr);
    *play = KeptPositions(played.playCount, played.playFrames);
    *record = KeptPositions(recorded.recordCount, recorded.recordFrames);
}

bool CSoundManager::Reread(std::vector<DeviceInfo>& list, std::uint32_t index, bool play)
{
    DevicePluginTable* plugin = play ? PluginOfPlayDevice(index) : PluginOfRecDevice(index);
    const PluginGetPlayDeviceInfoFn info = !plugin ? nullptr : play ? plugin->GetPlayDeviceInfo : plugin->GetRecDeviceInfo;
    if (!info)
        return false;
    const std::uint32_t position = PositionInPlugin(list, index);
    auto read = std::make_shared<DeviceInfo>();
    std::memset(read.get(), 0, sizeof *read);
    read->pluginIndex = list[index].pluginIndex;
    auto ask = [info, read, position] { return info(position, read.get()); };
    if (Bounded(plugin, list[index], ask, nullptr, 0) != 1) {
        NoteDriverNotAnswering(plugin, list[index]);
        return false;
    }
    list[index] = *read;
    return true;
}

bool CSoundManager::RereadPlayDevice(std::uint32_t index) { return Reread(playDevices, index, true); }

bool CSoundManager::RereadRecDevice(std::uint32_t index) { return Reread(recordDevices, index, false); }
