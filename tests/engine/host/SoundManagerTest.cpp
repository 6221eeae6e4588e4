// The plug-in host: binding, load order, merged device lists and the stream wrappers, against
// small test plug-ins (tests/engine/host/plugin) built under the five plug-in file names.
#include "core/GlobalOptions.h"
#include "engine/host/PluginWorker.h"
#include "engine/host/SoundManager.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/host/HostTestPluginCalls.h"
#include "tests/support/ResumeGuard.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Loads sets of small plug-ins through CSoundManager and the plain loader, and compares what the
// manager lists and returns with what the plug-ins recorded. A test picks a set with UseFolder
// before it loads anything, since the library folder decides which files are found. Control runs
// from a wrapper through the selected list index to a device record, and from its pluginIndex to
// one plug-in; CallsOf then reads that plug-in's record. Messages travel the other way: plug-ins
// send them to window_, and Handle stores them in messages_ for the test to check.
class SoundManagerTest : public ::testing::Test {
protected:
    // The handle is made after the reset and carries this fixture as its context, which is how the
    // static Handle finds the right messages_.
    void SetUp() override
    {
        ResetNotify();
        g_options.Reset();
        window_ = CreateNotifyHandle(&SoundManagerTest::Handle, this);
    }
    // Managers are locals of the test bodies, so they are gone by now and their plug-ins' DeInit
    // messages have already reached window_. What remains is process-wide state that would leak
    // into the next test.
    void TearDown() override
    {
        ResetLibraryFolder();
        g_options.Reset();
        ResetNotify();
    }

    static void UseFolder(const char* set) { SetLibraryFolder((testsupport::BinDir() / "hosttest" / set).string()); }

    // Returns a snapshot, so a test that wants later counts has to ask again. Reading goes through
    // Call, which does not raise streamCalls, and so does not disturb the counts being checked.
    static HostTestPluginCalls CallsOf(const DevicePluginTable* plugin)
    {
        HostTestPluginCalls calls{};
        plugin->Call(kHostTestReadCalls, &calls);
        return calls;
    }

    // Keeps list order, so one comparison checks both how many devices each plug-in gave and where
    // they stand.
    static std::vector<std::int32_t> PluginIndexes(const std::vector<DeviceInfo>& devices)
    {
        std::vector<std::int32_t> indexes;
        for (const auto& d : devices)
            indexes.push_back(d.pluginIndex);
        return indexes;
    }

    static void Handle(void* context, NotifyHandle, std::uint32_t message, NotifyWParam wParam, NotifyLParam)
    {
        auto* self = static_cast<SoundManagerTest*>(context);
        self->messages_.push_back({message, wParam});
    }

    struct Message {
        std::uint32_t message;
        NotifyWParam wParam;
    };
    NotifyHandle window_ = nullptr;
    std::vector<Message> messages_;
};

// The merged lists hold 1+2+3+4+5 = 15 play devices and 0+1+2+3+4 = 10 record devices, grouped by
// plug-in in load order.
TEST_F(SoundManagerTest, LoadsTheFivePluginsInOrderAndMergesTheirDevices)
{
    UseFolder("full");
    CSoundManager sm;
    EXPECT_TRUE(sm.LoadAllPlugins(window_));
    // Fatal on failure, because the loop below indexes five plug-ins.
    ASSERT_EQ(sm.plugins.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        const HostTestPluginCalls calls = CallsOf(sm.plugins[k].get());
        EXPECT_EQ(calls.ordinal, static_cast<std::int32_t>(k));  // MmeLink, DsLink, AsioLink, KsLink, WaLink
        EXPECT_EQ(calls.initCount, 1);
        EXPECT_EQ(calls.initWindow, window_);
    }
    // Plug-in k has k + 1 play devices and k record devices.
    const std::vector<std::int32_t> play = {0, 1, 1, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 4};
    // Starts at 1 because MmeLink, plug-in 0, has no record device.
    const std::vector<std::int32_t> rec = {1, 2, 2, 3, 3, 3, 4, 4, 4, 4};
    EXPECT_EQ(PluginIndexes(sm.playDevices), play);
    EXPECT_EQ(PluginIndexes(sm.recordDevices), rec);
    EXPECT_STREQ(sm.playDevices[0].displayName, "[MmeLink] Play 0");
    // AsioLink's devices start at 1 + 2 = 3, so index 5 is its position 2; the id checked below is
    // 10 * 2 + 2 = 22.
    EXPECT_STREQ(sm.playDevices[5].displayName, "[AsioLink] Play 2");
    EXPECT_STREQ(sm.playDevices[5].deviceName, "Play 2");
    EXPECT_EQ(sm.playDevices[5].deviceId, 22);
    EXPECT_STREQ(sm.recordDevices[9].displayName, "[WaLink] Rec 3");
}

// A plug-in's index is its place among the loaded ones, not among the five file names: with DsLink
// skipped, AsioLink has index 1 and WaLink index 2, while their ordinals stay 2 and 4.
TEST_F(SoundManagerTest, SkipsMissingFilesAndFilesLackingAnEntryPoint)
{
    UseFolder("gap");  // DsLink lacks RecFinished, KsLink is missing
    CSoundManager sm;
    // Still true with two files skipped, as WaLink, the last one, loads.
    EXPECT_TRUE(sm.LoadAllPlugins(window_));
    ASSERT_EQ(sm.plugins.size(), 3u);
    EXPECT_EQ(CallsOf(sm.plugins[0].get()).ordinal, 0);
    EXPECT_EQ(CallsOf(sm.plugins[1].get()).ordinal, 2);
    EXPECT_EQ(CallsOf(sm.plugins[2].get()).ordinal, 4);
    EXPECT_EQ(PluginIndexes(sm.playDevices), (std::vector<std::int32_t>{0, 1, 1, 1, 2, 2, 2, 2, 2}));
    EXPECT_STREQ(sm.playDevices[1].displayName, "[AsioLink] Play 0");
    // Has to be checked while sm is alive: its destructor makes the loaded plug-ins send their
    // DeInit messages here.
    EXPECT_TRUE(messages_.empty());  // skipped without a word

    EXPECT_EQ(LoadDevicePlugin("DsLink.dll"), nullptr);
    EXPECT_EQ(LoadDevicePlugin("KsLink.dll"), nullptr);
    // A failed single load returns false and leaves the plug-ins already loaded in place.
    EXPECT_FALSE(sm.LoadPlugin("KsLink.dll"));
    EXPECT_EQ(sm.plugins.size(), 3u);
}

// Nothing can be loaded from this folder, so the result is false and the lists stay empty rather
// than holding placeholders.
TEST_F(SoundManagerTest, LoadAllPluginsReportsTheLastFile)
{
    SetLibraryFolder((testsupport::BinDir() / "hosttest" / "none").string());
    CSoundManager sm;
    EXPECT_FALSE(sm.LoadAllPlugins(window_));
    EXPECT_TRUE(sm.plugins.empty());
    EXPECT_TRUE(sm.playDevices.empty());
    EXPECT_TRUE(sm.recordDevices.empty());
}

TEST_F(SoundManagerTest, BindsEveryEntryPointAndCallsDeInitBeforeUnloading)
{
    UseFolder("full");
    DevicePluginTable* table = LoadDevicePlugin("AsioLink.DLL");
    ASSERT_NE(table, nullptr);
    EXPECT_NE(table->module, nullptr);
    // Must stand in the order of kPluginEntryNames, because the loop pairs the two by position. A
    // new entry point needs its place here and a higher count in the loop.
    const void* const entries[] = {
        reinterpret_cast<void*>(table->Init), reinterpret_cast<void*>(table->DeInit),
        reinterpret_cast<void*>(table->Call), reinterpret_cast<void*>(table->GetChannels),
        reinterpret_cast<void*>(table->GetPlayDeviceOf), reinterpret_cast<void*>(table->GetPlayDeviceInfo),
        reinterpret_cast<void*>(table->OpenWavePlay), reinterpret_cast<void*>(table->CloseWavePlay),
        reinterpret_cast<void*>(table->StartPlay), reinterpret_cast<void*>(table->FinishPlay),
        reinterpret_cast<void*>(table->PlayFinished), reinterpret_cast<void*>(table->GetRecDeviceOf),
        reinterpret_cast<void*>(table->GetRecDeviceInfo), reinterpret_cast<void*>(table->OpenWaveRec),
        reinterpret_cast<void*>(table->CloseWaveRec), reinterpret_cast<void*>(table->StartRec),
        reinterpret_cast<void*>(table->FinishRec), reinterpret_cast<void*>(table->RecFinished)};
    for (std::size_t i = 0; i < 18; ++i)
        EXPECT_EQ(entries[i], GetProcAddress(table->module, kPluginEntryNames[i])) << kPluginEntryNames[i];
    // The test plug-in's DeInit sends to the window it got from Init, so without this call no
    // message would arrive at window_.
    table->Init(window_);
    // DeInit is code inside the module, so it has to run before the module is unloaded. The
    // message it sends, with ordinal 2 for AsioLink, shows that it did.
    FreeDevicePlugin(table);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message, kHostTestDeInitMessage);
    EXPECT_EQ(messages_[0].wParam, 2u);
    // Freeing a null table is accepted, so a failed load needs no check before it.
    FreeDevicePlugin(nullptr);
}

TEST_F(SoundManagerTest, DestructorDeInitsEveryPluginInLoadOrder)
{
    UseFolder("full");
    {
        // The inner scope ends the manager's life before the messages are counted.
        CSoundManager sm;
        sm.LoadAllPlugins(window_);
    }
    ASSERT_EQ(messages_.size(), 5u);
    for (std::size_t k = 0; k < 5; ++k) {
        EXPECT_EQ(messages_[k].message, kHostTestDeInitMessage);
        EXPECT_EQ(messages_[k].wParam, k);
    }
}

// Host and plug-ins are built separately and pass these records by pointer, so both sides must
// agree on every offset. DeviceInfo adds up as 4 + 512 + 512 + 64 + 64 + 4 + 4 = 1164 bytes, with
// no padding.
TEST_F(SoundManagerTest, RecordsCrossWithTheirFixedLayout)
{
    EXPECT_EQ(sizeof(DeviceInfo), 1164u);
    EXPECT_EQ(offsetof(DeviceInfo, pluginIndex), 0u);
    EXPECT_EQ(offsetof(DeviceInfo, displayName), 4u);
    EXPECT_EQ(offsetof(DeviceInfo, deviceName), 516u);
    EXPECT_EQ(offsetof(DeviceInfo, sampleFormats), 1028u);
    EXPECT_EQ(offsetof(DeviceInfo, sampleRates), 1092u);
    EXPECT_EQ(offsetof(DeviceInfo, deviceId), 1156u);
    EXPECT_EQ(offsetof(DeviceInfo, featureFlags), 1160u);
    EXPECT_EQ(sizeof(AudioFormat), 20u);
    EXPECT_EQ(offsetof(AudioFormat, formatCode), 4u);
    EXPECT_EQ(offsetof(AudioFormat, deviceListIndex), 16u);
    // These are the message numbers Windows itself uses for finished playback and arrived
    // recording data.
    EXPECT_EQ(MM_WOM_DONE, 0x3BDu);
    EXPECT_EQ(MM_WIM_DATA, 0x3C0u);
}

// The plug-ins append their texts to the fields they are given and leave unused list entries
// alone, so both the names and the list ends depend on the host handing over a zeroed record.
TEST_F(SoundManagerTest, DeviceRecordsStartZeroedAndKeepRefusedEntries)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    // The plug-ins fill two formats and two rates: the lists end at the zeros the host left.
    for (const auto& d : sm.playDevices) {
        if (d.deviceName[0] == '\0')
            continue;
        EXPECT_EQ(d.sampleFormats[2], 0);
        EXPECT_EQ(d.sampleRates[2], 0);
    }
    // KsLink (plug-in 3) refuses its last play device: the record is listed all the same, holding
    // nothing but its plug-in index.
    const DeviceInfo& refused = sm.playDevices[9];
    EXPECT_EQ(refused.pluginIndex, 3);
    // Comparing whole records bytewise works because DeviceInfo has no padding. The refused one is
    // at index 9: KsLink's four devices start at 1 + 2 + 3 = 6.
    DeviceInfo zero{};
    zero.pluginIndex = 3;
    EXPECT_EQ(std::memcmp(&refused, &zero, sizeof zero), 0);
}

// A device read again is asked of its own plug-in at its position among that plug-in's devices;
// a refused or unknown index leaves the record as it was.
TEST_F(SoundManagerTest, DeviceReadAgainComesFromItsPluginAtItsOwnPosition)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    struct Case {
        std::uint32_t index;
        bool play;
        bool replaced;
        // Null marks an index outside the list, where there is no record to look at afterwards.
        const char* name;  // display name afterwards
    };
    const Case cases[] = {
        {5, true, true, "[AsioLink] Play 2"}, {0, true, true, "[MmeLink] Play 0"},
        {14, true, true, "[WaLink] Play 4"},  {9, true, false, ""},  // KsLink refuses its last one
        {15, true, false, nullptr},           {9, false, true, "[WaLink] Rec 3"},
        {0, false, true, "[DsLink] Rec 0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<DeviceInfo>& list = c.play ? sm.playDevices : sm.recordDevices;
        if (c.index < list.size()) {
            // The plug-in appends to displayName, so the exact name expected below also shows that
            // a reread starts from a cleared record; otherwise it would read "stale[AsioLink] Play
            // 2".
            std::strcpy(list[c.index].displayName, "stale");
            list[c.index].sampleRates[0] = 8000;
        }
        EXPECT_EQ(c.play ? sm.RereadPlayDevice(c.index) : sm.RereadRecDevice(c.index), c.replaced);
        if (!c.name)
            continue;
        EXPECT_STREQ(list[c.index].displayName, c.replaced ? c.name : "stale");
        // 44100 is the first rate the plug-in writes; 8000 surviving means a refused reread did
        // not touch the record.
        EXPECT_EQ(list[c.index].sampleRates[0], c.replaced ? 44100 : 8000);
    }
}

// The default index 0 selects nothing until devices are listed, so a fresh manager can have its
// wrappers called.
TEST_F(SoundManagerTest, ConstructedWithTheDefaultFormats)
{
    CSoundManager sm;
    for (const AudioFormat* f : {&sm.playFormat, &sm.recordFormat}) {
        EXPECT_EQ(f->sampleRate, 44100);
        EXPECT_EQ(f->formatCode, 16);
        EXPECT_EQ(f->channels, 2);
        EXPECT_EQ(f->deviceListIndex, 0);
    }
    EXPECT_EQ(sm.tryExtensible, 1);
    EXPECT_EQ(sm.mainWindow, nullptr);
}

// Every wrapper with no device at the selected index: nothing is called.
void ExpectNoDeviceValues(CSoundManager& sm)
{
    CWaveformData signal(8);
    EXPECT_EQ(sm.OpenPlay(), 0);
    EXPECT_EQ(sm.ClosePlay(), 0);
    EXPECT_EQ(sm.StartPlay(&signal, 0), 0);
    EXPECT_EQ(sm.FinishPlay(), 0);
    EXPECT_EQ(sm.PlayFinished(), 0);
    EXPECT_EQ(sm.OpenRec(), 0);
    EXPECT_EQ(sm.CloseRec(), 0);
    // The two recording calls give 1 without a device while the other integer wrappers give 0, so
    // a 1 here does not prove that a recording runs.
    EXPECT_EQ(sm.StartRec(100), 1);
    EXPECT_EQ(sm.FinishRec(), 1);
    EXPECT_EQ(sm.RecFinished(), nullptr);
}

TEST_F(SoundManagerTest, WrappersWithoutADeviceReturnTheirFixedValues)
{
    CSoundManager empty;
    ExpectNoDeviceValues(empty);
    EXPECT_EQ(empty.PluginOfPlayDevice(0), nullptr);
    EXPECT_EQ(empty.PluginOfRecDevice(0), nullptr);

    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    for (const std::int32_t index : {-1, 15, 1000}) {
        sm.playFormat.deviceListIndex = index;
        // The record list has 10 entries, so 10 is the first index past its end, as 15 is for the
        // play list.
        sm.recordFormat.deviceListIndex = index < 0 ? index : 10;
        ExpectNoDeviceValues(sm);
    }
    for (const auto& plugin : sm.plugins)
        EXPECT_EQ(CallsOf(plugin.get()).streamCalls, 0);
    // A device whose plug-in index names no plug-in counts as none.
    sm.playDevices[0].pluginIndex = 5;
    // Together with the 5 above this covers both sides of the valid range 0 to 4. The list index
    // itself is good here, so it is the record's pluginIndex that must be checked.
    sm.recordDevices[0].pluginIndex = -1;
    sm.playFormat.deviceListIndex = sm.recordFormat.deviceListIndex = 0;
    ExpectNoDeviceValues(sm);
    EXPECT_EQ(sm.PluginOfPlayDevice(0), nullptr);
    EXPECT_EQ(sm.PluginOfRecDevice(0), nullptr);
    EXPECT_EQ(sm.PluginOfPlayDevice(15), nullptr);
}

TEST_F(SoundManagerTest, WrappersForwardToThePluginOfTheSelectedDevice)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    // Differs from the default 1, so the value the plug-in receives must come from the manager's
    // field.
    sm.tryExtensible = 0;
    struct Case {
        std::int32_t formatCode;
        std::int32_t bytesPerSample;
    };
    for (const Case c : {Case{8, 1}, Case{16, 2}, Case{24, 3}, Case{32, 4}, Case{33, 4}}) {
        sm.playFormat.formatCode = c.formatCode;
        sm.playFormat.sampleRate = 96000;
        sm.playFormat.deviceListIndex = 5;  // AsioLink's third play device, id 22
        ASSERT_EQ(sm.OpenPlay(), 1);
        const HostTestPluginCalls calls = CallsOf(sm.PluginOfPlayDevice(5));
        EXPECT_EQ(calls.openPlayDeviceId, 22);
        EXPECT_EQ(calls.openPlayFormat.bytesPerSample, c.bytesPerSample);
        EXPECT_EQ(calls.openPlayFormat.sampleRate, 96000);
        EXPECT_EQ(calls.openPlayFormat.deviceListIndex, 5);
        EXPECT_EQ(calls.openPlayTryExtensible, 0);
        // OpenPlay works out the sample size from formatCode and stores it in the manager's own
        // format, not just in what the plug-in gets.
        EXPECT_EQ(sm.playFormat.bytesPerSample, c.bytesPerSample);

        sm.recordFormat.formatCode = c.formatCode;
        sm.recordFormat.deviceListIndex = 9;  // WaLink's fourth record device, id 43
        ASSERT_EQ(sm.OpenRec(), 1);
        const HostTestPluginCalls rec = CallsOf(sm.PluginOfRecDevice(9));
        EXPECT_EQ(rec.openRecDeviceId, 43);
        EXPECT_EQ(rec.openRecFormat.bytesPerSample, c.bytesPerSample);
    }
    EXPECT_EQ(sm.PluginOfPlayDevice(5), sm.plugins[2].get());
    EXPECT_EQ(sm.PluginOfRecDevice(9), sm.plugins[4].get());

    // The streams opened last in the loop are still selected: playback on AsioLink and recording
    // on WaLink, with format code 33. The checks below rely on that.
    CWaveformData signal(123);
    EXPECT_EQ(sm.StartPlay(&signal, 3), 1);
    EXPECT_EQ(sm.StartRec(4567), 1);
    const HostTestPluginCalls asio = CallsOf(sm.plugins[2].get());
    EXPECT_EQ(asio.startPlayCount, 123u);
    EXPECT_EQ(asio.startPlayPair, 3);
    EXPECT_EQ(asio.startPlayFormat.formatCode, 33);
    EXPECT_EQ(CallsOf(sm.plugins[4].get()).startRecFrames, 4567);
}

// An open whose plug-in does not come back within the bound (its server does not answer) fails
// with the device named; the plug-in takes no call until the open is back, and then the late open
// is closed, and the next open works.
TEST_F(SoundManagerTest, AnOpenNotBackWithinTheBoundFailsAndLeavesThePluginAloneUntilItIsBack)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    sm.playFormat.deviceListIndex = 0;  // MmeLink's first play device
    DevicePluginTable* plugin = sm.PluginOfPlayDevice(0);
    std::int32_t hold = 1;
    // Goes straight to the plug-in, past the manager, and so still works while the manager treats
    // the plug-in as busy.
    plugin->Call(kHostTestHoldOpens, &hold);
    // Well past the bound, which a build with ThreadSanitizer stretches.
    testsupport::ResumeGuard guard(std::chrono::duration_cast<std::chrono::seconds>(kPluginAnswerBound * 4), [plugin] {
        std::int32_t release = 0;
        plugin->Call(kHostTestHoldOpens, &release);
    });
    // The held open counts itself after its wait, so it does not show in streamCalls until the
    // hold ends.
    const std::int32_t before = CallsOf(plugin).streamCalls;
    EXPECT_EQ(sm.OpenPlay(), 0);
    EXPECT_FALSE(guard.Fired()) << "the open was waited for";
    EXPECT_EQ(sm.notAnswering, "[MmeLink] Play 0");
    EXPECT_EQ(sm.failedSide, CSoundManager::FailedSide::Playback);
    EXPECT_EQ(sm.OpenPlay(), 0) << "a busy plug-in takes no call";
    // This is the call that would raise the count if it got through, as CloseWavePlay does not
    // wait on the hold. A reread is not counted, so its false result has to speak for it.
    EXPECT_EQ(sm.ClosePlay(), 0);
    EXPECT_EQ(sm.RereadPlayDevice(0), false);
    EXPECT_EQ(CallsOf(plugin).streamCalls, before) << "nothing went into the busy plug-in";

    guard.Cancel();
    std::int32_t release = 0;
    plugin->Call(kHostTestHoldOpens, &release);
    // Polls for up to 2000 * 5 ms = 10 s, because the late open and its close happen on another
    // thread.
    for (int i = 0; i < 2000 && CallsOf(plugin).streamCalls < before + 2; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // The count rises inside CloseWavePlay, before that call has returned, so the pause lets it
    // finish. It also gives an unwanted third call time to show.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(CallsOf(plugin).streamCalls, before + 2) << "the late open and its close";
    EXPECT_EQ(sm.OpenPlay(), 1);
}

// The plug-in sends its message before FinishPlay returns, so the window's handler runs while the
// caller is still inside the wrapper. Code handling MM_WOM_DONE has to cope with that.
TEST_F(SoundManagerTest, MessageSentInsideFinishPlayIsHandledWithinTheCall)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    sm.playFormat.deviceListIndex = 0;
    EXPECT_EQ(sm.FinishPlay(), 1);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].message, MM_WOM_DONE);
}

TEST_F(SoundManagerTest, RecordingComesFromThePluginAndFollowsUseMono)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    // Record index 0 belongs to DsLink, the first plug-in with a record device.
    sm.recordFormat.deviceListIndex = 0;
    for (const bool mono : {false, true}) {
        g_options.UseMono = mono;
        std::unique_ptr<CWaveformData> recording(sm.RecFinished());  // the plug-in's code frees it
        ASSERT_NE(recording, nullptr);
        ASSERT_EQ(recording->count, 4u);
        // The rate comes with the recording; recordFormat still holds its default 44100.
        EXPECT_EQ(recording->sampleRate, 48000.0f);
        for (int i = 0; i < 4; ++i) {
            EXPECT_FLOAT_EQ(recording->left[i], 0.1f * static_cast<float>(i + 1));
            // Mono copies left over right rather than mixing: sample 0 becomes 0.1 on both sides,
            // not the mean -0.2.
            EXPECT_EQ(recording->right[i], mono ? recording->left[i] : -0.5f);
        }
    }
}

// Starts with a leftover item, enabled and at selection 7, so anything FillChannelPairCombo
// forgets to set shows up in the checks.
class FakeCombo : public ComboBoxView {
public:
    void ResetContent() override { items.clear(), selected = -1; }
    void EnableWindow(bool enable) override { enabled = enable; }
    void AddString(const char* text) override { items.emplace_back(text); }
    void SetCurSel(int index) override { selected = index; }

    std::vector<std::string> items{"stale"};
    bool enabled = true;
    int selected = 7;
};

// Each two channels give one entry, up to four: the device with 10 channels lists no more than the
// one with 8. A single pair leaves no choice, so the box is disabled.
TEST_F(SoundManagerTest, ChannelPairListFollowsTheDeviceChannelCount)
{
    UseFolder("full");
    CSoundManager sm;
    sm.LoadAllPlugins(window_);
    struct Case {
        std::uint32_t playIndex;  // WaLink's play devices 10..14 have 2, 4, 6, 8, 10 channels
        std::vector<std::string> items;
        bool enabled;
    };
    const std::vector<Case> cases = {
        {10, {"1-2"}, false},
        {11, {"1-2", "3-4"}, true},
        {12, {"1-2", "3-4", "5-6"}, true},
        {13, {"1-2", "3-4", "5-6", "7-8"}, true},
        {14, {"1-2", "3-4", "5-6", "7-8"}, true},
    };
    for (const Case& c : cases) {
        FakeCombo combo;
        sm.FillChannelPairCombo(combo, c.playIndex);
        EXPECT_EQ(combo.items, c.items) << c.playIndex;
        EXPECT_EQ(combo.enabled, c.enabled) << c.playIndex;
        EXPECT_EQ(combo.selected, 0) << c.playIndex;
    }
    FakeCombo none;
    // Index 15 is past the list: the box is still emptied and disabled, and the selection stays at
    // the -1 set by ResetContent.
    sm.FillChannelPairCombo(none, 15);
    EXPECT_TRUE(none.items.empty());
    EXPECT_FALSE(none.enabled);
    EXPECT_EQ(none.selected, -1);
}

}  // namespace
