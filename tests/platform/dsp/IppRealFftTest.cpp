/*
 * Tests a real-input FFT object: how it picks its order from a size, the layout and accuracy of
 * its spectrum, the scaling of its inverse, and its bounds on sizes that are not powers of two.
 * Signals go through Init, Forward and sometimes Inverse, and the results are held against
 * directly computed sums or the original samples. Guard values next to the output arrays reveal
 * writes outside the n + 2 spectrum doubles or the n samples.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/RuntimeRandom.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"

namespace {

class IppRealFftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetRealFftPlans();
        ResetRuntimeRandom();
    }
};

std::vector<double> RandomSignal(std::size_t n)
{
    std::vector<double> x(n);
    // A draw of 0 becomes -1 and a draw of 32767 becomes 1.
    for (double& v : x)
        v = RuntimeRand() / 16383.5 - 1.0;
    return x;
}

// Lies far outside the random test signals, so a guard element that still holds it was not
// overwritten with a sample.
constexpr double kSentinel = 12345.0;

}  // namespace

TEST_F(IppRealFftTest, OrderIsTheSmallestPowerOfTwoCoveringTheSize)
{
    // The order is at least 1, even for a single sample. Going one past a power of two doubles the
    // length: 1024 gives 10, 1025 gives 11.
    const struct {
        std::uint32_t n;
        int order;
    } cases[] = {{1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 3}, {1024, 10}, {1025, 11}, {65536, 16}};
    IppRealFft fft;
    EXPECT_EQ(fft.Order(), 0);
    for (const auto& c : cases) {
        fft.Init(c.n);
        EXPECT_EQ(fft.size, c.n);
        EXPECT_EQ(fft.Order(), c.order) << c.n;
    }
    fft.Free();
    EXPECT_EQ(fft.Order(), 0);
    // A second Free on an object already freed must be harmless.
    fft.Free();
}

TEST_F(IppRealFftTest, ForwardMatchesANaiveDftInPackedLayout)
{
    for (std::uint32_t n : {2u, 4u, 8u, 64u, 1024u}) {
        const std::vector<double> x = RandomSignal(n);
        // Bins 0 to n / 2 take n + 2 doubles as real and imaginary pairs; the last element is the
        // guard.
        std::vector<double> packed(n + 2 + 1, kSentinel);
        IppRealFft fft;
        fft.Init(n);
        fft.Forward(x.data(), packed.data());
        for (std::uint32_t k = 0; k <= n / 2; ++k) {
            long double re = 0, im = 0;
            for (std::uint32_t t = 0; t < n; ++t) {
                const long double phase = -2.0L * std::numbers::pi_v<long double> *
                                          static_cast<long double>((std::uint64_t{k} * t) % n) / n;
                re += x[t] * std::cos(phase);
                im += x[t] * std::sin(phase);
            }
            // The allowance grows with the square root of the length: 2e-12 for n = 4, 3.2e-11 for
            // n = 1024.
            const double tolerance = 1e-12 * std::sqrt(n);
            EXPECT_NEAR(packed[2 * k], static_cast<double>(re), tolerance) << n << " bin " << k;
            EXPECT_NEAR(packed[2 * k + 1], static_cast<double>(im), tolerance) << n << " bin " << k;
        }
        // For real input the first and the n / 2 bins have no imaginary part, and it must be
        // exactly zero here, not merely small. With n = 8 these are elements 1 and 9.
        EXPECT_EQ(packed[1], 0.0);
        EXPECT_EQ(packed[n + 1], 0.0);
        EXPECT_EQ(packed[n + 2], kSentinel);
    }
}

TEST_F(IppRealFftTest, InverseUndoesForwardOverManySizes)
{
    std::vector<std::uint32_t> sizes = {1};
    for (std::uint32_t n = 2; n <= 65536; n *= 2)
        sizes.push_back(n);
    IppRealFft fft;  // one object re-initialised for every size
    for (std::uint32_t n : sizes) {
        const std::vector<double> x = RandomSignal(n);
        std::vector<double> packed(n + 2 + 1, kSentinel);
        std::vector<double> back(n + 1, kSentinel);
        fft.Init(n);
        fft.Forward(x.data(), packed.data());
        fft.Inverse(packed.data(), back.data());
        double worst = 0.0;
        for (std::uint32_t i = 0; i < n; ++i)
            worst = std::max(worst, std::abs(back[i] - x[i]));
        // The factor 2 inside the logarithm keeps the bound above zero for n = 1, where log2(2) =
        // 1; at 65536 it is 17.
        EXPECT_LT(worst, 1e-13 * std::log2(2.0 * n)) << n;
        EXPECT_EQ(packed[n + 2], kSentinel) << n;
        EXPECT_EQ(back[n], kSentinel) << n;
    }
}

TEST_F(IppRealFftTest, OtherSizesAreZeroPaddedAndNeverOverrun)
{
    for (std::uint32_t n : {1u, 3u, 5u, 6u, 100u, 1000u}) {
        const std::vector<double> x = RandomSignal(n);
        std::vector<double> packed(n + 2 + 1, kSentinel);
        std::vector<double> back(n + 1, kSentinel);
        IppRealFft fft;
        fft.Init(n);
        const std::uint32_t padded = std::uint32_t{1} << fft.Order();
        fft.Forward(x.data(), packed.data());
        // The spectrum array is sized by n, not by the padded length, so its upper bins may not
        // fit. With n = 5 the padded length is 8 and has bins 0 to 4, but the real part of bin 4
        // would be element 8 of a 7-double result, so the loop ends at bin 3.
        for (std::uint32_t k = 0; 2 * k < n + 2 && k <= padded / 2; ++k) {
            double re = 0;
            for (std::uint32_t t = 0; t < n; ++t)
                re += x[t] * std::cos(2 * std::numbers::pi * k * t / padded);
            EXPECT_NEAR(packed[2 * k], re, 1e-12 * n) << n << " bin " << k;
        }
        // The samples are not compared, since the cut spectrum can lack bins needed to rebuild
        // them; this call checks the bounds alone.
        fft.Inverse(packed.data(), back.data());
        EXPECT_EQ(packed[n + 2], kSentinel) << n;
        EXPECT_EQ(back[n], kSentinel) << n;
    }
}

TEST_F(IppRealFftTest, AlignedAndUnalignedArraysGiveTheSameSpectrum)
{
    const std::uint32_t n = 4096;
    const std::vector<double> x = RandomSignal(n);
    AlignedBuffer<double> alignedIn(n), alignedOut(n + 2);
    std::copy(x.begin(), x.end(), alignedIn.data());
    // The output has one element in front of the spectrum, which serves as a guard against writes
    // before the start.
    std::vector<double> shiftedIn(n + 1), shiftedOut(n + 3, kSentinel);
    std::copy(x.begin(), x.end(), shiftedIn.begin() + 1);  // one double off any vector alignment
    IppRealFft fft;
    fft.Init(n);
    fft.Forward(alignedIn.data(), alignedOut.data());
    fft.Forward(shiftedIn.data() + 1, shiftedOut.data() + 1);
    EXPECT_EQ(shiftedOut[0], kSentinel);
    for (std::uint32_t i = 0; i < n + 2; ++i)
        ASSERT_NEAR(alignedOut[i], shiftedOut[i + 1], 1e-12) << i;
    for (std::uint32_t i = 0; i < n; ++i)
        ASSERT_EQ(alignedIn[i], x[i]) << "input changed";
}

TEST_F(IppRealFftTest, InverseIsScaledByOneOverN)
{
    const std::uint32_t n = 16;
    std::vector<double> packed(n + 2, 0.0);
    packed[0] = n;        // DC of value 1
    // A bin between the ends also stands for its mirror image, so n here gives amplitude 2. At t =
    // 0 the result is (16 + 2 * 16) / 16 = 3.
    packed[2 * 3] = n;    // cosine of amplitude 2 at bin 3
    std::vector<double> out(n);
    IppRealFft fft;
    fft.Init(n);
    fft.Inverse(packed.data(), out.data());
    for (std::uint32_t t = 0; t < n; ++t)
        EXPECT_NEAR(out[t], 1.0 + 2.0 * std::cos(2.0 * std::numbers::pi * 3 * t / n), 1e-14);
}

TEST_F(IppRealFftTest, ObjectsOfTheSameSizeShareAPlanAndSurviveAReset)
{
    const std::uint32_t n = 256;
    const std::vector<double> x = RandomSignal(n);
    std::vector<double> a(n + 2), b(n + 2);
    IppRealFft first;
    first.Init(n);
    ResetRealFftPlans();  // first keeps its plan
    IppRealFft second;
    second.Init(n);
    first.Forward(x.data(), a.data());
    second.Forward(x.data(), b.data());
    // No tolerance: the plan held since before the reset and the one obtained after it must give
    // equal figures.
    EXPECT_EQ(a, b);
}
