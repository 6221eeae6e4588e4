/*
 * Compares an in-place complex transform with a directly summed DFT, then checks that real and
 * complex transforms are counted by kind and order. The fixture clears the plans and the tallies
 * before each test, so the exact counts expected do not depend on what ran earlier. The reference
 * sum works from a copy of the input, because the transform overwrites its buffer.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "platform/dsp/Aligned.h"
#include "platform/dsp/ComplexFft.h"
#include "platform/dsp/IppRealFft.h"
#include "platform/dsp/TransformCount.h"

namespace {

class ComplexFftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetComplexFftPlans();
        ResetTransformTallies();
    }
};

// Bin k of the DFT of x (interleaved complex), in long double.
std::complex<long double> NaiveBin(const double* x, std::size_t n, std::size_t k)
{
    std::complex<long double> sum = 0;
    for (std::size_t t = 0; t < n; ++t) {
        // Taking k * t modulo n changes the angle by whole turns only and keeps it under one turn.
        // With n = 128 and k = t = 100, 10000 % 128 is 16, so the phase is -pi/4.
        const long double phase = -2.0L * std::numbers::pi_v<long double> * static_cast<long double>((k * t) % n) / n;
        sum += std::complex<long double>(x[2 * t], x[2 * t + 1]) * std::polar(1.0L, phase);
    }
    return sum;
}

}  // namespace

TEST_F(ComplexFftTest, AlignedAndMisalignedBuffersGiveTheDft)
{
    // The misaligned buffer (one double past an aligned start) takes the copy path.
    constexpr int kOrder = 7;
    constexpr std::size_t n = std::size_t{1} << kOrder;
    // The 128 complex values take 256 doubles; the extra one leaves room to start at offset 1.
    AlignedBuffer<double> storage(2 * n + 1);
    for (const std::size_t offset : {std::size_t{0}, std::size_t{1}}) {
        double* x = storage.data() + offset;
        std::vector<double> input(2 * n);
        for (std::size_t i = 0; i < 2 * n; ++i)
            input[i] = x[i] = std::sin(0.37 * static_cast<double>(i)) + 0.01 * static_cast<double>(i % 5);
        ComplexFftForward(x, kOrder);
        for (std::size_t k = 0; k < n; ++k) {
            const std::complex<long double> want = NaiveBin(input.data(), n, k);
            EXPECT_NEAR(x[2 * k], static_cast<double>(want.real()), 1e-12) << offset << " bin " << k;
            EXPECT_NEAR(x[2 * k + 1], static_cast<double>(want.imag()), 1e-12) << offset << " bin " << k;
        }
    }
}

TEST_F(ComplexFftTest, TransformsAreTalliedByKindAndOrder)
{
    std::vector<double> complexData(2 * 16, 0.0);
    ComplexFftForward(complexData.data(), 4);
    ComplexFftForward(complexData.data(), 4);
    IppRealFft real;
    real.Init(8);
    AlignedBuffer<double> time(8);
    // Eight real samples give 8 / 2 + 1 = 5 complex bins, hence 10 doubles.
    AlignedBuffer<double> freq(10);
    for (int i = 0; i < 8; ++i)
        time[static_cast<std::size_t>(i)] = i;
    real.Forward(time.data(), freq.data());
    real.Inverse(freq.data(), time.data());
    real.Inverse(freq.data(), time.data());
    const std::vector<TransformTally> tallies = TransformTallies();
    // Five calls give three entries, since calls of the same kind and order add up in one. The
    // real entries are expected first, although the complex transforms ran first.
    ASSERT_EQ(tallies.size(), 3u);
    EXPECT_EQ(tallies[0].kind, TransformKind::kRealForward);
    EXPECT_EQ(tallies[0].order, 3);
    EXPECT_EQ(tallies[0].count, 1u);
    EXPECT_EQ(tallies[1].kind, TransformKind::kRealInverse);
    EXPECT_EQ(tallies[1].count, 2u);
    EXPECT_EQ(tallies[2].kind, TransformKind::kComplexForward);
    EXPECT_EQ(tallies[2].order, 4);
    EXPECT_EQ(tallies[2].count, 2u);
    ResetTransformTallies();
    EXPECT_TRUE(TransformTallies().empty());
}
