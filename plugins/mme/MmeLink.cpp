/*
 * Plays and records through the wave layer, with one playback and one recording stream and a
 * single buffer for either. Init lists the devices, and opening a stream fixes the frame width its
 * buffers are encoded or decoded with. A start call unprepares the old header, builds a new buffer
 * and queues it; the finish call resets the stream, and the finished call unprepares the header
 * and frees the bytes. Both directions share the templates that open and close a stream. Dropout
 * counts are copied out before a handle goes, so that Call can still report them afterwards.
 */
#include "plugins/mme/MmeLink.h"

#include "plugins/PluginDropouts.h"
#include "plugins/PluginHelpers.h"
#include "plugins/PluginRecording.h"
#include "plugins/mme/MmeSamples.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr const char* kDisplayPrefix = "[ALSA] ";
constexpr const char* kMapperName = "Default device";
constexpr std::int32_t kFormats[] = {8, 16, 24, 32, 33};
constexpr std::int32_t kRates[] = {44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000};
constexpr int kFloatCode = 33;
// Spare bytes after a recording buffer, beyond the length the device is given.
constexpr std::size_t kRecordSpareBytes = 3;

// The plain format record of an AudioFormat.
WaveFormatEx PlainFormat(const AudioFormat& f)
{
    const bool isFloat = f.formatCode == kFloatCode;
    WaveFormatEx w;
    w.formatTag = isFloat ? kWaveFormatIeeeFloat : kWaveFormatPcm;
    w.channels = static_cast<std::uint16_t>(f.channels);
    w.samplesPerSec = static_cast<std::uint32_t>(f.sampleRate);
    w.bitsPerSample = static_cast<std::uint16_t>(isFloat ? 32 : f.formatCode);
    // Integer division makes this right for the float code too: 33 / 8 is 4 bytes, so stereo float
    // frames take 8 bytes and 24-bit stereo frames 6.
    w.blockAlign = static_cast<std::uint16_t>(f.formatCode / 8 * f.channels);
    w.avgBytesPerSec = w.blockAlign * w.samplesPerSec;
    w.cbSize = 0;
    return w;
}

// Opens with the extensible layout of extChannels channels first when asked to, then with the
// plain layout; sets the frame width of what opened. 1 when either opened.
template <typename Handle, typename OpenFn>
std::int32_t OpenStream(OpenFn open, Handle* handle, std::int32_t deviceId, const AudioFormat& f,
                        std::int32_t tryExtensible, NotifyHandle window, int extChannels, int* width)
{
    // Just the low byte counts as the flag: 0x100 goes straight to the plain layout. The two
    // layouts can differ in width, so later buffers must use *width and not the channel count of
    // the format.
    if (tryExtensible & 0xFF) {
        const WaveFormatExtensible ext = BuildWaveFormatExtensible(extChannels, f.formatCode, f.sampleRate);
        if (open(handle, deviceId, &ext.format, window) == WaveResult::Ok) {
            *width = extChannels;
            return 1;
        }
    }
    const WaveFormatEx plain = PlainFormat(f);
    if (open(handle, deviceId, &plain, window) != WaveResult::Ok)
        return 0;
    *width = f.channels;
    return 1;
}

// Bytes of `frames` frames of `width` channels, or 0 when that does not fit a buffer length.
std::size_t BufferBytes(std::uint64_t frames, int width, int bytesPerSample)
{
    // Multiplied in 64 bits so that the limit can be tested: 600,000,000 frames x 2 x 4 bytes is
    // 4,800,000,000, above the 32-bit maximum, and gives 0. Zero frames also give 0, so callers
    // check the frame count to tell the two apart.
    const std::uint64_t bytes = frames * static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bytesPerSample);
    return bytes <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::size_t>(bytes) : 0;
}

// The calls that end a stream of either direction.
template <typename Handle>
struct StreamEnd {
    WaveResult (*reset)(Handle);
    WaveResult (*unprepare)(Handle, WaveHeader*);
    WaveResult (*close)(Handle);
};
constexpr StreamEnd<WaveOutHandle> kOutEnd{&WaveOutReset, &WaveOutUnprepareHeader, &WaveOutClose};
constexpr StreamEnd<WaveInHandle> kInEnd{&WaveInReset, &WaveInUnprepareHeader, &WaveInClose};

// Stops, unprepares and closes the stream whatever it is doing, then forgets it and its buffer.
template <typename Handle, typename Buffer>
void ForceClose(const StreamEnd<Handle>& calls, Handle& handle, Buffer& buffer)
{
    if (!handle)
        return;
    // The reset comes first because unprepare can answer StillPlaying for a queued buffer. Results
    // are ignored, as the teardown has to reach the close in any case, and the bytes are freed
    // last because the stream may use them until then.
    calls.reset(handle);
    calls.unprepare(handle, &buffer.header);
    calls.close(handle);
    handle = nullptr;
    buffer.bytes.reset();
}

// 1 when there is no stream or it closed; a stream that refuses (still busy) is stopped and
// closed all the same, so that no handle (and no thread) outlives its owner, and 0 is returned.
template <typename Handle, typename Buffer>
std::int32_t Close(const StreamEnd<Handle>& calls, Handle& handle, Buffer& buffer)
{
    if (!handle)
        return 1;
    // A plain close is tried first, so that the caller learns from the 0 below that the stream was
    // still busy, even though it is closed by then.
    if (calls.close(handle) == WaveResult::Ok) {
        handle = nullptr;
        buffer.bytes.reset();  // the whole signal or recording is not kept past the stream
        return 1;
    }
    ForceClose(calls, handle, buffer);
    return 0;
}

}  // namespace

MmeLink::MmeLink(int systemMajorVersion) : version_(systemMajorVersion) {}

MmeLink::~MmeLink() { DeInit(); }

MmeLink::DeviceList MmeLink::ReadDevices(bool output, int systemMajorVersion)
{
    DeviceList list;
    const unsigned count = output ? WaveOutDeviceCount() : WaveInDeviceCount();
    // Without a real device there is no default entry either, and the list stays empty.
    if (count == 0)
        return list;
    // Starting at the mapper puts it at entry 0 and real device n at entry n + 1, the offset the
    // id lookups below rely on.
    for (int id = kWaveMapper; id < static_cast<int>(count); ++id) {
        WaveDeviceCaps caps{};
        if (output)
            WaveOutGetCaps(id, &caps);
        else
            WaveInGetCaps(id, &caps);
        Device d;
        // strnlen bounds the read to the array, in case a name fills it without a terminator.
        d.name = id == kWaveMapper ? kMapperName : std::string(caps.name, strnlen(caps.name, sizeof caps.name));
        // Up to system version 5 outputs count as stereo whatever the device reports, in step with
        // GetPlayDeviceInfo, which then offers no channel pairs.
        d.channels = output && systemMajorVersion <= 5 ? 2 : caps.channels;
        list.push_back(d);
    }
    return list;
}

std::int32_t MmeLink::Init(NotifyHandle window)
{
    // The window is handed to the wave layer when a stream opens, so Init has to run before the
    // open calls.
    window_ = window;
    playList_ = ReadDevices(true, version_);
    recList_ = ReadDevices(false, version_);
    return 0;
}

std::int32_t MmeLink::Call(std::int32_t code, void* record)
{
    if (code == kCallStopPromptly)
        WaveStopPromptly();
    if (code == kCallStreamDropouts) {
        // Brings the snapshots up to date for streams still open; for a closed one the counts kept
        // at its close are reported.
        KeepXruns();
        AnswerDropouts(record, playXruns_, recXruns_);
    }
    if (code == kCallDriverNotAnswering && record) {
        auto* r = static_cast<DeviceAnswerRequest*>(record);
        // recordDevice 0 asks about a playback device, any other value about a recording one.
        r->notAnswering = WaveDeviceNotAnswering(r->recordDevice == 0, r->deviceId) ? 1 : 0;
    }
    return 0;
}

// Without a stream the snapshot is left alone, so the last counts outlive the handle until the
// next start clears them.
void MmeLink::KeepXruns()
{
    if (out_)
        WaveOutGetXruns(out_, &playXruns_);
    if (in_)
        WaveInGetXruns(in_, &recXruns_);
}

// A second call finds null handles and empty lists, so the destructor can run it again after the
// host has.
std::int32_t MmeLink::DeInit()
{
    // Streams still open are abandoned, not ended: a slow device is not waited for.
    if (out_ || in_)
        WaveStopPromptly();
    ForceClosePlay();
    ForceCloseRec();
    playList_.clear();
    recList_.clear();
    return 0;
}

std::int32_t MmeLink::FillInfo(const DeviceList& list, std::uint32_t index, std::int32_t flags, DeviceInfo* info)
{
    if (!info || index >= list.size())
        return 0;
    const Device& d = list[index];
    AppendDeviceText(info->displayName, sizeof info->displayName, kDisplayPrefix);
    AppendDeviceText(info->displayName, sizeof info->displayName, d.name.c_str());
    AppendDeviceText(info->deviceName, sizeof info->deviceName, d.name.c_str());
    std::copy(std::begin(kFormats), std::end(kFormats), info->sampleFormats);
    std::copy(std::begin(kRates), std::end(kRates), info->sampleRates);
    // Undoes the offset of the list: entry 0, the default device, gets id -1, and entry 3 gets id
    // 2.
    info->deviceId = static_cast<std::int32_t>(index) - 1;
    info->featureFlags = flags;
    return 1;
}

std::int32_t MmeLink::GetPlayDeviceInfo(std::uint32_t index, DeviceInfo* info) const
{
    const std::int32_t flags = version_ <= 5 ? kDeviceHasFormatChoice : kDeviceHasFormatChoice | kDeviceHasChannelPairs;
    return FillInfo(playList_, index, flags, info);
}

std::int32_t MmeLink::GetRecDeviceInfo(std::uint32_t index, DeviceInfo* info) const
{
    return FillInfo(recList_, index, 0, info);
}

std::int32_t MmeLink::GetChannels(std::int32_t deviceId) const
{
    // Widened before adding 1, since the largest 32-bit id would overflow; id -1 becomes entry 0.
    const std::int64_t entry = static_cast<std::int64_t>(deviceId) + 1;
    if (entry < 0 || entry >= static_cast<std::int64_t>(playList_.size()))
        return 0;
    return playList_[static_cast<std::size_t>(entry)].channels;
}

// Above version 5 the extensible layout opens with the device's own channel count, so a stereo
// format on an 8-channel device gets frames 8 channels wide. An unknown id or an older version
// falls back to the format's count.
int MmeLink::ExtensibleChannels(const DeviceList& list, std::int32_t deviceId, const AudioFormat& format) const
{
    const std::int64_t entry = static_cast<std::int64_t>(deviceId) + 1;
    if (version_ <= 5 || entry < 0 || entry >= static_cast<std::int64_t>(list.size()))
        return format.channels;
    return list[static_cast<std::size_t>(entry)].channels;
}

// ---- playback

std::int32_t MmeLink::OpenWavePlay(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible)
{
    if (!format)
        return 0;
    // A stream left open would keep its thread past DeInit: it is closed first.
    ForceClosePlay();
    const int c = ExtensibleChannels(playList_, deviceId, *format);
    return OpenStream(&WaveOutOpen, &out_, deviceId, *format, tryExtensible, window_, c, &playWidth_);
}

std::int32_t MmeLink::CloseWavePlay()
{
    // Has to precede the close, after which there is no handle left to ask.
    KeepXruns();
    return Close(kOutEnd, out_, play_);
}

std::int32_t MmeLink::StartPlay(const CWaveformData* signal, const AudioFormat* format, std::int32_t channelPair)
{
    if (!out_ || !signal || !format || !IsPlayableFormat(format->formatCode, format->bytesPerSample))
        return 0;
    // The header's flags belong to the stream's thread while it is queued: asked through the layer.
    if (WaveOutUnprepareHeader(out_, &play_.header) == WaveResult::StillPlaying)
        return 0;  // the previous signal is still playing from this buffer
    const std::size_t bytes = BufferBytes(signal->count, playWidth_, format->bytesPerSample);
    // An empty signal also has 0 bytes, but it is accepted; 0 with samples present means the size
    // did not fit.
    if (bytes == 0 && signal->count > 0)
        return 0;
    // A failed allocation gives null and so the result 0 instead of an exception. At least one
    // byte is allocated, also for an empty signal.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[std::max<std::size_t>(bytes, 1)]);
    if (!buffer)
        return 0;
    EncodePlayFrames(signal->left, signal->right, signal->count, format->formatCode, format->bytesPerSample,
                     playWidth_, PlayChannelOffsets(version_, channelPair, playWidth_), buffer.get());
    // The old bytes are released here, after the unprepare above has shown that the stream no
    // longer plays from them.
    play_.bytes = std::move(buffer);
    playXruns_ = XrunSnapshot{};
    play_.header = WaveHeader{};
    play_.header.data = reinterpret_cast<char*>(play_.bytes.get());
    play_.header.bufferLength = static_cast<std::uint32_t>(bytes);
    play_.header.loops = 1;
    // The header must be prepared before it is queued; a failed prepare skips the write.
    return WaveOutPrepareHeader(out_, &play_.header) == WaveResult::Ok &&
                   WaveOutWrite(out_, &play_.header) == WaveResult::Ok
               ? 1
               : 0;
}

std::int32_t MmeLink::FinishPlay()
{
    // Just stops the stream; the buffer stays allocated until PlayFinished, the next start or a
    // close.
    return WaveOutReset(out_) == WaveResult::Ok ? 1 : 0;
}

std::int32_t MmeLink::PlayFinished()
{
    // While the header is still queued this fails and the bytes are kept, since the stream may be
    // reading them.
    if (WaveOutUnprepareHeader(out_, &play_.header) != WaveResult::Ok)
        return 0;
    play_.bytes.reset();
    return 1;
}

void MmeLink::ForceClosePlay()
{
    KeepXruns();
    ForceClose(kOutEnd, out_, play_);
}

// ---- recording

std::int32_t MmeLink::OpenWaveRec(std::int32_t deviceId, const AudioFormat* format, std::int32_t tryExtensible)
{
    if (!format)
        return 0;
    ForceCloseRec();
    // Kept because StartRec receives no format, and RecFinished needs the code, sample size and
    // rate to decode.
    recFormat_ = *format;
    const int c = ExtensibleChannels(recList_, deviceId, *format);
    return OpenStream(&WaveInOpen, &in_, deviceId, *format, tryExtensible, window_, c, &recWidth_);
}

std::int32_t MmeLink::CloseWaveRec()
{
    KeepXruns();
    return Close(kInEnd, in_, rec_);
}

std::int32_t MmeLink::StartRec(std::int32_t frames)
{
    // A negative count is refused before the cast to unsigned below, which would turn it into a
    // huge one.
    if (!in_ || frames < 0 || !IsPlayableFormat(recFormat_.formatCode, recFormat_.bytesPerSample))
        return 0;
    if (WaveInUnprepareHeader(in_, &rec_.header) == WaveResult::StillPlaying)
        return 0;  // a recording is running into this buffer
    const std::size_t bytes = BufferBytes(static_cast<std::uint64_t>(frames), recWidth_, recFormat_.bytesPerSample);
    if (bytes == 0 && frames > 0)
        return 0;
    // The trailing parentheses zero the buffer: the length FinishRec takes from the position can
    // go past what the device wrote, and those bytes are decoded too.
    std::unique_ptr<std::uint8_t[]> buffer(new (std::nothrow) std::uint8_t[bytes + kRecordSpareBytes]());
    if (!buffer)
        return 0;
    rec_.bytes = std::move(buffer);
    recXruns_ = XrunSnapshot{};
    rec_.header = WaveHeader{};
    rec_.header.data = reinterpret_cast<char*>(rec_.bytes.get());
    rec_.header.bufferLength = static_cast<std::uint32_t>(bytes);
    // Until FinishRec measures the new recording there are no bytes for RecFinished to decode.
    recordedBytes_ = 0;
    // The buffer is prepared and queued before the input starts, so the first samples have
    // somewhere to go.
    return WaveInPrepareHeader(in_, &rec_.header) == WaveResult::Ok &&
                   WaveInAddBuffer(in_, &rec_.header) == WaveResult::Ok && WaveInStart(in_) == WaveResult::Ok
               ? 1
               : 0;
}

std::int32_t MmeLink::FinishRec()
{
    WavePosition position;
    position.type = WavePositionType::Bytes;
    // Read before the reset below, since a waveIn reset sets the position back to zero.
    if (WaveInGetPosition(in_, &position) != WaveResult::Ok)
        return 0;
    std::uint64_t bytes = 0;
    // The type is a request, and the answer may come in another unit. 1000 samples of 2 channels
    // at 2 bytes make 4000 bytes; a unit not handled here leaves 0, and the header's bytesRecorded
    // then decides.
    if (position.type == WavePositionType::Bytes)
        bytes = position.value;
    else if (position.type == WavePositionType::Samples)
        bytes = std::uint64_t{position.value} * static_cast<std::uint64_t>(recWidth_) *
                static_cast<std::uint64_t>(recFormat_.bytesPerSample);
    if (WaveInReset(in_) != WaveResult::Ok)
        return 0;
    // Never more than the buffer holds, whatever the position says.
    bytes = std::max<std::uint64_t>(bytes, rec_.header.bytesRecorded);
    // With a position of 4100, 3900 bytes recorded and a buffer of 4000, the larger count 4100 is
    // cut to 4000.
    recordedBytes_ = static_cast<std::uint32_t>(std::min<std::uint64_t>(bytes, rec_.header.bufferLength));
    return 1;
}

CWaveformData* MmeLink::RecFinished()
{
    // The bytes are gone after a successful call, so a repeated one ends here with null.
    if (WaveInUnprepareHeader(in_, &rec_.header) != WaveResult::Ok || !rec_.bytes)
        return nullptr;
    const std::size_t frameBytes = static_cast<std::size_t>(recWidth_) * static_cast<std::size_t>(recFormat_.bytesPerSample);
    // The division drops an incomplete last frame: 1003 bytes in 4-byte frames give 250 frames.
    const std::size_t count = frameBytes ? recordedBytes_ / frameBytes : 0;
    CWaveformData* recording = NewRecording(count, recFormat_.sampleRate);
    if (!recording)
        return nullptr;
    DecodeRecordedFrames(rec_.bytes.get(), count, recWidth_, recFormat_.bytesPerSample, recFormat_.formatCode,
                         recording->left, recording->right);
    // Freed after decoding; had NewRecording failed, the bytes would still be held and the call
    // could be tried again.
    rec_.bytes.reset();
    return recording;
}

void MmeLink::ForceCloseRec()
{
    // Taken while in_ is still valid, as ForceClose sets it to null.
    KeepXruns();
    ForceClose(kInEnd, in_, rec_);
}
