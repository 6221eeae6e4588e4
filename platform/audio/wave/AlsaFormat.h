/*
 * Gives Configure in AlsaPcm.cpp the ALSA constant for a stream's sample kind.
 */
#pragma once
// The ALSA sample format of a sample kind.
#include "platform/audio/wave/WaveFormat.h"

#include <alsa/asoundlib.h>

inline snd_pcm_format_t AlsaSampleFormat(SampleKind kind)
{
    switch (kind) {
    case SampleKind::U8: return SND_PCM_FORMAT_U8;
    case SampleKind::S16: return SND_PCM_FORMAT_S16_LE;
    // Packed in three bytes, unlike S24_LE, which takes four a sample.
    case SampleKind::S24: return SND_PCM_FORMAT_S24_3LE;
    case SampleKind::S32: return SND_PCM_FORMAT_S32_LE;
    case SampleKind::F32: return SND_PCM_FORMAT_FLOAT_LE;
    }
    return SND_PCM_FORMAT_UNKNOWN;
}
