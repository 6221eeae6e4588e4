#include "platform/dsp/VectorMath.h"

#include <immintrin.h>

#include <cmath>
#include <cstddef>

namespace {

// Angles as a double and a small correction (the next 53 bits).
struct Angle {
    double hi;
    double lo;
};
constexpr Angle kAtanC1 = {0.3925701350118286, 1.4769733768267405e-17};  // atan(53/128)
constexpr Angle kQuarterPi = {0.7853981633974483, 3.061616997868383e-17};
constexpr Angle kHalfPi = {1.5707963267948966, 6.123233995736766e-17};
constexpr Angle kPi = {3.141592653589793, 1.2246467991473532e-16};
constexpr double kC1 = 53.0 / 128.0;          // exact in binary, near tan(pi/8)
constexpr double kTanSixteenthPi = 0.198912367379658;
constexpr double kTanThreeSixteenthsPi = 0.6681786379192989;

// atan(u) for |u| <= 0.2 by its Taylor series u (1 - z/3 + z^2/5 - ...), z = u^2 <= 0.04: 13
// terms leave a tail below 1e-19 |u|.
constexpr int kAtanTerms = 13;

struct AtanCoefficients {
    double c[kAtanTerms];
    constexpr AtanCoefficients() : c()
    {
        for (int k = 0; k < kAtanTerms; ++k)
            c[k] = (k % 2 == 0 ? 1.0 : -1.0) / (2 * k + 1);
    }
};
constexpr AtanCoefficients kAtan;

// e^x for |x| <= kExpLimit: x = m ln2 + r with |r| <= ln2 / 2 (ln2 in two parts, the first with
// 32 significant bits so that m times it is exact), e^r by its Taylor polynomial of degree 13
// (the rest stays below 1e-17) evaluated in Estrin's scheme so that its products overlap, times
// 2^m built in the exponent bits.
constexpr double kExpLimit = 700.0;
constexpr double kLog2E = 1.4426950408889634;
constexpr double kLn2Hi = 0.6931471803691238;
constexpr double kLn2Lo = 1.9082149292705877e-10;
constexpr double kRoundShift = 6755399441055744.0;  // 1.5 * 2^52: adding it rounds to an integer

constexpr double InverseFactorial(int k)
{
    double f = 1.0;
    for (int i = 2; i <= k; ++i)
        f *= i;
    return 1.0 / f;
}

// sin and cos for |x| <= kSinCosLimit: x = k pi/2 + r, |r| <= pi/4, with pi/2 in three parts of
// 33 significant bits each (k below 2^19, so that k times each part is exact) and a fourth
// (so that r keeps its precision where x lies close to a multiple of pi/2), then the Taylor
// polynomials of sin (to r^17) and cos (to r^16), whose rests stay below 1e-17, and the
// quadrant k mod 4 choosing and signing them.
constexpr double kSinCosLimit = 800000.0;
constexpr double kTwoOverPi = 0.6366197723675814;
constexpr double kHalfPi1 = 1.57079632673412561417e+00;
constexpr double kHalfPi2 = 6.07710050630396597660e-11;
constexpr double kHalfPi3 = 2.02226624871116645580e-21;
constexpr double kHalfPi4 = 8.47842766036889956997e-32;
constexpr int kSinTerms = 8;  // r^3 .. r^17
constexpr int kCosTerms = 8;  // r^2 .. r^16

struct SinCosCoefficients {
    double s[kSinTerms];
    double c[kCosTerms];
    constexpr SinCosCoefficients() : s(), c()
    {
        for (int k = 1; k <= kSinTerms; ++k)
            s[k - 1] = (k % 2 == 0 ? 1.0 : -1.0) * InverseFactorial(2 * k + 1);
        for (int k = 1; k <= kCosTerms; ++k)
            c[k - 1] = (k % 2 == 0 ? 1.0 : -1.0) * InverseFactorial(2 * k);
    }
};
constexpr SinCosCoefficients kSinCos;

[[gnu::always_inline]] inline bool ExpInRange(double x)
{
    return x <= kExpLimit && x >= -kExpLimit;
}

[[gnu::always_inline]] inline bool SinCosInRange(double x)
{
    return x <= kSinCosLimit && x >= -kSinCosLimit;
}

// Two lanes: every x86-64 processor has them.
namespace two_lanes {
using Doubles = double __attribute__((vector_size(16)));
using Mask = long long __attribute__((vector_size(16)));
constexpr std::size_t kLanes = 2;
[[gnu::always_inline]] inline Doubles SquareRoot(Doubles v)
{
    return reinterpret_cast<Doubles>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)));
}
#include "platform/dsp/VectorKernels.inc"
}  // namespace two_lanes

// Four lanes, for processors with AVX2 (chosen at run time).
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace four_lanes {
using Doubles = double __attribute__((vector_size(32)));
using Mask = long long __attribute__((vector_size(32)));
constexpr std::size_t kLanes = 4;
[[gnu::always_inline]] inline Doubles SquareRoot(Doubles v)
{
    return reinterpret_cast<Doubles>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)));
}
#include "platform/dsp/VectorKernels.inc"
}  // namespace four_lanes
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif

bool twoLanesOnly = false;

bool FourLanes()
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !twoLanesOnly;
}

}  // namespace

void UseTwoLanesOnly(bool only)
{
    twoLanesOnly = only;
}

void VecExp(const double* x, double* out, std::size_t n)
{
    (FourLanes() ? four_lanes::Exps : two_lanes::Exps)(x, out, n);
}

void VecPhase(const double* re, const double* im, double* out, std::size_t n)
{
    (FourLanes() ? four_lanes::Phases : two_lanes::Phases)(re, im, out, n);
}

void VecSinCos(const double* x, double* s, double* c, std::size_t n)
{
    (FourLanes() ? four_lanes::SinCoses : two_lanes::SinCoses)(x, s, c, n);
}

void VecMagnitude(const double* re, const double* im, double* out, std::size_t n)
{
    (FourLanes() ? four_lanes::Magnitudes : two_lanes::Magnitudes)(re, im, out, n);
}
