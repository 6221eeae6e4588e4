#include "plugins/dsound/DsLink.h"

#include "platform/notify/NotifyMessages.h"
#include "plugins/PluginDropouts.h"
#include "plugins/PluginHelpers.h"
#include "plugins/dsound/DsSamples.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <string>

namespace {

constexpr const char* kDisplayPrefix = "[PulseAudio] ";
constexpr std::size_t kMaxNameLength = 127;
constexpr std::int32_t kFormats[] = {8, 16, 24, 32, 33};
constexpr std::int32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};

bool KindOf(int formatCode, SampleKind* kind)
{
    switch (formatCode) {
    case 8: *kind = SampleKind::U8; return true;
    case 16: *kind = SampleKind::S16; return true;
    case 24: *kind = SampleKind::S24; return true;
    case 32: *kind = SampleKind::S32; return true;
    case 33: *kind = SampleKind::F32; return true;
    default: return false;
    }
}

// What the user sees of each sink: its description, and where descriptions repeat (null sinks
// are all "Null Output") the sink's name after it, so that every entry can be told apart.
void DisambiguateDescriptions(std::vector<PulseSink>& sinks)
{
    std::map<std::string, int> uses;
    for (const PulseSink& s : sinks)
        ++uses[s.description];
    for (PulseSink& s : sinks)
        if (uses[s.description] > 1 && !s.name.empty())
            s.description += " (" + s.name + ")";
}

// The waiter of one playback: sends the done message when the event is set, nothing when it is
// closed.
void DsNotifyThread(DsStopEvent* event, NotifyHandle window)
{
    if (event->Wait() && window)
        SendNotifyMessage(window, MM_WOM_DONE, 0, 0);
}

}  // namespace

DsLink::~DsLink() { DeInit(); }

std::int32_t DsLink::Init(NotifyHandle window)
{
    CloseWavePlay();
    window_ = window;
    sinks_ = ListPulseSinks();
    DisambiguateDescriptions(sinks_);
    for (PulseSink& s : sinks_)
        s.description = s.description.substr(0, kMaxNameLength);
    return 1;
}

std::int32_t DsLink::DeInit()
{
    CloseWavePlay();
    sinks_.clear();
    return 0;
}

std::int32_t DsLink::GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info) const
{
    if (!info || index >= sinks_.size())
        return 0;
    const PulseSink& sink = sinks_[index];
    AppendDeviceText(info->displayName, sizeof info->displayName, kDisplayPrefix);
    AppendDeviceText(info->displayName, sizeof info->displayName, sink.description.c_str());
    // The description gains or loses the sink's name as other sinks of that description come
    // and go; the sink's name does not.
    const std::string& stored = sink.name.empty() ? sink.description : sink.name;
    AppendDeviceText(info->deviceName, sizeof info->deviceName, stored.substr(0, kMaxNameLength).c_str());
    std::copy(std::begin(kFormats), std::end(kFormats), info->sampleFormats);
    std::copy(std::begin(kRates), std::end(kRates), info->sampleRates);
    info->deviceId = static_cast<std::int32_t>(index);
    info->featureFlags = kDeviceHasFormatChoice;
    return 1;
}

// Both wave-format layouts the caller can ask for (extensible and plain) describe the same
// samples to the server; the channels are always placed in the extensible speaker order.
std::int32_t DsLink::OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t)
{
    if (!format || deviceId < 0 || static_cast<std::size_t>(deviceId) >= sinks_.size())
        return 0;
    if (!connection_) {
        connection_ = PulseConnection::Connect();
        if (!connection_)
            return 0;
        sink_ = sinks_[static_cast<std::size_t>(deviceId)].name;
    }
    format_ = StreamFormat{};
    format_.channels = std::max(format->channels, 2);
    format_.sampleRate = format->sampleRate;
    format_.bytesPerSample = DsBytesPerSample(format->formatCode);
    format_.blockAlign = format_.bytesPerSample * format_.channels;
    code_ = format->formatCode;
    if (!KindOf(code_, &format_.kind))
        format_.bytesPerSample = 0;  // no buffer can be made for it
    return 1;
}

std::int32_t DsLink::CloseWavePlay()
{
    // The waiter ends without a message, then the stream and the connection go.
    if (event_)
        event_->Close();
    JoinWaiter();
    if (buffer_)
        playXruns_ = buffer_->Xruns();
    buffer_.reset();
    event_.reset();
    data_.clear();
    connection_.reset();
    format_ = StreamFormat{};
    return 1;
}

// The samples are converted to the format of the open device.
std::int32_t DsLink::StartPlay(const CWaveformData* signal, const AudioFormat* format)
{
    if (!signal || !format || !connection_ || format_.bytesPerSample == 0)
        return 0;
    if (buffer_ && buffer_->Playing())
        return 0;  // the previous signal is still playing
    JoinWaiter();  // the previous playback's waiter has sent its message, or is about to
    playXruns_ = XrunSnapshot{};
    const std::size_t total = signal->count * static_cast<std::size_t>(format_.blockAlign);
    data_.assign(total, 0);
    EncodeDsFrames(signal->left, signal->right, signal->count, code_, format_.channels, data_.data());
    // A buffer stopped once no longer knows where the server's data lies: a fresh one places
    // its underflows.
    if (buffer_ && (buffer_->bytes() != total || !buffer_->PlacesUnderflows())) {
        buffer_.reset();
        event_.reset();
    }
    if (!buffer_) {
        buffer_ = PulseBuffer::Create(*connection_, sink_, format_, total);
        if (!buffer_)
            return 0;
    }
    if (!event_)
        event_ = std::make_unique<DsStopEvent>();
    DsStopEvent* event = event_.get();
    if (!buffer_->Play(data_.data(), [event] { event->Set(); }))
        return 0;
    waiter_ = std::thread(&DsNotifyThread, event, window_);
    return 1;
}

std::int32_t DsLink::FinishPlay()
{
    if (buffer_)
        buffer_->Stop();  // a running playback's stop notification wakes the waiter, which sends
    JoinWaiter();
    data_.clear();
    DropEvent();
    return 1;
}

std::int32_t DsLink::PlayFinished() const { return buffer_ && buffer_->Failed() ? 0 : 1; }

std::int32_t DsLink::Call(std::int32_t code, void* record) const
{
    if (code == kCallStreamDropouts)
        AnswerDropouts(record, buffer_ ? buffer_->Xruns() : playXruns_, XrunSnapshot{});
    // A server that answered lists at least its default sink.
    if (code == kCallListNotAnswered && record)
        static_cast<DeviceAnswerRequest*>(record)->notAnswering = sinks_.empty() ? 1 : 0;
    return 0;
}

void DsLink::JoinWaiter()
{
    if (waiter_.joinable())
        waiter_.join();
}

void DsLink::DropEvent() { event_.reset(); }
