#include "testslib/LibFft.h"

#include <cassert>
#include <cmath>
#include <numbers>
#include <utility>

namespace testslib {

namespace {

[[maybe_unused]] bool IsPowerOfTwo(int n)  // asserts only
{
    return n > 0 && (n & (n - 1)) == 0;
}

void BitReverse(Complex* buf, int n)
{
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j ^= bit;
        if (i < j)
            std::swap(buf[i], buf[j]);
    }
}

// One butterfly pass over blocks of 2 * half points. The twiddle of position k is reached by
// k rotations by e^(-i pi / half), one per position, shared by all blocks of the pass.
void Pass(Complex* buf, int n, int half)
{
    const double angle = -std::numbers::pi / half;
    const double stepRe = std::cos(angle);
    const double stepIm = std::sin(angle);
    double wRe = 1.0;
    double wIm = 0.0;
    for (int k = 0; k < half; ++k) {
        for (int i = k; i < n; i += 2 * half) {
            Complex& a = buf[i];
            Complex& b = buf[i + half];
            const double tRe = wRe * b.re - wIm * b.im;
            const double tIm = wRe * b.im + wIm * b.re;
            b.re = a.re - tRe;
            b.im = a.im - tIm;
            a.re += tRe;
            a.im += tIm;
        }
        const double nextRe = wRe * stepRe - wIm * stepIm;
        wIm = wRe * stepIm + wIm * stepRe;
        wRe = nextRe;
    }
}

// The two spectrum values k and m = n/2 - k of a real signal from the packed half-size
// transform Z: X[k] = (Z[k] + conj Z[m]) / 2 - (i/2) e^(-2 pi i k / n) (Z[k] - conj Z[m]).
Complex SplitBin(const Complex& zk, const Complex& zm, int k, int n)
{
    const double angle = -2.0 * std::numbers::pi * k / n;
    const double wRe = std::cos(angle);
    const double wIm = std::sin(angle);
    const double sumRe = 0.5 * (zk.re + zm.re);
    const double sumIm = 0.5 * (zk.im - zm.im);
    const double difRe = 0.5 * (zk.re - zm.re);
    const double difIm = 0.5 * (zk.im + zm.im);
    // -i * w * dif
    const double prodRe = wRe * difRe - wIm * difIm;
    const double prodIm = wRe * difIm + wIm * difRe;
    return {sumRe + prodIm, sumIm - prodRe};
}

}  // namespace

void DspComplexFft(Complex* buf, int n)
{
    assert(IsPowerOfTwo(n));
    BitReverse(buf, n);
    for (int half = 1; half < n; half *= 2)
        Pass(buf, n, half);
}

void DspRealFft(Complex* buf, int n)
{
    assert(IsPowerOfTwo(n) && n >= 2);
    const int h = n / 2;
    // z[m] = x[2m] + i x[2m+1]; element m is written after elements 2m and 2m+1 were read.
    for (int m = 0; m < h; ++m)
        buf[m] = {buf[2 * m].re, buf[2 * m + 1].re};
    DspComplexFft(buf, h);

    const Complex z0 = buf[0];
    buf[0] = {z0.re + z0.im, 0.0};
    buf[h] = {z0.re - z0.im, 0.0};
    for (int k = 1; k <= h / 2; ++k) {
        const int m = h - k;
        const Complex zk = buf[k];
        const Complex zm = buf[m];
        buf[k] = SplitBin(zk, zm, k, n);
        if (m != k)
            buf[m] = SplitBin(zm, zk, m, n);
    }
    for (int k = 1; k < h; ++k)
        buf[n - k] = {buf[k].re, -buf[k].im};
}

void DspInverseRealFft(Complex* buf, int n)
{
    assert(IsPowerOfTwo(n) && n >= 2);
    const int h = n / 2;
    for (int k = 1; k < h; ++k)
        buf[n - k] = {buf[k].re, -buf[k].im};
    // The Hartley identity: with h[k] = Re C[k] + Im C[k] of the spectrum C of a real signal c,
    // Re + Im of the transform of h is n * c.
    for (int k = 0; k < n; ++k)
        buf[k].re += buf[k].im;
    DspRealFft(buf, n);
    const double scale = 1.0 / n;
    for (int k = 0; k < n; ++k)
        buf[k].re = (buf[k].re + buf[k].im) * scale;
}

}  // namespace testslib
