/*
 * Runs point lookup and range extremes over one four-point curve set whose right channel is the
 * left negated, so a read from the wrong channel shows as a flipped sign. Each test builds its own
 * set, so a channel selected in one test cannot carry into another.
 */
#include <gtest/gtest.h>

#include <vector>

#include "testslib/LibCurve.h"

namespace testslib {
namespace {

// The vectors must stay declared above the set: members are initialised in declaration order, and
// the set takes their data pointers.
struct Curves {
    std::vector<float> frequencies{100.0f, 200.0f, 400.0f, 800.0f};
    std::vector<float> left{1.0f, 3.0f, -2.0f, 5.0f};
    std::vector<float> right{-1.0f, -3.0f, 2.0f, -5.0f};
    CurveSet set{frequencies.data(), left.data(), right.data(), 4, 48000.0f, left.data(), 0};
};

TEST(LibCurve, ValueAtInterpolatesAndHoldsTheEnds)
{
    Curves c;
    struct Case {
        float f;
        float expected;
    };
    // 300 Hz lies halfway from 200 to 400 Hz, giving 3 + 0.5 * (-2 - 3) = 0.5.
    const Case cases[] = {{50.0f, 1.0f},  {100.0f, 1.0f}, {150.0f, 2.0f},
                          {200.0f, 3.0f}, {300.0f, 0.5f}, {800.0f, 5.0f},
                          {5000.0f, 5.0f}};
    for (const Case& k : cases)
        EXPECT_FLOAT_EQ(CurveValueAt(c.set, k.f), k.expected) << k.f;
    CurveSelect(c.set, 1);
    EXPECT_EQ(c.set.selectedChannel, 1);
    EXPECT_FLOAT_EQ(CurveValueAt(c.set, 150.0f), -2.0f);
}

TEST(LibCurve, MinMaxTakesPointsFromLowUpToBelowHigh)
{
    Curves c;
    struct Case {
        float lo;
        float hi;
        float largest;
        float smallest;
    };
    // A range without points reads as largest below smallest.
    const Case cases[] = {
        {100.0f, 400.0f, 3.0f, 1.0f},     // [f0, f2): points 0 and 1
        {150.0f, 1000.0f, 5.0f, -2.0f},   // points 1..3
        {250.0f, 300.0f, -1000.0f, 1000.0f}, // no point inside
        {900.0f, 2000.0f, -1000.0f, 1000.0f}, // lo above the last point
        {400.0f, 400.0f, -1000.0f, 1000.0f},  // hi not above the first point
    };
    for (const Case& k : cases) {
        const CurveRange r = CurveMinMax(c.set, k.lo, k.hi);
        EXPECT_EQ(r.largest, k.largest) << k.lo << ".." << k.hi;
        EXPECT_EQ(r.smallest, k.smallest) << k.lo << ".." << k.hi;
    }
}

}  // namespace
}  // namespace testslib
