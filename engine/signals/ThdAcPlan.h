#pragma once
// The tone plan of the THD-at-a-set-of-tones test and the process-wide record of the last signal
// generated, which the analysis that follows reads. UI thread only.
#include <array>

constexpr int kThdAcMaxTones = 500;
constexpr int kThdAcStepBlocks = 20;  // a tone's step is this many of its analysis blocks long

// Written by the length computation and the generator, read by the analysis.
struct ThdAcSignalState {
    float lowDb = 0.0f;  // level at the start of each step, dBFS
    float f1 = 0.0f;     // lowest tone, Hz
    float f2 = 0.0f;     // upper end of the tone range (one step above the highest tone), Hz
    int toneCount = 0;   // n, at most kThdAcMaxTones
    std::array<float, kThdAcMaxTones> tones{};  // Hz, filled by the generator
    float rmsDb = 0.0f;  // RMS level of the generated left channel before dither, dB
};

extern ThdAcSignalState ThdAcSignal;
// For tests: everything back to zero, the state of a fresh process.
void ResetThdAcSignalState();

// The tone count used for a requested count: at most kThdAcMaxTones, 0 for none.
int ThdAcToneCount(int requested);
// Tone i of n from f1 towards f2, logarithmically spaced: 10^(lg f1 + (lg f2 - lg f1) i / n).
float ThdAcToneFrequency(float f1, float f2, int n, int i);
// Analysis block of a tone at rate Hz: 1024 samples, doubled while below trunc(409600 / f), times
// RateBlockScale(rate), so that the bins are as wide in hertz as at 44.1 and 48 kHz.
int ThdAcBlockSize(float f, float rate);
// Step length of a tone in samples: as long in seconds at every rate as at 44.1 and 48 kHz.
inline int ThdAcStepLength(float f, float rate) { return kThdAcStepBlocks * ThdAcBlockSize(f, rate); }
