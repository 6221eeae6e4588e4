// Noise: silence played; RMS noise, A-weighted noise, peak and DC of what comes back.

#include <cmath>

#include "testslib/LibFixedTones.h"
#include "testslib/LibLevel.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr int kStart = 3000;
constexpr float kBeta = 4.0f;

}  // namespace

void NsGenerate(SignalView& s)
{
    SigZero(s, 0, s.count);
}

void NsAnalyze(SignalView& s, NoiseResult& result, int displaySize, bool limitTo20k)
{
    const int n = s.count - kNoiseSkip;
    const float rate = s.sampleRate;
    // The offset is measured and removed first, so the peaks and noise levels below exclude it.
    const DcPercent dc = MeasureAndRemoveDc(s, kStart, n);
    result.dcLeft = dc.left;
    result.dcRight = dc.right;

    LibSpectrum& spec = SharedSpectrum();
    DisplaySpectra(s, *result.spectra, kStart, n, displaySize, displaySize / 2, kBeta);
    // SigPeakDb reads the channel selected last, so each side needs its own Select.
    s.Select(0);
    result.peakLeft = SigPeakDb(s, kStart, n);
    s.Select(1);
    result.peakRight = SigPeakDb(s, kStart, n);

    // LongWeightingGains works at the shared sample rate, so the rate must be set first.
    spec.sampleRate = rate;
    const std::vector<Complex> gains = LongWeightingGains();
    const float lo = limitTo20k ? 20.0f : 0.0f;
    const float hi = limitTo20k ? 20000.0f : rate / 2.0f;
    // Band power is half the squared amplitude, so its square root is an RMS value: a sine of
    // amplitude 1 in the band reads about -3 dB.
    const auto level = [&](const std::vector<float>& spectrum) {
        return AmplitudeToDb(std::sqrt(DspBandPower(spectrum.data(), kLongFft, lo, hi, rate)));
    };
    std::vector<float> left = LongSpectrum(s.left + kStart, kBeta);
    std::vector<float> right = LongSpectrum(s.right + kStart, kBeta);
    result.noiseLeft = level(left);
    result.noiseRight = level(right);
    // Weighting overwrites the spectra, so the plain levels have to be read before this point.
    ApplyWeighting(left, gains);
    ApplyWeighting(right, gains);
    result.weightedLeft = level(left);
    result.weightedRight = level(right);
}

}  // namespace testslib
