/*
 * Applies a Kaiser window to a block in place and rescales the block by the window's mean or RMS.
 * Each window function weights and sums in one pass and scales in a second, since the factor needs
 * the whole sum.
 */
#include <cassert>
#include <cmath>

#include "testslib/LibSpectrum.h"

namespace testslib {

namespace {

// Kaiser weight of point i of count (count >= 2), relative to the centre.
double KaiserWeight(int i, int count, double beta, double centre)
{
    // t runs from -1 to 1, so the end points weigh 1 / I0(beta).
    const double t = (2.0 * i - (count - 1)) / (count - 1);
    const double r = 1.0 - t * t;
    return DspBesselI0(beta * std::sqrt(r > 0.0 ? r : 0.0)) / centre;
}

}  // namespace

double DspBesselI0(double x)
{
    const double q = x / 2.0;
    double term = 1.0;
    double sum = 1.0;
    for (int k = 1; k < 50; ++k) {
        // term is (x/2)^k / k!, and the result sums its squares: x = 2 gives 1 + 1 + 1/4 + 1/36
        // and so on, about 2.28.
        term *= q / k;
        const double square = term * term;
        sum += square;
        if (square < 1e-10 * sum)
            break;
    }
    return sum;
}

void DspKaiserWindowComplex(Complex* buf, bool meanNormalised, double beta,
                            const LibSpectrum& spec)
{
    const int n = spec.N;
    assert(n >= 2);
    const double centre = DspBesselI0(beta);
    double s = 0.0;
    for (int i = 0; i < n; ++i) {
        const double w = KaiserWeight(i, n, beta, centre);
        buf[i].re *= w;
        s += meanNormalised ? w : w * w;
    }
    s /= n;
    const double factor = meanNormalised ? 1.0 / s : 1.0 / std::sqrt(s);
    for (int i = 0; i < n; ++i)
        buf[i].re *= factor;
}

void DspKaiserWindowReal(const LibSpectrum& spec, bool meanNormalised, double beta, int count,
                         float* buf)
{
    assert(count >= 2 && spec.N > 0);
    const double centre = DspBesselI0(beta);
    double s = 0.0;
    for (int i = 0; i < count; ++i) {
        const double w = KaiserWeight(i, count, beta, centre);
        buf[i] *= static_cast<float>(w);
        s += meanNormalised ? w : w * w;
    }
    // The sum covers count points but is divided by spec.N, so with count at half of N the
    // mean-normalising factor is twice what dividing by count would give.
    s /= spec.N;
    const auto factor = static_cast<float>(meanNormalised ? 1.0 / s : 1.0 / std::sqrt(s));
    for (int i = 0; i < spec.N; ++i)
        buf[i] *= factor;
}

}  // namespace testslib
