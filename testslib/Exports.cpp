// The C entry points: argument checks, then the tests of LibTests.h. No exception leaves
// here; a call that runs out of memory returns without completing its writes.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "testslib/LibState.h"
#include "testslib/LibTests.h"
#include "testslib/LibToneTables.h"
#include "testslib/Tests.h"

#define TESTS_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

using namespace testslib;

template <typename Body>
void Guarded(Body body) noexcept
{
    try {
        body();
    } catch (...) {
        // Only allocation failures can get here; with no result value to report them, the
        // call just ends.
    }
}

bool RateUsable(float rate)
{
    return std::isfinite(rate) && rate >= kLowestRate && rate <= kHighestRate;
}

// A tone the rate can carry: above 0 Hz and below half the rate.
bool ToneUsable(float frequency, float rate)
{
    return std::isfinite(frequency) && frequency > 0.0f && frequency < rate / 2.0f;
}

// Two tones the rate can carry, the first below the second.
bool TwoTonesUsable(float f1, float f2, float rate)
{
    return ToneUsable(f1, rate) && ToneUsable(f2, rate) && f1 < f2;
}

// A level in dB whose amplitude, and any sum of a few such tones, is a finite float.
bool LevelUsable(float db)
{
    return std::isfinite(db) && std::fabs(db) <= kLevelLimitDb;
}

// A sample an analysis can measure: a number (anything else would read as silence or a
// figure of nothing) no larger than kLargestSample (larger ones overflow the band powers).
bool SampleUsable(float x)
{
    return std::fabs(x) <= kLargestSample;  // false for NaN and infinities too
}

bool SamplesUsable(const float* left, const float* right, std::int32_t count)
{
    if (left == nullptr || right == nullptr)
        return false;
    for (std::int32_t i = 0; i < count; ++i) {
        if (!SampleUsable(left[i]) || !SampleUsable(right[i]))
            return false;
    }
    return true;
}

// Runs body on the caller's channels when they (two arrays, a count, a usable rate) and the
// export's own checks pass; otherwise nothing is written.
template <typename Body>
void OnSignal(float* left, float* right, std::int32_t count, float rate, std::int32_t reserved,
              bool argumentsUsable, Body body) noexcept
{
    if (!argumentsUsable || left == nullptr || right == nullptr || count < 0 || !RateUsable(rate))
        return;
    Guarded([&] {
        SignalView s(left, right, count, rate, reserved);
        body(s);
    });
}

// OnSignal for an analysis: the recording must hold usable samples only.
template <typename Body>
void OnRecording(float* left, float* right, std::int32_t count, float rate,
                 std::int32_t reserved, bool argumentsUsable, Body body) noexcept
{
    if (!argumentsUsable || count < 0 || !SamplesUsable(left, right, count))
        return;
    OnSignal(left, right, count, rate, reserved, true, body);
}

// A transform size the analysis can run: a power of two of at least 4.
bool SizeUsable(std::int32_t n)
{
    return n >= 4 && (n & (n - 1)) == 0;
}

// At least `minimum` samples, and `skip` samples besides a transform of n points.
bool Covers(std::int32_t count, std::int32_t minimum, std::int32_t skip, std::int32_t n)
{
    return count >= minimum && static_cast<std::int64_t>(count) - skip >= n;
}

// A curve set with exactly the test's point count; the analyses that read the caller's
// selection also need it to be one of the two curves.
bool CurvesUsable(const CurveSet* curves, std::int32_t points, bool readsSelection)
{
    if (curves == nullptr || curves->frequencies == nullptr || curves->left == nullptr ||
        curves->right == nullptr || curves->count != points)
        return false;
    return !readsSelection || curves->selected == curves->left ||
           curves->selected == curves->right;
}

// The arguments of a fixed-tone analysis: a result with its display spectra, a usable display
// size, and a count that covers the 65536-point block (minimum) and the display frames.
template <typename Result>
bool FixedToneUsable(const Result* result, std::int32_t displaySize, std::int32_t count,
                     std::int32_t minimum, std::int32_t skip)
{
    return result != nullptr && result->spectra != nullptr && result->spectra->left != nullptr &&
           result->spectra->right != nullptr && SizeUsable(displaySize) &&
           Covers(count, minimum, skip, displaySize);
}

// The crosstalk tones reach from below its first read-out, 100 Hz, to its last, 10000 Hz.
bool CtTonesReachReadOuts(const ToneTable& table)
{
    return table.front().frequency <= 100.0f && table.back().frequency >= 10000.0f;
}

}  // namespace

TESTS_EXPORT void CTGenerateOutput(float* left, float* right, std::int32_t count,
                                   float sampleRate, std::int32_t reserved)
{
    const bool usable = RateUsable(sampleRate) && [&] {
        const ToneTable table = CtToneTableAt(sampleRate);
        return TonesCarried(table, sampleRate) && CtTonesReachReadOuts(table);
    }();
    OnSignal(left, right, count, sampleRate, reserved, usable,
             [](SignalView& s) { CtGenerate(s); });
}

TESTS_EXPORT void CTAnalyzeInput(float* left, float* right, std::int32_t count,
                                 float sampleRate, std::int32_t reserved, CtResult* result,
                                 std::int32_t /*unused*/, float* work)
{
    const ToneTable& table = LibCtToneTable();
    const bool usable = count >= kCtMinimumCount && result != nullptr &&
                        CurvesUsable(result->curves, kMultitonePoints, false) &&
                        work != nullptr && ToneTablesGenerated().ct &&
                        TonesResolved(table, sampleRate, kLongFft) &&
                        CtTonesReachReadOuts(table);
    OnRecording(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { CtAnalyze(s, *result, work); });
}

TESTS_EXPORT void FRGenerateOutput(float* left, float* right, std::int32_t count,
                                   float sampleRate, std::int32_t reserved,
                                   std::int32_t fixedFrequencies)
{
    const bool usable =
        RateUsable(sampleRate) &&
        TonesCarried(FrToneTableAt(sampleRate, fixedFrequencies != 0), sampleRate);
    OnSignal(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { FrGenerate(s, fixedFrequencies != 0); });
}

TESTS_EXPORT void FRAnalyzeInput(float* left, float* right, std::int32_t count,
                                 float sampleRate, std::int32_t reserved, FrResult* result,
                                 std::int32_t fftSize)
{
    const bool usable = SizeUsable(fftSize) && Covers(count, 0, kFrLeadIn, fftSize) &&
                        result != nullptr &&
                        CurvesUsable(result->curves, kMultitonePoints, true) &&
                        ToneTablesGenerated().fr &&
                        TonesResolved(LibFrToneTable(), sampleRate, fftSize);
    OnRecording(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { FrAnalyze(s, *result, fftSize); });
}

TESTS_EXPORT void DRGenerateOutput(float* left, float* right, std::int32_t count,
                                   float sampleRate, std::int32_t reserved)
{
    OnSignal(left, right, count, sampleRate, reserved, true,
             [](SignalView& s) { DrGenerate(s); });
}

TESTS_EXPORT void DRAnalyzeInput(float* left, float* right, std::int32_t count,
                                 float sampleRate, std::int32_t reserved, DrResult* result,
                                 std::int32_t displaySize, std::int32_t limitTo20k)
{
    const bool usable = FixedToneUsable(result, displaySize, count, kNoiseMinimumCount, kNoiseSkip);
    OnRecording(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { DrAnalyze(s, *result, displaySize, limitTo20k != 0); });
}

TESTS_EXPORT void THDGenerateOutput(float* left, float* right, std::int32_t count,
                                    float sampleRate, std::int32_t reserved, float frequency,
                                    float levelBelowFullScale)
{
    const bool usable = ToneUsable(frequency, sampleRate) && LevelUsable(levelBelowFullScale);
    OnSignal(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { ThdGenerate(s, frequency, levelBelowFullScale); });
}

TESTS_EXPORT void THDAnalyzeInput(float* left, float* right, std::int32_t count,
                                  float sampleRate, std::int32_t reserved, ThdResult* result,
                                  float frequency, std::int32_t /*unused*/,
                                  std::int32_t displaySize, std::int32_t limitTo20k)
{
    const bool usable = FixedToneUsable(result, displaySize, count, kThdMinimumCount, kThdSkip) &&
                        ToneUsable(frequency, sampleRate);
    OnRecording(left, right, count, sampleRate, reserved, usable, [&](SignalView& s) {
        ThdAnalyze(s, *result, frequency, displaySize, limitTo20k != 0);
    });
}

TESTS_EXPORT void IMDGenerateOutput(float* left, float* right, std::int32_t count,
                                    float sampleRate, std::int32_t reserved, float f1, float f2,
                                    float level1BelowFullScale, float level2BelowFullScale)
{
    const bool usable = TwoTonesUsable(f1, f2, sampleRate) && LevelUsable(level1BelowFullScale) &&
                        LevelUsable(level2BelowFullScale);
    OnSignal(left, right, count, sampleRate, reserved, usable, [&](SignalView& s) {
        ImdGenerate(s, f1, f2, level1BelowFullScale, level2BelowFullScale);
    });
}

TESTS_EXPORT void IMDAnalyzeInput(float* left, float* right, std::int32_t count,
                                  float sampleRate, std::int32_t reserved, ImdResult* result,
                                  float f1, float f2, std::int32_t /*unused1*/,
                                  std::int32_t /*unused2*/, std::int32_t displaySize,
                                  std::int32_t limitTo20k)
{
    const bool usable = FixedToneUsable(result, displaySize, count, kThdMinimumCount, kThdSkip) &&
                        TwoTonesUsable(f1, f2, sampleRate);
    OnRecording(left, right, count, sampleRate, reserved, usable, [&](SignalView& s) {
        ImdAnalyze(s, *result, f1, f2, displaySize, limitTo20k != 0);
    });
}

TESTS_EXPORT void NsGenerateOutput(float* left, float* right, std::int32_t count,
                                   float /*sampleRate*/, std::int32_t reserved)
{
    // Silence: the rate is not read, so any rate will do.
    OnSignal(left, right, count, kLowestRate, reserved, true, [](SignalView& s) { NsGenerate(s); });
}

TESTS_EXPORT void NsAnalyzeInput(float* left, float* right, std::int32_t count,
                                 float sampleRate, std::int32_t reserved, NoiseResult* result,
                                 std::int32_t displaySize, std::int32_t limitTo20k)
{
    const bool usable = FixedToneUsable(result, displaySize, count, kNoiseMinimumCount, kNoiseSkip);
    OnRecording(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { NsAnalyze(s, *result, displaySize, limitTo20k != 0); });
}

TESTS_EXPORT void FRSGenerateOutput(float* left, float* right, std::int32_t count,
                                    float sampleRate, std::int32_t reserved)
{
    OnSignal(left, right, count, sampleRate, reserved, FrsRateUsable(sampleRate),
             [](SignalView& s) { FrsGenerate(s); });
}

TESTS_EXPORT void FRSAnalyzeInput(float* left, float* right, std::int32_t count,
                                  float sampleRate, std::int32_t reserved, FrResult* result,
                                  double* complexWork, float* spectrumWork,
                                  std::int32_t /*unused*/, std::int32_t subwoofer,
                                  std::int32_t thdMethod)
{
    const bool usable = FrsRateUsable(sampleRate) && RateUsable(sampleRate) &&
                        count >= FrsShortestSweep(sampleRate) &&
                        result != nullptr &&
                        CurvesUsable(result->curves, kSweptPoints, true) &&
                        complexWork != nullptr && spectrumWork != nullptr;
    OnRecording(left, right, count, sampleRate, reserved, usable, [&](SignalView& s) {
        FrsAnalyze(s, *result, reinterpret_cast<Complex*>(complexWork), spectrumWork,
                   subwoofer != 0, thdMethod);
    });
}

TESTS_EXPORT void ImdSweptGenerateOutput(float* left, float* right, std::int32_t count,
                                         float sampleRate, std::int32_t reserved, float levelDb)
{
    const bool usable = LevelUsable(levelDb) && RateUsable(sampleRate) && count > 0 &&
                        ImdSweepCarried(ImdSweepAt(sampleRate, count), sampleRate);
    OnSignal(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { ImdSweptGenerate(s, levelDb); });
}

TESTS_EXPORT void ImdSweptAnalyzeInput(float* left, float* right, std::int32_t count,
                                       float sampleRate, std::int32_t reserved,
                                       ImdSweptResult* result, std::int32_t limitTo20k)
{
    const int block =
        RateUsable(sampleRate) ? ImdSweptAnalysisBlock(LibImdSweepState(), sampleRate) : 0;
    const bool usable = block > 0 && count >= block && result != nullptr &&
                        CurvesUsable(result->curves, kSweptPoints, false);
    OnRecording(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) { ImdSweptAnalyze(s, *result, limitTo20k != 0); });
}

TESTS_EXPORT std::int32_t ThdAcTellSize(std::int32_t /*unused*/, float fFrom, float fTo,
                                        std::int32_t toneCount, float levelFrom)
{
    if (!LevelUsable(levelFrom))
        return ThdAcRecordPlan(0.0f, 0.0f, 0, 0.0f);  // the empty plan
    return ThdAcRecordPlan(fFrom, fTo, toneCount, levelFrom);
}

TESTS_EXPORT void ThdAcGenerateOutput(float* left, float* right, std::int32_t count,
                                      float sampleRate, std::int32_t reserved, float fFrom,
                                      float fTo, std::int32_t toneCount, float levelFrom)
{
    const long long length = ThdAcPlanLength(fFrom, fTo, toneCount);
    const bool usable = length >= 0 && count >= length && LevelUsable(levelFrom) &&
                        RateUsable(sampleRate) &&
                        ThdAcPlanMeasurable(fFrom, fTo, toneCount, sampleRate);
    OnSignal(left, right, count, sampleRate, reserved, usable,
             [&](SignalView& s) {
                 ThdAcRecordPlan(fFrom, fTo, toneCount, levelFrom);
                 ThdAcGenerate(s);
             });
}

TESTS_EXPORT void ThdAcAnalyzeInput(float* left, float* right, std::int32_t count,
                                    float sampleRate, std::int32_t reserved,
                                    ThdAcResult* result, float thresholdADb, float thresholdBDb,
                                    std::int32_t thdMethod, std::int32_t relative)
{
    const ThdAcPlan& plan = LibThdAcPlan();
    // Without a plan (none recorded, or the empty one) there is no tone to measure.
    const bool usable = plan.toneCount > 0 && count >= ThdAcRecordedLength() &&
                        result != nullptr && std::isfinite(thresholdADb) &&
                        std::isfinite(thresholdBDb) &&
                        CurvesUsable(result->curves, plan.toneCount, false) &&
                        RateUsable(sampleRate) &&
                        ThdAcPlanMeasurable(plan.fFrom, plan.fTo, plan.toneCount, sampleRate);
    OnRecording(left, right, count, sampleRate, reserved, usable, [&](SignalView& s) {
        ThdAcAnalyze(s, *result->curves, thresholdADb, thresholdBDb, thdMethod, relative != 0);
    });
}

TESTS_EXPORT void MLSGenerateOutput(float* left, float* right, std::int32_t count)
{
    if (left == nullptr || right == nullptr)
        return;
    Guarded([&] { MlsGenerate(left, right, count); });
}

TESTS_EXPORT void MLSAnalyzeInput(float* channel, float* workspace, std::int32_t count)
{
    if (channel == nullptr || workspace == nullptr)
        return;
    // One period is read whatever the count.
    if (!std::all_of(channel, channel + kMlsPeriod, SampleUsable))
        return;
    Guarded([&] { MlsAnalyze(channel, workspace, count); });
}
