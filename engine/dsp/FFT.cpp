#include "engine/dsp/FFT.h"

#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/Level.h"
#include "platform/dsp/IppRealFft.h"

FFT SharedFft;

void ResetSharedFft()
{
    SharedFft.size = 0;
    SharedFft.sampleRate = 0.0f;
}

namespace {

[[maybe_unused]] bool IsPowerOfTwo(std::int64_t n)
{
    return n > 0 && (n & (n - 1)) == 0;
}

// w[k] = e^(-2 pi i k / n) for k = 0..count-1: rotation by e^(-2 pi i / n) from one value to
// the next, restarted from an exact cosine and sine every 64 values to bound the drift.
std::vector<FftComplex> Twiddles(int count, int n)
{
    std::vector<FftComplex> w(count);
    const double step = -2.0 * std::numbers::pi / n;
    const double cr = std::cos(step);
    const double ci = std::sin(step);
    for (int k = 0; k < count; ++k) {
        if (k % 64 == 0) {
            w[k] = {std::cos(step * k), std::sin(step * k)};
        } else {
            const FftComplex p = w[k - 1];
            w[k] = {p.re * cr - p.im * ci, p.re * ci + p.im * cr};
        }
    }
    return w;
}

void BitReverse(FftComplex* buf, int n)
{
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(buf[i], buf[j]);
    }
}

}  // namespace

void FFT::ComplexFft(FftComplex* buf)
{
    const int n = size;
    assert(IsPowerOfTwo(n));
    BitReverse(buf, n);
    const std::vector<FftComplex> w = Twiddles(n / 2, n);
    // Decimation in time: passes of span 2, 4, ..., n; the pass of span s uses the twiddles
    // e^(-2 pi i j / s) = w[j * n / s].
    for (int span = 2; span <= n; span *= 2) {
        const int half = span / 2;
        const int stride = n / span;
        for (int start = 0; start < n; start += span) {
            FftComplex* a = buf + start;
            FftComplex* b = a + half;
            for (int j = 0; j < half; ++j) {
                const FftComplex t = w[j * stride];
                const double br = b[j].re * t.re - b[j].im * t.im;
                const double bi = b[j].re * t.im + b[j].im * t.re;
                b[j] = {a[j].re - br, a[j].im - bi};
                a[j] = {a[j].re + br, a[j].im + bi};
            }
        }
    }
}

void FFT::RealFft(FftComplex* buf)
{
    const int n = size;
    assert(n >= 4 && IsPowerOfTwo(n));
    const int half = n / 2;
    // z[m] = x[2m] + i x[2m+1]; in place, as index m is written only after 2m and 2m+1 are read.
    for (int m = 0; m < half; ++m)
        buf[m] = {buf[2 * m].re, buf[2 * m + 1].re};
    size = half;
    ComplexFft(buf);
    size = n;

    const std::vector<FftComplex> w = Twiddles(n / 4 + 1, n);
    // X[k] = (Z[k] + conj Z[h-k]) / 2 - (i/2) w^k (Z[k] - conj Z[h-k]), h = n/2, computed for
    // k and h-k together so that both Z values are read before either is overwritten.
    auto split = [&](const FftComplex& zk, const FftComplex& zm, const FftComplex& wk) {
        const double er = (zk.re + zm.re) * 0.5;  // (Z[k] + conj Z[h-k]) / 2
        const double ei = (zk.im - zm.im) * 0.5;
        const double dr = (zk.re - zm.re) * 0.5;  // (Z[k] - conj Z[h-k]) / 2
        const double di = (zk.im + zm.im) * 0.5;
        const double pr = wk.re * dr - wk.im * di;  // w^k times that
        const double pi = wk.re * di + wk.im * dr;
        return FftComplex{er + pi, ei - pr};      // minus i times the product
    };
    for (int k = 1; k <= n / 4; ++k) {
        const FftComplex zk = buf[k];
        const FftComplex zm = buf[half - k];
        buf[k] = split(zk, zm, w[k]);
        if (half - k != k) {
            // w^(h-k) = -conj w^k
            buf[half - k] = split(zm, zk, FftComplex{-w[k].re, w[k].im});
        }
    }
    const FftComplex z0 = buf[0];
    buf[0] = {z0.re + z0.im, 0.0};
    buf[half] = {z0.re - z0.im, 0.0};
    for (int k = 1; k < half; ++k)
        buf[n - k] = {buf[k].re, -buf[k].im};
}

void FFT::AmplitudeSpectrum(FftComplex* buf, float* out)
{
    RealFft(buf);
    const double scale = 2.0 / size;
    for (int k = 0; k <= size / 2; ++k)
        out[k] = static_cast<float>(scale * std::sqrt(buf[k].re * buf[k].re + buf[k].im * buf[k].im));
}

void FFT::SpectrumToDb(float* spectrum) const
{
    for (int k = 0; k <= size / 2; ++k)
        spectrum[k] = AmplitudeToDb(spectrum[k]);
}
