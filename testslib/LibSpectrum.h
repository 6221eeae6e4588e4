#pragma once
// Amplitude spectra and Kaiser windows on the library's transform. An amplitude spectrum of a
// size-N transform has N/2+1 floats, bin k at k * sampleRate / N Hz.

#include <cstdint>

#include "testslib/LibFft.h"

namespace testslib {

// Transform size and sample rate that the spectrum routines read. The analysers set both in
// the process-wide record (SharedSpectrum) before they use it; it keeps the values of the
// last analysis. The MLS analysis uses a record of its own.
struct LibSpectrum {
    std::int32_t N = 0;
    float sampleRate = 0.0f;
};

LibSpectrum& SharedSpectrum();

// I0(x) by its power series: terms ((x/2)^k / k!)^2, stopping after the first term below
// 1e-10 of the sum, at most 50 terms (so very large x come out too small, as in the program).
double DspBesselI0(double x);

// Kaiser window on the real parts of spec.N elements, normalised over spec.N values: to unit
// mean when meanNormalised, else to unit RMS. The window spans all N points.
void DspKaiserWindowComplex(Complex* buf, bool meanNormalised, double beta,
                            const LibSpectrum& spec);

// Kaiser window of count points multiplied into buf, then all spec.N values of buf multiplied
// by the normalisation factor computed over spec.N (not count). buf holds max(count, N).
void DspKaiserWindowReal(const LibSpectrum& spec, bool meanNormalised, double beta, int count,
                         float* buf);

// DspRealFft of spec.N points, then out[0] = Re X[0] / N and out[N/2] = Re X[N/2] / N (both
// signed) and out[k] = (2/N) |X[k]| between them.
void DspMagnitudeSpectrum(const LibSpectrum& spec, Complex* buf, float* out);

// Bins 0..N/2 to dB in place.
void DspSpectrumToDb(float* spectrum, const LibSpectrum& spec);

// spec.N := count; Kaiser-windowed amplitude spectrum of in[0..count-1] into out[count/2+1].
void DspWindowedSpectrum(int count, const float* in, LibSpectrum& spec, float* out, float beta,
                         bool toDb, bool meanNormalised);

// spec.N := n; mean amplitude spectrum of the frames j * hop .. j * hop + n - 1 of each
// channel, (sampleCount - n) / hop + 1 of them, into outLeft and outRight (n/2+1 each).
// Fewer than n samples give no frame and all-zero spectra (-400 dB with toDb).
void DspAveragedSpectrum(LibSpectrum& spec, const float* left, const float* right,
                         int sampleCount, int hop, float* outLeft, float* outRight, int n,
                         float beta, bool toDb, bool meanNormalised);

}  // namespace testslib
