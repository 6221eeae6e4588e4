/*
 * Measures array versions of phase, exponential, sine with cosine, and magnitude against the
 * standard library. Errors are counted in units in the last place over wide-ranging generated
 * inputs, while axes, signed zeros, infinities, NaN and values past the range limits are checked
 * separately. Some tests also write the output over an input. The last test switches a setting
 * shared by these functions to compare two-lane with wider runs bit for bit, and must put it back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <vector>

#include "platform/dsp/VectorMath.h"

namespace {

// Distance in units in the last place of want (the spacing of doubles at want).
double Ulps(double got, double want)
{
    // The step is taken away from zero, so at an exact power of two it is the larger of the two
    // neighbouring gaps. For want = 0 it is the smallest subnormal, so practically any nonzero
    // result counts as a huge error. An infinite want has no usable spacing and must be kept out.
    const double spacing = std::nextafter(std::fabs(want), INFINITY) - std::fabs(want);
    return std::fabs(got - want) / spacing;
}

// Values over many decades and every quadrant, from a fixed linear congruential sequence.
std::vector<double> Spread(std::size_t n, std::uint64_t seed)
{
    std::vector<double> v(n);
    std::uint64_t state = seed;
    for (double& x : v) {
        // Unsigned arithmetic wraps modulo 2^64, which the sequence relies on. Two steps are taken
        // per value, one for the fraction and one for the decade.
        state = state * 6364136223846793005u + 1442695040888963407u;
        const double unit = static_cast<double>(state >> 11) / 9007199254740992.0;  // [0, 1)
        state = state * 6364136223846793005u + 1442695040888963407u;
        // The top 24 bits are scaled to [-12, 12). A unit of 0.75 with a decade of 3 gives 0.25 *
        // 1000 = 250.
        const double decade = static_cast<double>(state >> 40) / 16777216.0 * 24.0 - 12.0;
        x = (unit - 0.5) * std::pow(10.0, decade);
    }
    return v;
}

}  // namespace

TEST(VectorMath, PhaseIsWithinFourUlpsOfAtan2)
{
    constexpr std::size_t kCount = 200001;  // odd: the last value runs alone
    const std::vector<double> re = Spread(kCount, 1);
    std::vector<double> im = Spread(kCount, 2);
    // Angles near the places where the computation changes its reduction.
    for (std::size_t i = 0; i < 4000; ++i) {
        // Steps through the 17 multiples of pi/16 from 0 to pi, moved by up to 2e-6 to either
        // side. For i = 2000 the shift is zero and 2000 % 17 = 11, so the angle is 11 pi/16.
        const double angle = std::numbers::pi / 16 * static_cast<double>(i % 17) + 1e-9 * (static_cast<double>(i) - 2000.0);
        im[i] = std::fabs(re[i]) * std::tan(angle);
    }
    std::vector<double> out(kCount);
    VecPhase(re.data(), im.data(), out.data(), kCount);
    double worst = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < kCount; ++i) {
        const double u = Ulps(out[i], std::atan2(im[i], re[i]));
        if (u > worst) {
            worst = u;
            where = i;
        }
    }
    EXPECT_LE(worst, 4.0) << "at (" << re[where] << ", " << im[where] << ")";
}

TEST(VectorMath, PhaseOfTheAxesAndSignedZeros)
{
    const double pi = std::numbers::pi;
    // The sign of a zero im chooses between pi and -pi when re is negative. In the last two rows
    // the quotient of the parts is out of range for a double, yet the angle must still come out
    // exact.
    const struct {
        double re, im, phase;
    } cases[] = {
        {1.0, 0.0, 0.0},       {1.0, -0.0, -0.0},     {-1.0, 0.0, pi},       {-1.0, -0.0, -pi},
        {0.0, 2.0, pi / 2},    {-0.0, 2.0, pi / 2},   {0.0, -2.0, -pi / 2},  {-0.0, -2.0, -pi / 2},
        {3.0, 3.0, pi / 4},    {-3.0, 3.0, 3 * pi / 4}, {-3.0, -3.0, -3 * pi / 4},
        {0.0, 0.0, 0.0},       {0.0, -0.0, -0.0},     {1e-300, 1e300, pi / 2}, {-1e300, 1e-300, pi},
    };
    for (const auto& c : cases) {
        double out = 99.0;
        VecPhase(&c.re, &c.im, &out, 1);
        EXPECT_EQ(out, c.phase) << c.re << ", " << c.im;
        // Equality treats 0.0 and -0.0 as the same, so the sign needs its own check.
        EXPECT_EQ(std::signbit(out), std::signbit(c.phase)) << c.re << ", " << c.im;
    }
}

TEST(VectorMath, PhaseMayOverwriteItsInput)
{
    std::vector<double> re = Spread(9, 3);
    const std::vector<double> im = Spread(9, 4);
    std::vector<double> apart(9);
    // The separate output must be computed first, because the next call destroys re.
    VecPhase(re.data(), im.data(), apart.data(), 9);
    VecPhase(re.data(), im.data(), re.data(), 9);
    EXPECT_EQ(re, apart);
}

TEST(VectorMath, ExpIsWithinThreeUlpsOfExpAndHandsTheRestToTheLibrary)
{
    constexpr std::size_t kCount = 100003;
    std::vector<double> x(kCount);
    std::uint64_t state = 7;
    for (double& v : x) {
        state = state * 6364136223846793005u + 1442695040888963407u;
        v = (static_cast<double>(state >> 11) / 9007199254740992.0 - 0.5) * 1400.0;  // +-700
    }
    // Small arguments, where the result is near 1, and the levels the gain ramps use.
    for (std::size_t i = 0; i < 2000; ++i) {
        x[i] = 1e-12 * (static_cast<double>(i) - 1000.0);
        // Fills elements 2000 to 3999 with values from about -9.21 to 2.30, rounded to float
        // before they are widened.
        x[2000 + i] = static_cast<double>(static_cast<float>(-80.0 + 0.05 * static_cast<double>(i)) * 0.11512925f);
    }
    const double special[] = {0.0, -0.0, 700.0, -700.0, 709.5, -745.0, -1000.0, 1000.0,
                              INFINITY, -INFINITY, NAN};
    // Overwrites the last 11 elements, 99992 to 100002, so the generated values end just before
    // them.
    std::copy(std::begin(special), std::end(special), x.end() - static_cast<std::ptrdiff_t>(std::size(special)));
    std::vector<double> out(kCount);
    VecExp(x.data(), out.data(), kCount);
    double worst = 0.0;
    std::size_t where = 0;
    // Stops before the special values, whose infinities and NaN have no distance in ulps.
    for (std::size_t i = 0; i + std::size(special) < kCount; ++i) {
        const double u = Ulps(out[i], std::exp(x[i]));
        if (u > worst) {
            worst = u;
            where = i;
        }
    }
    EXPECT_LE(worst, 3.0) << "at " << x[where];
    for (std::size_t i = kCount - std::size(special); i < kCount; ++i) {
        // NaN equals nothing, so it is tested first. Infinite results, zeros and arguments beyond
        // 700 in magnitude must match exactly; that leaves the two zeros and the arguments 700 and
        // -700 for the ulp bound.
        const double want = std::exp(x[i]);
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(out[i])) << x[i];
        else if (std::isinf(want) || want == 0.0 || std::fabs(x[i]) > 700.0)
            EXPECT_EQ(out[i], want) << x[i];  // the library's own value
        else
            EXPECT_LE(Ulps(out[i], want), 3.0) << x[i];
    }
    // In place.
    std::vector<double> again = x;
    VecExp(again.data(), again.data(), kCount);
    // The last element is left out because it is NaN and would never compare equal.
    for (std::size_t i = 0; i + 1 < kCount; ++i)
        ASSERT_EQ(again[i], out[i]) << i;
}

TEST(VectorMath, SinCosAreWithinTwoUlpsOfSinAndCosAndHandTheRestToTheLibrary)
{
    // Values over many decades (those past the limit go to the library), and a dense run over
    // the whole range that is reduced, including the ends of the quadrants.
    std::vector<double> x = Spread(100001, 3);
    // Covers -799998.5 to about 799982.5, just inside the limit of 800000.
    for (int i = 0; i < 100000; ++i)
        x.push_back((static_cast<double>(i) - 50000.0) * 15.99997);
    // Multiples of pi/4 from -500 pi up, shifted by a few 1e-12 so that values fall on or just
    // beside the quadrant ends. For k = 8 the shift is (1 - 3) * 1e-12.
    for (int k = -2000; k < 2000; ++k)
        x.push_back(std::numbers::pi / 4 * k + 1e-12 * (k % 7 - 3));
    x.push_back(800000.0);
    x.push_back(-800000.0);
    // The limit itself is held to the ulp bound; the next double above it must already equal the
    // library's result.
    x.push_back(std::nextafter(800000.0, INFINITY));
    x.push_back(1e300);
    // These two zeros must stay last in this order, as the checks after the loop find them by
    // counting back from the end.
    x.push_back(0.0);
    x.push_back(-0.0);
    std::vector<double> s(x.size());
    std::vector<double> c(x.size());
    VecSinCos(x.data(), s.data(), c.data(), x.size());
    double worst = 0.0;
    std::size_t where = 0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double u = std::max(Ulps(s[i], std::sin(x[i])), Ulps(c[i], std::cos(x[i])));
        if (u > worst) {
            worst = u;
            where = i;
        }
        if (std::fabs(x[i]) > 800000.0) {
            EXPECT_EQ(s[i], std::sin(x[i])) << x[i];
            EXPECT_EQ(c[i], std::cos(x[i])) << x[i];
        }
    }
    EXPECT_LE(worst, 2.0) << "at " << x[where];
    EXPECT_EQ(c[x.size() - 1], 1.0);
    // The sine of -0.0 keeps its sign, and the sine of 0.0 stays positive.
    EXPECT_TRUE(std::signbit(s[x.size() - 1]));
    EXPECT_FALSE(std::signbit(s[x.size() - 2]));
    const double nan = std::nan("");
    double one[1] = {nan};
    VecSinCos(one, one, s.data(), 1);  // the sine written over its argument
    EXPECT_TRUE(std::isnan(one[0]));
    EXPECT_TRUE(std::isnan(s[0]));
}

TEST(VectorMath, TwoAndFourLanesGiveTheSameBits)
{
    // Odd counts, so that the tails run too; values over many decades and past the limits.
    constexpr std::size_t kCount = 100003;
    const std::vector<double> a = Spread(kCount, 4);
    const std::vector<double> b = Spread(kCount, 5);
    std::vector<double> wide(kCount);
    std::vector<double> narrow(kCount);
    std::vector<double> wide2(kCount);
    std::vector<double> narrow2(kCount);
    const auto same = [](const std::vector<double>& x, const std::vector<double>& y) {
        // Comparing bytes tells 0.0 from -0.0, which an equality test on doubles would not.
        return std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0;
    };
    std::vector<double> small(kCount);
    for (std::size_t i = 0; i < kCount; ++i)
        small[i] = std::fmod(a[i], 1000.0);  // exp's range and beyond
    // The first pass fills wide with the setting off, the second fills narrow with it on.
    for (const bool two : {false, true}) {
        UseTwoLanesOnly(two);
        VecPhase(a.data(), b.data(), two ? narrow.data() : wide.data(), kCount);
    }
    EXPECT_TRUE(same(wide, narrow));
    for (const bool two : {false, true}) {
        UseTwoLanesOnly(two);
        VecExp(small.data(), two ? narrow.data() : wide.data(), kCount);
    }
    EXPECT_TRUE(same(wide, narrow));
    for (const bool two : {false, true}) {
        UseTwoLanesOnly(two);
        VecSinCos(a.data(), two ? narrow.data() : wide.data(), two ? narrow2.data() : wide2.data(), kCount);
    }
    EXPECT_TRUE(same(wide, narrow));
    EXPECT_TRUE(same(wide2, narrow2));
    for (const bool two : {false, true}) {
        UseTwoLanesOnly(two);
        // Runs last so that wide still holds the magnitudes for the comparison with std::sqrt
        // below.
        VecMagnitude(a.data(), b.data(), two ? narrow.data() : wide.data(), kCount);
    }
    // The setting outlasts the loop, which leaves it on, so it is switched off here before later
    // tests run.
    UseTwoLanesOnly(false);
    EXPECT_TRUE(same(wide, narrow));
    // The magnitudes are those of std::sqrt, bit for bit.
    for (std::size_t i = 0; i < kCount; ++i)
        ASSERT_EQ(wide[i], std::sqrt(a[i] * a[i] + b[i] * b[i])) << i;
}
