// THD against level at a set of tones: each tone rises from the start level to -0.1 dB over
// its step; 80 windows per step give THD against level, read off at two level thresholds.

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "testslib/LibCurve.h"
#include "testslib/LibLevel.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibState.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr int kWindows = 80;
constexpr float kTopLevel = -0.1f;
// Z = 5 bins, about the half-width of the beta-15 window's main lobe (4.9 bins). The lowest
// distortion band starts 0.7 Z below the second harmonic; from a fundamental 9.5 bins above
// 0 Hz on, its first bin lies at least 5 bins above the fundamental, past the main lobe,
// wherever the bins fall (below, an exact loop read -71 to -100 dB instead of -116 or less).
constexpr double kBinsPerZ = 5.0;
constexpr double kLowestToneBins = 9.5;
// A tone below that in its step's block is read with a block doubled up to this many times
// its step's; a longer one would average THD over too much of the level ramp (a cubic chain
// read 0.27 dB high at 4 times, estimated 1.1 dB at 8).
constexpr int kLargestBlockGrowth = 4;
// What a recording must hold at each tone, judged in the loudest window of its step: the
// fundamental at least kClearOfNoiseDb above the noise in its band, estimated from the
// median bin, and within kLargestGainDb of the level that was played there.
constexpr double kClearOfNoiseDb = 20.0;
constexpr double kLargestGainDb = 60.0;

struct Step {
    float frequency;
    int blockSize;
    int length; // 20 blocks
};

// Tone i of a plan, spaced evenly in the square root of the frequency; a plan of one tone
// plays fFrom.
float PlanFrequency(float fFrom, float fTo, int toneCount, int i)
{
    const double a = std::sqrt(static_cast<double>(fFrom));
    const double b = std::sqrt(static_cast<double>(fTo));
    const double t = toneCount > 1 ? static_cast<double>(i) / (toneCount - 1) : 0.0;
    const double root = a + (b - a) * t;
    return static_cast<float>(root * root);
}

// The smallest block of 1024 doubled while below trunc(409600 / f); 0 when it would exceed
// the signal lengths the interface can express.
int BlockSize(float f)
{
    const double limit = std::trunc(409600.0 / f);
    int n = 1024;
    while (n < limit) {
        if (n > (1 << 25))
            return 0;
        n *= 2;
    }
    return n;
}

// The steps of a plan, or none when no signal can be built for it.
bool PlanSteps(float fFrom, float fTo, int toneCount, std::vector<Step>* steps)
{
    if (toneCount < 0 || toneCount > kMaxThdAcTones)
        return false;
    if (toneCount > 0 && !(std::isfinite(fFrom) && std::isfinite(fTo) && fFrom > 0.0f &&
                           fTo >= fFrom))
        return false;
    long long total = 0;
    for (int i = 0; i < toneCount; ++i) {
        const float f = PlanFrequency(fFrom, fTo, toneCount, i);
        const int n = BlockSize(f);
        if (n == 0)
            return false;
        total += 20LL * n;
        if (total > INT_MAX)
            return false;
        if (steps != nullptr)
            steps->push_back({f, n, 20 * n});
    }
    return true;
}

std::vector<Step> RecordedSteps()
{
    const ThdAcPlan& plan = LibThdAcPlan();
    std::vector<Step> steps;
    PlanSteps(plan.fFrom, plan.fTo, plan.toneCount, &steps);
    return steps;
}

// The samples at the end of a step over which its tone fades out.
int FadeLength(const Step& step)
{
    return 1 + static_cast<int>(0.004 * step.length);
}

// The block a step's windows are read with at the rate: the step's own, doubled while its
// tone lies below kLowestToneBins; 0 when the tone cannot be measured (at or above half the
// rate, or too low for kLargestBlockGrowth doublings).
int AnalysisBlock(const Step& step, float rate)
{
    if (!(step.frequency < rate / 2.0f))
        return 0;
    int n = step.blockSize;
    while (static_cast<double>(step.frequency) * n < kLowestToneBins * rate) {
        if (n >= kLargestBlockGrowth * step.blockSize)
            return 0;
        n *= 2;
    }
    return n;
}

// The distortion power of one window's spectrum by method, around the fundamental fm.
double DistortionPower(const float* spectrum, int n, float rate, float fm, float z, int method)
{
    const auto power = [&](float lo, float hi) {
        return static_cast<double>(DspBandPower(spectrum, n, lo, hi, rate));
    };
    switch (method) {
    case 0: return power(2.0f * fm - 0.7f * z, 3.0f * fm + z);
    case 1:
        return power(std::min(100.0f, fm - 1.2f * z), fm - 1.2f * z) +
               power(fm + 1.2f * z, rate / 2.0f);
    case 2: return power(2.0f * fm - 0.7f * z, 2.5f * fm);
    default: return power(2.5f * fm, 3.0f * fm + z);
    }
}

struct WindowReading {
    float fundamentalPower;
    double distortionPower;
};

// One window of n samples from `samples`: its spectrum (beta-15 Kaiser, RMS-normalised,
// linear) into `spectrum`, the fundamental found near the tone and the distortion by method.
WindowReading ReadWindow(const float* samples, int n, float tone, int method, LibSpectrum& spec,
                         float* spectrum)
{
    const float rate = spec.sampleRate;
    DspWindowedSpectrum(n, samples, spec, spectrum, 15.0f, false, false);
    const float fm = DspFindPeakFrequency(spec, spectrum, tone, 0.03f, 0.0001f);
    const float z = static_cast<float>(kBinsPerZ) * rate / static_cast<float>(n);
    return {DspBandPower(spectrum, n, fm - 0.7f * z, fm + 0.7f * z, rate),
            DistortionPower(spectrum, n, rate, fm, z, method)};
}

// THD at the level threshold, interpolated between the windows around it.
float ThdAtLevel(const std::vector<float>& levels, const std::vector<float>& thd, float threshold)
{
    int k = kWindows - 1;
    while (k >= 0 && !(levels[static_cast<std::size_t>(k)] <= threshold))
        --k;
    if (k == kWindows - 1)
        return thd[kWindows - 1];
    if (k < 0)
        return thd[0];
    const auto i = static_cast<std::size_t>(k);
    return ((levels[i + 1] - threshold) * thd[i] + (threshold - levels[i]) * thd[i + 1]) /
           (levels[i + 1] - levels[i]);
}

// Whether a window's spectrum (n/2 + 1 bins) holds the tone: its fundamental (power as
// DspBandPower gives it) clear of the noise in its band and near the level played there
// (playedDb, the peak level of the ramp at the window's centre).
bool TonePresent(const float* spectrum, int n, float fundamentalPower, float playedDb)
{
    std::vector<float> powers(spectrum + 1, spectrum + n / 2 + 1);
    for (float& p : powers)
        p *= p;
    const auto middle = powers.begin() + static_cast<std::ptrdiff_t>(powers.size() / 2);
    std::nth_element(powers.begin(), middle, powers.end());
    // The median of a noise bin's power is ln 2 times its mean; the band spans 1.4 Z.
    const double noiseBins = 1.4 * kBinsPerZ + 1.0;
    const double noise = static_cast<double>(*middle) / std::log(2.0) * noiseBins / 2.0;
    if (!(fundamentalPower > 0.0f) ||
        fundamentalPower < std::pow(10.0, kClearOfNoiseDb / 10.0) * noise)
        return false;
    // The RMS level of the fundamental against that of the played sine (3 dB below its peak).
    const double gainDb = 10.0 * std::log10(static_cast<double>(fundamentalPower)) -
                          (static_cast<double>(playedDb) - 10.0 * std::log10(2.0));
    return std::fabs(gainDb) <= kLargestGainDb;
}

}  // namespace

long long ThdAcPlanLength(float fFrom, float fTo, int toneCount)
{
    std::vector<Step> steps;
    if (!PlanSteps(fFrom, fTo, toneCount, &steps))
        return -1;
    long long total = 0;
    for (const Step& step : steps)
        total += step.length;
    return total;
}

bool ThdAcPlanMeasurable(float fFrom, float fTo, int toneCount, float sampleRate)
{
    std::vector<Step> steps;
    if (!PlanSteps(fFrom, fTo, toneCount, &steps))
        return false;
    return std::all_of(steps.begin(), steps.end(), [sampleRate](const Step& step) {
        return AnalysisBlock(step, sampleRate) > 0;
    });
}

std::int32_t ThdAcRecordPlan(float fFrom, float fTo, int toneCount, float levelFrom)
{
    ThdAcPlan& plan = LibThdAcPlan();
    const long long length = ThdAcPlanLength(fFrom, fTo, toneCount);
    plan.fFrom = fFrom;
    plan.fTo = fTo;
    plan.toneCount = length < 0 ? 0 : toneCount;
    plan.levelFrom = levelFrom;
    return static_cast<std::int32_t>(std::max(length, 0LL));
}

std::int32_t ThdAcRecordedLength()
{
    const ThdAcPlan& plan = LibThdAcPlan();
    const long long length = ThdAcPlanLength(plan.fFrom, plan.fTo, plan.toneCount);
    return static_cast<std::int32_t>(std::max(length, 0LL));
}

void ThdAcGenerate(SignalView& s)
{
    ThdAcPlan& plan = LibThdAcPlan();
    ToneTablesGenerated() = {};  // the tone frequencies go into the tables' storage
    SigZero(s, 0, s.count);
    s.Select(0);
    int pos = 0;
    const std::vector<Step> steps = RecordedSteps();
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        ThdAcToneFrequency(static_cast<int>(i)) = step.frequency;
        SigAddSine(s, pos, step.length, step.frequency, 0.0f, 0.0f);
        SigGainRamp(s, pos, step.length, plan.levelFrom, kTopLevel);
        const int fade = FadeLength(step);
        SigFadeOut(s, pos + step.length - fade, fade);
        pos += step.length;
    }
    plan.generatedRmsDb = SigRmsDb(s, 0, s.count);
}

bool ThdAcAnalyze(SignalView& s, CurveSet& curves, float thresholdADb, float thresholdBDb,
                  int thdMethod, bool relative)
{
    const ThdAcPlan& plan = LibThdAcPlan();
    const float rate = s.sampleRate;
    const float thresholds[2] = {DbToAmplitude(thresholdADb), DbToAmplitude(thresholdBDb)};
    s.Select(0);
    const float recordedRmsDb = SigRmsDb(s, 0, s.count);
    const float g = plan.generatedRmsDb == 0.0f ? 1.0f : plan.generatedRmsDb / recordedRmsDb;

    const std::vector<Step> steps = RecordedSteps();
    int largest = 0;
    for (const Step& step : steps)
        largest = std::max(largest, AnalysisBlock(step, rate));
    std::vector<float> spectrum(static_cast<std::size_t>(largest / 2 + 1));
    std::vector<float> levels(kWindows);
    std::vector<float> thd(kWindows);
    std::vector<float> atA(steps.size());
    std::vector<float> atB(steps.size());
    LibSpectrum& spec = SharedSpectrum();
    spec.sampleRate = rate;

    int pos = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const int n = AnalysisBlock(steps[i], rate);
        const int length = steps[i].length;
        // The plan's own tone: the stored copy belongs to whichever test generated last.
        const float tone = steps[i].frequency;
        for (int w = 0; w < kWindows; ++w) {
            // Each window lies within its own step before its fade-out: one reaching back
            // would read the end of the previous tone, 30 dB louder, one reaching into the
            // fade-out its spread (an exact loop read -104 dB).
            const double centre = pos + (w + 0.5) * length / kWindows - n / 2;
            const int last = pos + length - FadeLength(steps[i]) - n;
            const int start = std::clamp(static_cast<int>(centre), pos, last);
            const WindowReading reading =
                ReadWindow(s.left + start, n, tone, thdMethod, spec, spectrum.data());
            const float fundamental = std::sqrt(reading.fundamentalPower);
            const double distortion = std::sqrt(reading.distortionPower);
            const double x = start + n / 2 - pos;
            const auto level =
                static_cast<float>(((length - x) * plan.levelFrom + x * kTopLevel) / length);
            if (w == kWindows - 1 &&
                !TonePresent(spectrum.data(), n, reading.fundamentalPower, level))
                return false;
            const float reference = relative ? fundamental : DbToAmplitude(level / g - 3.0f);
            levels[static_cast<std::size_t>(w)] = reference;
            thd[static_cast<std::size_t>(w)] =
                reference == 0.0f ? 0.0f : static_cast<float>(distortion / reference * 100.0);
        }
        atA[i] = AmplitudeToDb(ThdAtLevel(levels, thd, thresholds[0]) * 0.01f);
        atB[i] = AmplitudeToDb(ThdAtLevel(levels, thd, thresholds[1]) * 0.01f);
        pos += length;
    }
    for (std::size_t i = 0; i < steps.size(); ++i) {
        curves.frequencies[i] = steps[i].frequency;
        curves.left[i] = atA[i];
        curves.right[i] = atB[i];
    }
    curves.sampleRate = rate;
    return true;
}

}  // namespace testslib
