/*
 * Computes one-sided amplitude spectra, of a single block or as the mean over frames taken hop
 * samples apart. Samples go into a complex buffer, are multiplied by a Kaiser window, transformed
 * in place and scaled, with dB as an optional last step. The transform size travels in the
 * LibSpectrum passed along: the two windowed routines set N first, the steps they call read it,
 * and the record keeps it afterwards.
 */
#include <cassert>
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "testslib/LibLevel.h"
#include "testslib/LibSpectrum.h"

namespace testslib {

namespace {

LibSpectrum sharedSpectrum;

}  // namespace

LibSpectrum& SharedSpectrum()
{
    return sharedSpectrum;
}

void DspMagnitudeSpectrum(const LibSpectrum& spec, Complex* buf, float* out)
{
    const int n = spec.N;
    DspRealFft(buf, n);
    const int h = n / 2;
    out[0] = static_cast<float>(buf[0].re / n);
    out[h] = static_cast<float>(buf[h].re / n);
    // A real signal splits each inner bin's amplitude between k and its mirror N - k, hence the
    // factor 2; bins 0 and N/2 have no mirror. With N = 8, a unit sine on bin 1 gives |X| = 4 and
    // reads 2/8 * 4 = 1.
    const double scale = 2.0 / n;
    for (int k = 1; k < h; ++k)
        out[k] = static_cast<float>(scale * std::hypot(buf[k].re, buf[k].im));
}

void DspSpectrumToDb(float* spectrum, const LibSpectrum& spec)
{
    for (int k = 0; k <= spec.N / 2; ++k)
        spectrum[k] = AmplitudeToDb(spectrum[k]);
}

void DspWindowedSpectrum(int count, const float* in, LibSpectrum& spec, float* out, float beta,
                         bool toDb, bool meanNormalised)
{
    spec.N = count;
    std::vector<Complex> buf(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
        buf[static_cast<std::size_t>(i)] = {in[i], 0.0};
    DspKaiserWindowComplex(buf.data(), meanNormalised, beta, spec);
    DspMagnitudeSpectrum(spec, buf.data(), out);
    if (toDb)
        DspSpectrumToDb(out, spec);
}

void DspAveragedSpectrum(LibSpectrum& spec, const float* left, const float* right,
                         int sampleCount, int hop, float* outLeft, float* outRight, int n,
                         float beta, bool toDb, bool meanNormalised)
{
    assert(hop > 0);
    spec.N = n;
    const auto size = static_cast<std::size_t>(n);
    // Starts as ones, so the multiplying window routine leaves the window itself here, computed
    // once for all frames.
    std::vector<float> window(size, 1.0f);
    DspKaiserWindowReal(spec, meanNormalised, beta, n, window.data());
    const int bins = n / 2 + 1;
    for (int k = 0; k < bins; ++k) {
        outLeft[k] = 0.0f;
        outRight[k] = 0.0f;
    }
    // The caller's count may be short of one frame: then there is no frame to read.
    const int frames = sampleCount < n ? 0 : (sampleCount - n) / hop + 1;
    std::vector<Complex> buf(size);
    std::vector<float> spectrum(static_cast<std::size_t>(bins));
    for (const auto& [in, out] : {std::pair{left, outLeft}, std::pair{right, outRight}}) {
        // With sampleCount 10, n 4 and hop 3 there are 3 frames, starting at 0, 3 and 6; a tail
        // too short for another frame is left out.
        for (int j = 0; j < frames; ++j) {
            const float* frame = in + static_cast<std::ptrdiff_t>(j) * hop;
            for (std::size_t i = 0; i < size; ++i)
                buf[i] = {static_cast<double>(window[i]) * frame[i], 0.0};
            DspMagnitudeSpectrum(spec, buf.data(), spectrum.data());
            for (int k = 0; k < bins; ++k)
                out[k] += spectrum[static_cast<std::size_t>(k)];
        }
    }
    if (frames > 0) {
        const float scale = 1.0f / static_cast<float>(frames);
        for (int k = 0; k < bins; ++k) {
            outLeft[k] *= scale;
            outRight[k] *= scale;
        }
    }
    // Converted only after averaging: the result is the dB of the mean amplitude, not the mean of
    // dB values.
    if (toDb) {
        DspSpectrumToDb(outLeft, spec);
        DspSpectrumToDb(outRight, spec);
    }
}

}  // namespace testslib
