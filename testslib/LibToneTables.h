#pragma once
// The 136-tone grids of the multitone tests (crosstalk and frequency response).

#include "testslib/LibState.h"
#include "testslib/Tests.h"

namespace testslib {

// The crosstalk tones at a rate: 136 tones scaled by sampleRate / 44100, all at -36 dB.
ToneTable CtToneTableAt(float sampleRate);
// The frequency-response tones at a rate: the falling level profile, scaled by
// sampleRate / 44100 unless fixedFrequencies (then the frequencies of 44100 Hz). The last 7
// tones run from the first grid tone at or above 20000 Hz up to just below sampleRate / 2.
ToneTable FrToneTableAt(float sampleRate, bool fixedFrequencies);

// LibCtToneTable := CtToneTableAt(sampleRate), measured levels 0; the table counts as
// generated until a ThdAc generation takes its storage.
void FillCtToneTable(float sampleRate);

// LibFrToneTable := FrToneTableAt(sampleRate, fixedFrequencies), measured levels 0; generated
// as above.
void FillFrToneTable(float sampleRate, bool fixedFrequencies);

// Tones a signal at the rate can carry: ascending, above 0 Hz and below sampleRate / 2, and
// none softer than kSoftestTone dB. (With the frequencies of 44100 Hz the top tones' level
// falls 10 dB per 20000 Hz: at 705600 Hz the last is at -193 dB, below the float samples'
// precision, and reads 12 dB off.)
constexpr float kSoftestTone = -130.0f;
bool TonesCarried(const ToneTable& table, float sampleRate);
// Tones an n-point spectrum at the rate tells apart: carried, and neighbours at least
// kToneSpacingBins bins apart (the plan scaled to the rate keeps 6.7 bins with 65536 points,
// from 45.5 to 50 Hz at 44100 Hz; at 3.3 bins, with 32768 points, the tones' Kaiser main
// lobes overlap and an exact loop reads up to 3 dB off).
constexpr double kToneSpacingBins = 6.0;
bool TonesResolved(const ToneTable& table, float sampleRate, int n);

// The analyses' start: the shared spectrum record := (n, sampleRate); the curve set's axis :=
// the table's tone frequencies, its rate := sampleRate.
void StartToneAnalysis(const ToneTable& table, CurveSet& curves, int n, float sampleRate);

}  // namespace testslib
