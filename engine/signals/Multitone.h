#pragma once
// The multitone of the frequency-response test: 136 sines at fixed frequencies from 4 Hz to just
// below half the sample rate, with a level profile that falls towards both ends, and the
// process-wide tone table that the generation leaves for the analysis that follows it.
#include <array>

class CWaveformData;

constexpr int kMultitoneToneCount = 136;
// Tones placed by the running value x of the tone grid (the rest fill up to half the rate).
constexpr int kMultitoneGridTones = 129;

// One tone: frequency in Hz, level in dB before the common -3 dB of the signal.
struct ToneEntry {
    float frequency = 0.0f;
    float level = 0.0f;
};

using ToneTable = std::array<ToneEntry, kMultitoneToneCount>;

// The running values x of the tone grid, independent of the sample rate: entries 0..128, then
// `top`, the first x at or above 20000 at which the grid ends. Each step is rounded to float.
struct MultitoneGrid {
    std::array<float, kMultitoneGridTones> x{};
    float top = 0.0f;
};
const MultitoneGrid& MultitoneGridValues();

// The tone table of the frequency-response multitone at sampleRate Hz.
ToneTable MakeFrToneTable(float sampleRate);

// Written by every GenerateFrMultitone, read by the frequency-response analysis that follows
// at the same rate. UI thread only.
extern ToneTable FrToneTable;
// For tests: every entry back to zero, the state of a fresh process.
void ResetFrToneTable();

// Fills FrToneTable for the signal's rate and the whole signal: silence for the first 5000
// samples, then the 136 tones at their level - 3 dB with start phases from the runtime
// generator reseeded with 1, faded in over 100 samples and out over the last 100. Leaves both
// channels selected. The signal must hold more than 5100 samples.
void GenerateFrMultitone(CWaveformData& signal);
