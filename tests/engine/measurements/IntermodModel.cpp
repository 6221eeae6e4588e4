/*
 * Expands a polynomial of two cosines term by term into a map keyed by the integer pair (p, q), so
 * that what the powers give to one product adds up with its signs before the absolute value is
 * taken. Frequencies are folded only afterwards, so two products that fold onto one frequency stay
 * two lines. InBand and NoiseShare take their bins from the same BandBins and so agree on where a
 * band ends. The squared weights passed to NoiseShare and WeightAt must come from SquaredWeights
 * for the same n and rate.
 */
#include "tests/engine/measurements/IntermodModel.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include "core/AudioFormat.h"
#include "engine/dsp/FFT.h"

namespace intermod {

namespace {

double Binomial(int n, int k)
{
    double r = 1.0;
    // After step i, r is C(n - k + i, i), a whole number, so the division leaves no remainder:
    // C(4, 2) goes 3, then 3 * 4 / 2 = 6.
    for (int i = 1; i <= k; ++i)
        r = r * (n - k + i) / i;
    return r;
}

// cos(p a + q b) and cos(-p a - q b) are one line: p > 0, or p = 0 and q >= 0.
std::pair<int, int> Canonical(int p, int q)
{
    if (p < 0 || (p == 0 && q < 0))
        return {-p, -q};
    return {p, q};
}

double Fold(double f, double rate)
{
    // At a rate of 48000, 50000 Hz comes back as 2000 and 30000 Hz as 18000.
    f = std::fmod(std::fabs(f), rate);
    return f > rate / 2 ? rate - f : f;
}

}  // namespace

std::vector<Line> PolynomialLines(const std::vector<double>& poly, double gain, double a,
                                  double f1, double b, double f2, double rate)
{
    std::map<std::pair<int, int>, double> lines;
    for (int k = 1; k <= static_cast<int>(poly.size()) + 1; ++k) {
        const double ck = k == 1 ? 1.0 : poly[static_cast<std::size_t>(k - 2)];
        for (int m = 0; m <= k; ++m) {
            const int n = k - m;
            // C(k, m) A^m B^n cos^m cos^n, cos^m x = 2^-m sum_j C(m, j) cos((m - 2j) x).
            const double power = ck * Binomial(k, m) * std::pow(a, m) * std::pow(b, n) *
                                 std::ldexp(1.0, -m - n);
            for (int j = 0; j <= m; ++j) {
                for (int l = 0; l <= n; ++l) {
                    const double c = power * Binomial(m, j) * Binomial(n, l) / 2;
                    const int p = m - 2 * j;
                    const int q = n - 2 * l;
                    // cos x cos y = (cos(x + y) + cos(x - y)) / 2 gives two lines. With k = m = 2
                    // both have the key (2, 0), and j = 0 and j = 2 together put a2 A^2 / 2 there.
                    lines[Canonical(p, q)] += c;
                    lines[Canonical(p, -q)] += c;
                }
            }
        }
    }
    std::vector<Line> out;
    for (const auto& [pq, amplitude] : lines) {
        if ((pq.first == 0 && pq.second == 0) || amplitude == 0.0)
            continue;
        out.push_back({Fold(pq.first * f1 + pq.second * f2, rate), std::fabs(gain * amplitude)});
    }
    return out;
}

std::vector<double> SquaredWeights(int n, double rate, bool weighted)
{
    std::vector<double> w2(static_cast<std::size_t>(n / 2 + 1), 1.0);
    if (!weighted)
        return w2;
    FFT fft;
    fft.sampleRate = static_cast<float>(rate);
    fft.size = n;
    std::vector<FftComplex> w(static_cast<std::size_t>(n / 2 + 1));
    fft.BuildWeightingCurve(w.data(), n);
    for (std::size_t k = 0; k < w.size(); ++k)
        w2[k] = w[k].re * w[k].re;
    return w2;
}

namespace {

// The bins BandPower(lo, hi) counts: trunc(n lo / rate) .. trunc(n hi / rate + 1) - 1, within
// 0 .. n/2.
std::pair<int, int> BandBins(int n, double rate, double lo, double hi)
{
    auto bin = [&](double f, double extra) {
        const double x = n * f / rate + extra;
        return x <= 0 ? 0 : std::min(static_cast<int>(x), n / 2 + 1);
    };
    // The end is exclusive, hence the added 1: n = 1024 at 48000 Hz with 20 .. 20000 Hz gives 0
    // and 427, so bins 0 .. 426.
    return {bin(lo, 0.0), bin(hi, 1.0)};
}

}  // namespace

double NoiseShare(int n, double rate, double lo, double hi, const std::vector<double>& w2)
{
    const auto [from, to] = BandBins(n, rate, lo, hi);
    const int nyquist = n / 2;
    double sum = 0.0;
    for (int k = from; k < to; ++k)
        sum += w2[static_cast<std::size_t>(k)] * ((k == 0 || k == nyquist) ? 2.0 : 1.0);
    if (to == nyquist + 1 && from <= nyquist)
        sum += w2[static_cast<std::size_t>(nyquist)];
    return sum / (n / 2);
}

bool InBand(int n, double rate, double lo, double hi, double f)
{
    const auto [from, to] = BandBins(n, rate, lo, hi);
    const double bin = n * f / rate;
    return bin >= from && bin < to;
}

double WeightAt(const std::vector<double>& w2, int n, double rate, double f)
{
    const auto k = static_cast<std::size_t>(std::lround(n * f / rate));
    return w2[std::min(k, w2.size() - 1)];
}

double QuantisationNoisePower(int formatCode, double gain)
{
    if (formatCode == kFormatFloat32)
        return 0.0;
    // Full scale is 1, so 16 bits give a step of 2^-15.
    const double lsb = std::ldexp(1.0, -(formatCode - 1));
    // The signal's triangular dither (1/6 LSB^2) through the gain, and the device's dithered
    // rounding (1/12 + 1/6 LSB^2).
    return gain * gain * lsb * lsb / 6 + lsb * lsb / 4;
}

}  // namespace intermod
