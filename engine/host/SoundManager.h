#pragma once
// The sound manager: owns the loaded device plug-ins, merges their devices into one play list and
// one record list, holds the play and record formats, and forwards every stream operation to the
// plug-in of the selected device. One object, owned by the main window; every call on the
// user-interface thread.
//
// Every call into a plug-in can wait on a sound server (loading, listing and reading devices,
// opening, starting, finishing and closing streams, handing over a recording, Call): each runs
// through the plug-in's PluginWorker, bounded, with the windows answering. A message a plug-in
// sends from inside the call is handled before the wrapper returns, as if nested in it. A
// plug-in whose call has not come back counts as not answering: every call into it fails at once
// (the wrappers' values for a missing plug-in) until that call comes back, and the device is
// named in notAnswering for the caller to tell.
//
// A run (see plugins/PluginApi.h for the plug-ins' side):
//   playFormat / recordFormat: sampleRate, formatCode, channels (2), deviceListIndex set first
//   OpenRec(), OpenPlay(), StartRec(frames), StartPlay(signal, pair)   -> 1 each, else stop
//   on MM_WOM_DONE: PlayFinished(), ClosePlay(), FinishRec()
//   on MM_WIM_DATA: RecFinished() (a new waveform the caller deletes), CloseRec()
// The completion messages arrive at the notify handle given to LoadAllPlugins; one sent inside
// FinishPlay/FinishRec is handled before that call returns.
#include "core/AudioFormat.h"
#include "core/WaveformData.h"
#include "engine/views/ComboBoxView.h"
#include "engine/host/DevicePlugin.h"
#include "engine/host/PluginWorker.h"

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// How often a plug-in that could not reach its sound server is listed again.
inline constexpr std::chrono::seconds kListAgainAfter{3};
// The plug-in files, in the order they are loaded.
inline constexpr const char* kDevicePluginFiles[5] = {"MmeLink.dll", "DsLink.dll", "AsioLink.dll",
                                                      "KsLink.dll", "WaLink.dll"};

class CSoundManager {
public:
    CSoundManager();
    // Unloads every plug-in in load order (each gets DeInit first); one still busy with a call left
    // running is neither called nor unloaded.
    virtual ~CSoundManager();
    CSoundManager(const CSoundManager&) = delete;
    CSoundManager& operator=(const CSoundManager&) = delete;

    // Stores the window and loads the five plug-in files in order; returns the last load's
    // result. Missing or incomplete files are skipped silently. The plug-ins list their devices
    // side by side, and one bound holds for them all. Called once.
    bool LoadAllPlugins(NotifyHandle window);
    // Loads one plug-in, calls its Init with mainWindow and appends its devices to the lists;
    // false (nothing changed) when the file is missing or lacks an entry point.
    bool LoadPlugin(const char* fileName);

    // A plug-in whose lists did not come back within the bound at start-up offers its devices
    // once they do: this takes every list that has come back since, inserting its devices in
    // load order (indexes of later plug-ins' devices move). A plug-in that could not reach a
    // server whose devices it lists (kCallListNotAnswered) is listed again every
    // kListAgainAfter, so the devices appear once the server answers. True when a device was
    // added. Never while a plug-in call is waited for; call it from a timer while
    // ListingsPending().
    bool TakeLateListings();
    bool ListingsPending() const { return !pendingListings_.empty(); }

    // The plug-in of play/record device `index`; null when the index or the device's pluginIndex
    // is out of range.
    DevicePluginTable* PluginOfPlayDevice(std::uint32_t index) const;
    DevicePluginTable* PluginOfRecDevice(std::uint32_t index) const;

    // Asks the plug-in of play/record device `index` for that device's record again (its formats
    // and rates may have changed since the lists were filled: a sound server restarted at another
    // rate). True when the record was replaced; false (record unchanged) when the index names no
    // device or the plug-in refuses.
    bool RereadPlayDevice(std::uint32_t index);
    bool RereadRecDevice(std::uint32_t index);

    // Fills the output channel-pair list of play device playIndex: "1-2", "3-4", "5-6", "7-8" as
    // far as the device's channel count reaches, the first selected, enabled only for more than
    // two channels. For an index naming no device the list stays empty and disabled. The
    // selected item's index is the channel pair of StartPlay.
    void FillChannelPairCombo(ComboBoxView& combo, std::uint32_t playIndex);

    // Stream operations on the selected devices. Each returns the plug-in's result (1 success, 0
    // failure); with no selected device or plug-in nothing is called and the result is 0, except
    // 1 for StartRec and FinishRec.
    int OpenPlay();   // sets playFormat.bytesPerSample first
    int ClosePlay();
    int StartPlay(CWaveformData* signal, int channelPair);  // the plug-in copies the samples
    int FinishPlay();
    int PlayFinished();
    int OpenRec();    // sets recordFormat.bytesPerSample first
    int CloseRec();
    int StartRec(int frames);
    int FinishRec();
    // The user cancelled the run: the plug-ins of the selected devices are told
    // (kCallStopPromptly) before the streams are stopped, each plug-in once.
    void StopPromptly();
    // Call(code, record) on the plug-in of the selected play (or record) device, through its
    // worker like every other call; `record` (recordBytes long, or null) is read and filled as
    // the plug-in leaves it when the call is back in time. 0 when there is no such device or the
    // plug-in did not answer.
    int CallChosenPlugin(bool play, std::int32_t code, void* record, std::size_t recordBytes);
    // The recording (the caller owns and deletes it), or null. With UseMono set its left channel
    // is copied over its right.
    CWaveformData* RecFinished();
    // The xruns the plug-ins of the selected devices report (kCallStreamDropouts) for their last
    // playback and last recording, running or closed: the frames of the signal played, and of the
    // recording recorded, before each, in order. None from a plug-in that cannot know or is busy
    // with a call left running.
    void LastDropouts(std::vector<std::int64_t>* play, std::vector<std::int64_t>* record);

    // The side whose open or start last failed, for the caller's message; the caller clears it
    // before a run. OpenPlay/StartPlay set Playback, OpenRec/StartRec set Recording.
    enum class FailedSide { None, Playback, Recording };
    FailedSide failedSide = FailedSide::None;
    // The display name of the device whose plug-in did not answer an open or a reading of the
    // device within the bound (or was still busy with an earlier call); the caller tells the user
    // once and clears it.
    std::string notAnswering;
    // Whether the device of that display name answers now: its plug-in is free and does not know
    // its server to leave an open waiting. Asks nothing of a server.
    bool AnswersNow(const std::string& displayName);
    // Names `device` (a play device, or a record device) in notAnswering when its plug-in is busy
    // or tells that its server leaves an open waiting.
    void NoteNotAnswering(const DeviceInfo& device, bool recordDevice);

    AudioFormat playFormat;    // deviceListIndex indexes playDevices
    AudioFormat recordFormat;  // deviceListIndex indexes recordDevices
    std::int32_t tryExtensible = 1;  // passed to every open; the main window copies UseWDM here
    NotifyHandle mainWindow = nullptr;
    std::vector<DevicePluginPtr> plugins;  // in load order
    std::vector<DeviceInfo> playDevices;   // every plug-in's play devices, plug-ins in load order
    std::vector<DeviceInfo> recordDevices;

private:
    struct PluginListing;
    std::vector<std::shared_ptr<PluginListing>> pendingListings_;
    // Loads the plug-in file and starts its Init and device lists on its worker; null when the
    // file is missing or lacks an entry point.
    std::shared_ptr<PluginListing> StartListing(const char* fileName);
    // Starts Init and the device lists of loaded plug-in k on its worker.
    std::shared_ptr<PluginListing> StartListing(DevicePluginTable* table, std::int32_t k);
    // The plug-in of `listing` listed again once kListAgainAfter has passed.
    static std::shared_ptr<PluginListing> ListingAgain(const PluginListing& listing);
    void TakeListing(const std::shared_ptr<PluginListing>& listing);
    // The plug-in is free for a call (no call into it left running).
    bool Free(const DevicePluginTable* plugin) const;
    // Runs call through the plug-in's worker; `fallback` when it did not answer, noting the device.
    std::int32_t Bounded(const DevicePluginTable* plugin, const DeviceInfo& device, std::function<std::int32_t()> call,
                         std::function<void(std::int32_t)> late, std::int32_t fallback);
    bool Reread(std::vector<DeviceInfo>& list, std::uint32_t index, bool play);
    void NoteDriverNotAnswering(DevicePluginTable* plugin, const DeviceInfo& device, bool recordDevice);
    bool DeviceNotAnswering(DevicePluginTable* plugin, const DeviceInfo& device, bool recordDevice);
    // Runs call on the plug-in of the selected play (or record) device through Bounded: `missing`
    // when there is no such device, `fallback` when it did not answer; late as in Bounded.
    std::int32_t OnChosen(bool play, std::function<std::int32_t(DevicePluginTable&)> call,
                          std::function<void(DevicePluginTable&, std::int32_t)> late, std::int32_t missing,
                          std::int32_t fallback);
    int OpenStream(DevicePluginTable* p, const DeviceInfo& device, const AudioFormat& streamFormat,
                   PluginOpenWavePlayFn openFn, PluginCloseWavePlayFn closeFn, FailedSide side);
    // result, noting side as the failed one when it is 0.
    int Noted(int result, FailedSide side);
    // The same for a start, noting the device when its plug-in tells that its server does not
    // answer.
    int NotedStart(int result, bool play);
    DevicePluginTable* PlayPlugin(const DeviceInfo** device) const;
    DevicePluginTable* RecPlugin(const DeviceInfo** device) const;
};
