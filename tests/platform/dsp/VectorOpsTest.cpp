/*
 * Checks the aligned allocator, the buffer class that owns its memory and the float vector
 * routines. The buffer tests compare raw pointers, so a move that copied the data would fail. The
 * vector tests compute the expected results with plain scalar loops over the generated samples.
 * Sums are compared within a tolerance, while peaks and elementwise results must match exactly.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
#include <vector>

#include "platform/dsp/Aligned.h"
#include "platform/dsp/VectorOps.h"

namespace {

bool Aligned64(const void* p) { return reinterpret_cast<std::uintptr_t>(p) % 64 == 0; }

// Values with a wide spread of magnitudes and both signs, no two alike.
std::vector<float> Samples(std::size_t n)
{
    std::vector<float> v(n);
    for (std::size_t i = 0; i < n; ++i)
        v[i] = static_cast<float>(std::sin(0.37 * static_cast<double>(i)) * (1.0 + i % 13));
    return v;
}

TEST(Aligned, BuffersOfEverySizeAreAlignedAndUsable)
{
    for (std::size_t n : {0u, 1u, 3u, 16u, 17u, 1000u}) {
        float* f = AlignedAlloc<float>(n);
        double* d = AlignedAlloc<double>(n);
        ASSERT_NE(f, nullptr);
        ASSERT_NE(d, nullptr);
        EXPECT_TRUE(Aligned64(f));
        EXPECT_TRUE(Aligned64(d));
        for (std::size_t i = 0; i < n; ++i) {
            f[i] = 1.0f;
            d[i] = 2.0;
        }
        AlignedFree(f);
        AlignedFree(d);
    }
    AlignedFree(nullptr);
    // With a 64-bit size_t this asks for 2^62 - 1 doubles, whose byte count does not fit in
    // size_t. The result must be null, not a small block from a wrapped size.
    EXPECT_EQ(AlignedAlloc<double>(static_cast<std::size_t>(-1) / 4), nullptr);
}

TEST(Aligned, HolderOwnsAndMovesItsBuffer)
{
    AlignedBuffer<double> a(100);
    ASSERT_EQ(a.size(), 100u);
    a[99] = 5.0;
    double* p = a.data();
    AlignedBuffer<double> b(std::move(a));
    EXPECT_EQ(b.data(), p);
    EXPECT_EQ(a.data(), nullptr);
    EXPECT_EQ(b[99], 5.0);
    AlignedBuffer<double> c(3);
    // The target already owns a buffer of 3 elements here, so this covers assignment over a live
    // buffer.
    c = std::move(b);
    EXPECT_EQ(c.data(), p);
    // After release() the caller owns the memory, so the test frees it by hand.
    AlignedFree(c.release());
    EXPECT_EQ(c.data(), nullptr);
}

TEST(VectorOps, SumsMatchANaiveLongDoubleSumAtEveryTailLength)
{
    for (std::size_t n = 0; n < 40; ++n) {
        // Lengths 1000 to 1039 leave every possible remainder for vector widths up to 40 elements,
        // on top of a long main part.
        const std::vector<float> v = Samples(n + 1000);
        long double sum = 0, squares = 0;
        float peak = 0;
        for (std::size_t i = 0; i < v.size(); ++i) {
            sum += v[i];
            squares += static_cast<long double>(v[i]) * v[i];
            peak = std::max(peak, std::fabs(v[i]));
        }
        EXPECT_NEAR(VecSum(v.data(), v.size()), static_cast<double>(sum), 1e-10) << n;
        EXPECT_NEAR(VecSumOfSquares(v.data(), v.size()), static_cast<double>(squares), 1e-9) << n;
        EXPECT_NEAR(VecMean(v.data(), v.size()), static_cast<double>(sum / v.size()), 1e-13) << n;
        EXPECT_EQ(VecMaxAbs(v.data(), v.size()), peak) << n;
    }
    EXPECT_EQ(VecSum(nullptr, 0), 0.0);
    EXPECT_EQ(VecMean(nullptr, 0), 0.0);
    EXPECT_EQ(VecMaxAbs(nullptr, 0), 0.0f);
}

TEST(VectorOps, ElementwiseOperationsTouchExactlyNElements)
{
    constexpr std::size_t kN = 37;
    const std::vector<float> src = Samples(kN);
    std::vector<float> dst(kN + 1, 7.0f);  // the last element is a sentinel

    VecCopy(src.data(), dst.data(), kN);
    EXPECT_EQ(std::vector<float>(dst.begin(), dst.end() - 1), src);
    VecAdd(src.data(), dst.data(), kN);
    VecMulC(dst.data(), 0.25f, kN);
    VecAddC(dst.data(), 1.0f, kN);
    // Exact comparison works because doubling and multiplying by 0.25 are exact for these values;
    // the addition of 1 is the one step that rounds.
    for (std::size_t i = 0; i < kN; ++i)
        EXPECT_EQ(dst[i], (src[i] + src[i]) * 0.25f + 1.0f);
    // Source and destination are the same array, so this also checks squaring in place.
    VecSquare(dst.data(), dst.data(), kN);
    EXPECT_EQ(dst[3], ((src[3] + src[3]) * 0.25f + 1.0f) * ((src[3] + src[3]) * 0.25f + 1.0f));
    VecZero(dst.data(), kN);
    for (std::size_t i = 0; i < kN; ++i)
        EXPECT_EQ(dst[i], 0.0f);
    EXPECT_EQ(dst[kN], 7.0f);
}

}  // namespace
