#include <cassert>
#include <cmath>
#include <numbers>

#include "engine/dsp/FFT.h"

double BesselI0(double x)
{
    const double q = x / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 50; ++k) {
        term *= q / k;
        const double square = term * term;
        sum += square;
        if (square < 1e-10 * sum)
            break;
    }
    return sum;
}

namespace {

// Kaiser weight at position t in [-1, 1]; g = 1 / I0(beta).
double KaiserWeight(double beta, double t, double g)
{
    return BesselI0(beta * std::sqrt(1.0 - t * t)) * g;
}

// Position of point i of a symmetric window of count points, -1 at the first, +1 at the last.
double WindowPosition(int i, int count)
{
    if (count < 2)
        return 0.0;
    return 2.0 * (i - (count - 1) / 2.0) / (count - 1);
}

// Scales count stored values to unit mean (mode kWindowUnitMean) or unit RMS.
void NormaliseWindow(float* w, int count, int mode)
{
    double sum = 0.0;
    for (int i = 0; i < count; ++i)
        sum += mode == kWindowUnitMean ? w[i] : static_cast<double>(w[i]) * w[i];
    double level = sum / count;
    if (mode != kWindowUnitMean)
        level = std::sqrt(level);
    const double factor = 1.0 / level;
    for (int i = 0; i < count; ++i)
        w[i] = static_cast<float>(w[i] * factor);
}

}  // namespace

void FFT::KaiserWindowComplex(FftComplex* buf, double beta) const
{
    const int n = size;
    assert(n >= 4);
    const int last = n - 1;
    const int h = last / 2;
    const double g = 1.0 / BesselI0(beta);
    double sumSquares = 0.0;
    for (int i = 0; i < h; ++i) {
        const double t = 2.0 * (i - h) / (n - 2);
        const double w = KaiserWeight(beta, t, g);
        buf[i].re *= w;
        buf[last - 1 - i].re *= w;
        sumSquares += w * w;
    }
    const double factor = 1.0 / std::sqrt(sumSquares / h);
    for (int i = 0; i < last; ++i)
        buf[i].re *= factor;
    buf[last].re = 0.0;
}

void FFT::KaiserWindowReal(float* buf, int count, double beta, bool meanNormalised) const
{
    const double g = 1.0 / BesselI0(beta);
    double sum = 0.0;
    for (int i = 0; i < count; ++i) {
        const double w = KaiserWeight(beta, WindowPosition(i, count), g);
        buf[i] *= static_cast<float>(w);
        sum += meanNormalised ? w : w * w;
    }
    sum /= size;
    const auto factor = static_cast<float>(meanNormalised ? 1.0 / sum : 1.0 / std::sqrt(sum));
    // The sum is taken over count points but divided by size; the factor reaches only the
    // points that exist in both.
    const int scaled = count < size ? count : size;
    for (int i = 0; i < scaled; ++i)
        buf[i] *= factor;
}

void MakeKaiserWindow(float* out, int count, float beta, int mode)
{
    const double g = 1.0 / BesselI0(beta);
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(KaiserWeight(beta, WindowPosition(i, count), g));
    NormaliseWindow(out, count, mode);
}

void CosineWindow(float* out, int count, float a, int mode)
{
    const double step = 2.0 * std::numbers::pi / count;
    for (int i = 0; i < count; ++i)
        out[i] = static_cast<float>(a - (1.0 - a) * std::cos(step * (i + 0.5)));
    NormaliseWindow(out, count, mode);
}

int ScaleHalfSpectrum(float* spectrum, int n)
{
    const float factor = 2.0f / static_cast<float>(n);
    for (int k = 0; k <= n / 2; ++k)
        spectrum[k] *= factor;
    return n / 2;
}
