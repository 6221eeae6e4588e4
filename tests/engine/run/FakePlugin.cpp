/*
 * Plays the part of a sound device within the process: the functions put into the plug-in table
 * all work on one shared FakeDevice, whose flags let a test make single calls fail. Starting
 * playback stores a copy of the signal, and the recording is computed from it only when it is
 * collected. Completion messages come from the finish and close calls or from the test itself, and
 * the playing and recording flags limit them to one per start. Installing resets the shared state,
 * so a test adjusts the fake after that.
 */
#include "tests/engine/run/FakePlugin.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "core/WaveformData.h"
#include "engine/host/DevicePlugin.h"
#include "engine/host/SoundManager.h"
#include "engine/run/RunTests.h"
#include "platform/notify/NotifyMessages.h"

namespace runtest {

namespace {

// The table holds plain functions with no object argument, so they reach the device through this
// single instance.
FakeDevice& State()
{
    static FakeDevice fake;
    return fake;
}

// With nested delivery the handler may call back into the plug-in before this returns, so callers
// update their flags before sending.
void Send(std::uint32_t message)
{
    FakeDevice& f = State();
    if (f.delivery == Delivery::Nested)
        SendNotifyMessage(f.window, message, 0, 0);
    else
        PostNotifyMessage(f.window, message, 0, 0);
}

// Refused calls are logged too, so the list shows the order in which calls were attempted.
std::int32_t Log(const char* name, bool ok)
{
    State().calls.emplace_back(name);
    return ok ? 1 : 0;
}

std::int32_t Init(NotifyHandle window)
{
    State().window = window;
    return 1;
}
std::int32_t DeInit() { return 0; }
// The answer travels in the record; the return value is 0 whether or not the code was recognised.
// Another code or a null record leaves everything untouched.
std::int32_t Call(std::int32_t code, void* record)
{
    auto* answer = static_cast<StreamDropouts*>(record);
    if (code != kCallStreamDropouts || !answer)
        return 0;
    const FakeDevice& f = State();
    answer->playCount = static_cast<std::int32_t>(f.playXruns.size());
    std::copy(f.playXruns.begin(), f.playXruns.end(), answer->playFrames);
    answer->recordCount = static_cast<std::int32_t>(f.recordXruns.size());
    std::copy(f.recordXruns.begin(), f.recordXruns.end(), answer->recordFrames);
    return 0;
}

// A copy of `from` with `frames` frames of silence put in at frame `at`.
std::unique_ptr<CWaveformData> WithSilenceAt(const CWaveformData& from, int at, int frames)
{
    // With 100 frames, at = 40 and frames = 10, source frames 0 to 39 stay, 40 to 49 are silent
    // and source frames 40 to 99 land on 50 to 109. A position past the end appends the silence.
    const int count = static_cast<int>(from.count);
    at = std::clamp(at, 0, count);
    auto out = std::make_unique<CWaveformData>(count + frames);
    out->sampleRate = from.sampleRate;
    out->Zero(0, count + frames);
    for (const auto& [src, dst] : {std::pair{from.left, out->left}, std::pair{from.right, out->right}}) {
        std::copy_n(src, at, dst);
        std::copy(src + at, src + count, dst + at + frames);
    }
    return out;
}

// A copy of `from` without its frames at .. at + frames.
std::unique_ptr<CWaveformData> WithoutFramesAt(const CWaveformData& from, int at, int frames)
{
    const int count = static_cast<int>(from.count);
    at = std::clamp(at, 0, count);
    // Relies on at being clamped already, so the remainder cannot be negative: with 100 frames, at
    // = 95 and frames = 10, only 5 are removed and 95 remain.
    frames = std::min(frames, count - at);
    auto out = std::make_unique<CWaveformData>(count - frames);
    out->sampleRate = from.sampleRate;
    for (const auto& [src, dst] : {std::pair{from.left, out->left}, std::pair{from.right, out->right}}) {
        std::copy_n(src, at, dst);
        std::copy(src + at + frames, src + count, dst + at);
    }
    return out;
}
std::int32_t GetChannels(std::int32_t) { return 2; }
std::int32_t DeviceCount() { return 1; }

std::int32_t DeviceInfoOf(std::uint32_t index, DeviceInfo* info)
{
    if (index != 0)
        return 0;
    std::strcpy(info->displayName, "Fake: cable");
    std::strcpy(info->deviceName, "cable");
    info->deviceId = 0;
    return 1;
}

std::int32_t OpenWavePlay(std::int32_t, const AudioFormat*, std::int32_t)
{
    FakeDevice& f = State();
    if (!f.failOpenPlay)
        f.playOpen = true;
    return Log("OpenWavePlay", !f.failOpenPlay);
}

// Closing a running stream stops it, and its message follows, as with the wave-device plug-in.
std::int32_t CloseWavePlay()
{
    FakeDevice& f = State();
    // Taken before the flags change: closing a stream that still plays does close it, but reports
    // 0.
    const bool ok = f.playOpen && !f.playing;
    f.playOpen = false;
    Log("CloseWavePlay", ok);
    if (f.playing) {
        f.playing = false;
        Send(MM_WOM_DONE);
    }
    return ok ? 1 : 0;
}

std::int32_t StartPlay(CWaveformData* signal, const AudioFormat*, std::int32_t)
{
    FakeDevice& f = State();
    if (f.failStartPlay || !f.playOpen)
        return Log("StartPlay", false);
    // Copied, so the recording can be computed later without depending on the caller's buffer.
    f.played = std::make_unique<CWaveformData>(static_cast<int>(signal->count));
    f.played->sampleRate = signal->sampleRate;
    std::copy_n(signal->left, signal->count, f.played->left);
    std::copy_n(signal->right, signal->count, f.played->right);
    f.playing = true;
    return Log("StartPlay", true);
}

std::int32_t FinishPlay()
{
    FakeDevice& f = State();
    Log("FinishPlay", !f.failFinishPlay);
    // A failed finish leaves the stream playing, so its message is still due and follows on
    // closing.
    if (f.failFinishPlay)
        return 0;
    if (f.playing) {
        f.playing = false;
        Send(MM_WOM_DONE);
    }
    return 1;
}

std::int32_t PlayFinished() { return Log("PlayFinished", !State().failPlayFinished); }

std::int32_t OpenWaveRec(std::int32_t, const AudioFormat*, std::int32_t)
{
    FakeDevice& f = State();
    if (!f.failOpenRec)
        f.recOpen = true;
    return Log("OpenWaveRec", !f.failOpenRec);
}

std::int32_t CloseWaveRec()
{
    FakeDevice& f = State();
    // Unlike playback, closing while still recording counts as success. It does not mark the
    // recording as finished, so there is nothing to collect afterwards.
    const bool ok = f.recOpen;
    f.recOpen = false;
    Log("CloseWaveRec", ok);
    if (f.recording) {
        f.recording = false;
        Send(MM_WIM_DATA);
    }
    return ok ? 1 : 0;
}

std::int32_t StartRec(std::int32_t frames)
{
    FakeDevice& f = State();
    if (f.failStartRec || !f.recOpen)
        return Log("StartRec", false);
    f.recordFrames = frames;
    f.recording = true;
    // Forgets an earlier finish, so this recording cannot be collected before its own FinishRec.
    f.recordFinished = false;
    return Log("StartRec", true);
}

std::int32_t FinishRec()
{
    FakeDevice& f = State();
    Log("FinishRec", !f.failFinishRec);
    if (f.failFinishRec)
        return 0;
    // Set even if the buffer has already filled, and before the message goes out, so that a nested
    // handler can collect the recording at once.
    f.recordFinished = true;
    if (f.recording) {
        f.recording = false;
        Send(MM_WIM_DATA);
    }
    return 1;
}

// What the record input received: the played signal through the cable (or the incoming
// signal), cut or padded to the frames asked for.
CWaveformData* RecFinished()
{
    FakeDevice& f = State();
    Log("RecFinished", f.recordFinished);
    if (f.recordNothing || !f.recordFinished)
        return nullptr;
    std::unique_ptr<CWaveformData> heard;
    // An incoming signal takes precedence; the played signal and its dropouts then have no effect.
    if (f.incoming) {
        heard = testsupport::Simulate(*f.incoming, f.cable);
    } else if (f.played) {
        std::unique_ptr<CWaveformData> sounded;
        // Back to front, so that with ascending positions each one still refers to the signal as
        // played. For dropouts at 100 and 200 of 10 frames, silence goes in at 200 first; starting
        // at 100 would shift the rest and put the second gap 10 frames too early.
        for (auto x = f.playXruns.rbegin(); x != f.playXruns.rend(); ++x)
            sounded = WithSilenceAt(sounded ? *sounded : *f.played, *x, f.xrunFrames);
        heard = testsupport::Simulate(sounded ? *sounded : *f.played, f.cable);
    }
    // Removal also runs from the last position to the first, since each cut moves the frames
    // behind it forward.
    for (auto x = f.recordXruns.rbegin(); heard && x != f.recordXruns.rend(); ++x)
        heard = WithoutFramesAt(*heard, *x, f.xrunFrames);
    // The length is the one asked for in StartRec: a shorter signal is followed by zeros, a longer
    // one is cut, and with no signal the result is silence at 44100 Hz.
    auto recording = std::make_unique<CWaveformData>(f.recordFrames);
    recording->sampleRate = heard ? heard->sampleRate : 44100.0f;
    recording->Zero(0, f.recordFrames);
    if (heard) {
        const int n = std::min(f.recordFrames, static_cast<int>(heard->count));
        std::copy_n(heard->left, n, recording->left);
        std::copy_n(heard->right, n, recording->right);
    }
    if (f.silentFrom >= 0 && f.silentFrom < f.recordFrames)
        recording->Zero(f.silentFrom, f.recordFrames - f.silentFrom);
    // Ownership passes to the caller.
    return recording.release();
}

}  // namespace

void FakeDevice::EndPlayback()
{
    if (!playing)
        return;
    playing = false;
    Send(MM_WOM_DONE);
}

// Only reports the buffer as full; RecFinished still returns null until FinishRec has been called.
void FakeDevice::FillRecordBuffer()
{
    if (!recording)
        return;
    recording = false;
    Send(MM_WIM_DATA);
}

FakeDevice& Fake() { return State(); }

// Call it after InstallFakePlugin, which would discard the incoming signal. The samples are copied
// because they must outlast the local driver that built them.
void PlayTestSignalIntoTheInput(CSoundManager& manager, int testId)
{
    RunTests player(&manager);
    const int ids[] = {testId};
    const CWaveformData* s = player.BuildTestSignal(ids, 1);
    State().incoming = std::make_unique<CWaveformData>(static_cast<int>(s->count));
    State().incoming->sampleRate = s->sampleRate;
    std::copy_n(s->left, s->count, State().incoming->left);
    std::copy_n(s->right, s->count, State().incoming->right);
}

void InstallFakePlugin(CSoundManager& manager, NotifyHandle window)
{
    // Clears flags, logged calls and signals left by an earlier test. It must precede Init below,
    // which stores the window in this state.
    State() = FakeDevice{};
    // Zeroed memory leaves table entries that are not assigned below null.
    auto* table = static_cast<DevicePluginTable*>(std::calloc(1, sizeof(DevicePluginTable)));
    table->Init = Init;
    table->DeInit = DeInit;
    table->Call = Call;
    table->GetChannels = GetChannels;
    table->GetPlayDeviceOf = DeviceCount;
    table->GetPlayDeviceInfo = DeviceInfoOf;
    table->OpenWavePlay = OpenWavePlay;
    table->CloseWavePlay = CloseWavePlay;
    table->StartPlay = StartPlay;
    table->FinishPlay = FinishPlay;
    table->PlayFinished = PlayFinished;
    table->GetRecDeviceOf = DeviceCount;
    table->GetRecDeviceInfo = DeviceInfoOf;
    table->OpenWaveRec = OpenWaveRec;
    table->CloseWaveRec = CloseWaveRec;
    table->StartRec = StartRec;
    table->FinishRec = FinishRec;
    table->RecFinished = RecFinished;

    manager.plugins.clear();
    manager.playDevices.clear();
    manager.recordDevices.clear();
    manager.plugins.emplace_back(table);
    table->Init(window);
    DeviceInfo device{};
    // Index 0 is this table's place in the list just emptied and refilled; the same device entry
    // serves playback and recording.
    device.pluginIndex = 0;
    DeviceInfoOf(0, &device);
    manager.playDevices.push_back(device);
    manager.recordDevices.push_back(device);
    manager.playFormat.deviceListIndex = 0;
    manager.recordFormat.deviceListIndex = 0;
}

}  // namespace runtest
