#pragma once
// Simple simulated chains for the signal-library tests: each changes a channel the way a
// device under test would, with an effect whose figures are known from first principles.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

namespace testslib_test {

using Channel = std::vector<float>;

struct Stereo {
    Channel left;
    Channel right;

    explicit Stereo(int count) : left(static_cast<std::size_t>(count)),
        right(static_cast<std::size_t>(count))
    {
    }
    int Count() const { return static_cast<int>(left.size()); }
};

inline void Gain(Channel& x, double gain)
{
    for (float& v : x)
        v = static_cast<float>(v * gain);
}

// Adds a sine of the given amplitude, phase 0 at sample 0.
inline void AddTone(Channel& x, double frequency, double amplitude, double rate)
{
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    for (std::size_t i = 0; i < x.size(); ++i)
        x[i] = static_cast<float>(x[i] + amplitude * std::sin(w * static_cast<double>(i)));
}

// Adds Gaussian white noise of the given RMS from a fixed seed.
inline void AddNoise(Channel& x, double rms, std::uint32_t seed)
{
    std::mt19937 engine(seed);
    std::normal_distribution<double> normal(0.0, rms);
    for (float& v : x)
        v = static_cast<float>(v + normal(engine));
}

inline void AddDc(Channel& x, double dc)
{
    for (float& v : x)
        v = static_cast<float>(v + dc);
}

// y[n] = sum taps[k] x[n - k], zero before the start.
inline Channel Fir(const Channel& x, const std::vector<double>& taps)
{
    Channel y(x.size());
    for (std::size_t n = 0; n < x.size(); ++n) {
        double sum = 0.0;
        for (std::size_t k = 0; k < taps.size() && k <= n; ++k)
            sum += taps[k] * x[n - k];
        y[n] = static_cast<float>(sum);
    }
    return y;
}

// y = x + k x^2: a second-order nonlinearity. A sine of amplitude A gains a second harmonic of
// amplitude k A^2 / 2 (and a DC offset of the same size).
inline void SquareLaw(Channel& x, double k)
{
    for (float& v : x)
        v = static_cast<float>(v + k * static_cast<double>(v) * v);
}

inline double Db(double amplitude)
{
    return 20.0 * std::log10(amplitude);
}

inline double Rms(const Channel& x, std::size_t from, std::size_t to)
{
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// The level at which a unit-RMS Kaiser window of n points reads a sinusoid of amplitude 1:
// its coherent gain mean(w) / rms(w), in dB. The crosstalk analysis reads tone levels through
// such windows and keeps this offset in its figures.
inline double RmsWindowReadingDb(int n, double beta)
{
    double sum = 0.0;
    double squares = 0.0;
    for (int i = 0; i < n; ++i) {
        const double t = (2.0 * i - (n - 1)) / (n - 1);
        const double w = std::cyl_bessel_i(0.0, beta * std::sqrt(std::max(0.0, 1.0 - t * t)));
        sum += w;
        squares += w * w;
    }
    return Db(sum / n / std::sqrt(squares / n));
}

// The level (dB of amplitude) the swept sine plays at f: -3 dB up to 100 Hz, 3 dB less per
// decade up to 1000 Hz, then 4 dB less per natural-log unit of frequency.
inline double SweepLevelDb(double f)
{
    if (f > 1000.0)
        return -6.0 - 4.0 * std::log(f / 1000.0);
    if (f > 100.0)
        return -3.0 - 3.0 * std::log10(f / 100.0);
    return -3.0;
}

// A cubic chain y = x + k x^3: a sine of amplitude A comes out with a fundamental of
// A (1 + 3 k A^2 / 4) and a third harmonic of k A^3 / 4.
struct Cubic {
    double k;

    double Fundamental(double a) const { return a * (1.0 + 0.75 * k * a * a); }
    double Third(double a) const { return 0.25 * k * a * a * a; }
    // The input amplitude whose output fundamental is `out` (Newton's method).
    double InputFor(double out) const
    {
        double a = out;
        for (int i = 0; i < 20; ++i)
            a -= (Fundamental(a) - out) / (1.0 + 2.25 * k * a * a);
        return a;
    }
    void Apply(Channel& x) const
    {
        for (float& v : x)
            v = static_cast<float>(v + k * static_cast<double>(v) * v * v);
    }
};

// IMD plus noise (an amplitude ratio) of y = x + k x^2 on a twin tone f, f + 1000 Hz of
// amplitude a each, as read beside the tones: the products at 1000 Hz (k a^2), 2f and
// 2f + 2000 Hz (k a^2 / 2 each) and 2f + 1000 Hz (k a^2), folded at rate / 2, summed where
// they fall from 800 Hz to 1300 Hz below the pair's centre or from 1300 Hz above it up to
// rate / 2; over the two tones. Negative where a product lies within `edge` Hz of a band's
// edge or of a tone (there the reading depends on the window).
inline double SquareLawTwinToneImd(double f, double a, double k, double rate, double edge)
{
    const double centre = f + 500.0;
    const double products[4][2] = {{1000.0, k * a * a},
                                   {2.0 * f, k * a * a / 2.0},
                                   {2.0 * f + 2000.0, k * a * a / 2.0},
                                   {2.0 * f + 1000.0, k * a * a}};
    const double edges[6] = {800.0, centre - 1300.0, centre + 1300.0, rate / 2.0, f, f + 1000.0};
    double power = 0.0;
    for (const auto& [frequency, amplitude] : products) {
        double x = std::fmod(frequency, rate);
        x = x > rate / 2.0 ? rate - x : x;
        for (const double e : edges) {
            if (std::fabs(x - e) < edge)
                return -1.0;
        }
        if ((x > 800.0 && x < centre - 1300.0) || (x > centre + 1300.0 && x < rate / 2.0))
            power += amplitude * amplitude;
    }
    return std::sqrt(power / (2.0 * a * a));
}

// Points of the crosstalk curves.
constexpr int kCrosstalkPoints = 136;

// Linear interpolation on an ascending axis, holding the end values.
inline double Interpolate(const std::vector<float>& x, const std::vector<double>& y, double f)
{
    if (f <= x.front())
        return y.front();
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (f <= x[i])
            return y[i - 1] + (y[i] - y[i - 1]) * (f - x[i - 1]) / (x[i] - x[i - 1]);
    }
    return y.back();
}

// The crosstalk curve of a flat leak: tones 0..12 read through the beta-30 window, 13..135
// through the beta-60 one; points 4..131 are then the mean of their nine neighbours.
inline std::vector<double> FlatLeakCurve(double leakDb)
{
    const double low = leakDb + RmsWindowReadingDb(65536, 30.0);
    const double high = leakDb + RmsWindowReadingDb(65536, 60.0);
    std::vector<double> raw(kCrosstalkPoints);
    for (int k = 0; k < kCrosstalkPoints; ++k)
        raw[static_cast<std::size_t>(k)] = k < 13 ? low : high;
    std::vector<double> smoothed = raw;
    for (std::size_t k = 4; k + 4 < raw.size(); ++k) {
        double sum = 0.0;
        for (std::size_t m = k - 4; m <= k + 4; ++m)
            sum += raw[m];
        smoothed[k] = sum / 9.0;
    }
    return smoothed;
}

}  // namespace testslib_test
