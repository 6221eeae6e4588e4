// Intermodulation: two tones; everything but the two tones from 20 Hz up, relative to the
// whole signal.

#include <cmath>

#include "testslib/LibFixedTones.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr int kStart = 5000;
constexpr float kBeta = 14.0f;

// Band edges of the two tones, found on the left channel: F1 +- g and F2 +- g.
struct ToneEdges {
    float f1;
    float f2;
    float g;
    float hi;
};

// Adds the power below, between and above the two tones, leaving out a guard of g on either side
// of each. The bands assume f1 lies below f2; with tones closer than about 2g the middle band
// vanishes.
double ResidualPower(const float* bins, float rate, const ToneEdges& e)
{
    return static_cast<double>(DspBandPower(bins, kLongFft, e.f1 + e.g, e.f2 - e.g, rate)) +
           DspBandPower(bins, kLongFft, 20.0f, e.f1 - e.g, rate) +
           DspBandPower(bins, kLongFft, e.f2 + e.g, e.hi, rate);
}

struct ImdFigures {
    float imdNoise;
    float weighted;
};

ImdFigures MeasureChannel(std::vector<float>& spectrum, float rate, const ToneEdges& edges,
                          const std::vector<Complex>& gains)
{
    // The total must be taken before ApplyWeighting changes the spectrum in place, because both
    // percentages are relative to the unweighted signal.
    const float total =
        std::sqrt(DspBandPower(spectrum.data(), kLongFft, 0.0f, rate / 2.0f, rate));
    const auto residual = static_cast<float>(ResidualPower(spectrum.data(), rate, edges));
    ApplyWeighting(spectrum, gains);
    const auto weighted = static_cast<float>(ResidualPower(spectrum.data(), rate, edges));
    // A channel with no power reports 100 percent for both figures instead of dividing by zero.
    if (total == 0.0f)
        return {100.0f, 100.0f};
    return {std::sqrt(residual) / total * 100.0f, std::sqrt(weighted) / total * 100.0f};
}

}  // namespace

void ImdGenerate(SignalView& s, float f1, float f2, float level1Below, float level2Below)
{
    s.Select(2);
    SigZero(s, 0, s.count);
    // Levels arrive as positive dB below full scale: 6 becomes -6 dB, an amplitude of about 0.501.
    SigAddSine(s, 0, s.count, f1, -level1Below, 0.0f);
    SigAddSine(s, 0, s.count, f2, -level2Below, 0.0f);
    SigFadeIn(s, 0, 3000);
    SigFadeOut(s, s.count - 500, 500);
}

void ImdAnalyze(SignalView& s, ImdResult& result, float f1, float f2, int displaySize,
                bool limitTo20k)
{
    const float rate = s.sampleRate;
    // An offset left in place would enter the total, whose band starts at 0 Hz, and lower both
    // percentages.
    SigRemoveDc(s, 0, s.count);
    LibSpectrum& spec = SharedSpectrum();
    DisplaySpectra(s, *result.spectra, kStart, s.count - kThdSkip, displaySize, displaySize / 4,
                   kBeta);

    // The weighting gains and the peak searches below take their bin spacing from this rate.
    spec.sampleRate = rate;
    const std::vector<Complex> gains = LongWeightingGains();
    std::vector<float> left = LongSpectrum(s.left + kStart, kBeta);
    // The guard g is seven bins wide, about 5.1 Hz at 48000 Hz. The right channel reuses these
    // edges, so its tones are expected at the frequencies found on the left.
    const ToneEdges edges{DspFindPeakFrequency(spec, left.data(), f1, 0.02f, 0.0001f),
                          DspFindPeakFrequency(spec, left.data(), f2, 0.02f, 0.0001f),
                          static_cast<float>(rate * 7.0 / kLongFft),
                          limitTo20k ? 20000.0f : rate / 2.0f};
    const ImdFigures l = MeasureChannel(left, rate, edges, gains);
    std::vector<float> right = LongSpectrum(s.right + kStart, kBeta);
    const ImdFigures r = MeasureChannel(right, rate, edges, gains);
    result.imdNoiseLeft = l.imdNoise;
    result.imdNoiseRight = r.imdNoise;
    result.weightedLeft = l.weighted;
    result.weightedRight = r.weighted;
}

}  // namespace testslib
