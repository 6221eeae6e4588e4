#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstddef>
#include <new>
#include <vector>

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
    AlignedBuffer<double> work(n + 2);
    if (!frame.data() || !work.data())
        throw std::bad_alloc();
    std::vector<float> spectrum(n / 2 + 1);
    for (int j = 0; j < frames; ++j) {
        const float* x = samples + static_cast<std::ptrdiff_t>(j) * hop;
        for (int i = 0; i < n; ++i)
            frame[i] = static_cast<double>(window[i]) * x[i];
        fft.IppAmplitudeSpectrum(frame.data(), spectrum.data(), transform, work.data());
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
    out[0] = static_cast<float>(work[0] / n);
    out[n / 2] = static_cast<float>(work[n] / n);
    const double scale = 2.0 / n;
    for (int k = 1; k < n / 2; ++k) {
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
    std::vector<float> window(n, 1.0f);
    KaiserWindowReal(window.data(), n, beta, meanNormalised);

    const int bins = n / 2 + 1;
    std::fill(outLeft, outLeft + bins, 0.0f);
    std::fill(outRight, outRight + bins, 0.0f);
    // Fewer than n samples make no frame: the outputs stay 0.
    const int frames = sampleCount >= n ? (sampleCount - n) / hop + 1 : 0;
    if (frames > 0) {
        AccumulateFrames(*this, left, frames, hop, window, transform, outLeft);
        AccumulateFrames(*this, right, frames, hop, window, transform, outRight);
        const float scale = 1.0f / static_cast<float>(frames);
        for (int k = 0; k < bins; ++k) {
            outLeft[k] *= scale;
            outRight[k] *= scale;
        }
    }
    if (toDb) {
        SpectrumToDb(outLeft);
        SpectrumToDb(outRight);
    }
}
