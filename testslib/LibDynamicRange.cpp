// Dynamic range: a 1000 Hz tone at -60 dB; everything but the tone, relative to full scale.

#include <cmath>

#include "testslib/LibFixedTones.h"
#include "testslib/LibLevel.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr int kStart = 3000;
constexpr float kBeta = 9.0f;

struct Band {
    float lo;
    float hi;
};

// The amplitude of everything in [lo, hi] except the tone's +-5 bins around F.
float Residual(const std::vector<float>& spectrum, float rate, Band band, float f, float g)
{
    const auto power = static_cast<float>(
        static_cast<double>(DspBandPower(spectrum.data(), kLongFft, band.lo, f - g, rate)) +
        DspBandPower(spectrum.data(), kLongFft, f + g, band.hi, rate));
    return std::sqrt(power);
}

}  // namespace

void DrGenerate(SignalView& s)
{
    s.Select(2);
    SigZero(s, 0, s.count);
    SigAddSine(s, 0, s.count, 1000.0f, -60.0f, 0.0f);
}

void DrAnalyze(SignalView& s, DrResult& result, int displaySize, bool limitTo20k)
{
    const int n = s.count - kNoiseSkip;
    const float rate = s.sampleRate;
    const DcPercent dc = MeasureAndRemoveDc(s, kStart, n);
    result.dcLeft = dc.left;
    result.dcRight = dc.right;

    LibSpectrum& spec = SharedSpectrum();
    DisplaySpectra(s, *result.spectra, kStart, n, displaySize, displaySize / 4, kBeta);

    spec.sampleRate = rate;
    const std::vector<Complex> gains = LongWeightingGains();
    const auto g = static_cast<float>(rate * 5.0 / kLongFft);
    const Band band = limitTo20k ? Band{20.0f, 20000.0f} : Band{0.0f, rate / 2.0f};

    // The tone is found once, near 1000 Hz on the left channel; both channels use its edges.
    std::vector<float> left = LongSpectrum(s.left + kStart, kBeta);
    const float f = DspFindPeakFrequency(spec, left.data(), 1000.0f, 0.05f, 0.0001f);
    std::vector<float> right = LongSpectrum(s.right + kStart, kBeta);

    result.dynamicRangeLeft = -AmplitudeToDb(Residual(left, rate, band, f, g));
    result.dynamicRangeRight = -AmplitudeToDb(Residual(right, rate, band, f, g));
    ApplyWeighting(left, gains);
    ApplyWeighting(right, gains);
    result.weightedLeft = -AmplitudeToDb(Residual(left, rate, band, f, g));
    result.weightedRight = -AmplitudeToDb(Residual(right, rate, band, f, g));
}

}  // namespace testslib
