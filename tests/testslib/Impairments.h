#pragma once
// Simple simulated chains for the signal-library tests: each changes a channel the way a
// device under test would, with an effect whose figures are known from first principles.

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

}  // namespace testslib_test
