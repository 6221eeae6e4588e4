// The main window's device and format lists.
#include <QComboBox>
#include <algorithm>
#include <array>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>

#include "app/ASIOPropertiesDlg.h"
#include "app/DeviceText.h"
#include "app/OfferedFormats.h"
#include "app/QuonDlg.h"
#include "engine/views/ComboBoxView.h"
#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiText.h"

namespace {

using namespace mainwin;

constexpr std::size_t kMaxListEntries = 16;  // formats and rates of a device record

constexpr std::array<const char*, 5> kBitDepthNames = {"8 bit", "16 bit", "24 bit", "32 bit (int)", "32 bit (float)"};
// The bit-depth names of the language loaded, one a line in the order of kBitDepthCodes.
constexpr int kBitDepthNamesEntry = 608;

// The names the lists show, in the language loaded: of a bit depth (a position in
// kBitDepthCodes) and of a rate (a position in kSampleRates).
std::string FormatName(const std::int32_t (&)[std::size(kBitDepthCodes)], std::size_t position)
{
    return TextLine(kBitDepthNamesEntry, static_cast<int>(position), kBitDepthNames[position]);
}
std::string FormatName(const std::int32_t (&rates)[std::size(kSampleRates)], std::size_t position)
{
    return RateText(rates[position]);
}

// Entries of a zero-ended list of at most 16.
std::size_t ListLength(const std::int32_t (&list)[kMaxListEntries])
{
    std::size_t n = 0;
    while (n < kMaxListEntries && list[n] != 0)
        ++n;
    return n;
}

template <std::size_t N>
int PositionOf(const std::int32_t (&values)[N], std::int32_t value)
{
    for (std::size_t i = 0; i < N; ++i)
        if (values[i] == value)
            return static_cast<int>(i);
    return -1;
}

// Selects choice, or the last item when the choice lies outside the list.
void SelectOrLast(QComboBox* combo, int choice)
{
    combo->setCurrentIndex(choice >= 0 && choice < combo->count() ? choice : combo->count() - 1);
}

// The value (format code or rate) of the item the combo shows; 0 when it shows none.
std::int32_t ShownValue(const QComboBox* combo)
{
    return combo->currentIndex() < 0 ? 0 : combo->currentData().toInt();
}

// Fills combo with the names of the entries of a device's list that are known values (others are
// skipped) and selects the item of value `keep` when the list has it (the value shown before the
// device changed), else choice, or the last item when the choice lies outside the list.
template <std::size_t N>
void FillKnownItems(QComboBox* combo, const std::int32_t (&list)[kMaxListEntries], const std::int32_t (&known)[N],
                    int choice, std::int32_t keep)
{
    combo->clear();
    int kept = -1;
    for (std::size_t i = 0; i < ListLength(list); ++i) {
        const int position = PositionOf(known, list[i]);
        if (position < 0)
            continue;
        if (list[i] == keep && kept < 0)
            kept = combo->count();
        combo->addItem(ui::ToQt(FormatName(known, static_cast<std::size_t>(position))), list[i]);
    }
    SelectOrLast(combo, kept >= 0 ? kept : choice);
}

// Whether two devices' records offer a rate in common.
bool ShareARate(const DeviceInfo& a, const DeviceInfo& b)
{
    for (std::size_t i = 0; i < ListLength(a.sampleRates); ++i)
        if (PositionOf(b.sampleRates, a.sampleRates[i]) >= 0)
            return true;
    return false;
}

// The main window's drop-down list as the sound manager fills it.
class ComboAdapter final : public ComboBoxView {
public:
    explicit ComboAdapter(QComboBox* combo) : combo_(combo) {}
    void ResetContent() override { combo_->clear(); }
    void EnableWindow(bool enable) override { combo_->setEnabled(enable); }
    void AddString(const char* text) override { combo_->addItem(ui::ToQt(text)); }
    void SetCurSel(int index) override { combo_->setCurrentIndex(index); }

private:
    QComboBox* combo_;
};

bool Within(int index, std::size_t size) { return index >= 0 && static_cast<std::size_t>(index) < size; }

constexpr std::int32_t kDeviceHasPropertiesFlag = 1;
constexpr std::int32_t kDeviceHasChannelPairsFlag = 2;
constexpr std::int32_t kDeviceHasFormatChoiceFlag = 4;

}  // namespace

namespace {

bool IsVirtualLoopback(const DeviceInfo& d)
{
    return std::string_view(d.displayName, strnlen(d.displayName, sizeof d.displayName)).find("Virtual loop-back") !=
           std::string_view::npos;
}

// Keeps index when its device opens; else sets it to the first device of the list that opens,
// the virtual loop-back last of all. Unchanged when none opens.
void PickOpenable(const std::vector<DeviceInfo>& devices, std::int32_t& index, const std::function<bool()>& opens)
{
    const std::int32_t stored = index;
    std::vector<std::int32_t> order;
    if (Within(stored, devices.size()))
        order.push_back(stored);
    for (bool loopback : {false, true})
        for (std::size_t i = 0; i < devices.size(); ++i)
            if (static_cast<std::int32_t>(i) != stored && IsVirtualLoopback(devices[i]) == loopback)
                order.push_back(static_cast<std::int32_t>(i));
    for (std::int32_t candidate : order) {
        index = candidate;
        if (opens())
            return;
    }
    index = stored;
}

}  // namespace

void CQuonDlg::ChooseOpenableDevices()
{
    AudioFormat& play = soundManager.playFormat;
    AudioFormat& rec = soundManager.recordFormat;
    play.channels = rec.channels = 2;
    PickOpenable(soundManager.playDevices, play.deviceListIndex, [this] {
        if (!soundManager.OpenPlay())
            return false;
        soundManager.ClosePlay();
        return true;
    });
    PickOpenable(soundManager.recordDevices, rec.deviceListIndex, [this] {
        if (!soundManager.OpenRec())
            return false;
        soundManager.CloseRec();
        return true;
    });
    // A silent search: a device that did not answer is simply not chosen.
    soundManager.failedSide = CSoundManager::FailedSide::None;
    soundManager.notAnswering.clear();
}

void CQuonDlg::FillDeviceCombos()
{
    QComboBox* play = Combo(kPlayDevices);
    play->clear();
    for (const DeviceInfo& d : soundManager.playDevices)
        play->addItem(ui::ToQt(FieldText(d.displayName)));
    const std::int32_t playIndex = soundManager.playFormat.deviceListIndex;
    playDeviceChoice = Within(playIndex, soundManager.playDevices.size()) ? playIndex : 0;

    QComboBox* rec = Combo(kRecDevices);
    rec->clear();
    for (const DeviceInfo& d : soundManager.recordDevices)
        rec->addItem(ui::ToQt(FieldText(d.displayName)));
    const std::int32_t recIndex = soundManager.recordFormat.deviceListIndex;
    recDeviceChoice = Within(recIndex, soundManager.recordDevices.size()) ? recIndex : 0;

    const int depth = PositionOf(kBitDepthCodes, soundManager.playFormat.formatCode);
    bitDepthChoice = depth < 0 ? 1 : depth;
    const int rate = PositionOf(kSampleRates, soundManager.playFormat.sampleRate);
    sampleRateChoice = rate < 0 ? 0 : rate;
    UpdateData(false);
}

void CQuonDlg::FillModesForDevice(bool recordSideChanged)
{
    QuietNotifications quiet(*this);
    QComboBox* play = Combo(kPlayDevices);
    if (!soundManager.playDevices.empty()) {
        if (!Within(play->currentIndex(), soundManager.playDevices.size()))
            play->setCurrentIndex(0);
        const auto index = static_cast<std::uint32_t>(play->currentIndex());
        const DeviceInfo& device = soundManager.playDevices[index];
        if (!recordSideChanged) {
            if (runTests)
                runTests->channelPair = 0;
            EnableDlgItem(kPlayChannelPair, false);
            if (device.featureFlags & kDeviceHasChannelPairsFlag) {
                EnableDlgItem(kPlayChannelPair, true);
                ComboAdapter pairs(Combo(kPlayChannelPair));
                soundManager.FillChannelPairCombo(pairs, index);
            }
        }
        if (device.featureFlags & kDeviceHasFormatChoiceFlag) {
            EnableDlgItem(kBitDepth, true);
            EnableDlgItem(kSampleRate, true);
        }
        FillFormatLists(device);
    } else {
        EnableDlgItem(kPlayDevices, false);
        EnableDlgItem(kBitDepth, false);
        EnableDlgItem(kSampleRate, false);
    }

    QComboBox* rec = Combo(kRecDevices);
    if (!soundManager.recordDevices.empty()) {
        if (!Within(rec->currentIndex(), soundManager.recordDevices.size()))
            rec->setCurrentIndex(0);
        const DeviceInfo& device = soundManager.recordDevices[static_cast<std::size_t>(rec->currentIndex())];
        EnableDlgItem(kRecChannelPair, (device.featureFlags & kDeviceHasChannelPairsFlag) != 0);
    } else {
        EnableDlgItem(kRecDevices, false);
        EnableDlgItem(kRecChannelPair, false);
    }

    const DeviceInfo* propertiesDevice = nullptr;
    DevicePluginTable* plugin = PropertiesPlugin(&propertiesDevice);
    EnableDlgItem(kProperties, plugin != nullptr);
    if (plugin)
        SendAsioRoutes(plugin, *propertiesDevice);
}

void CQuonDlg::FillFormatLists(const DeviceInfo& device)
{
    QComboBox* depth = Combo(kBitDepth);
    QComboBox* rate = Combo(kSampleRate);
    FillKnownItems(depth, device.sampleFormats, kBitDepthCodes, bitDepthChoice, ShownValue(depth));
    FillKnownItems(rate, device.sampleRates, kSampleRates, sampleRateChoice, ShownValue(rate));
    // A recording device that offers none of these rates (two sound servers at different rates):
    // the pair offers none, and the list says so before a run is tried. The same device on both
    // sides has the rates just read for playback (its recording record may be older).
    const int recIndex = Combo(kRecDevices)->currentIndex();
    if (Within(recIndex, soundManager.recordDevices.size())) {
        const DeviceInfo& recorder = soundManager.recordDevices[static_cast<std::size_t>(recIndex)];
        const bool sameDevice = FieldText(recorder.displayName) == FieldText(device.displayName);
        if (!sameDevice && ListLength(device.sampleRates) > 0 && ListLength(recorder.sampleRates) > 0 &&
            !ShareARate(device, recorder))
            rate->clear();
    }
    rate->setPlaceholderText(ui::ToQt(Text(611)));
}

void CQuonDlg::ApplyFormatListLanguage()
{
    const auto rename = [](QComboBox* combo, const auto& known) {
        for (int i = 0; i < combo->count(); ++i)
            if (const int position = PositionOf(known, combo->itemData(i).toInt()); position >= 0)
                combo->setItemText(i, ui::ToQt(FormatName(known, static_cast<std::size_t>(position))));
    };
    if (QComboBox* depth = Combo(kBitDepth))
        rename(depth, kBitDepthCodes);
    if (QComboBox* rate = Combo(kSampleRate))
        rename(rate, kSampleRates);
}

void CQuonDlg::OnTimer(int id)
{
    if (id != kLateDevicesTimer)
        return;
    if (!soundManager.ListingsPending()) {
        KillTimer(kLateDevicesTimer);
        return;
    }
    // Not while a run, a probe or a question holds the window: its device indexes stay put.
    if (IsWindowEnabled() && !(runTests && runTests->Running()))
        TakeLateDevices();
}

void CQuonDlg::TakeLateDevices()
{
    ApplyAudioFormat();
    const auto nameAt = [](const std::vector<DeviceInfo>& list, std::int32_t index) {
        return Within(index, list.size()) ? FieldText(list[static_cast<std::size_t>(index)].displayName) : std::string();
    };
    const std::string play = nameAt(soundManager.playDevices, soundManager.playFormat.deviceListIndex);
    const std::string rec = nameAt(soundManager.recordDevices, soundManager.recordFormat.deviceListIndex);
    if (!soundManager.TakeLateListings())
        return;
    const auto indexOf = [](const std::vector<DeviceInfo>& list, const std::string& name) {
        for (std::size_t i = 0; i < list.size(); ++i)
            if (FieldText(list[i].displayName) == name)
                return static_cast<std::int32_t>(i);
        return std::int32_t{0};
    };
    soundManager.playFormat.deviceListIndex = indexOf(soundManager.playDevices, play);
    soundManager.recordFormat.deviceListIndex = indexOf(soundManager.recordDevices, rec);
    // A stored device that a stand-in replaced because its server did not answer at the start
    // is the choice again once it is listed.
    const auto takeStored = [this](const std::vector<DeviceInfo>& list, const char* section, bool& standIn,
                                   std::int32_t& index) {
        std::int32_t stored = index;
        if (standIn && RestoreDeviceIndex(list, section, stored)) {
            index = stored;
            standIn = false;
        }
    };
    takeStored(soundManager.playDevices, "WFOut", standInPlay_, soundManager.playFormat.deviceListIndex);
    takeStored(soundManager.recordDevices, "WFIn", standInRecord_, soundManager.recordFormat.deviceListIndex);
    {
        QuietNotifications quiet(*this);
        FillDeviceCombos();
    }
    FillModesForDevice(false);
}

void CQuonDlg::OnPlayDeviceChanged()
{
    standInPlay_ = false;  // the user's choice from now on
    soundManager.notAnswering.clear();  // told where it was met, or no longer true
    if (const int index = Combo(kPlayDevices)->currentIndex(); index >= 0)
        soundManager.RereadPlayDevice(static_cast<std::uint32_t>(index));
    FillModesForDevice(false);
    TellNotAnswering();
}

void CQuonDlg::OnRecDeviceChanged()
{
    standInRecord_ = false;
    soundManager.notAnswering.clear();
    if (const int index = Combo(kRecDevices)->currentIndex(); index >= 0)
        soundManager.RereadRecDevice(static_cast<std::uint32_t>(index));
    FillModesForDevice(true);
    TellNotAnswering();
}

bool CQuonDlg::TellRateNotOffered()
{
    const bool play = soundManager.failedSide == CSoundManager::FailedSide::Playback;
    if (!play && soundManager.failedSide != CSoundManager::FailedSide::Recording)
        return false;
    const AudioFormat& format = play ? soundManager.playFormat : soundManager.recordFormat;
    if (format.deviceListIndex < 0)
        return false;
    const auto index = static_cast<std::uint32_t>(format.deviceListIndex);
    if (!(play ? soundManager.RereadPlayDevice(index) : soundManager.RereadRecDevice(index)))
        return false;
    const DeviceInfo& device = (play ? soundManager.playDevices : soundManager.recordDevices)[index];
    if (ListLength(device.sampleRates) == 0 || PositionOf(device.sampleRates, format.sampleRate) >= 0)
        return false;
    // The lists show what the play device offers: read it again too when the other side failed.
    const std::int32_t playIndex = soundManager.playFormat.deviceListIndex;
    if (!play && playIndex >= 0)
        soundManager.RereadPlayDevice(static_cast<std::uint32_t>(playIndex));
    if (playIndex >= 0 && static_cast<std::size_t>(playIndex) < soundManager.playDevices.size() &&
        Combo(kPlayDevices)->currentIndex() == playIndex) {
        QuietNotifications quiet(*this);
        FillFormatLists(soundManager.playDevices[static_cast<std::size_t>(playIndex)]);
    }
    const std::string text = FormatText(501, "%s%s%s", FieldText(device.displayName).c_str(),
                                        RateText(format.sampleRate).c_str(), RatesText(device.sampleRates).c_str());
    ui::MessageBox(this, text, Text(302), ui::MB_ICONWARNING);
    return true;
}

bool CQuonDlg::TellNoSharedRate()
{
    return soundManager.failedSide == CSoundManager::FailedSide::Recording && TellIfNoSharedRate(false);
}

bool CQuonDlg::TellIfNoSharedRate(bool onlyWhenListedSo)
{
    const std::int32_t playIndex = soundManager.playFormat.deviceListIndex;
    const std::int32_t recIndex = soundManager.recordFormat.deviceListIndex;
    if (!Within(playIndex, soundManager.playDevices.size()) || !Within(recIndex, soundManager.recordDevices.size()))
        return false;
    const DeviceInfo& player = soundManager.playDevices[static_cast<std::size_t>(playIndex)];
    const DeviceInfo& recorder = soundManager.recordDevices[static_cast<std::size_t>(recIndex)];
    const auto share = [&player, &recorder] {
        return ListLength(player.sampleRates) == 0 || ListLength(recorder.sampleRates) == 0 ||
               FieldText(player.displayName) == FieldText(recorder.displayName) || ShareARate(player, recorder);
    };
    // Before a run, the records the lists show decide whether to look closer.
    if (onlyWhenListedSo && share())
        return false;
    // As they run now (a plug-in that cannot read a device again keeps its record).
    soundManager.RereadPlayDevice(static_cast<std::uint32_t>(playIndex));
    soundManager.RereadRecDevice(static_cast<std::uint32_t>(recIndex));
    const bool shared = share();
    if (Combo(kPlayDevices)->currentIndex() == playIndex && (!shared || onlyWhenListedSo)) {
        QuietNotifications quiet(*this);
        FillFormatLists(player);
    }
    if (shared)
        return false;
    const std::string text = FormatText(555, "%s%s%s%s", FieldText(player.displayName).c_str(),
                                        FieldText(recorder.displayName).c_str(), RatesText(player.sampleRates).c_str(),
                                        RatesText(recorder.sampleRates).c_str());
    ui::MessageBox(this, text, Text(302), ui::MB_ICONWARNING);
    return true;
}

bool CQuonDlg::DriverUnreachable(bool play)
{
    const AudioFormat& format = play ? soundManager.playFormat : soundManager.recordFormat;
    const std::vector<DeviceInfo>& devices = play ? soundManager.playDevices : soundManager.recordDevices;
    if (!Within(format.deviceListIndex, devices.size()))
        return false;
    const auto index = static_cast<std::uint32_t>(format.deviceListIndex);
    const DeviceInfo& device = devices[index];
    if (!(device.featureFlags & kDeviceHasPropertiesFlag))
        return false;
    DevicePluginTable* plugin = play ? soundManager.PluginOfPlayDevice(index) : soundManager.PluginOfRecDevice(index);
    return plugin && !DriverReachable(plugin, device.deviceId, format.sampleRate);
}

bool CQuonDlg::TellNotAnswering()
{
    if (soundManager.notAnswering.empty())
        return false;
    const std::string name = std::exchange(soundManager.notAnswering, std::string());
    // A server that answers by now (a wait left running has come back) is not told about.
    if (soundManager.AnswersNow(name))
        return false;
    // A JACK device is told as every window tells its server's silence.
    const auto isDriverDevice = [&name](const std::vector<DeviceInfo>& devices) {
        return std::any_of(devices.begin(), devices.end(), [&name](const DeviceInfo& d) {
            return (d.featureFlags & kDeviceHasPropertiesFlag) && FieldText(d.displayName) == name;
        });
    };
    const bool driver = isDriverDevice(soundManager.playDevices) || isDriverDevice(soundManager.recordDevices);
    const std::string text = driver ? JackServerSilentText(name) : FormatText(559, "%s", name.c_str());
    ui::MessageBox(this, text, Text(302), ui::MB_ICONWARNING);
    return true;
}

bool CQuonDlg::TellDriverNotRunning()
{
    const bool play = soundManager.failedSide == CSoundManager::FailedSide::Playback;
    if (!play && soundManager.failedSide != CSoundManager::FailedSide::Recording)
        return false;
    if (!DriverUnreachable(play))
        return false;
    const AudioFormat& format = play ? soundManager.playFormat : soundManager.recordFormat;
    const std::vector<DeviceInfo>& devices = play ? soundManager.playDevices : soundManager.recordDevices;
    const DeviceInfo& device = devices[static_cast<std::size_t>(format.deviceListIndex)];
    ui::MessageBox(this, JackServerSilentText(FieldText(device.displayName)), Text(302), ui::MB_ICONWARNING);
    return true;
}

void CQuonDlg::RereadChosenDevices()
{
    const int rec = Combo(kRecDevices)->currentIndex();
    if (Within(rec, soundManager.recordDevices.size()))
        soundManager.RereadRecDevice(static_cast<std::uint32_t>(rec));
    const int play = Combo(kPlayDevices)->currentIndex();
    if (Within(play, soundManager.playDevices.size()) &&
        soundManager.RereadPlayDevice(static_cast<std::uint32_t>(play))) {
        QuietNotifications quiet(*this);
        FillFormatLists(soundManager.playDevices[static_cast<std::size_t>(play)]);
    }
}

DevicePluginTable* CQuonDlg::PropertiesPlugin(const DeviceInfo** device) const
{
    const int play = Combo(kPlayDevices)->currentIndex();
    if (Within(play, soundManager.playDevices.size())) {
        const DeviceInfo& d = soundManager.playDevices[static_cast<std::size_t>(play)];
        if (d.featureFlags & kDeviceHasPropertiesFlag) {
            *device = &d;
            return soundManager.PluginOfPlayDevice(static_cast<std::uint32_t>(play));
        }
    }
    const int rec = Combo(kRecDevices)->currentIndex();
    if (Within(rec, soundManager.recordDevices.size())) {
        const DeviceInfo& d = soundManager.recordDevices[static_cast<std::size_t>(rec)];
        if (d.featureFlags & kDeviceHasPropertiesFlag) {
            *device = &d;
            return soundManager.PluginOfRecDevice(static_cast<std::uint32_t>(rec));
        }
    }
    return nullptr;
}

void CQuonDlg::SendAsioRoutes(DevicePluginTable* plugin, const DeviceInfo& device)
{
    // The routes stored for this device's own driver (a driver never chosen before has none and
    // starts on the first two channels each way), checked against its channels, held open for
    // the check. A stored route outside them (or none, -1) falls back to its default; a driver
    // that cannot be reached offers no channels, and the routes go as stored for the plug-in to
    // fit when it opens the driver.
    AsioOpenRequest open{device.deviceId, soundManager.playFormat.sampleRate};
    CallPlugin(plugin, kCallOpenDriver, &open);
    AsioChannelList channels{};
    CallPlugin(plugin, kCallChannelList, &channels);
    const bool known = HasChannels(channels);
    const std::string section = DriverRouteSection(FieldText(device.deviceName));
    const auto stored = [known, &section](const char* key, std::int32_t fallback, std::uintptr_t count) {
        const std::int32_t channel = GetProfileInt(section, key, fallback);
        if (!known)
            return channel >= 0 ? channel : fallback;
        return FittedRoute(channel, fallback, count);
    };
    AsioChannelRoute route;
    route.inputChannel1 = stored("InputChannel1", 0, channels.words[1]);
    route.inputChannel2 = stored("InputChannel2", 1, channels.words[1]);
    route.outputChannel1 = stored("OutputChannel1", 0, channels.words[2]);
    route.outputChannel2 = stored("OutputChannel2", 1, channels.words[2]);
    CallPlugin(plugin, kCallSetRoutes, &route);
    CallPlugin(plugin, kCallReleaseDriver, nullptr);
}

void CQuonDlg::ApplyAudioFormat()
{
    UpdateData(true);
    AudioFormat& play = soundManager.playFormat;
    AudioFormat& rec = soundManager.recordFormat;
    play.deviceListIndex = playDeviceChoice;
    std::int32_t code = 16;
    std::int32_t rate = 44100;
    if (Within(playDeviceChoice, soundManager.playDevices.size())) {
        const DeviceInfo& d = soundManager.playDevices[static_cast<std::size_t>(playDeviceChoice)];
        // A choice outside the device's lists (a device without formats) keeps the fallback; an
        // empty rate list (a pair that shares no rate) tries the play device's first rate, so
        // that the run tells what the recording device offers.
        if (Within(bitDepthChoice, ListLength(d.sampleFormats)))
            code = d.sampleFormats[bitDepthChoice];
        if (Within(sampleRateChoice, ListLength(d.sampleRates)))
            rate = d.sampleRates[sampleRateChoice];
        else if (sampleRateChoice < 0 && ListLength(d.sampleRates) > 0)
            rate = d.sampleRates[0];
    }
    rec.deviceListIndex = recDeviceChoice;
    for (AudioFormat* f : {&play, &rec}) {
        f->sampleRate = rate;
        f->formatCode = code;
        f->channels = 2;
    }
}

void CQuonDlg::OnDeviceProperties()
{
    const DeviceInfo* device = nullptr;
    if (DevicePluginTable* plugin = PropertiesPlugin(&device))
        ShowAsioProperties(plugin, *device);
}

void CQuonDlg::ShowAsioProperties(DevicePluginTable* plugin, const DeviceInfo& device)
{
    {
        ASIOPropertiesDlg dialog;
        dialog.Prepare(plugin, device.deviceId, FieldText(device.deviceName), FieldText(device.displayName));
        dialog.DoModal();
    }
    // The window has read the server as it runs now, its rate too. What it met, it has told.
    RereadChosenDevices();
    soundManager.notAnswering.clear();
}
