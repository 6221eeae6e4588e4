#pragma once
// The 136-tone grids of the multitone tests (crosstalk and frequency response).

#include "testslib/LibState.h"
#include "testslib/Tests.h"

namespace testslib {

// LibCtToneTable := 136 tones scaled by sampleRate / 44100, all at -36 dB; measured levels 0.
void FillCtToneTable(float sampleRate);

// LibFrToneTable := 136 tones with the falling level profile, scaled by sampleRate / 44100
// unless fixedFrequencies (then the frequencies of 44100 Hz); measured levels 0. The last 7
// tones always run up to just below sampleRate / 2.
void FillFrToneTable(float sampleRate, bool fixedFrequencies);

// The analyses' start: the shared spectrum record := (n, sampleRate); the curve set's axis :=
// the table's tone frequencies, its rate := sampleRate.
void StartToneAnalysis(const ToneTable& table, CurveSet& curves, int n, float sampleRate);

}  // namespace testslib
