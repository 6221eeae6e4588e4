#pragma once
// The waveform a plug-in hands over from RecFinished, built with the plug-in's own copy of the
// waveform code (the host deletes it through its virtual destructor, which runs that copy).
#include "core/WaveformData.h"

#include <cstddef>
#include <new>

// A recording of `count` frames per channel at `sampleRate`, its samples still to be filled;
// null when memory runs out.
inline CWaveformData* NewRecording(std::size_t count, int sampleRate)
{
    CWaveformData* recording = nullptr;
    try {
        recording = new CWaveformData(static_cast<int>(count));
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    if (count > 0 && (!recording->left || !recording->right)) {
        delete recording;
        return nullptr;
    }
    recording->sampleRate = static_cast<float>(sampleRate);
    return recording;
}
