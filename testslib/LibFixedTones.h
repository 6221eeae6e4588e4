#pragma once
// Pieces shared by the fixed-signal analyses (dynamic range, THD, IMD, noise): the 65536-point
// spectrum of one channel and its A-weighting.

#include <vector>

#include "testslib/LibFft.h"
#include "testslib/LibSignal.h"
#include "testslib/Tests.h"

namespace testslib {

struct DcPercent {
    float left;
    float right;
};

// Each channel's mean over [start, start + n) in percent of full scale, then removed from the
// whole channel.
DcPercent MeasureAndRemoveDc(SignalView& s, int start, int n);

// The display spectra: both channels averaged from sample start over n samples in frames of
// displaySize with the given hop, unit-mean Kaiser window, in dB.
void DisplaySpectra(const SignalView& s, SpectrumPair& out, int start, int n, int displaySize,
                    int hop, float beta);

// Linear, RMS-normalised Kaiser spectrum of 65536 samples from `from` (32769 bins); sets the
// shared transform size to 65536.
std::vector<float> LongSpectrum(const float* from, float beta);

// The A-weighting gains of the 32769 bins of a 65536-point transform at the shared sample
// rate.
std::vector<Complex> LongWeightingGains();

// Every bin times the real part of its gain.
void ApplyWeighting(std::vector<float>& spectrum, const std::vector<Complex>& gains);

}  // namespace testslib
