/*
 * Plays and records through one shared JACK client: the host's calls fill or empty the transfer
 * slots and set the stream flags, and the process callback moves samples between those slots and
 * the ports. Opening a side takes a user of the client, and giving back the last user closes it. A
 * stream goes through open, start and finish, after which PlayFinished frees the play slots and
 * RecFinished turns the record slots into a waveform. FinishPlay, FinishRec, ServerGone and
 * WatchCycles take a running flag by exchange, so only the one that finds it true sends that
 * stream's message.
 */
#include "plugins/asio/AsioLink.h"

#include "platform/audio/StuckThreads.h"
#include "platform/audio/jack/JackServers.h"
#include "plugins/PluginDropouts.h"
#include "plugins/PluginRecording.h"
#include "plugins/asio/AsioReport.h"
#include "plugins/asio/AsioSampleConverters.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

constexpr const char* kDisplayPrefix = "[JACK] ";
constexpr const char* kClientName = "Quon6";
constexpr std::int32_t kFormats[] = {8, 16, 24, 32, 33};
// Offered when the server's own rate is not known. A stream open still fails unless the server
// turns out to run at the rate chosen.
constexpr std::int32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
// Every JACK port carries 32-bit floats.
constexpr std::int32_t kPortSampleType = kAsioFloat32LSB;
constexpr std::int32_t kPlayFlags = kDeviceHasProperties | kDeviceHasFormatChoice;
constexpr std::int32_t kRecFlags = kDeviceHasProperties;

// Keeps what the field already holds and cuts the text to the room left. In a field of 32 bytes
// the 7 characters of the display prefix leave 31 - 7 = 24 for the name, plus the terminating
// zero.
void Append(char* field, std::size_t size, const char* text)
{
    const std::size_t used = strnlen(field, size - 1);
    std::strncat(field + used, text, size - 1 - used);
}

// Channels count from 0: a count of 2 accepts 0 and 1, and a count of 0 accepts none.
bool Within(std::int32_t channel, std::size_t count)
{
    return channel >= 0 && static_cast<std::size_t>(channel) < count;
}

// A copy of n samples, or null for n == 0.
std::unique_ptr<float[]> Copy(const float* from, std::size_t n)
{
    // At least one float is allocated, so the pointer is not null even for n == 0. The samples
    // start uninitialised because the copy overwrites all n of them.
    auto samples = std::make_unique_for_overwrite<float[]>(std::max<std::size_t>(n, 1));
    if (n > 0)
        std::memcpy(samples.get(), from, n * sizeof(float));
    return samples;
}

}  // namespace

AsioLink::~AsioLink() { DeInit(); }

std::int32_t AsioLink::Init(NotifyHandle window)
{
    window_ = window;
    // Device ids are indexes into this list. It changes only here and in DeInit, so an id means
    // the same server in between.
    servers_ = JackServerNames();
    routes_ = AsioChannelRoute{};
    transfer_.playing = false;
    transfer_.recording = false;
    return 0;
}

std::int32_t AsioLink::DeInit()
{
    // The client goes first: once no cycle runs, the slots can be cleared without the callback
    // working on them. CloseDriver drops all users at once, so the side flags and the panel count
    // are reset too, or a later close would give back a user that no longer exists.
    CloseDriver();
    users_ = 0;
    panelUsers_ = 0;
    playOpen_ = recOpen_ = false;
    transfer_.playing = false;
    transfer_.recording = false;
    transfer_.ClearOutputs();
    transfer_.ClearInputs();
    servers_.clear();
    return 0;
}

// ---- the shared driver

bool AsioLink::Acquire(std::int32_t index, std::int32_t rate, bool strict)
{
    // A user that is not strict joins whatever server is open, even one other than `index`, which
    // is why FillDeviceInfo compares openServer_ afterwards. A strict one is refused when the
    // first user found no server, since client_ is then null.
    if (users_ > 0) {
        if (strict && (!client_ || ServerLost() || openServer_ != index ||
                       client_->SampleRate() != static_cast<std::uint32_t>(rate)))
            return false;
        ++users_;
        return true;
    }
    // The index is not checked here: callers must have tested it against the server list.
    std::unique_ptr<JackClient> client = JackClient::Open(servers_[static_cast<std::size_t>(index)], kClientName,
                                                          AsioTransfer::kSlots);
    // The rate is compared before the client starts, so a 44100 stream on a server running at
    // 48000 fails without a cycle having run.
    if (client && strict && client->SampleRate() != static_cast<std::uint32_t>(rate))
        client.reset();
    if (client) {
        stalled_ = false;
        xrunsSeen_ = 0;  // a new client counts from 0; no cycle runs yet
        lastCycleSeen_ = std::chrono::steady_clock::now();
        // The sender and cycleClient_ must be ready before client->Start, because the callbacks
        // may use both before Start returns. If Start fails, the client goes first and the sender
        // last, the same order as in CloseDriver.
        sender_.Start(window_, &AsioLink::WatchCycles, this);
        cycleClient_ = client.get();
        if (!client->Start(&AsioLink::Process, &AsioLink::ServerGone, this)) {
            client.reset();
            cycleClient_ = nullptr;
            sender_.Stop();
        }
    }
    if (client) {
        inputNames_ = client->InputNames();
        outputNames_ = client->OutputNames();
        openServer_ = index;
        client_ = std::move(client);
    } else {
        // No server reached: no channels to offer, and none of another server's.
        inputNames_.clear();
        outputNames_.clear();
        if (strict)
            return false;
    }
    // Also reached without a client when the open was not strict. The user counts all the same, so
    // the caller's Release stays balanced.
    users_ = 1;
    return true;
}

void AsioLink::Release()
{
    if (users_ > 0 && --users_ == 0)
        CloseDriver();
}

void AsioLink::CloseDriver()
{
    {
        // Closed before the pointer the callback reads is cleared: no cycle runs after this.
        std::unique_ptr<JackClient> closing = std::move(client_);
    }
    cycleClient_ = nullptr;
    sender_.Stop();  // after the last cycle: what it raised is sent first
    openServer_ = -1;
    users_ = 0;
}

void AsioLink::Process(void* context, std::uint32_t frames) { static_cast<AsioLink*>(context)->ProcessCycle(frames); }

void AsioLink::ProcessCycle(std::uint32_t frames)
{
    const JackClient* client = cycleClient_;
    // The arrays hold kSlots entries, the same limit given to JackClient::Open. Only the first nIn
    // and nOut are filled, so the counts travel with them to Cycle.
    void* inputs[AsioTransfer::kSlots];
    void* outputs[AsioTransfer::kSlots];
    const int nIn = client->InputCount();
    const int nOut = client->OutputCount();
    for (int c = 0; c < nIn; ++c)
        inputs[c] = client->InputBuffer(c, frames);
    for (int c = 0; c < nOut; ++c)
        outputs[c] = client->OutputBuffer(c, frames);
    const std::uint32_t xruns = client->XrunCount();
    // Any change of the count marks this cycle: going from 3 to 5 gives true once, and the next
    // cycle that still reads 5 gives false.
    const bool xrun = xruns != xrunsSeen_;
    xrunsSeen_ = xruns;
    const AsioTransfer::Ended ended =
        transfer_.Cycle({inputs, nIn, outputs, nOut, kPortSampleType, static_cast<int>(frames)}, xrun);
    // Relaxed order is enough: the watch only asks whether the number moved, and no other data is
    // published through it.
    cycles_.fetch_add(1, std::memory_order_relaxed);
    sender_.Raise(ended.play, ended.record);  // sent from the sender's thread, never waited for here
}

void AsioLink::ServerGone(void* context)
{
    auto* self = static_cast<AsioLink*>(context);
    // The exchange reads and clears the flag in one step, so a FinishPlay or a watch running at
    // the same moment cannot take the same stream and send its message twice.
    const bool play = self->transfer_.playing.exchange(false);
    const bool record = self->transfer_.recording.exchange(false);
    self->sender_.Raise(play, record);
}

void AsioLink::WatchCycles(void* context)
{
    auto* self = static_cast<AsioLink*>(context);
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t cycles = self->cycles_.load(std::memory_order_relaxed);
    const bool running = self->transfer_.playing.load() || self->transfer_.recording.load();
    // Time counts only while a stream waits for cycles.
    if (!running || cycles != self->watchedCycles_) {
        self->watchedCycles_ = cycles;
        self->lastCycleSeen_ = now;
        return;
    }
    // The exchange is reached only once the limit has passed. The first such watch sets stalled_
    // and goes on; later ones find it true and return. It is set before the messages are raised,
    // so a handler that calls PlayFinished already gets the failure. Only opening a new client
    // clears it.
    if (now - self->lastCycleSeen_ < kStreamStallLimit || self->stalled_.exchange(true))
        return;
    const bool play = self->transfer_.playing.exchange(false);
    const bool record = self->transfer_.recording.exchange(false);
    self->sender_.Raise(play, record);
}

// ---- device lists

std::int32_t AsioLink::GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return FillDeviceInfo(index, kPlayFlags, info);
}

std::int32_t AsioLink::GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info)
{
    return FillDeviceInfo(index, kRecFlags, info);
}

// Asked again whenever the host re-reads the device: a server restarted at another rate offers
// its new rate. Asking a server that does not answer waits for it at most kServerAnswerWait, and
// not at all while an earlier open of it still waits.
std::int32_t AsioLink::FillDeviceInfo(std::uint32_t index, std::int32_t flags, DeviceInfo* info)
{
    if (!info || index >= servers_.size())
        return 0;
    const auto id = static_cast<std::int32_t>(index);
    // Counts a user for the length of the query, opening the server if none is open. The rate of 0
    // is not looked at, because the open is not strict. Release must wait until the sample rate
    // has been read, since giving back the last user closes the client.
    Acquire(id, 0, false);
    const std::string& name = servers_[index];
    // The text is added to what the record already holds, so the host must pass name fields that
    // are zero-terminated, and empty if only this text is to appear.
    Append(info->displayName, sizeof info->displayName, kDisplayPrefix);
    Append(info->displayName, sizeof info->displayName, name.c_str());
    Append(info->deviceName, sizeof info->deviceName, name.c_str());
    std::copy(std::begin(kFormats), std::end(kFormats), info->sampleFormats);
    // A running server offers its own rate only; another one cannot be set.
    if (client_ && openServer_ == id && !ServerLost())
        info->sampleRates[0] = static_cast<std::int32_t>(client_->SampleRate());
    else
        std::copy(std::begin(kRates), std::end(kRates), info->sampleRates);
    Release();
    info->deviceId = id;
    info->featureFlags = flags;
    // A server that does not answer: the record names the device, and the host, reading it again,
    // keeps what it knew.
    return JackClient::NotAnswering(name) ? 0 : 1;
}

// ---- Call

std::int32_t AsioLink::Call(std::int32_t code, void* record)
{
    // The result is 0 for every code, so answers reach the host only through the record.
    switch (code) {
    case kCallOpenDriver:
        if (const auto* r = static_cast<const AsioOpenRequest*>(record); r && ValidIndex(r->driverIndex)) {
            Acquire(r->driverIndex, r->sampleRate, false);
            ++panelUsers_;
        }
        break;
    case kCallReleaseDriver:
        // The panel's own count keeps a surplus release from taking a stream's user. With playback
        // and one panel open, users_ is 2 and panelUsers_ 1; the first release leaves 1 and 0, and
        // a second one does nothing.
        if (panelUsers_ > 0) {
            --panelUsers_;
            Release();
        }
        break;
    case kCallDriverReport:
        if (auto* r = static_cast<AsioReportRequest*>(record); r && r->text) {
            std::string text;
            if (ValidIndex(r->driverIndex)) {
                const std::string& name = servers_[static_cast<std::size_t>(r->driverIndex)];
                if (client_ && openServer_ == r->driverIndex) {
                    text = DriverReport(name, client_.get());
                } else {
                    // Opened for the report alone: it is never started, joins no user count and
                    // closes at the end of this block.
                    const auto probe = JackClient::Open(name, kClientName, AsioTransfer::kSlots);
                    text = DriverReport(name, probe.get());
                }
            }
            // An index outside the list still gets an answer, an empty text.
            CopyReport(text, r->text, kAsioReportChars);
        }
        break;
    case kCallChannelList:
        FillChannelList(static_cast<AsioChannelList*>(record));
        break;
    case kCallGetRoutes:
        if (auto* r = static_cast<AsioChannelRoute*>(record)) {
            r->inputChannel1 = routes_.inputChannel1;
            r->inputChannel2 = routes_.inputChannel2;
            r->outputChannel1 = routes_.outputChannel1;
            r->outputChannel2 = routes_.outputChannel2;
        }
        break;
    case kCallSetRoutes:
        if (const auto* r = static_cast<const AsioChannelRoute*>(record))
            SetRoutes(*r);
        break;
    case kCallStreamDropouts:
        AnswerDropouts(record, transfer_.playXruns.Snapshot(), transfer_.recordXruns.Snapshot());
        break;
    case kCallDriverNotAnswering:
        if (auto* r = static_cast<DeviceAnswerRequest*>(record))
            r->notAnswering =
                ValidIndex(r->deviceId) && JackClient::NotAnswering(servers_[static_cast<std::size_t>(r->deviceId)]);
        break;
    default:  // kCallControlPanel: a JACK server has no settings window of its own
        break;
    }
    return 0;
}

void AsioLink::SetRoutes(const AsioChannelRoute& r)
{
    // Channels the open server does not have are refused whole; the old routes stay. With no
    // server open the routes are kept for the next one and fitted to it when a stream opens.
    const std::size_t inputs = client_ ? inputNames_.size() : AsioTransfer::kSlots;
    const std::size_t outputs = client_ ? outputNames_.size() : AsioTransfer::kSlots;
    // All four channels are checked before one is stored. With a server of 2 outputs open, a
    // request for output 2 also leaves the input routes as they were.
    if (!Within(r.inputChannel1, inputs) || !Within(r.inputChannel2, inputs) || !Within(r.outputChannel1, outputs) ||
        !Within(r.outputChannel2, outputs))
        return;
    routes_.inputChannel1 = r.inputChannel1;
    routes_.inputChannel2 = r.inputChannel2;
    routes_.outputChannel1 = r.outputChannel1;
    routes_.outputChannel2 = r.outputChannel2;
}

// Needed because routes set with no server open were checked only against kSlots. Routes 4 and 5
// kept that way become 0 and 1 on a server with two channels.
void AsioLink::FitRoutesToServer()
{
    if (!client_)
        return;
    routes_.inputChannel1 = FittedRoute(routes_.inputChannel1, 0, inputNames_.size());
    routes_.inputChannel2 = FittedRoute(routes_.inputChannel2, 1, inputNames_.size());
    routes_.outputChannel1 = FittedRoute(routes_.outputChannel1, 0, outputNames_.size());
    routes_.outputChannel2 = FittedRoute(routes_.outputChannel2, 1, outputNames_.size());
}

void AsioLink::FillChannelList(AsioChannelList* list) const
{
    if (!list)
        return;
    if (!client_ || client_->Lost()) {  // the channels belong to a server that is open and runs
        list->words[1] = list->words[2] = 0;
        return;
    }
    // The words receive pointers into inputNames_ and outputNames_, not copies. They hold until a
    // later open replaces or clears those lists.
    list->words[1] = inputNames_.size();
    list->words[2] = outputNames_.size();
    for (std::size_t i = 0; i < inputNames_.size(); ++i)
        list->words[kAsioFirstInputName + i] = reinterpret_cast<std::uintptr_t>(inputNames_[i].c_str());
    for (std::size_t i = 0; i < outputNames_.size(); ++i)
        list->words[kAsioFirstOutputName + i] = reinterpret_cast<std::uintptr_t>(outputNames_[i].c_str());
}

// ---- playback

std::int32_t AsioLink::OpenSide(bool* sideOpen, std::int32_t deviceId, std::int32_t rate)
{
    // The side's own user is given back first so that it cannot block the new open. If playback
    // alone holds server 0 and asks for server 1, users_ falls from 1 to 0, server 0 closes and
    // server 1 can be opened. If recording also holds server 0, one user remains and the open is
    // refused.
    CloseSide(sideOpen);
    *sideOpen = Acquire(deviceId, rate, true);
    if (*sideOpen)
        FitRoutesToServer();
    return *sideOpen ? 1 : 0;
}

void AsioLink::CloseSide(bool* sideOpen)
{
    // The flag makes closing repeatable: a second close finds it false and releases nothing.
    if (*sideOpen) {
        *sideOpen = false;
        Release();
    }
}

std::int32_t AsioLink::OpenWavePlay(std::int32_t deviceId, const AudioFormat* format)
{
    if (!format || !ValidIndex(deviceId))
        return 0;
    // Playback stops before its slots are cleared. A null format or an unknown device returned
    // above, leaving the present stream as it was.
    transfer_.playing = false;
    transfer_.ClearOutputs();
    return OpenSide(&playOpen_, deviceId, format->sampleRate);
}

std::int32_t AsioLink::CloseWavePlay()
{
    CloseSide(&playOpen_);
    transfer_.playing = false;
    return 1;
}

std::int32_t AsioLink::StartPlay(const CWaveformData* signal, const AudioFormat* format)
{
    // A slot keeps its length as a 32-bit signed integer, so a longer signal is refused rather
    // than cut.
    if (!signal || !format || !playOpen_ || !client_ || ServerLost() ||
        signal->count > static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max()))
        return 0;
    const auto count = static_cast<std::int32_t>(signal->count);
    AsioTransfer::Slot left{true, count, Copy(signal->left, signal->count), 0, format->formatCode};
    AsioTransfer::Slot right{true, count, Copy(signal->right, signal->count), 0, format->formatCode};
    // With both routes on one channel the right signal is what plays there.
    transfer_.ReplaceOutput(routes_.outputChannel1, std::move(left));
    transfer_.ReplaceOutput(routes_.outputChannel2, std::move(right));
    transfer_.ClearPlayXruns();
    // Set last, so that a cycle which sees the stream start finds both signals in place and the
    // xrun log empty.
    transfer_.playing = true;
    return 1;
}

std::int32_t AsioLink::FinishPlay()
{
    // If a callback or the watch took the flag earlier, the message is already theirs to send and
    // none goes out here.
    if (transfer_.playing.exchange(false))
        SendNotifyMessage(window_, MM_WOM_DONE, 0, 0);  // the handler may run nested here
    return 1;
}

std::int32_t AsioLink::PlayFinished()
{
    transfer_.playing = false;
    transfer_.ClearOutputs();
    return ServerLost() ? 0 : 1;  // a playback the server's end cut short failed
}

// ---- recording

std::int32_t AsioLink::OpenWaveRec(std::int32_t deviceId, const AudioFormat* format)
{
    if (!format || !ValidIndex(deviceId))
        return 0;
    // Kept because StartRec and RecFinished are given no format: the first needs its format code,
    // the second its sample rate.
    recFormat_ = *format;
    transfer_.recording = false;
    transfer_.ClearInputs();
    return OpenSide(&recOpen_, deviceId, format->sampleRate);
}

std::int32_t AsioLink::CloseWaveRec()
{
    CloseSide(&recOpen_);
    transfer_.recording = false;
    return 1;
}

std::int32_t AsioLink::StartRec(std::int32_t frames)
{
    if (frames < 0 || !recOpen_ || !client_ || ServerLost())
        return 0;
    const auto n = static_cast<std::size_t>(frames);
    // make_unique zeroes the buffer. At least one float is allocated, so a start with 0 frames
    // still has samples, which RecFinished tells apart from a slot that holds no recording.
    AsioTransfer::Slot first{true, frames, std::make_unique<float[]>(std::max<std::size_t>(n, 1)), 0,
                             recFormat_.formatCode};
    AsioTransfer::Slot second{true, frames, std::make_unique<float[]>(std::max<std::size_t>(n, 1)), 0,
                              recFormat_.formatCode};
    // A buffer an earlier start left in a slot comes back here and is freed.
    transfer_.ReplaceInput(routes_.inputChannel1, std::move(first));
    // With both routes on one channel a second slot would replace the first, so only one is
    // recorded and RecFinished copies it to both sides.
    if (routes_.inputChannel2 != routes_.inputChannel1)
        transfer_.ReplaceInput(routes_.inputChannel2, std::move(second));
    transfer_.ClearRecordXruns();
    transfer_.recording = true;
    return 1;
}

std::int32_t AsioLink::FinishRec()
{
    // Read before the message: its handler may close the server.
    const std::int32_t result = ServerLost() ? 0 : 1;
    if (transfer_.recording.exchange(false))
        SendNotifyMessage(window_, MM_WIM_DATA, 0, 0);  // the handler may run nested here
    return result;
}

CWaveformData* AsioLink::RecFinished()
{
    // The slots are taken out of the transfer, so their buffers are freed when this returns, and a
    // second call without a new start finds no samples.
    const AsioTransfer::Slot left = transfer_.TakeInput(routes_.inputChannel1);
    const AsioTransfer::Slot right = routes_.inputChannel2 == routes_.inputChannel1
                                         ? AsioTransfer::Slot{}
                                         : transfer_.TakeInput(routes_.inputChannel2);
    if (!left.samples)
        return nullptr;
    const AsioTransfer::Slot& rightSource = right.samples ? right : left;
    // The length is how far the left slot got, not what was asked for: a start of 48000 frames
    // that reached 12000 gives a recording of 12000.
    const std::int32_t count = left.position;
    const auto n = static_cast<std::size_t>(count);
    CWaveformData* recording = NewRecording(n, recFormat_.sampleRate);
    if (!recording)
        return nullptr;
    std::memcpy(recording->left, left.samples.get(), n * sizeof(float));
    // The right side is held to the left's count. If the left reached 1000 frames and the right
    // slot is only 800 long, 800 are copied and the last 200 are filled with silence.
    const std::size_t fromRight = std::min(n, static_cast<std::size_t>(std::max(rightSource.length, 0)));
    std::memcpy(recording->right, rightSource.samples.get(), fromRight * sizeof(float));
    std::fill(recording->right + fromRight, recording->right + n, 0.0f);
    return recording;
}
