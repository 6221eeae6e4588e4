// The wave-device layer: device list, the virtual loop-back, buffer completion and ALSA streams.
#include "platform/audio/wave/WaveApi.h"
#include "platform/notify/NotifyMessages.h"
#include "tests/platform/audio/NotifyPump.h"
#include "tests/platform/audio/WaveLayerFixture.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// Drives the wave layer through its public calls in the order a user makes them: open, prepare a
// header, queue it, pump messages until it completes, then reset, unprepare and close. Pcm16
// supplies formats and Buffer joins sample memory to its header; NotifyPump delivers queued
// messages into a log, which the tests count to prove that each buffer comes back exactly once.
// Device 0 is the loop-back, and device 1 is the first ALSA name set by the fixture or by the test
// itself. Tests must close what they open, because the fixture's teardown expects no open stream.
constexpr int kRate = 48000;
constexpr int kVirtual = 0;  // device number of the virtual loop-back

// The size fields are derived so that the record is consistent: six channels at 48000 give 12
// bytes a frame and 576000 bytes a second. The channel count is not checked, which lets a test ask
// for nine.
WaveFormatEx Pcm16(int channels, int rate = kRate)
{
    WaveFormatEx f;
    f.formatTag = kWaveFormatPcm;
    f.channels = static_cast<std::uint16_t>(channels);
    f.samplesPerSec = static_cast<std::uint32_t>(rate);
    f.bitsPerSample = 16;
    f.blockAlign = static_cast<std::uint16_t>(2 * channels);
    f.avgBytesPerSec = f.blockAlign * f.samplesPerSec;
    return f;
}

// The header points into the vector's own storage. A Buffer must therefore outlive its time in a
// stream's queue, its vector must not be resized, and a copy's header would still point at the
// source's bytes.
struct Buffer {
    explicit Buffer(std::size_t bytes) : bytes(bytes)
    {
        // `this->` is needed because the constructor's parameter has the same name as the member.
        header.data = this->bytes.data();
        header.bufferLength = static_cast<std::uint32_t>(bytes);
    }
    std::vector<char> bytes;
    WaveHeader header;
};

// Samples are interleaved by frame: frame 2, channel 1 of 6 lies at byte (2 * 6 + 1) * 2 = 26.
// Copying with memcpy avoids reading the char storage through a 16-bit pointer.
std::int16_t SampleAt(const Buffer& b, std::size_t frame, int channel, int channels)
{
    std::int16_t v;
    std::memcpy(&v, b.bytes.data() + (frame * static_cast<std::size_t>(channels) + static_cast<std::size_t>(channel)) * 2, 2);
    return v;
}

using WaveLayerTest = WaveLayerFixture;

TEST_F(WaveLayerTest, ListsTheVirtualLoopbackFirstThenTheAlsaDevices)
{
    ASSERT_EQ(WaveOutDeviceCount(), 2u);
    ASSERT_EQ(WaveInDeviceCount(), 2u);
    WaveDeviceCaps caps;
    ASSERT_EQ(WaveOutGetCaps(kVirtual, &caps), WaveResult::Ok);
    EXPECT_STREQ(caps.name, "Virtual loop-back");
    EXPECT_EQ(caps.channels, 2);
    ASSERT_EQ(WaveInGetCaps(1, &caps), WaveResult::Ok);
    EXPECT_STREQ(caps.name, "null");
    EXPECT_EQ(caps.channels, 2);  // converts to any count
    // The mapper is a valid device number outside the counted range, whereas -2 below is refused.
    ASSERT_EQ(WaveOutGetCaps(kWaveMapper, &caps), WaveResult::Ok);
    EXPECT_STREQ(caps.name, "System default");
    // With two devices the valid numbers are 0 and 1, so the count itself is the first bad one.
    EXPECT_EQ(WaveOutGetCaps(2, &caps), WaveResult::BadDeviceId);
    EXPECT_EQ(WaveInGetCaps(-2, &caps), WaveResult::BadDeviceId);
    EXPECT_EQ(WaveInGetCaps(0, nullptr), WaveResult::InvalidParam);

    // Equal names are not merged: three entries plus the loop-back make four devices.
    SetAlsaDeviceNamesForTest({"null", "null", "null"});
    EXPECT_EQ(WaveOutDeviceCount(), 4u);
    SetAlsaDeviceNamesForTest({});
    EXPECT_EQ(WaveInDeviceCount(), 1u);  // the loop-back is always there
}

// Plays 4 channels while recording 6 on the loop-back; what comes back is the played frames,
// unchanged, after the latency (plus whole periods between the two starts), silent before and
// after, with silence on the channels nothing was played on.
TEST_F(WaveLayerTest, VirtualLoopbackReturnsWhatIsPlayedSampleExact)
{
    NotifyPump pump;
    constexpr int kPlayChannels = 4;
    constexpr int kRecChannels = 6;
    constexpr std::size_t kFrames = 4800;
    const int period = VirtualLoopbackPeriodFrames(kRate);
    // Ten seconds, so the recording cannot fill up and complete by itself before the reset below
    // ends it.
    const std::size_t recFrames = 10 * kRate;  // more than the test records

    WaveInHandle in = nullptr;
    WaveOutHandle out = nullptr;
    const WaveFormatEx recFormat = Pcm16(kRecChannels);
    const WaveFormatEx playFormat = Pcm16(kPlayChannels);
    ASSERT_EQ(WaveInOpen(&in, kVirtual, &recFormat, pump.handle()), WaveResult::Ok);
    ASSERT_EQ(WaveOutOpen(&out, kVirtual, &playFormat, pump.handle()), WaveResult::Ok);

    Buffer played(kFrames * kPlayChannels * 2);
    for (std::size_t k = 0; k < kFrames; ++k)
        for (int c = 0; c < kPlayChannels; ++c) {
            // Values run from 1000 to 20999: they fit 16 bits and are never zero, so the first
            // non-zero sample marks the start of the signal. Steps of 7 a frame and 13 a channel
            // expose shifted frames or swapped channels; frame 0 starts 1000, 1013.
            const auto v = static_cast<std::int16_t>(1000 + (k * 7 + static_cast<std::size_t>(c) * 13) % 20000);
            std::memcpy(played.bytes.data() + (k * kPlayChannels + static_cast<std::size_t>(c)) * 2, &v, 2);
        }
    Buffer recorded(recFrames * kRecChannels * 2);
    ASSERT_EQ(WaveInPrepareHeader(in, &recorded.header), WaveResult::Ok);
    ASSERT_EQ(WaveInAddBuffer(in, &recorded.header), WaveResult::Ok);
    // Recording starts before anything is written, so the first played frame cannot be missed.
    ASSERT_EQ(WaveInStart(in), WaveResult::Ok);
    ASSERT_EQ(WaveOutPrepareHeader(out, &played.header), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(out, &played.header), WaveResult::Ok);

    // When the last frame has been played it still has the latency to go: record a little more.
    ASSERT_TRUE(pump.PumpUntil([&] { return pump.Count(MM_WOM_DONE) == 1; }));
    WavePosition position;
    position.type = WavePositionType::Samples;
    ASSERT_EQ(WaveInGetPosition(in, &position), WaveResult::Ok);
    // Measured from the recording position at the time playback completes; the extra period covers
    // a position that moves in whole periods.
    const std::uint32_t tail = position.value + kVirtualLoopbackLatencyFrames + static_cast<std::uint32_t>(period);
    ASSERT_TRUE(pump.PumpUntil([&] {
        WaveInGetPosition(in, &position);
        return position.value >= tail;
    }));
    // Hands back the partly filled buffer. Its message still goes through the queue, so the pump
    // has to run again before it can be counted.
    ASSERT_EQ(WaveInReset(in), WaveResult::Ok);
    ASSERT_TRUE(pump.PumpUntil([&] { return pump.Count(MM_WIM_DATA) == 1; }));
    EXPECT_TRUE(played.header.flags & kWaveHeaderDone);
    EXPECT_TRUE(recorded.header.flags & kWaveHeaderDone);
    const std::size_t recordedFrames = recorded.header.bytesRecorded / (2 * kRecChannels);
    EXPECT_GE(recordedFrames, tail);
    // Each message carries the stream's handle in wParam and the finished header in lParam, which
    // is how a receiver tells streams and buffers apart.
    for (const auto& m : pump.log) {
        const bool isOut = m.message == MM_WOM_DONE;
        EXPECT_EQ(m.wParam, isOut ? reinterpret_cast<NotifyWParam>(out) : reinterpret_cast<NotifyWParam>(in));
        EXPECT_EQ(m.lParam, isOut ? reinterpret_cast<NotifyLParam>(&played.header)
                                  : reinterpret_cast<NotifyLParam>(&recorded.header));
    }
    position.type = WavePositionType::Bytes;
    ASSERT_EQ(WaveOutGetPosition(out, &position), WaveResult::Ok);
    // 4800 frames of four 16-bit channels make 38400 bytes.
    EXPECT_EQ(position.value, kFrames * kPlayChannels * 2);

    // Finds the start of the signal by skipping the silence on channel 0, which relies on the
    // played pattern holding no zero.
    std::size_t offset = 0;
    while (offset < recordedFrames && SampleAt(recorded, offset, 0, kRecChannels) == 0)
        ++offset;
    ASSERT_GE(offset, static_cast<std::size_t>(kVirtualLoopbackLatencyFrames));
    EXPECT_EQ((offset - kVirtualLoopbackLatencyFrames) % static_cast<std::size_t>(period), 0u);
    // Without this, a recording cut off inside the signal would still pass the loop below, which
    // only looks at recorded frames.
    ASSERT_LE(offset + kFrames, recordedFrames);
    for (std::size_t k = 0; k < recordedFrames; ++k)
        for (int c = 0; c < kRecChannels; ++c) {
            // Channels 4 and 5 were recorded but not played, so they must be silent even while the
            // signal runs.
            const bool inSignal = k >= offset && k < offset + kFrames && c < kPlayChannels;
            const std::int16_t expected = inSignal ? SampleAt(played, k - offset, c, kPlayChannels) : 0;
            ASSERT_EQ(SampleAt(recorded, k, c, kRecChannels), expected) << "frame " << k << " channel " << c;
        }

    EXPECT_EQ(WaveInUnprepareHeader(in, &recorded.header), WaveResult::Ok);
    EXPECT_EQ(WaveOutUnprepareHeader(out, &played.header), WaveResult::Ok);
    EXPECT_EQ(WaveOutClose(out), WaveResult::Ok);
    EXPECT_EQ(WaveInClose(in), WaveResult::Ok);
    // Pumping on after the close catches late or repeated messages. A total of two also shows that
    // opening and closing post none.
    pump.PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pump.log.size(), 2u);
}

TEST_F(WaveLayerTest, ResetReturnsEachQueuedBufferOnce)
{
    NotifyPump pump;
    const WaveFormatEx format = Pcm16(2);
    WaveInHandle in = nullptr;
    WaveOutHandle out = nullptr;
    ASSERT_EQ(WaveInOpen(&in, kVirtual, &format, pump.handle()), WaveResult::Ok);
    ASSERT_EQ(WaveOutOpen(&out, kVirtual, &format, pump.handle()), WaveResult::Ok);
    // One minute of stereo at 4 bytes a frame, 11520000 bytes, so neither buffer completes before
    // the resets.
    Buffer longRecording(kRate * 4 * 60);
    Buffer longSignal(kRate * 4 * 60);
    ASSERT_EQ(WaveInPrepareHeader(in, &longRecording.header), WaveResult::Ok);
    ASSERT_EQ(WaveInAddBuffer(in, &longRecording.header), WaveResult::Ok);
    ASSERT_EQ(WaveInStart(in), WaveResult::Ok);
    ASSERT_EQ(WaveOutPrepareHeader(out, &longSignal.header), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(out, &longSignal.header), WaveResult::Ok);
    WavePosition position;
    // Some frames must have arrived first, or the check for a partly filled recording would have
    // nothing to find.
    ASSERT_TRUE(pump.PumpUntil([&] {
        WaveInGetPosition(in, &position);
        return position.value > 0;
    }));
    // A queued buffer blocks both closing and unpreparing. The refused calls leave the streams
    // open and usable, as the resets that follow show.
    EXPECT_EQ(WaveInClose(in), WaveResult::StillPlaying);
    EXPECT_EQ(WaveOutClose(out), WaveResult::StillPlaying);
    EXPECT_EQ(WaveInUnprepareHeader(in, &longRecording.header), WaveResult::StillPlaying);

    ASSERT_EQ(WaveInReset(in), WaveResult::Ok);
    ASSERT_EQ(WaveOutReset(out), WaveResult::Ok);
    // Returned by the reset itself; the messages come later, through the queue.
    EXPECT_TRUE(longRecording.header.flags & kWaveHeaderDone);
    EXPECT_TRUE(longSignal.header.flags & kWaveHeaderDone);
    EXPECT_GT(longRecording.header.bytesRecorded, 0u);
    EXPECT_LT(longRecording.header.bytesRecorded, longRecording.header.bufferLength);
    // A frame is 4 bytes; a reset in mid-recording still returns whole frames.
    EXPECT_EQ(longRecording.header.bytesRecorded % 4, 0u);
    // The log fills only while the pump runs, so it stays empty here although both buffers are
    // already marked done.
    EXPECT_TRUE(pump.log.empty());
    ASSERT_EQ(WaveInGetPosition(in, &position), WaveResult::Ok);
    // A reset also sets the position back to zero.
    EXPECT_EQ(position.value, 0u);

    ASSERT_EQ(WaveInReset(in), WaveResult::Ok);  // nothing queued: nothing returned
    ASSERT_EQ(WaveOutReset(out), WaveResult::Ok);
    pump.PumpFor(std::chrono::milliseconds(100));
    EXPECT_EQ(pump.Count(MM_WIM_DATA), 1);
    EXPECT_EQ(pump.Count(MM_WOM_DONE), 1);

    // The stream takes the same buffer again after a reset.
    ASSERT_EQ(WaveOutWrite(out, &longSignal.header), WaveResult::Ok);
    ASSERT_EQ(WaveOutReset(out), WaveResult::Ok);
    pump.PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pump.Count(MM_WOM_DONE), 2);

    EXPECT_EQ(WaveInUnprepareHeader(in, &longRecording.header), WaveResult::Ok);
    EXPECT_EQ(WaveInClose(in), WaveResult::Ok);
    // The played header was not unprepared: only queued buffers keep a stream from closing.
    EXPECT_EQ(WaveOutClose(out), WaveResult::Ok);
}

TEST_F(WaveLayerTest, RefusesMisuse)
{
    NotifyPump pump;
    const WaveFormatEx stereo = Pcm16(2);
    WaveOutHandle out = nullptr;
    ASSERT_EQ(WaveOutOpen(&out, kVirtual, &stereo, pump.handle()), WaveResult::Ok);

    WaveOutHandle second = nullptr;
    // The loop-back takes one playback stream at a time.
    EXPECT_EQ(WaveOutOpen(&second, kVirtual, &stereo, pump.handle()), WaveResult::Allocated);
    WaveInHandle in = nullptr;
    const WaveFormatEx otherRate = Pcm16(2, 44100);
    // Both sides of the loop-back share one rate, so 44100 is refused while playback is open at
    // 48000.
    EXPECT_EQ(WaveInOpen(&in, kVirtual, &otherRate, pump.handle()), WaveResult::BadFormat);
    const WaveFormatEx nine = Pcm16(9);
    EXPECT_EQ(WaveInOpen(&in, kVirtual, &nine, pump.handle()), WaveResult::BadFormat);
    EXPECT_EQ(WaveInOpen(&in, 7, &stereo, pump.handle()), WaveResult::BadDeviceId);
    WaveFormatEx odd = stereo;
    // Only the sample width is changed, to one that no sample kind has.
    odd.bitsPerSample = 20;
    EXPECT_EQ(WaveInOpen(&in, kVirtual, &odd, pump.handle()), WaveResult::BadFormat);
    EXPECT_EQ(WaveInOpen(nullptr, kVirtual, &stereo, pump.handle()), WaveResult::InvalidParam);

    Buffer b(400);
    EXPECT_EQ(WaveOutWrite(out, &b.header), WaveResult::Unprepared);
    EXPECT_EQ(WaveOutWrite(nullptr, &b.header), WaveResult::InvalidHandle);
    // Handles are checked for direction too: a playback handle cast to a recording one is refused.
    EXPECT_EQ(WaveInStart(reinterpret_cast<WaveInHandle>(out)), WaveResult::InvalidHandle);
    EXPECT_EQ(WaveOutPrepareHeader(out, nullptr), WaveResult::InvalidParam);
    EXPECT_EQ(WaveOutClose(out), WaveResult::Ok);
    // The handle is dead after the first close; using it again gives an error result for close and
    // reset alike.
    EXPECT_EQ(WaveOutClose(out), WaveResult::InvalidHandle);
    EXPECT_EQ(WaveOutReset(out), WaveResult::InvalidHandle);
}

TEST_F(WaveLayerTest, AlsaPlaybackCompletesOnce)
{
    NotifyPump pump;
    const WaveFormatEx stereo = Pcm16(2);
    WaveOutHandle out = nullptr;
    ASSERT_EQ(WaveOutOpen(&out, 1, &stereo, pump.handle()), WaveResult::Ok);  // "null"
    // 2400 stereo frames, 50 ms at 48000.
    Buffer signal(4 * 2400);
    ASSERT_EQ(WaveOutPrepareHeader(out, &signal.header), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(out, &signal.header), WaveResult::Ok);
    ASSERT_TRUE(pump.PumpUntil([&] { return pump.Count(MM_WOM_DONE) == 1; }));
    WavePosition position;
    position.type = WavePositionType::Samples;
    ASSERT_EQ(WaveOutGetPosition(out, &position), WaveResult::Ok);
    // The type has to come back as requested, since the value means frames only in that unit.
    EXPECT_EQ(position.type, WavePositionType::Samples);
    EXPECT_EQ(position.value, 2400u);
    // The buffer has already been returned, so this reset must not send a second message for it.
    ASSERT_EQ(WaveOutReset(out), WaveResult::Ok);
    pump.PumpFor(std::chrono::milliseconds(50));
    EXPECT_EQ(pump.Count(MM_WOM_DONE), 1);
    EXPECT_EQ(WaveOutUnprepareHeader(out, &signal.header), WaveResult::Ok);
    EXPECT_EQ(WaveOutClose(out), WaveResult::Ok);
}

TEST_F(WaveLayerTest, BuffersWithoutAWholeFrameComeBackEmpty)
{
    NotifyPump pump;
    const WaveFormatEx stereo = Pcm16(2);
    // Runs against the loop-back and an ALSA device, as both must treat such buffers alike.
    for (const int device : {kVirtual, 1}) {
        SCOPED_TRACE(device);
        WaveOutHandle out = nullptr;
        WaveInHandle in = nullptr;
        ASSERT_EQ(WaveOutOpen(&out, device, &stereo, pump.handle()), WaveResult::Ok);
        ASSERT_EQ(WaveInOpen(&in, device, &stereo, pump.handle()), WaveResult::Ok);
        // A stereo 16-bit frame needs 4 bytes, so 3 bytes hold none. Such a buffer must still
        // complete, or its owner would wait for a message that never comes.
        Buffer played(3);
        Buffer recorded(3);
        ASSERT_EQ(WaveOutPrepareHeader(out, &played.header), WaveResult::Ok);
        ASSERT_EQ(WaveOutWrite(out, &played.header), WaveResult::Ok);
        ASSERT_EQ(WaveInPrepareHeader(in, &recorded.header), WaveResult::Ok);
        ASSERT_EQ(WaveInAddBuffer(in, &recorded.header), WaveResult::Ok);
        ASSERT_EQ(WaveInStart(in), WaveResult::Ok);
        ASSERT_TRUE(pump.PumpUntil([&] { return pump.log.size() == 2; }));
        EXPECT_EQ(pump.Count(MM_WOM_DONE), 1);
        EXPECT_EQ(pump.Count(MM_WIM_DATA), 1);
        EXPECT_EQ(recorded.header.bytesRecorded, 0u);
        // No reset is needed first: both buffers have been returned, so nothing is queued.
        EXPECT_EQ(WaveOutClose(out), WaveResult::Ok);
        EXPECT_EQ(WaveInClose(in), WaveResult::Ok);
        // The next device's checks count from an empty log.
        pump.log.clear();
    }
}

// The ALSA "file" PCM keeps the bytes it is given: each format reaches the device unchanged.
TEST_F(WaveLayerTest, AlsaPlaybackWritesTheBufferUnchanged)
{
    testsupport::TempDir dir;
    NotifyPump pump;
    struct Case {
        std::uint16_t tag;
        std::uint16_t bits;
    };
    int n = 0;
    for (const Case c : {Case{1, 8}, Case{1, 16}, Case{1, 24}, Case{1, 32}, Case{3, 32}}) {
        // Each format gets its own file, so bytes from an earlier round cannot satisfy a later
        // one. The increment also makes `n` the number of buffers played so far, which the wait
        // below compares with the pump's running total.
        const std::string path = dir.file("out" + std::to_string(n++) + ".raw");
        SetAlsaDeviceNamesForTest({"file:'" + path + "',raw"});
        WaveFormatEx format = Pcm16(2);
        format.formatTag = c.tag;
        format.bitsPerSample = c.bits;
        format.blockAlign = static_cast<std::uint16_t>(2 * c.bits / 8);
        WaveOutHandle out = nullptr;
        ASSERT_EQ(WaveOutOpen(&out, 1, &format, pump.handle()), WaveResult::Ok) << c.bits;
        // 3001 is prime, so the signal does not divide into equal periods and its last piece is a
        // partial one.
        Buffer signal(static_cast<std::size_t>(format.blockAlign) * 3001);
        // The pattern starts 7, 138, 18 and repeats only every 251 bytes. That length is no
        // multiple of any frame size used here, so dropped or moved frames show up.
        for (std::size_t i = 0; i < signal.bytes.size(); ++i)
            signal.bytes[i] = static_cast<char>((i * 131 + 7) % 251);
        // Byte 3 of a little-endian float holds the sign and the upper exponent bits. Setting it
        // to 0x3E keeps each value between 0.125 and 0.5, whatever the other bytes are.
        if (c.tag == 3)  // finite floats only
            for (std::size_t i = 3; i < signal.bytes.size(); i += 4)
                signal.bytes[i] = 0x3E;
        ASSERT_EQ(WaveOutPrepareHeader(out, &signal.header), WaveResult::Ok);
        ASSERT_EQ(WaveOutWrite(out, &signal.header), WaveResult::Ok);
        ASSERT_TRUE(pump.PumpUntil([&] { return pump.Count(MM_WOM_DONE) == n; }));
        ASSERT_EQ(WaveOutUnprepareHeader(out, &signal.header), WaveResult::Ok);
        // Closing comes before reading, so that the file is complete when it is opened.
        ASSERT_EQ(WaveOutClose(out), WaveResult::Ok);
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> written((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        // The device may receive more than the signal, so only the beginning has to match. The
        // size check also keeps std::equal from reading past the end of `written`.
        ASSERT_GE(written.size(), signal.bytes.size()) << c.bits;
        EXPECT_TRUE(std::equal(signal.bytes.begin(), signal.bytes.end(), written.begin())) << c.bits;
    }
}

// A device that goes away while it plays (here the sound server behind ALSA's "pulse" PCM is
// killed: every transfer then fails with -EIO and no recovery mends it, as with an unplugged
// card's -ENODEV). The stream backs off, ends with its completion message instead of spinning
// for ever, and reports the failure to the caller.
TEST_F(WaveLayerTest, PlaybackOnADeviceThatWentAwayEndsWithItsMessageAndAFailure)
{
    if (std::system("command -v pulseaudio >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no pulseaudio";
    testsupport::TempDir state;
    const std::string scripts = (testsupport::SourceDir() / "scripts").string();
    const std::string folder = (state.path() / "servers").string();
    ASSERT_EQ(std::system((scripts + "/audio-servers-start.sh " + folder + " >/dev/null 2>&1").c_str()), 0);
    const char* previous = std::getenv("PULSE_SERVER");
    // Copied at once because setenv may invalidate the pointer from getenv; afterwards `previous`
    // only tells whether the variable was set.
    const std::string saved = previous ? previous : "";
    // Must be set before the stream is opened, since the PulseAudio client library takes the
    // server's address from it when connecting.
    setenv("PULSE_SERVER", ("unix:" + folder + "/run/native").c_str(), 1);
    SetAlsaDeviceNamesForTest({"pulse"});

    NotifyPump pump;
    const WaveFormatEx format = Pcm16(2, 48000);
    WaveOutHandle out = nullptr;
    ASSERT_EQ(WaveOutOpen(&out, 1, &format, pump.handle()), WaveResult::Ok);
    Buffer signal(static_cast<std::size_t>(format.avgBytesPerSec) * 10);  // ten seconds of silence
    ASSERT_EQ(WaveOutPrepareHeader(out, &signal.header), WaveResult::Ok);
    ASSERT_EQ(WaveOutWrite(out, &signal.header), WaveResult::Ok);
    pump.PumpFor(std::chrono::milliseconds(300));
    EXPECT_EQ(pump.Count(MM_WOM_DONE), 0);
    int pid = 0;
    std::ifstream(folder + "/pulseaudio.pid") >> pid;
    // If the file cannot be read, pid is 0, and kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);

    // About 9.7 of the ten seconds are still unplayed here, so a message within 8 seconds can only
    // come from the failure and not from reaching the end of the signal.
    EXPECT_TRUE(pump.PumpUntil([&] { return pump.Count(MM_WOM_DONE) == 1; }, std::chrono::seconds(8)));
    // The failure stays with the stream: returning the header reports it, and so does the next
    // write.
    EXPECT_EQ(WaveOutUnprepareHeader(out, &signal.header), WaveResult::Failed);
    EXPECT_EQ(WaveOutWrite(out, &signal.header), WaveResult::Failed);
    // The results are not checked, but the stream still has to be closed for the fixture's count
    // of open streams to reach zero.
    WaveOutReset(out);
    WaveOutClose(out);
    std::system((scripts + "/audio-servers-stop.sh " + folder + " >/dev/null 2>&1").c_str());
    // Puts the environment back, removing the variable if it was unset before, so later tests in
    // this process do not look for the killed server.
    if (previous)
        setenv("PULSE_SERVER", saved.c_str(), 1);
    else
        unsetenv("PULSE_SERVER");
}

}  // namespace
