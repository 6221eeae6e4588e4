#include "platform/dsp/VectorMath.h"

#include <cmath>


namespace {

// Two lanes of doubles and their masks (all bits set where true), as the compiler's vector
// types: every step below is a select, so the loop has no branches and runs in vector registers.
using Doubles = double __attribute__((vector_size(16)));
using Mask = long long __attribute__((vector_size(16)));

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

[[gnu::always_inline]] inline Doubles AtanSmall(Doubles u)
{
    const Doubles z = u * u;
    Doubles p = z * 0.0 + kAtan.c[kAtanTerms - 1];
    for (int k = kAtanTerms - 2; k >= 0; --k)
        p = p * z + kAtan.c[k];
    return u * p;
}

[[gnu::always_inline]] inline Doubles Phase(Doubles x, Doubles y)
{
    constexpr long long kMagnitudeBits = 0x7FFFFFFFFFFFFFFFLL;
    const Doubles zero = x * 0.0;
    const auto ax = reinterpret_cast<Doubles>(reinterpret_cast<Mask>(x) & kMagnitudeBits);
    const auto ay = reinterpret_cast<Doubles>(reinterpret_cast<Mask>(y) & kMagnitudeBits);
    const Mask steep = ay > ax;
    const Doubles num = steep ? ax : ay;
    const Doubles den = steep ? ay : ax;
    // a = tan of the angle to the nearer axis, 0 .. 1 (den is 0 only where num is too).
    const Doubles a = num / (den > 0.0 ? den : zero + 1.0);
    // atan(a) = atan(c) + atan((a - c) / (1 + a c)), with c = 0, 53/128 or 1 by the range of a,
    // leaves |u| <= 0.2.
    const Mask middle = a > kTanSixteenthPi;
    const Mask upper = a > kTanThreeSixteenthsPi;
    const Doubles c = upper ? zero + 1.0 : (middle ? zero + kC1 : zero);
    const Doubles u = (a - c) / (1.0 + a * c);
    const Doubles baseHi = upper ? zero + kQuarterPi.hi : (middle ? zero + kAtanC1.hi : zero);
    const Doubles baseLo = upper ? zero + kQuarterPi.lo : (middle ? zero + kAtanC1.lo : zero);
    Doubles r = baseHi + (AtanSmall(u) + baseLo);
    r = steep ? (kHalfPi.hi - r) + kHalfPi.lo : r;
    r = x < 0.0 ? (kPi.hi - r) + kPi.lo : r;
    return reinterpret_cast<Mask>(y) < 0 ? -r : r;
}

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

[[gnu::always_inline]] inline Doubles Exp(Doubles x)
{
    const Doubles zero = x * 0.0;
    const Doubles shifted = x * kLog2E + kRoundShift;
    const Doubles m = shifted - kRoundShift;
    const Doubles r = (x - m * kLn2Hi) - m * kLn2Lo;
    const Doubles r2 = r * r;
    const Doubles r4 = r2 * r2;
    const Doubles r8 = r4 * r4;
    const Doubles q0 = (1.0 + r) + (InverseFactorial(2) + InverseFactorial(3) * r) * r2;
    const Doubles q1 = (InverseFactorial(4) + InverseFactorial(5) * r) +
                       (InverseFactorial(6) + InverseFactorial(7) * r) * r2;
    const Doubles q2 = (InverseFactorial(8) + InverseFactorial(9) * r) +
                       (InverseFactorial(10) + InverseFactorial(11) * r) * r2;
    const Doubles q3 = InverseFactorial(12) + InverseFactorial(13) * r;
    const Doubles p = (q0 + q1 * r4) + (q2 + q3 * r4) * r8;
    // The low bits of shifted hold m; 2^m has m + 1023 in the exponent field.
    const Mask bits = (reinterpret_cast<Mask>(shifted) - reinterpret_cast<Mask>(zero + kRoundShift) + 1023) << 52;
    return p * reinterpret_cast<Doubles>(bits);
}

[[gnu::always_inline]] inline bool ExpInRange(double x)
{
    return x <= kExpLimit && x >= -kExpLimit;
}

}  // namespace

void VecExp(const double* x, double* out, std::size_t n)
{
    // Four vectors at a time, so that their chains overlap.
    constexpr std::size_t kVectors = 4;
    constexpr std::size_t kWidth = 2 * kVectors;
    std::size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        double v[kWidth];
        __builtin_memcpy(v, x + i, sizeof v);
        Doubles lanes[kVectors];
        __builtin_memcpy(lanes, v, sizeof lanes);
        Doubles r[kVectors];
        Mask outside = {0, 0};
        for (std::size_t j = 0; j < kVectors; ++j) {
            r[j] = Exp(lanes[j]);
            outside |= ~((lanes[j] <= kExpLimit) & (lanes[j] >= -kExpLimit));
        }
        __builtin_memcpy(out + i, r, sizeof r);
        if (outside[0] | outside[1]) {
            for (std::size_t j = 0; j < kWidth; ++j) {
                if (!ExpInRange(v[j]))
                    out[i + j] = std::exp(v[j]);
            }
        }
    }
    for (; i < n; ++i) {
        const double v = x[i];
        out[i] = ExpInRange(v) ? Exp(Doubles{v, 0.0})[0] : std::exp(v);
    }
}

void VecPhase(const double* re, const double* im, double* out, std::size_t n)
{
    // Two vectors at a time, so that their polynomial chains overlap.
    constexpr std::size_t kWidth = 4;
    std::size_t i = 0;
    for (; i + kWidth <= n; i += kWidth) {
        Doubles x[2];
        Doubles y[2];
        __builtin_memcpy(x, re + i, sizeof x);
        __builtin_memcpy(y, im + i, sizeof y);
        const Doubles r[2] = {Phase(x[0], y[0]), Phase(x[1], y[1])};
        __builtin_memcpy(out + i, r, sizeof r);
    }
    for (; i < n; i += 2) {
        Doubles x = {};
        Doubles y = {};
        for (std::size_t j = 0; j < 2 && i + j < n; ++j) {
            x[j] = re[i + j];
            y[j] = im[i + j];
        }
        const Doubles r = Phase(x, y);
        for (std::size_t j = 0; j < 2 && i + j < n; ++j)
            out[i + j] = r[j];
    }
}
