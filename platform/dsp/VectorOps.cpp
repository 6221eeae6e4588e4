/*
 * Reads and writes caller-owned float buffers: copying, filling, element-wise arithmetic and
 * reductions to a single number. The sums and the mean run through one template that adds a mapped
 * term per sample, while the peak search has its own vector loop. Nothing is remembered between
 * calls, so they can come in any order.
 */
#include "platform/dsp/VectorOps.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// Independent partial sums let the compiler vectorise a double-precision reduction without
// reassociating floating-point arithmetic on its own.
constexpr std::size_t kLanes = 8;

template <class Term>
double SumOf(const float* src, std::size_t n, Term term)
{
    // For n = 19 the lanes take elements 0 to 15 in two blocks and the tail takes 16 to 18. This
    // adds in another order than one running sum, so the last bits may differ from it.
    double acc[kLanes] = {};
    std::size_t i = 0;
    for (; i + kLanes <= n; i += kLanes)
        for (std::size_t l = 0; l < kLanes; ++l)
            acc[l] += term(src[i + l]);
    double tail = 0.0;
    for (; i < n; ++i)
        tail += term(src[i]);
    double total = 0.0;
    for (double a : acc)
        total += a;
    return total + tail;
}
} // namespace

void VecCopy(const float* src, float* dst, std::size_t n)
{
    // memmove must not be given a null pointer even for zero bytes, so an empty buffer skips it.
    if (n != 0)
        std::memmove(dst, src, n * sizeof(float));
}

void VecZero(float* dst, std::size_t n) { std::fill(dst, dst + n, 0.0f); }

void VecMulC(float* dst, float c, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] *= c;
}

void VecAddC(float* dst, float c, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] += c;
}

void VecAdd(const float* src, float* dst, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] += src[i];
}

void VecSquare(const float* src, float* dst, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        dst[i] = src[i] * src[i];
}

double VecSum(const float* src, std::size_t n)
{
    return SumOf(src, n, [](float x) { return static_cast<double>(x); });
}

double VecSumOfSquares(const float* src, std::size_t n)
{
    return SumOf(src, n, [](float x) {
        // Widened before multiplying: 1e30f squared overflows float but fits in double.
        const double d = x;
        return d * d;
    });
}

double VecMean(const float* src, std::size_t n)
{
    return n == 0 ? 0.0 : VecSum(src, n) / static_cast<double>(n);
}

float VecMaxAbs(const float* src, std::size_t n)
{
    // Partial maxima in vector lanes (the same value as one running maximum: NaN never
    // replaces a peak either way).
    using Floats = float __attribute__((vector_size(16)));
    using Bits = int __attribute__((vector_size(16)));
    constexpr std::size_t kWidth = 4;
    Floats peaks[2] = {};
    std::size_t i = 0;
    for (; i + 2 * kWidth <= n; i += 2 * kWidth) {
        Floats x[2];
        // src need not be aligned to 16 bytes, so the block is copied rather than read through a
        // vector pointer.
        std::memcpy(x, src + i, sizeof x);
        for (int h = 0; h < 2; ++h) {
            const auto a = reinterpret_cast<Floats>(reinterpret_cast<Bits>(x[h]) & 0x7FFFFFFF);
            peaks[h] = peaks[h] < a ? a : peaks[h];
        }
    }
    float peak = 0.0f;
    for (; i < n; ++i)
        peak = std::max(peak, std::fabs(src[i]));
    for (const Floats& p : peaks)
        for (std::size_t l = 0; l < kWidth; ++l)
            peak = std::max(peak, p[l]);
    return peak;
}
