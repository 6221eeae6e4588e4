#include "platform/dsp/VectorPhase.h"

#include <cmath>
#include <numbers>

namespace {

// atan(u) for |u| <= tan(pi/8) by its Taylor series u (1 - z/3 + z^2/5 - ...), z = u^2: the
// terms fall by at least z <= 0.1716 each, so 22 of them leave a tail below 1e-18 |u|.
constexpr int kAtanTerms = 22;

struct AtanCoefficients {
    double c[kAtanTerms];
    constexpr AtanCoefficients() : c()
    {
        for (int k = 0; k < kAtanTerms; ++k)
            c[k] = (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1);
    }
};
constexpr AtanCoefficients kAtan;

double AtanSmall(double u)
{
    const double z = u * u;
    double p = kAtan.c[kAtanTerms - 1];
    for (int k = kAtanTerms - 2; k >= 0; --k)
        p = p * z + kAtan.c[k];
    return u * p;
}

double Phase(double x, double y)
{
    constexpr double kTanEighthPi = 0.41421356237309503;  // tan(pi/8)
    const double ax = std::fabs(x);
    const double ay = std::fabs(y);
    const bool steep = ay > ax;
    const double num = steep ? ax : ay;
    const double den = steep ? ay : ax;
    // a = tan of the angle to the nearer axis, 0 .. 1.
    const double a = den > 0.0 ? num / den : 0.0;
    // Above tan(pi/8): atan(a) = pi/4 + atan((a - 1) / (a + 1)).
    const bool upper = a > kTanEighthPi;
    const double u = upper ? (a - 1.0) / (a + 1.0) : a;
    double r = AtanSmall(u) + (upper ? std::numbers::pi / 4 : 0.0);
    r = steep ? std::numbers::pi / 2 - r : r;
    r = std::signbit(x) && !(x == 0.0 && y == 0.0) ? std::numbers::pi - r : r;
    return std::signbit(y) ? -r : r;
}

}  // namespace

void VecPhase(const double* re, const double* im, double* out, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        out[i] = Phase(re[i], im[i]);
}
