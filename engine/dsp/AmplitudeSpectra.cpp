/*
 * Turns float samples into amplitude spectra by two routes. The single-block functions window a
 * complex buffer and pass it to AmplitudeSpectrum; AveragedSpectrum2 builds one real window, has
 * AccumulateFrames sum the spectra of overlapping or spaced frames, then divides by their number.
 * These entry points store the transform length in size first, because the windowing, transform
 * and dB steps read it there, and it stays set after the call.
 */
#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dsp/FFT.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"

namespace {

// Accumulates the frames of one channel into out (n/2+1 bins).
void AccumulateFrames(const FFT& fft, const float* samples, int frames, int hop,
                      const std::vector<float>& window, IppRealFft& transform, float* out)
{
    const int n = fft.size;
    // Aligned, so that the transform can read and write them directly.
    AlignedBuffer<double> frame(n);
    // The packed result is n/2 + 1 pairs of re and im: n = 8 gives 5 pairs, 10 doubles.
    AlignedBuffer<double> work(n + 2);
    if (!frame.data() || !work.data())
        throw std::bad_alloc();
    std::vector<float> spectrum(n / 2 + 1);
    for (int j = 0; j < frames; ++j) {
        const float* x = samples + static_cast<std::ptrdiff_t>(j) * hop;
        for (int i = 0; i < n; ++i)
            frame[i] = static_cast<double>(window[i]) * x[i];
        fft.IppAmplitudeSpectrum(frame.data(), spectrum.data(), transform, work.data());
        // Adds to out, so the caller must have zeroed it. Inner bins are magnitudes, so phase
        // differences between frames cannot cancel them.
        for (int k = 0; k <= n / 2; ++k)
            out[k] += spectrum[k];
    }
}

}  // namespace

void FFT::WindowedAmplitudeSpectrum(const float* in, float* out, int count, float beta, bool toDb)
{
    size = count;
    std::vector<FftComplex> buf(count);
    for (int i = 0; i < count; ++i)
        buf[i] = {in[i], 0.0};
    KaiserWindowComplex(buf.data(), beta);
    AmplitudeSpectrum(buf.data(), out);
    if (toDb)
        SpectrumToDb(out);
}

void FFT::WindowedAmplitudeSpectrum2(const float* inLeft, const float* inRight, float* outLeft,
                                     float* outRight, int count, float beta, bool toDb)
{
    size = count;
    std::vector<FftComplex> buf(count);
    const float* inputs[2] = {inLeft, inRight};
    float* outputs[2] = {outLeft, outRight};
    for (int c = 0; c < 2; ++c) {
        // Refilled for each channel, because the transform has overwritten buf with the previous
        // channel's spectrum.
        for (int i = 0; i < count; ++i)
            buf[i] = {inputs[c][i], 0.0};
        KaiserWindowComplex(buf.data(), beta);
        AmplitudeSpectrum(buf.data(), outputs[c]);
        if (toDb)
            SpectrumToDb(outputs[c]);
    }
}

void FFT::IppAmplitudeSpectrum(const double* frame, float* out, IppRealFft& fft,
                               double* work) const
{
    const int n = size;
    fft.Forward(frame, work);
    // Real input makes these two bins purely real, so the sign can be kept: a constant frame of
    // -0.5 with n = 8 sums to -4 and reads -0.5.
    out[0] = static_cast<float>(work[0] / n);
    out[n / 2] = static_cast<float>(work[n] / n);
    const double scale = 2.0 / n;
    int k = 1;
#if defined(__SSE2__)
    // Four bins at a time in vector registers: the same operations as the loop below, in the
    // same order (the square sum in double, its float square root, scaled in double).
    const __m128d scales = _mm_set1_pd(scale);
    const auto squareSums = [&](int bin) {
        const __m128d a = _mm_loadu_pd(work + 2 * bin);      // re, im of bin
        const __m128d b = _mm_loadu_pd(work + 2 * bin + 2);  // re, im of bin + 1
        const __m128d re = _mm_unpacklo_pd(a, b);
        const __m128d im = _mm_unpackhi_pd(a, b);
        return _mm_cvtpd_ps(_mm_add_pd(_mm_mul_pd(re, re), _mm_mul_pd(im, im)));
    };
    // Stops before a block would reach bin n/2, which is already set: with n = 16 one block covers
    // bins 1 to 4, and the scalar loop does 5 to 7.
    for (; k + 4 <= n / 2; k += 4) {
        const __m128 roots = _mm_sqrt_ps(_mm_movelh_ps(squareSums(k), squareSums(k + 2)));
        const __m128 low = _mm_cvtpd_ps(_mm_mul_pd(scales, _mm_cvtps_pd(roots)));
        const __m128 high = _mm_cvtpd_ps(_mm_mul_pd(scales, _mm_cvtps_pd(_mm_movehl_ps(roots, roots))));
        _mm_storeu_ps(out + k, _mm_movelh_ps(low, high));
    }
#endif
    for (; k < n / 2; ++k) {
        const double re = work[2 * k];
        const double im = work[2 * k + 1];
        const auto root = std::sqrt(static_cast<float>(re * re + im * im));
        out[k] = static_cast<float>(scale * root);
    }
}

void FFT::AveragedSpectrum2(const float* left, const float* right, int sampleCount, int hop,
                            float* outLeft, float* outRight, int n, float beta, bool toDb,
                            bool meanNormalised)
{
    assert(n >= 2 && hop > 0);
    size = n;
    IppRealFft transform;
    transform.Init(static_cast<std::uint32_t>(n));
    // Starts as ones because KaiserWindowReal multiplies in place, which leaves the window itself.
    // Its length equals size, so the normalisation reaches every point.
    std::vector<float> window(n, 1.0f);
    KaiserWindowReal(window.data(), n, beta, meanNormalised);

    const int bins = n / 2 + 1;
    std::fill(outLeft, outLeft + bins, 0.0f);
    std::fill(outRight, outRight + bins, 0.0f);
    // Fewer than n samples make no frame: the outputs stay 0.
    const int frames = sampleCount >= n ? (sampleCount - n) / hop + 1 : 0;
    // With 10 samples, n = 4 and hop = 2 there are 4 frames, starting at 0, 2, 4 and 6. The check
    // also avoids dividing by zero frames.
    if (frames > 0) {
        AccumulateFrames(*this, left, frames, hop, window, transform, outLeft);
        AccumulateFrames(*this, right, frames, hop, window, transform, outRight);
        const float scale = 1.0f / static_cast<float>(frames);
        for (int k = 0; k < bins; ++k) {
            outLeft[k] *= scale;
            outRight[k] *= scale;
        }
    }
    // Converted last, so the mean is of linear amplitudes: 1.0 and 0.0 average to 0.5, about -6
    // dB.
    if (toDb) {
        SpectrumToDb(outLeft);
        SpectrumToDb(outRight);
    }
}
