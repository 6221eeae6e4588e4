#pragma once
// Wave streams on ALSA PCMs. Each stream has its own I/O thread that moves frames between the
// queued buffers and the PCM in non-blocking mode; the caller's thread only opens, queues,
// resets and closes. The PCM is opened with exactly the format, channel count and rate asked for:
// a PCM that cannot take them fails to open (converting PCMs such as "default" take anything).
// Start and Reset wait for the I/O thread to carry the request out as long as the stall rule
// allows, or kStuckThreadWait after StopPromptly or once the stream has failed (StuckThreads.h);
// a thread that does not make it leaves the stream failed. An underrun or overrun is recovered
// from and noted with its position (WaveStream::Xruns).
#include "platform/audio/wave/WaveStream.h"

#include <memory>
#include <string>

WaveResult OpenAlsaStream(const std::string& pcmName, WaveStream::Direction direction,
                          const StreamFormat& format, NotifyHandle window,
                          std::unique_ptr<WaveStream>* stream);
