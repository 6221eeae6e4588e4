#pragma once
// Read-outs of amplitude spectra: band power, interpolated values, the peak search, and the
// A-weighting curve.

#include "testslib/LibFft.h"
#include "testslib/LibSpectrum.h"

namespace testslib {

// Half the sum of squared amplitudes of the bins trunc(N fLo / rate) .. trunc(N fHi / rate)
// (limited to N/2); DC and Nyquist count twice when the band reaches them. A sinusoid of
// amplitude A inside the band gives about A^2 / 2. A band starting below 0 Hz starts at DC.
float DspBandPower(const float* spectrum, int n, float fLo, float fHi, float sampleRate);

// The spectrum's value at f: bin 0 below 0 Hz, bin N/2 beyond sampleRate/2, the bin itself at
// bins 0, 1, N/2-1 and N/2, else the Lagrange cubic through the four bins around f.
float DspSpectrumAt(const LibSpectrum& spec, const float* spectrum, float f);

// The largest interpolated value, probing from f (1 - relWidth) in factors of (1 + step) while
// below f (1 + relWidth), and the frequency where it lies (f itself when no probe beats it).
float DspFindPeakLevel(const LibSpectrum& spec, const float* spectrum, float f, float relWidth,
                       float step);
float DspFindPeakFrequency(const LibSpectrum& spec, const float* spectrum, float f,
                           float relWidth, float step);

// A-weighting level in dB at f from the 17-point breakpoint table.
float DspWeightingCurve(float f);

// out[i] = (10^(level/20), 0) for bins i = 0..n/2 at spec.sampleRate.
void DspWeightingGains(const LibSpectrum& spec, Complex* out, int n);

}  // namespace testslib
