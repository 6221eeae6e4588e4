#pragma once
// An open, configured ALSA PCM as the wave streams use it: the calls of the same names in ALSA's
// PCM interface, with their results (negative error codes, -EAGAIN when a non-blocking transfer
// has nothing to move). Only the stream's I/O thread calls them; destroying the object closes
// the PCM.
#include "platform/audio/wave/WaveFormat.h"

#include <alsa/asoundlib.h>

#include <functional>
#include <memory>
#include <string>

class AlsaPcm {
public:
    virtual ~AlsaPcm() = default;
    virtual snd_pcm_sframes_t Readi(void* buffer, snd_pcm_uframes_t frames) = 0;
    virtual snd_pcm_sframes_t Writei(const void* buffer, snd_pcm_uframes_t frames) = 0;
    virtual int Drop() = 0;
    virtual int Prepare() = 0;
    virtual int Start() = 0;
    virtual snd_pcm_state_t State() = 0;
    virtual int Delay(snd_pcm_sframes_t* frames) = 0;
    // Waits up to `milliseconds` for room or frames; 1 when there are some, 0 on timeout.
    virtual int Wait(int milliseconds) = 0;
    virtual int Recover(int error, int silent) = 0;
};

// Opens PCM `name` in non-blocking mode with exactly `format` (see AlsaStream.h); *period gets
// the frames of one transfer. Null when ALSA refuses to open it (*error: ALSA's code) or when it
// cannot take the format (*error: 0); null with -ETIMEDOUT when the PCM's server has not
// answered within kServerAnswerWait (or an earlier open of it still waits): it then counts as
// not answering until that open is back.
std::unique_ptr<AlsaPcm> OpenAlsaPcm(const std::string& name, bool playback, const StreamFormat& format,
                                     snd_pcm_uframes_t* period, int* error);
// An open of PCM `name` is still waiting for its server's answer.
bool AlsaPcmNotAnswering(const std::string& name);

// For tests: PCMs are opened by `open` (same contract as OpenAlsaPcm) instead of ALSA; an empty
// function gives ALSA back. Set while no stream is being opened.
using AlsaPcmOpener = std::function<std::unique_ptr<AlsaPcm>(const std::string& name, bool playback,
                                                             const StreamFormat& format,
                                                             snd_pcm_uframes_t* period, int* error)>;
void SetAlsaPcmOpenerForTest(AlsaPcmOpener open);

// What a PCM says of its channels before a format is set.
struct AlsaChannelRange {
    unsigned minChannels = 0;
    unsigned maxChannels = 0;
    bool hardware = false;  // a PCM of the card itself (hw:), not one that converts or mixes
};
// Opens PCM `name` in non-blocking mode, reads its channel range and closes it again: 0, or
// ALSA's negative error code (-EBUSY: the device is held by another stream, often a sibling PCM
// of the same card). Blocks while a sound server behind the PCM does not answer.
int ReadAlsaChannelRange(const std::string& name, bool playback, AlsaChannelRange* range);

// For tests: channel ranges are read by `read` (same contract as ReadAlsaChannelRange, called
// from several threads at once) instead of ALSA; an empty function gives ALSA back. Set while no
// device list is being read.
using AlsaChannelReader = std::function<int(const std::string& name, bool playback, AlsaChannelRange* range)>;
void SetAlsaChannelReaderForTest(AlsaChannelReader read);
