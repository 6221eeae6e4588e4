#pragma once
// Small pieces of the run signal shared by its assembly and its analysis.
#include <cstdint>

#include "core/AudioFormat.h"

class CWaveformData;
class WaveFile;

// Samples of a duration at a rate: the 32-bit float product plus 0.5, truncated. The product is
// kept in float on purpose: 0.225 s at 44100 Hz gives 9923 (9922 in double).
int DurationSamples(float seconds, float rate);

// A sample position or count computed in float: value plus 0.5, truncated.
int RoundToSample(float value);

// Copies n samples of both channels from `from` at fromPos to `to` at toPos; only the part that
// lies inside both signals is copied. Returns the number of samples copied.
int CopyBothChannels(const CWaveformData& from, int fromPos, CWaveformData& to, int toPos, int n);

// Sample indices at which the left or the right sample exceeds limit in absolute value.
std::int64_t CountClippedSamples(const CWaveformData& signal, float limit);

// Writes signal to a WAV file at path with the rate, channel count and format code of format.
// False at the first failure, with file.errorText set.
bool WriteWave(WaveFile& file, const char* path, const CWaveformData& signal,
               const AudioFormat& format);
