#include "engine/host/SoundManager.h"

#include "core/GlobalOptions.h"

#include <cstring>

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

// Asks again for device `index` of a list that AppendDevices filled: the plug-in knows it by its
// position among the entries of that plug-in.
template <typename InfoFn>
bool RereadDevice(std::vector<DeviceInfo>& list, std::size_t plugins, std::uint32_t index, InfoFn info)
{
    if (index >= list.size())
        return false;
    const std::int32_t k = list[index].pluginIndex;
    if (k < 0 || static_cast<std::size_t>(k) >= plugins || !info)
        return false;
    std::uint32_t position = 0;
    for (std::uint32_t i = 0; i < index; ++i)
        position += list[i].pluginIndex == k ? 1 : 0;
    DeviceInfo d;
    std::memset(&d, 0, sizeof d);
    d.pluginIndex = k;
    if (info(position, &d) != 1)
        return false;
    list[index] = d;
    return true;
}

}  // namespace

CSoundManager::CSoundManager() : playFormat(DefaultFormat()), recordFormat(DefaultFormat()) {}

CSoundManager::~CSoundManager()
{
    for (auto& plugin : plugins)
        plugin.reset();
}

bool CSoundManager::LoadAllPlugins(NotifyHandle window)
{
    mainWindow = window;
    bool result = false;
    for (const char* file : kDevicePluginFiles)
        result = LoadPlugin(file);
    return result;
}

bool CSoundManager::LoadPlugin(const char* fileName)
{
    const auto k = static_cast<std::int32_t>(plugins.size());
    DevicePluginPtr loaded(LoadDevicePlugin(fileName));
    if (!loaded)
        return false;
    DevicePluginTable* table = loaded.get();
    plugins.push_back(std::move(loaded));
    table->Init(mainWindow);
    AppendDevices(playDevices, k, table->GetPlayDeviceOf, table->GetPlayDeviceInfo);
    AppendDevices(recordDevices, k, table->GetRecDeviceOf, table->GetRecDeviceInfo);
    return true;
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
    const std::int32_t n = plugin ? plugin->GetChannels(device->deviceId) : 0;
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

int CSoundManager::OpenPlay()
{
    playFormat.bytesPerSample = BytesPerSample(playFormat.formatCode);
    const DeviceInfo* device = nullptr;
    DevicePluginTable* p = PlayPlugin(&device);
    return Noted(p ? p->OpenWavePlay(device->deviceId, &playFormat, tryExtensible) : 0, FailedSide::Playback);
}

int CSoundManager::ClosePlay()
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return p ? p->CloseWavePlay() : 0;
}

int CSoundManager::StartPlay(CWaveformData* signal, int channelPair)
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return Noted(p ? p->StartPlay(signal, &playFormat, channelPair) : 0, FailedSide::Playback);
}

int CSoundManager::FinishPlay()
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return p ? p->FinishPlay() : 0;
}

int CSoundManager::PlayFinished()
{
    DevicePluginTable* p = PlayPlugin(nullptr);
    return p ? p->PlayFinished() : 0;
}

int CSoundManager::OpenRec()
{
    recordFormat.bytesPerSample = BytesPerSample(recordFormat.formatCode);
    const DeviceInfo* device = nullptr;
    DevicePluginTable* p = RecPlugin(&device);
    return Noted(p ? p->OpenWaveRec(device->deviceId, &recordFormat, tryExtensible) : 0, FailedSide::Recording);
}

int CSoundManager::CloseRec()
{
    DevicePluginTable* p = RecPlugin(nullptr);
    return p ? p->CloseWaveRec() : 0;
}

int CSoundManager::StartRec(int frames)
{
    DevicePluginTable* p = RecPlugin(nullptr);
    return Noted(p ? p->StartRec(frames) : 1, FailedSide::Recording);
}

int CSoundManager::FinishRec()
{
    DevicePluginTable* p = RecPlugin(nullptr);
    return p ? p->FinishRec() : 1;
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
    CWaveformData* recording = p ? p->RecFinished() : nullptr;
    if (recording && g_options.UseMono)
        recording->CopyLeftToRight();
    return recording;
}

bool CSoundManager::RereadPlayDevice(std::uint32_t index)
{
    DevicePluginTable* plugin = PluginOfPlayDevice(index);
    return plugin && RereadDevice(playDevices, plugins.size(), index, plugin->GetPlayDeviceInfo);
}

bool CSoundManager::RereadRecDevice(std::uint32_t index)
{
    DevicePluginTable* plugin = PluginOfRecDevice(index);
    return plugin && RereadDevice(recordDevices, plugins.size(), index, plugin->GetRecDeviceInfo);
}
