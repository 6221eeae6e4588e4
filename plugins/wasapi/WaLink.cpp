/*
 * Plays a signal on an exclusive device at the device's own rate and channel count. Init lists the
 * endpoints, OpenWavePlay only fixes the stream format, and StartPlay opens the device, converts
 * the signal and hands both to a WaPlayback, which runs the render thread. The end is announced by
 * MM_WOM_DONE, from that thread or from FinishPlay, and PlayFinished then tells whether the device
 * failed. FinishPlay saves the failure and DropPlayback the underruns, because both live in the
 * playback that is being let go.
 */
#include "plugins/wasapi/WaLink.h"

#include "platform/notify/NotifyMessages.h"
#include "plugins/PluginDropouts.h"
#include "plugins/PluginHelpers.h"
#include "plugins/wasapi/WaSamples.h"

#include <new>
#include <string>

namespace {

constexpr const char* kDisplayPrefix = "[ALSA exclusive] ";
constexpr std::size_t kMaxNameLength = 131;

}  // namespace

WaLink::~WaLink() { DeInit(); }

std::int32_t WaLink::Init(NotifyHandle window)
{
    window_ = window;
    // Ends a running playback before the listing: a device it still held could fail its probe and
    // drop out of the list.
    playback_.reset();
    endpoints_ = ListExclusiveEndpoints();
    return 1;
}

std::int32_t WaLink::DeInit()
{
    CloseWavePlay();
    endpoints_.clear();
    return 0;
}

const ExclusiveEndpoint* WaLink::Endpoint(std::int32_t deviceId) const
{
    if (deviceId < 0 || static_cast<std::size_t>(deviceId) >= endpoints_.size())
        return nullptr;
    return &endpoints_[static_cast<std::size_t>(deviceId)];
}

// The record's format is that of the last width accepted: nothing accepted, no channels.
std::int32_t WaLink::GetChannels(std::int32_t deviceId) const
{
    const ExclusiveEndpoint* e = Endpoint(deviceId);
    if (!e)
        return 0;
    for (const bool taken : e->widths)
        if (taken)
            return e->mixChannels;
    return 0;
}

std::int32_t WaLink::GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info) const
{
    if (!info || index >= endpoints_.size())
        return 0;
    const ExclusiveEndpoint& e = endpoints_[index];
    const std::string name = e.name.substr(0, kMaxNameLength);
    AppendDeviceText(info->displayName, sizeof info->displayName, kDisplayPrefix);
    AppendDeviceText(info->displayName, sizeof info->displayName, name.c_str());
    AppendDeviceText(info->deviceName, sizeof info->deviceName, name.c_str());
    int n = 0;
    // Packs the accepted codes to the front: if only widths 1 and 2 are taken, they land in
    // entries 0 and 1. Entries from n on are not written.
    for (int i = 0; i < 4; ++i)
        if (e.widths[i])
            info->sampleFormats[n++] = kExclusiveWidths[i];
    // The one rate of the endpoint's format; 0 (an empty list) when it takes no width.
    info->sampleRates[0] = n > 0 ? e.mixRate : 0;
    info->deviceId = static_cast<std::int32_t>(index);
    info->featureFlags = kDeviceHasChannelPairs;
    return 1;
}

std::int32_t WaLink::Call(std::int32_t code, void* record) const
{
    // The render thread notes underruns only when it lets the device go, so a playback still
    // rendering reports none yet. The second snapshot is empty because nothing is recorded here.
    if (code == kCallStreamDropouts)
        AnswerDropouts(record, playback_ ? playback_->Xruns() : playXruns_, XrunSnapshot{});
    if (code != kCallDriverNotAnswering || !record)
        return 0;
    auto* r = static_cast<DeviceAnswerRequest*>(record);
    // A question about a record device finds no endpoint and is answered 0, as is an unknown id.
    const ExclusiveEndpoint* e = r->recordDevice == 0 ? Endpoint(r->deviceId) : nullptr;
    r->notAnswering = e && ExclusivePcmNotAnswering(e->pcmName) ? 1 : 0;
    return 0;
}

namespace {

// Whether the endpoint takes format code `code` at its native format.
bool TakesWidth(const ExclusiveEndpoint& e, std::int32_t code)
{
    for (int i = 0; i < 4; ++i)
        if (kExclusiveWidths[i] == code)
            return e.widths[i];
    return false;
}

}  // namespace

std::int32_t WaLink::OpenWavePlay(std::int32_t deviceId, const AudioFormat* format)
{
    const ExclusiveEndpoint* e = Endpoint(deviceId);
    if (!format || !e || e->mixRate == 0 || e->mixChannels == 0)
        return 0;  // no native format to play in
    // Nothing converts on the way to an exclusive device: another rate or width would not play
    // as asked, so the open is refused and the supported-modes probe tells the truth.
    SampleKind kind{};
    // No member changes until these tests pass, so a refused open leaves an earlier one as it was.
    // The last test also fills kind.
    if (format->sampleRate != e->mixRate || !TakesWidth(*e, format->formatCode) ||
        !ExclusiveSampleKind(format->formatCode, &kind))
        return 0;
    device_ = deviceId;
    stream_ = StreamFormat{};
    stream_.kind = kind;
    stream_.channels = e->mixChannels;
    stream_.sampleRate = e->mixRate;
    stream_.bytesPerSample = SampleBytes(stream_.kind);
    // 24-bit samples on 8 channels give 3 * 8 = 24 bytes a frame.
    stream_.blockAlign = stream_.bytesPerSample * stream_.channels;
    // The device itself is not opened yet; a device that cannot be had shows only in StartPlay.
    open_ = true;
    return 1;
}

void WaLink::DropPlayback()
{
    if (playback_)
        playXruns_ = playback_->Xruns();
    playback_.reset();  // stops a playback still running, without a message
}

std::int32_t WaLink::CloseWavePlay()
{
    DropPlayback();
    stoppedFailed_ = false;
    open_ = false;
    return 1;
}

std::unique_ptr<ExclusivePcm> WaLink::OpenDevice(const ExclusiveEndpoint& endpoint) const
{
    std::unique_ptr<ExclusivePcm> pcm;
    unsigned long period = 0;
    if (ExclusivePcm::Open(endpoint.pcmName, &pcm) != ExclusiveResult::Ok ||
        pcm->MinimumPeriod(stream_, &period) != ExclusiveResult::Ok)
        return nullptr;
    unsigned long aligned = 0;
    const ExclusiveResult first = pcm->Initialize(stream_, period, &aligned);
    if (first == ExclusiveResult::Ok)
        return pcm;
    if (first != ExclusiveResult::PeriodNotAligned)
        return nullptr;
    // The device takes another period: a fresh open with that one.
    pcm.reset();
    if (ExclusivePcm::Open(endpoint.pcmName, &pcm) != ExclusiveResult::Ok ||
        pcm->Initialize(stream_, aligned, &aligned) != ExclusiveResult::Ok)
        return nullptr;
    return pcm;
}

std::int32_t WaLink::StartPlay(const CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair)
{
    const ExclusiveEndpoint* e = Endpoint(device_);
    if (!open_ || !signal || !format || !e || stream_.blockAlign == 0)
        return 0;
    // A playback that played out clears this flag before its message, so the host can start the
    // next one from its handler. A failed one sends the message first and is refused here until
    // its device is let go.
    if (playback_ && playback_->Rendering())
        return 0;  // the previous signal is still playing
    playback_.reset();
    playXruns_ = XrunSnapshot{};
    stoppedFailed_ = false;
    const auto offsets = ExclusiveChannelOffsets(channelPair, stream_.channels);
    auto context = std::make_unique<WaRenderContext>();
    context->pcm = OpenDevice(*e);
    if (!context->pcm)
        return 0;
    context->silence = SilenceByte(stream_.kind);
    // The render thread expects one period already written and subtracts it from underrun
    // positions: with 480 frames of silence, an underrun at frame 1480 is noted at 1000.
    if (!context->pcm->WriteSilence(context->pcm->PeriodFrames(), context->silence))
        return 0;
    context->blockAlign = stream_.blockAlign;
    context->totalFrames = signal->count;
    context->samples.resize(signal->count * static_cast<std::size_t>(stream_.blockAlign));
    EncodeInterleavedFrames(signal->left, signal->right, signal->count, stream_.kind, stream_.channels, offsets.first,
                            offsets.second, context->samples.data());
    context->window = window_;
    // The constructor starts the thread, so the context must be complete by now.
    playback_ = std::make_unique<WaPlayback>(std::move(context));
    return 1;
}

std::int32_t WaLink::FinishPlay()
{
    if (!playback_)
        return 1;
    // Stop first: the thread sets its failed flag and notes its underruns while ending, so both
    // are read after the join.
    const bool owed = playback_->StopAndTakeCompletion();
    stoppedFailed_ = playback_->Failed();
    DropPlayback();
    // Nothing of this object is touched after the send: the host may close from its handler.
    if (owed && window_)
        SendNotifyMessage(window_, MM_WOM_DONE, 0, 0);
    return 1;
}

std::int32_t WaLink::PlayFinished() const
{
    // The saved flag covers a playback ended by FinishPlay, the other test one that is still held.
    return stoppedFailed_ || (playback_ && playback_->Failed()) ? 0 : 1;
}
