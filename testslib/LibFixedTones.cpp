/*
 * Holds steps of the fixed-tone analyses: DC is measured and removed, then averaged display
 * spectra and single 65536-point spectra are computed through the one SharedSpectrum object.
 */
#include "testslib/LibFixedTones.h"

#include <cassert>

#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

DcPercent MeasureAndRemoveDc(SignalView& s, int start, int n)
{
    // Both means are taken before SigRemoveDc changes the samples; a mean of 0.01 is returned as 1
    // percent.
    s.Select(0);
    const float left = SigMean(s, start, n) * 100.0f;
    s.Select(1);
    const float right = SigMean(s, start, n) * 100.0f;
    SigRemoveDc(s, start, n);
    return {left, right};
}

void DisplaySpectra(const SignalView& s, SpectrumPair& out, int start, int n, int displaySize,
                    int hop, float beta)
{
    DspAveragedSpectrum(SharedSpectrum(), s.left + start, s.right + start, n, hop, out.left,
                        out.right, displaySize, beta, true, true);
}

std::vector<float> LongSpectrum(const float* from, float beta)
{
    std::vector<float> spectrum(kLongFft / 2 + 1);
    DspWindowedSpectrum(kLongFft, from, SharedSpectrum(), spectrum.data(), beta, false, false);
    return spectrum;
}

std::vector<Complex> LongWeightingGains()
{
    std::vector<Complex> gains(kLongFft / 2 + 1);
    // No rate is passed here; DrAnalyze sets the shared object's sampleRate before it asks for the
    // gains.
    DspWeightingGains(SharedSpectrum(), gains.data(), kLongFft);
    return gains;
}

void ApplyWeighting(std::vector<float>& spectrum, const std::vector<Complex>& gains)
{
    assert(spectrum.size() == gains.size());
    // Only the spectrum's size bounds the loop, so gains must be as long; LongSpectrum and
    // LongWeightingGains both give 32769 bins.
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] = static_cast<float>(spectrum[k] * gains[k].re);
}

}  // namespace testslib
