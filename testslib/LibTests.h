#pragma once
// The tests of the library behind its C exports. The exports check the caller's arguments;
// these functions assume them valid (lengths, sizes, pointers as stated in Tests.h).

#include <cstdint>

#include "testslib/LibFft.h"
#include "testslib/LibSignal.h"
#include "testslib/LibState.h"
#include "testslib/Tests.h"

namespace testslib {

// The sample rates the exports take (Hz), and the largest level magnitude (dB) of a generator.
constexpr float kLowestRate = 8000.0f;
constexpr float kHighestRate = 768000.0f;
constexpr float kLevelLimitDb = 400.0f;
// The largest sample magnitude an analysis takes: 300 dB above full scale. Powers of larger
// samples (their squares summed over a band) overflow the spectra's floats.
constexpr float kLargestSample = 1e15f;

// Point counts of the curve results.
constexpr int kMultitonePoints = 136;
constexpr int kSweptPoints = 600;

// Sizes of the fixed transforms.
constexpr int kLongFft = 65536;
constexpr int kSweepFftMax = 16384;

// Sample counts the analysers read beyond their transforms.
constexpr int kCtMinimumCount = 145636;
constexpr int kFrLeadIn = 10000;
constexpr int kNoiseSkip = 5000; // DR and noise: 3000 at the start, 2000 at the end
constexpr int kThdSkip = 7000;   // THD and IMD: 5000 at the start, 2000 at the end
constexpr int kNoiseMinimumCount = 3000 + kLongFft;
constexpr int kThdMinimumCount = 5000 + kLongFft;
constexpr int kFrsMinimumCount = 13001;

void CtGenerate(SignalView& s);
void CtAnalyze(SignalView& s, CtResult& result, float* work);

void FrGenerate(SignalView& s, bool fixedFrequencies);
void FrAnalyze(SignalView& s, FrResult& result, int n);

void DrGenerate(SignalView& s);
void DrAnalyze(SignalView& s, DrResult& result, int displaySize, bool limitTo20k);

void ThdGenerate(SignalView& s, float frequency, float levelBelowFullScale);
void ThdAnalyze(SignalView& s, ThdResult& result, float frequency, int displaySize,
                bool limitTo20k);

void ImdGenerate(SignalView& s, float f1, float f2, float level1Below, float level2Below);
void ImdAnalyze(SignalView& s, ImdResult& result, float f1, float f2, int displaySize,
                bool limitTo20k);

void NsGenerate(SignalView& s);
void NsAnalyze(SignalView& s, NoiseResult& result, int displaySize, bool limitTo20k);

// The rates of the swept sine: above twice its top, 22000 Hz, so that the sweep does not
// alias.
bool FrsRateUsable(float sampleRate);
// The first (largest) block of the analysis: 16384 points up to 48000 Hz, doubled with the
// rate above, so that it spans at least 0.34 s (on 20 Hz, its lowest point) at every rate.
int FrsLargestBlock(float sampleRate);
// The shortest sweep (count) the analysis measures at the rate: 12 largest blocks.
int FrsShortestSweep(float sampleRate);
void FrsGenerate(SignalView& s);
void FrsAnalyze(SignalView& s, FrResult& result, Complex* work, float* spectrum, bool subwoofer,
                int thdMethod);

void ImdSweptGenerate(SignalView& s, float levelDb);
// The block size of the analysis of a slow sweep at a sample rate: 2048, 4096 or 8192.
int ImdSweptBlockSize(float sampleRate);
// The sweep a generation of count samples at the rate would follow.
ImdSweepState ImdSweepAt(float sampleRate, int count);
// Whether the rate carries the sweep: a sweep (none before the first generation) whose upper
// tone stays below sampleRate / 2 and whose axis reaches the 15000 Hz read-out.
bool ImdSweepCarried(const ImdSweepState& sweep, float sampleRate);
// The block size an analysis at the rate measures the sweep with, 0 when none can: the
// rate's own block size, halved while the sweep moves too fast (too short a recording) for
// each block to hold each tone within its band.
int ImdSweptAnalysisBlock(const ImdSweepState& sweep, float sampleRate);
void ImdSweptAnalyze(SignalView& s, ImdSweptResult& result, bool limitTo20k);

// The length in samples of a ThdAc plan, or -1 when no signal can be built for it (toneCount
// outside 0..272, frequencies not positive and finite, more than INT32_MAX samples).
long long ThdAcPlanLength(float fFrom, float fTo, int toneCount);
// Records the plan (an unusable plan as the empty one) and returns its length.
std::int32_t ThdAcRecordPlan(float fFrom, float fTo, int toneCount, float levelFrom);
void ThdAcGenerate(SignalView& s);
// Length of the recorded plan.
std::int32_t ThdAcRecordedLength();
// Whether every tone of a plan can be measured at the rate: below sampleRate / 2, and at
// least 9.5 bins above 0 Hz in a block of at most 4 times its step's (the analysis doubles a
// step's block while its tone lies lower).
bool ThdAcPlanMeasurable(float fFrom, float fTo, int toneCount, float sampleRate);
// Writes the curves and returns true when every tone of the recorded plan is in the recording
// (clear of the noise, within 60 dB of the level played); otherwise writes nothing.
bool ThdAcAnalyze(SignalView& s, CurveSet& curves, float thresholdADb, float thresholdBDb,
                  int thdMethod, bool relative);

constexpr int kMlsPeriod = 262143;
void MlsGenerate(float* left, float* right, int count);
void MlsAnalyze(float* channel, float* workspace, int count);

}  // namespace testslib
