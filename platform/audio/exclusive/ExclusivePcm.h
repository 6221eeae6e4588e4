#pragma once
// One exclusive playback stream on an ALSA PCM, driven the way an event-driven exclusive client
// is: the format is set exactly (no resampling, channel or format conversion), the device period
// is the device's minimum, and the writer waits on the PCM's poll descriptors and writes one
// period per wake. A device in use elsewhere refuses the open (EBUSY).
//
// Call order: Open, MinimumPeriod, Initialize (on PeriodNotAligned close, open again and
// Initialize with the aligned period), WriteSilence (the first period), Start, then
// WaitForPeriod / WritePeriod until the data ends, WaitUntilPlayed, Stop. After Open the object
// belongs to one thread at a time (the caller's until the render thread takes it over).
#include "platform/audio/XrunLog.h"
#include "platform/audio/wave/WaveFormat.h"

#include <alsa/asoundlib.h>

#include <memory>
#include <string>

// Opened non-blocking (a busy device fails at once) and without the automatic converters.
constexpr int kExclusiveOpenMode =
    SND_PCM_NONBLOCK | SND_PCM_NO_AUTO_RESAMPLE | SND_PCM_NO_AUTO_CHANNELS | SND_PCM_NO_AUTO_FORMAT;

enum class ExclusiveResult { Ok, Busy, BadFormat, PeriodNotAligned, Failed };

// snd_pcm_open of a playback PCM in kExclusiveOpenMode, bounded as a sound server's answer is
// (platform/audio/ServerAnswer.h): -ETIMEDOUT when it was left waiting, or an earlier open of
// the PCM still waits; then what it opens is closed when it is back.
int OpenExclusivePcmWithinServerWait(const std::string& pcmName, snd_pcm_t** pcm);
// An open of the PCM still waits for its server's answer.
bool ExclusivePcmNotAnswering(const std::string& pcmName);
enum class ExclusiveWait { Ready, Woken, TimedOut, Failed };

// A shortest period below this is raised to it: a thread without real-time priority cannot keep
// up with shorter ones, and sound-server PCMs report periods of one frame.
constexpr unsigned kExclusiveMinPeriodMicroseconds = 10000;
// A device that takes no frame for this long has stopped (a server under a PCM that died, a
// card that was pulled): the writer gives up instead of waiting for ever.
constexpr int kExclusiveStallMilliseconds = 5000;
// The device buffer holds at least this many periods and at least this much time.
constexpr unsigned kExclusiveBufferPeriods = 4;
constexpr unsigned kExclusiveMinBufferMicroseconds = 100000;

// An event a render thread waits on beside the PCM: Set wakes its waits, for good.
class ExclusiveWake {
public:
    ExclusiveWake();
    ~ExclusiveWake();
    ExclusiveWake(const ExclusiveWake&) = delete;
    ExclusiveWake& operator=(const ExclusiveWake&) = delete;
    void Set();
    bool IsSet() const;
    int fd() const { return fd_; }

private:
    int fd_ = -1;
};

class ExclusivePcm {
public:
    static ExclusiveResult Open(const std::string& pcmName, std::unique_ptr<ExclusivePcm>* out);
    ~ExclusivePcm();
    ExclusivePcm(const ExclusivePcm&) = delete;
    ExclusivePcm& operator=(const ExclusivePcm&) = delete;

    // The shortest period the device takes in this format (raised to the minimum above), frames.
    ExclusiveResult MinimumPeriod(const StreamFormat& format, unsigned long* frames);
    // Sets the format and exactly this period; PeriodNotAligned (with the period the device would
    // take instead in *aligned) when the device refuses that period.
    ExclusiveResult Initialize(const StreamFormat& format, unsigned long periodFrames, unsigned long* aligned);
    unsigned long PeriodFrames() const { return period_; }
    unsigned long BufferFrames() const { return buffer_; }

    // Writes `frames` frames of silence (byte `silence` repeated) before the start; false when the
    // device fails or takes no frame for kExclusiveStallMilliseconds.
    bool WriteSilence(unsigned long frames, unsigned char silence);
    bool Start();
    // Waits until a whole period can be written, wake is set, or timeoutMs passes in all.
    ExclusiveWait WaitForPeriod(const ExclusiveWake& wake, int timeoutMs);
    // Writes one period (PeriodFrames frames); an underrun is recovered and the period written
    // after it. False when the device fails or takes no frame for kExclusiveStallMilliseconds.
    bool WritePeriod(const unsigned char* frames);
    // Waits until no more than one period is left to play (or the PCM ran dry), wake is set, or
    // timeoutMs passes without progress.
    ExclusiveWait WaitUntilPlayed(const ExclusiveWake& wake, int timeoutMs);
    // Stops at once, dropping what is queued.
    void Stop();
    // Frames written since the open, the silence before the start included.
    std::uint64_t FramesWritten() const { return written_; }
    // The underruns recovered from, each at the frames written (all of them played) before it.
    const XrunLog& Xruns() const { return xruns_; }

private:
    explicit ExclusivePcm(snd_pcm_t* pcm) : pcm_(pcm) {}
    ExclusiveWait Wait(const ExclusiveWake& wake, int timeoutMs);
    bool Recover(long error);
    // Writes all frames, recovering underruns; false when the device fails or stalls.
    bool WriteFrames(const unsigned char* data, unsigned long frames);

    snd_pcm_t* pcm_;
    unsigned long period_ = 0;
    unsigned long buffer_ = 0;
    int blockAlign_ = 0;
    bool started_ = false;  // Start has run: a PCM prepared again restarts with its data
    std::uint64_t written_ = 0;
    XrunLog xruns_;
};
