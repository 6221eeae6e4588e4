// The maximum-length sequence and the impulse response read back through the exports.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/testslib/ExportSupport.h"
#include "tests/testslib/Impairments.h"
#include "testslib/Tests.h"

namespace testslib_test {
namespace {

using testslib_test::PrintTo;

constexpr int kPeriod = 262143; // 2^18 - 1
constexpr int kResponse = 1024;
constexpr int kPeak = 511;
// Differs from 0 and from the sequence's 0.3 and -0.3, so an element that still holds it was not
// written.
constexpr float kSentinel = 777.0f;

// Returns one period after checking that both channels carry the same signal. The check is an
// EXPECT because ASSERT macros return without a value and do not compile in a function that
// returns one.
std::vector<float> Sequence()
{
    Stereo s(kPeriod);
    MLSGenerateOutput(s.left.data(), s.right.data(), kPeriod);
    EXPECT_EQ(s.left, s.right);
    return s.left;
}

// Circular autocorrelation of the sequence's signs at a lag.
int Autocorrelation(const std::vector<float>& x, int lag)
{
    // Counts agreements minus disagreements. A result of -1 over 262143 positions means 131071
    // agree and 131072 differ.
    int sum = 0;
    for (int j = 0; j < kPeriod; ++j) {
        const bool a = x[static_cast<std::size_t>(j)] > 0.0f;
        const bool b = x[static_cast<std::size_t>((j + lag) % kPeriod)] > 0.0f;
        sum += a == b ? 1 : -1;
    }
    return sum;
}

TEST(MlsExports, SequenceStartsAsTheRegisterDictates)
{
    const std::vector<float> x = Sequence();
    EXPECT_EQ(x[0], 0.3f);
    for (int i = 1; i <= 17; ++i)
        EXPECT_EQ(x[static_cast<std::size_t>(i)], -0.3f) << i;
    EXPECT_EQ(x[18], 0.3f);
    // A full period of an 18-bit register holds 2^17 = 131072 values of one sign and one fewer of
    // the other.
    int positive = 0;
    for (const float v : x) {
        ASSERT_TRUE(v == 0.3f || v == -0.3f);
        positive += v > 0.0f ? 1 : 0;
    }
    EXPECT_EQ(positive, 131072);
}

TEST(MlsExports, SequenceHasTheTwoValuedAutocorrelationOfItsFullPeriod)
{
    // P at lag 0 and -1 elsewhere, also at the lags of every divisor of the period
    // (3^3 x 7 x 19 x 73): no shorter period exists.
    const std::vector<float> x = Sequence();
    EXPECT_EQ(Autocorrelation(x, 0), kPeriod);
    // 3591, 13797, 37449 and 87381 are the period divided by 73, 19, 7 and 3. Any shorter period
    // would divide one of them, and the sum at that lag would then be 262143 instead of -1.
    for (const int lag : {1, 2, 17, 3591, 13797, 37449, 87381, 131071, kPeriod - 1})
        EXPECT_EQ(Autocorrelation(x, lag), -1) << lag;
}

TEST(MlsExports, GeneratorZeroesOnlyUpToCount)
{
    // The first count leaves nothing to zero, so the sentinels must survive from index 262143 on.
    // The second zeroes 262143 to 299999, and the extra element at 300000 guards the end.
    for (const int count : {kPeriod, 300000}) {
        std::vector<float> left(300001, kSentinel);
        std::vector<float> right(300001, kSentinel);
        MLSGenerateOutput(left.data(), right.data(), count);
        for (int i = kPeriod; i < 300001; ++i) {
            const float expected = i < count ? 0.0f : kSentinel;
            ASSERT_EQ(left[static_cast<std::size_t>(i)], expected) << count << " " << i;
            ASSERT_EQ(right[static_cast<std::size_t>(i)], expected) << count << " " << i;
        }
    }
}

// The analysis window: Kaiser, beta 7, over 1024 points, scaled to unit RMS.
std::vector<double> ResponseWindow()
{
    std::vector<double> w(kResponse);
    double squares = 0.0;
    for (int i = 0; i < kResponse; ++i) {
        const double t = (2.0 * i - (kResponse - 1)) / (kResponse - 1);
        // The usual division by I0(7) is left out because the scaling to unit RMS below cancels
        // any constant factor.
        w[static_cast<std::size_t>(i)] = std::cyl_bessel_i(0.0, 7.0 * std::sqrt(1.0 - t * t));
        squares += w[static_cast<std::size_t>(i)] * w[static_cast<std::size_t>(i)];
    }
    for (double& v : w)
        v /= std::sqrt(squares / kResponse);
    return w;
}

struct FirCase {
    std::string name;
    std::vector<double> taps; // the chain's impulse response; its largest tap is the peak
    // Index of the tap with the largest magnitude, whatever its sign. It must agree with taps,
    // since the expected position of every tap is counted from it.
    int peakTap;
};

class MlsChain : public ::testing::TestWithParam<FirCase> {};

INSTANTIATE_TEST_SUITE_P(
    Responses, MlsChain,
    ::testing::Values(FirCase{"Identity", {1.0}, 0},
                      FirCase{"ThreeTaps", {0, 0, 0, 0.25, 0, 1.0, 0, 0, 0, -0.5}, 5},
                      FirCase{"InvertedAndDelayed", {0, 0, 0, 0, 0, 0, 0, -0.8}, 7}),
    CaseName());

TEST_P(MlsChain, ImpulseResponseComesBackWindowedAroundItsPeak)
{
    const FirCase c = GetParam();
    const std::vector<float> x = Sequence();
    // One period of the periodic output of the chain: circular convolution.
    std::vector<float> recording(kPeriod + 10, kSentinel);
    for (int n = 0; n < kPeriod; ++n) {
        double sum = 0.0;
        // Adding kPeriod before the modulo keeps the index from going negative. The first samples
        // thus contain the tail of the previous period, as in a recording of a sequence that
        // repeats.
        for (std::size_t k = 0; k < c.taps.size(); ++k)
            sum += c.taps[k] * x[static_cast<std::size_t>((n + kPeriod - static_cast<int>(k)) %
                                                          kPeriod)];
        // Only the first kPeriod samples are filled; the last ten keep the sentinel, which must
        // not disturb the correlation and must read zero afterwards.
        recording[static_cast<std::size_t>(n)] = static_cast<float>(sum);
    }
    std::vector<float> workspace(kPeriod);
    MLSAnalyzeInput(recording.data(), workspace.data(), kPeriod + 10);
    // The analysis leaves the reference sequence in the workspace, so the workspace needs room for
    // a whole period.
    EXPECT_EQ(workspace, x);

    // Correlation scale: 262143 x 0.09 x 2^-17 = 0.18 for a unit tap.
    const double scale = kPeriod * 0.09 / 131072.0;
    const std::vector<double> w = ResponseWindow();
    for (int i = 0; i < kResponse; ++i) {
        // Puts the largest tap at index 511. For ThreeTaps the taps 3, 5 and 9 land at 509, 511
        // and 515, so responses before and after the peak are both covered.
        const int tap = i - kPeak + c.peakTap;
        const bool inside = tap >= 0 && tap < static_cast<int>(c.taps.size());
        const double h = inside ? c.taps[static_cast<std::size_t>(tap)] : 0.0;
        const auto at = static_cast<std::size_t>(i);
        // The autocorrelation of -1 off the peak adds only about 0.09 / 131072 = 7e-7 per unit tap
        // before windowing, far inside the tolerance.
        ASSERT_NEAR(recording[at], scale * h * w[at], 1e-4) << i;
    }
    for (int i = kResponse; i < kPeriod + 10; ++i)
        ASSERT_EQ(recording[static_cast<std::size_t>(i)], 0.0f) << i;
}

TEST(MlsExports, ShortCountLeavesEverythingAfterTheResponse)
{
    const std::vector<float> x = Sequence();
    std::vector<float> recording = x;
    recording.push_back(kSentinel);
    std::vector<float> workspace(kPeriod);
    // The count limits what is written, not what is read: the recording must still hold a full
    // period, because 1024 samples alone could not give the peak below.
    MLSAnalyzeInput(recording.data(), workspace.data(), kResponse);
    // The scale of 0.18 for a unit tap times the window's weight near its centre, about 1.72.
    EXPECT_NEAR(recording[kPeak], 0.309, 0.002);
    EXPECT_EQ(recording[kResponse], x[kResponse]);
    EXPECT_EQ(recording.back(), kSentinel);
}

}  // namespace
}  // namespace testslib_test
