#include "engine/host/SoundManager.h"

#include "core/GlobalOptions.h"
#include "engine/host/DriverProperties.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string_view>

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
    bool notAnswered = false;  // the plug-in could not reach a server whose devices it lists
    PluginCallPtr call;        // null while a listing again waits for its time
    DevicePluginTable* table = nullptr;
    std::int32_t index = 0;  // in load order
    std::chrono::steady_clock::time_point due;  // of a listing again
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
        TakeListing(listing);
    return result;
}

bool CSoundManager::LoadPlugin(const char* fileName)
{
    const std::shared_ptr<PluginListing> listing = StartListing(fileName);
    if (!listing)
        return false;
    WaitForPluginCalls({listing->call}, kPluginAnswerBound);
    TakeListing(listing);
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
    return StartListing(table, k);
}

std::shared_ptr<CSoundManager::PluginListing> CSoundManager::StartListing(DevicePluginTable* table, std::int32_t k)
{
    auto listing = std::make_shared<PluginListing>();
    listing->table = table;
    listing->index = k;
    listing->call = PluginWorkerOf(table).Start(
        [table, found = listing, window = mainWindow, k] {
            table->Init(window);
            AppendDevices(found->play, k, table->GetPlayDeviceOf, table->GetPlayDeviceInfo);
            AppendDevices(found->record, k, table->GetRecDeviceOf, table->GetRecDeviceInfo);
            // Listed again only while it lists nothing, so no device is listed twice.
            DeviceAnswerRequest answer;
            if (table->Call && found->play.empty() && found->record.empty())
                table->Call(kCallListNotAnswered, &answer);
            found->notAnswered = answer.notAnswering != 0;
            return 1;
        },
        nullptr);
    return listing;
}

// The lists of a worker that answered in time are taken now; the others when they come back
// (TakeLateListings), like a plug-in's lists again when its server did not answer.
void CSoundManager::TakeListing(const std::shared_ptr<PluginListing>& listing)
{
    if (!PluginWorker::Finish(listing->call)) {
        pendingListings_.push_back(listing);
        return;
    }
    playDevices.insert(playDevices.end(), listing->play.begin(), listing->play.end());
    recordDevices.insert(recordDevices.end(), listing->record.begin(), listing->record.end());
    if (listing->notAnswered)
        pendingListings_.push_back(ListingAgain(*listing));
}

std::shared_ptr<CSoundManager::PluginListing> CSoundManager::ListingAgain(const PluginListing& listing)
{
    auto again = std::make_shared<PluginListing>();
    again->table = listing.table;
    again->index = listing.index;
    again->due = std::chrono::steady_clock::now() + kListAgainAfter;
    return again;
}

namespace {

// Inserts `devices` (all of one plug-in) before the first device of a later plug-in.
void InsertInLoadOrder(std::vector<DeviceInfo>& list, const std::vector<DeviceInfo>& devices)
{
    if (devices.empty())
        return;
    const std::int32_t k = devices.front().pluginIndex;
    const auto at = std::find_if(list.begin(), list.end(), [k](const DeviceInfo& d) { return d.pluginIndex > k; });
    list.insert(at, devices.begin(), devices.end());
}

}  // namespace

bool CSoundManager::TakeLateListings()
{
    if (PluginWaitInProgress())
        return false;
    bool added = false;
    for (auto& listing : pendingListings_) {
        if (!listing->call) {
            // Its worker lets go of the plug-in a moment after its last call ended.
            if (std::chrono::steady_clock::now() >= listing->due && Free(listing->table))
                listing = StartListing(listing->table, listing->index);
            continue;
        }
        if (!PluginCallEnded(listing->call))
            continue;
        // Written by the worker before its call ended; no other thread touches them now.
        InsertInLoadOrder(playDevices, listing->play);
        InsertInLoadOrder(recordDevices, listing->record);
        added = added || !listing->play.empty() || !listing->record.empty();
        listing = listing->notAnswered ? ListingAgain(*listing) : nullptr;
    }
    std::erase(pendingListings_, nullptr);
    return added;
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
    std::int32_t n = 0;
    if (plugin) {
        const std::int32_t id = device->deviceId;
        n = Bounded(plugin, *device, [plugin, id] { return plugin->GetChannels(id); }, nullptr, 0);
    }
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

// A plug-in that bounds its own waits on a server comes back in time and fails; it says whether
// that was a server that does not answer (a plug-in that does not know says no).
void CSoundManager::NoteDriverNotAnswering(DevicePluginTable* plugin, const DeviceInfo& device, bool recordDevice)
{
    if (DeviceNotAnswering(plugin, device, recordDevice))
        notAnswering.assign(device.displayName, strnlen(device.displayName, sizeof device.displayName));
}

bool CSoundManager::DeviceNotAnswering(DevicePluginTable* plugin, const DeviceInfo& device, bool recordDevice)
{
    if (!Free(plugin))
        return true;
    if (!plugin->Call)
        return false;
    auto answer = std::make_shared<DeviceAnswerRequest>();
    answer->deviceId = device.deviceId;
    answer->recordDevice = recordDevice ? 1 : 0;
    // Asks nothing of the server: back at once.
    Bounded(plugin, device, [plugin, answer] { return plugin->Call(kCallDriverNotAnswering, answer.get()); }, nullptr,
            0);
    return answer->notAnswering != 0;
}

void CSoundManager::NoteNotAnswering(const DeviceInfo& device, bool recordDevice)
{
    if (device.pluginIndex >= 0 && static_cast<std::size_t>(device.pluginIndex) < plugins.size())
        NoteDriverNotAnswering(plugins[static_cast<std::size_t>(device.pluginIndex)].get(), device, recordDevice);
}

bool CSoundManager::AnswersNow(const std::string& displayName)
{
    for (const bool play : {true, false}) {
        const std::vector<DeviceInfo>& list = play ? playDevices : recordDevices;
        for (std::uint32_t i = 0; i < list.size(); ++i) {
            if (std::string_view(list[i].displayName, strnlen(list[i].displayName, sizeof list[i].displayName)) !=
                displayName)
                continue;
            DevicePluginTable* plugin = play ? PluginOfPlayDevice(i) : PluginOfRecDevice(i);
            if (plugin && DeviceNotAnswering(plugin, list[i], !play))
                return false;
        }
    }
    return true;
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

std::int32_t CSoundManager::OnChosen(bool play, std::function<std::int32_t(DevicePluginTable&)> call,
                                     std::function<void(DevicePluginTable&, std::int32_t)> late, std::int32_t missing,
                                     std::int32_t fallback)
{
    const DeviceInfo* device = nullptr;
    DevicePluginTable* p = play ? PlayPlugin(&device) : RecPlugin(&device);
    if (!p)
        return missing;
    auto own = [p, call = std::move(call)] { return call(*p); };
    std::function<void(std::int32_t)> undo;
    if (late)
        undo = [p, late = std::move(late)](std::int32_t result) { late(*p, result); };
    return Bounded(p, *device, std::move(own), std::move(undo), fallback);
}

// A start that failed may have met a server that does not answer (a plug-in that opens its
// device only when the stream starts).
int CSoundManager::NotedStart(int result, bool play)
{
    const DeviceInfo* device = nullptr;
    DevicePluginTable* p = play ? PlayPlugin(&device) : RecPlugin(&device);
    if (result == 0 && p)
        NoteDriverNotAnswering(p, *device, !play);
    return Noted(result, play ? FailedSide::Playback : FailedSide::Recording);
}

int CSoundManager::ClosePlay()
{
    return OnChosen(true, [](DevicePluginTable& p) { return p.CloseWavePlay(); }, nullptr, 0, 0);
}

// The plug-in may read the signal until its call is back: a call left running reads a copy of its
// own, as the caller may delete the signal once this returns.
int CSoundManager::StartPlay(CWaveformData* signal, int channelPair)
{
    std::shared_ptr<CWaveformData> copy(signal ? CWaveformData::SamplesCopyOf(*signal) : nullptr);
    const AudioFormat format = playFormat;
    auto start = [copy, format, channelPair](DevicePluginTable& p) {
        return p.StartPlay(copy.get(), &format, channelPair);
    };
    // Started too late for the run that asked: stopped and closed again.
    auto undo = [](DevicePluginTable& p, std::int32_t started) {
        if (started)
            p.CloseWavePlay();
    };
    return NotedStart(OnChosen(true, start, undo, 0, 0), true);
}

int CSoundManager::FinishPlay()
{
    return OnChosen(true, [](DevicePluginTable& p) { return p.FinishPlay(); }, nullptr, 0, 0);
}

int CSoundManager::PlayFinished()
{
    return OnChosen(true, [](DevicePluginTable& p) { return p.PlayFinished(); }, nullptr, 0, 0);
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
        NoteDriverNotAnswering(p, device, side == FailedSide::Recording);
    return Noted(opened, side);
}

int CSoundManager::CloseRec()
{
    return OnChosen(false, [](DevicePluginTable& p) { return p.CloseWaveRec(); }, nullptr, 0, 0);
}

int CSoundManager::StartRec(int frames)
{
    auto start = [frames](DevicePluginTable& p) { return p.StartRec(frames); };
    auto undo = [](DevicePluginTable& p, std::int32_t started) {
        if (started)
            p.CloseWaveRec();
    };
    return NotedStart(OnChosen(false, start, undo, 1, 0), false);
}

int CSoundManager::FinishRec()
{
    return OnChosen(false, [](DevicePluginTable& p) { return p.FinishRec(); }, nullptr, 1, 0);
}

void CSoundManager::StopPromptly()
{
    const DevicePluginTable* play = PlayPlugin(nullptr);
    const DevicePluginTable* record = RecPlugin(nullptr);
    auto stop = [](DevicePluginTable& p) { return p.Call ? p.Call(kCallStopPromptly, nullptr) : 0; };
    if (play)
        OnChosen(true, stop, nullptr, 0, 0);
    if (record && record != play)
        OnChosen(false, stop, nullptr, 0, 0);
}

int CSoundManager::CallChosenPlugin(bool play, std::int32_t code, void* record, std::size_t recordBytes)
{
    return CallPluginRecord(play ? PlayPlugin(nullptr) : RecPlugin(nullptr), code, record, recordBytes);
}

CWaveformData* CSoundManager::RecFinished()
{
    // Handed over through the worker; one handed over too late is deleted there.
    auto taken = std::make_shared<CWaveformData*>(nullptr);
    auto take = [taken](DevicePluginTable& p) {
        *taken = p.RecFinished();
        return *taken ? 1 : 0;
    };
    auto undo = [taken](DevicePluginTable&, std::int32_t) { delete *taken; };
    CWaveformData* recording = OnChosen(false, take, undo, 0, 0) ? *taken : nullptr;
    if (recording && g_options.UseMono)
        recording->CopyLeftToRight();
    return recording;
}

void CSoundManager::LastDropouts(std::vector<std::int64_t>* play, std::vector<std::int64_t>* record)
{
    // The host zeroes the records: a plug-in that cannot know answers none.
    StreamDropouts played{};
    StreamDropouts recorded{};
    CallChosenPlugin(true, kCallStreamDropouts, &played, sizeof played);
    CallChosenPlugin(false, kCallStreamDropouts, &recorded, sizeof recorded);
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
        NoteDriverNotAnswering(plugin, list[index], !play);
        return false;
    }
    list[index] = *read;
    return true;
}

bool CSoundManager::RereadPlayDevice(std::uint32_t index) { return Reread(playDevices, index, true); }

bool CSoundManager::RereadRecDevice(std::uint32_t index) { return Reread(recordDevices, index, false); }
