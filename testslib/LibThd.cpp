// THD: one sine; harmonics 2..19, THD+N and A-weighted THD+N relative to the whole signal.

#include <algorithm>
#include <cmath>

#include "testslib/LibFixedTones.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

// Lies 2000 samples past the end of the 3000-sample fade-in that ThdGenerate applies.
constexpr int kStart = 5000;
constexpr float kBeta = 16.0f;

// The first upward zero crossing (x[i] < 0, x[i+1] >= 0) of the left channel in
// [from, from + length), else the first index at or beyond the window's end.
int UpwardCrossing(const SignalView& s, double from, double length)
{
    const double end = from + length;
    // A short recording can make from negative; clamping as a double also keeps the conversion to
    // int in range.
    int i = static_cast<int>(std::clamp(from, 0.0, static_cast<double>(s.count)));
    for (; i < end && i + 1 < s.count; ++i) {
        if (s.left[i] < 0.0f && s.left[i + 1] >= 0.0f)
            return i;
    }
    // No crossing found, as in a silent channel: a window from 5000 of length 1102.5 ends at
    // 6102.5 and gives 6103, cut to count.
    return static_cast<int>(std::clamp(std::ceil(end), 0.0, static_cast<double>(s.count)));
}

struct ThdFigures {
    float thd;
    float thdNoise;
    float weightedThdNoise;
};

ThdFigures MeasureChannel(const float* channel, float rate, float f0, bool limitTo20k,
                          const std::vector<Complex>& gains)
{
    const LibSpectrum& spec = SharedSpectrum();
    std::vector<float> spectrum = LongSpectrum(channel + kStart, kBeta);
    const float* bins = spectrum.data();
    // Width of one bin in Hz: 48000 / 65536 is about 0.73, so a harmonic's band of 3.5 bins either
    // side reaches about 2.6 Hz each way.
    const float bw = rate / static_cast<float>(kLongFft);
    const float f = DspFindPeakFrequency(spec, bins, f0, 0.05f, 0.0001f);
    const float total = std::sqrt(DspBandPower(bins, kLongFft, 0.0f, rate / 2.0f, rate));

    double harmonics = 0.0;
    for (int j = 2; j <= 19; ++j) {
        // Searched around the multiple of the nominal f0, not of the measured f, so an error in f
        // is not multiplied by j.
        const float fj = DspFindPeakFrequency(spec, bins, static_cast<float>(j) * f0, 0.02f,
                                              0.0001f);
        harmonics += DspBandPower(bins, kLongFft, fj - 3.5f * bw, fj + 3.5f * bw, rate);
    }

    const float lo = limitTo20k ? 20.0f : 0.0f;
    const float hi = limitTo20k ? 20000.0f : rate / 2.0f;
    // Everything in the range except 7 bins either side of the fundamental, so the harmonics count
    // as well as the noise. At 48000 Hz a 1000 Hz tone leaves out about 994.9 to 1005.1 Hz.
    const auto residualPower = [&](const float* b) {
        return static_cast<double>(DspBandPower(b, kLongFft, lo, f - 7.0f * bw, rate)) +
               DspBandPower(b, kLongFft, f + 7.0f * bw, hi, rate);
    };
    const double residual = residualPower(bins);
    // Overwrites the spectrum that bins points to, so total, harmonics and the unweighted residual
    // must be taken before this. The weighted figure is still relative to the unweighted total.
    ApplyWeighting(spectrum, gains);
    const double weighted = residualPower(spectrum.data());

    // A channel without any power reports 100 % instead of dividing by zero.
    if (total == 0.0f)
        return {100.0f, 100.0f, 100.0f};
    // The sums are powers and total is already a root: harmonics of 0.0001 against a total of 1
    // give 1 %.
    return {static_cast<float>(std::sqrt(harmonics) / total * 100.0),
            static_cast<float>(std::sqrt(residual) / total * 100.0),
            static_cast<float>(std::sqrt(weighted) / total * 100.0)};
}

}  // namespace

void ThdGenerate(SignalView& s, float frequency, float levelBelowFullScale)
{
    // Mode 2 must be set first, or SigAddSine would write the tone to the selected channel only.
    s.Select(2);
    SigZero(s, 0, s.count);
    SigAddSine(s, 0, s.count, frequency, -levelBelowFullScale, 0.0f);
    SigFadeIn(s, 0, 3000);
    SigFadeOut(s, s.count - 500, 500);
}

void ThdAnalyze(SignalView& s, ThdResult& result, float frequency, int displaySize,
                bool limitTo20k)
{
    const float rate = s.sampleRate;
    // DC over whole periods of the tone.
    const int first = UpwardCrossing(s, kStart, 0.025 * rate);
    // Both ends are upward crossings, so the tone's own contribution to the mean cancels. They are
    // sought in the left channel, but the span serves both.
    const int last = UpwardCrossing(s, std::trunc(s.count - 0.1 * rate), 0.025 * rate);
    SigRemoveDc(s, first, last - first);

    const int n = s.count - kThdSkip;
    LibSpectrum& spec = SharedSpectrum();
    DisplaySpectra(s, *result.spectra, kStart, n, displaySize, displaySize / 4, kBeta);

    // MeasureChannel takes the size and rate for its peak search from this shared record, so both
    // must match the long transform before it runs.
    spec.sampleRate = rate;
    spec.N = kLongFft;
    const std::vector<Complex> gains = LongWeightingGains();
    const ThdFigures left = MeasureChannel(s.left, rate, frequency, limitTo20k, gains);
    const ThdFigures right = MeasureChannel(s.right, rate, frequency, limitTo20k, gains);
    result.thdLeft = left.thd;
    result.thdRight = right.thd;
    result.thdNoiseLeft = left.thdNoise;
    result.thdNoiseRight = right.thdNoise;
    result.weightedThdNoiseLeft = left.weightedThdNoise;
    result.weightedThdNoiseRight = right.weightedThdNoise;
}

}  // namespace testslib
