/*
 * Checks the arithmetic that places grid lines in a plot, with no window involved. Level grids
 * take a step from the plot's height and range, then a first value below the top; frequency grids
 * take a step and a start from the width, or decades for wide views. Each test runs a table of
 * inputs with results worked out by hand.
 */
#include "results/PlotGrid.h"

#include <gtest/gtest.h>

namespace {

TEST(PlotGrid, LevelStepIsTheFirstThatLeavesSixteenPixels)
{
    // The line at -t lies t / (top - bottom) * H below the 0 line.
    const struct {
        double top, bottom;
        int height, unit;
        double step;
    } cases[] = {
        {10, -100, 333, 0, 6},       // 16 px need 5.3 dB
        {0, -150, 333, 0, 10},       // 7.2 dB
        {4, -5, 333, 0, 0.5},        // 0.43 dB
        {-9.25, -11.25, 333, 0, 0.1},  // 0.096 dB
        {70, -70, 333, 1, 10},       // 6.7 deg
        {70, -70, 333, 2, 10},
        {10000, -10000, 333, 2, 100},  // none qualifies: the largest
        {10000, -10000, 333, 0, 80},
        {10000, -10000, 333, 1, 90},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LevelGridStep(c.top, c.bottom, c.height, c.unit), c.step)
            << c.top << " " << c.bottom << " unit " << c.unit;
}

TEST(PlotGrid, FirstLevelValueIsTheHighestMultipleBelowTheTop)
{
    const struct {
        double top, step, first;
    } cases[] = {
        {10, 6, 6}, {10, 10, 0}, {0, 10, -10}, {4, 0.5, 3.5}, {4, 3, 3}, {-12.5, 20, -30},
        {70, 30, 60}, {-3.2, 1, -4},  // -12.5 with 20: multiples of 20 counted down from 90
    };
    // The value lies strictly below the top: 10 with step 10 gives 0. For -12.5 with step 20, 90 -
    // 5 * 20 = -10 is still too high, so the next one, -30, is taken.
    for (const auto& c : cases)
        EXPECT_NEAR(FirstLevelGridValue(c.top, c.step), c.first, 1e-9) << c.top << " " << c.step;
}

TEST(PlotGrid, LinearStepIsTheLargestNotAboveTheHertzPerHundredPixels)
{
    const struct {
        double fmin, fmax;
        int width;
        double step;
    } cases[] = {
        {19, 21000, 490, 2000},   // 4282 Hz per 100 px
        {0, 24000, 490, 2000},
        {1000, 1010, 1200, 0.5},  // 0.83 Hz: below 1 Hz
        {1000, 1000.05, 490, 0.1},  // below the smallest
        {0, 1e7, 490, 100000},    // above the largest
        {100, 600, 490, 100},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(LinearFreqStep(c.fmin, c.fmax, c.width), c.step) << c.fmin << " " << c.fmax;
    EXPECT_DOUBLE_EQ(LinearFreqStart(19, 5), 15);
    EXPECT_DOUBLE_EQ(LinearFreqStart(1234.7, 200), 1200);
    // Whole hertz even with a smaller step: 19.7 starts at 19, not 19.5.
    EXPECT_DOUBLE_EQ(LinearFreqStart(19.7, 0.5), 19);
}

TEST(PlotGrid, DecadeGridOnlyForViewsWiderThanTenInLogAndMel)
{
    // A ratio of exactly 10 is not enough, and scale 0 gets no decades however wide the view.
    EXPECT_FALSE(UsesDecadeGrid(100, 1000, 1));
    EXPECT_TRUE(UsesDecadeGrid(100, 1001, 1));
    EXPECT_TRUE(UsesDecadeGrid(100, 1001, 2));
    EXPECT_FALSE(UsesDecadeGrid(19, 21000, 0));
    const struct {
        double fmin, base;
    } bases[] = {{19, 10}, {0.05, 0.1}, {0.1, 0.1}, {100, 100}, {999, 100}, {150000, 100000}};
    // The power of ten at or below fmin, but no less than 0.1.
    for (const auto& b : bases)
        EXPECT_DOUBLE_EQ(DecadeBase(b.fmin), b.base) << b.fmin;
    EXPECT_STREQ(LevelUnitText(2), "samp");
    EXPECT_STREQ(LevelUnitText(1), "deg");
    EXPECT_STREQ(LevelUnitText(0), "dB");
}

}  // namespace
