#pragma once
// Frequency and amplitude of a slowly changing sine around one sample, from the identities of a
// sinusoid x[n-d] + x[n+d] = 2 cos(d w) x[n] and x[n]^2 - x[n-d] x[n+d] = A^2 sin^2(d w), taken in
// the least-squares sense over samples centre-half .. centre+half. A stride d near a quarter
// period keeps both well conditioned; d w must stay below pi.
#include <cmath>
#include <numbers>

struct LocalTone {
    double frequency;  // Hz
    double peakDb;     // 20 lg A
};

inline LocalTone ToneAround(const float* x, float rate, int centre, int half, int d = 1)
{
    double cross = 0.0;
    double square = 0.0;
    double energy = 0.0;
    for (int n = centre - half; n <= centre + half; ++n) {
        const double x0 = x[n - d];
        const double x1 = x[n];
        const double x2 = x[n + d];
        cross += x1 * (x0 + x2);
        square += x1 * x1;
        energy += x1 * x1 - x0 * x2;
    }
    const double w = std::acos(cross / (2.0 * square));
    const double a2 = energy / (2 * half + 1) / (std::sin(w) * std::sin(w));
    return {w * rate / (2.0 * std::numbers::pi * d), 10.0 * std::log10(a2)};
}
