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
