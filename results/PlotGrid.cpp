/*
 * Chooses the grid lines of a graph: decades or linear steps along frequency, and steps by unit
 * along level. The steps come from ascending tables, and no state is kept between calls.
 * LinearFreqStart and FirstLevelGridValue take the step as an argument, so the step has to be
 * chosen first.
 */
#include "results/PlotGrid.h"

#include <algorithm>
#include <iterator>

#include "results/PlotMath.h"

namespace {

constexpr double kDecades[] = {0.1, 1, 10, 100, 1000, 10000, 100000};
constexpr double kLinearSteps[] = {0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100, 200, 500,
                                   1000, 2000, 5000, 10000, 20000, 50000, 100000};
constexpr double kLevelSteps[3][13] = {
    {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 3, 6, 10, 20, 40, 80},
    {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 30, 60, 90},
    {0.01, 0.02, 0.05, 0.1, 0.2, 0.5, 1, 2, 5, 10, 20, 50, 100},
};
constexpr const char* kUnitTexts[3] = {"dB", "deg", "samp"};

int UnitIndex(int yUnit)
{
    return yUnit >= 0 && yUnit <= 2 ? yUnit : 0;
}

// The entry before the first one greater than value; the first entry when value lies below it,
// the last when none is greater.
template <std::size_t N>
double StepBefore(const double (&table)[N], double value)
{
    if (value < table[0])
        return table[0];
    for (std::size_t i = 1; i < N; ++i)
        if (table[i] > value)
            return table[i - 1];
    return table[N - 1];
}

}  // namespace

bool UsesDecadeGrid(double fmin, double fmax, int scaleMode)
{
    // The small addend avoids a division by zero when fmin is 0.
    return fmax / (fmin + 0.000001) > 10 && scaleMode != 0;
}

double DecadeBase(double fmin)
{
    return StepBefore(kDecades, fmin);
}

double LinearFreqStep(double fmin, double fmax, int plotWidth)
{
    // A span of 20000 Hz over 800 pixels is 2500 Hz per 100 pixels, which gives a step of 2000.
    return StepBefore(kLinearSteps, (fmax - fmin) * 100 / std::max(1, plotWidth));
}

double LinearFreqStart(double fmin, double step)
{
    const long long whole = static_cast<long long>(plotmath::Limit(fmin));
    // A step below 1 would be cast to 0, and the remainder below would divide by it.
    if (step < 1)
        return static_cast<double>(whole);
    return static_cast<double>(whole - whole % static_cast<long long>(step));
}

double LevelGridStep(double top, double bottom, int plotHeight, int yUnit)
{
    // With 100 dB over 400 pixels, a step of 3 covers 12 pixels and 6 covers 24, so 6 is returned.
    const double* steps = kLevelSteps[UnitIndex(yUnit)];
    // The line at -t lies t / (top - bottom) * height pixels below the 0 line.
    for (int i = 0; i < 12; ++i)
        if (steps[i] / (top - bottom) * plotHeight >= 16)
            return steps[i];
    return steps[12];
}

double FirstLevelGridValue(double top, double step)
{
    const long long whole = static_cast<long long>(plotmath::Limit(top));
    double v;
    if (step >= 10)
        v = static_cast<double>(whole - whole % 90 + 90);
    else if (step > 1)
        v = static_cast<double>(whole - whole % 30 + 30);
    else
        v = static_cast<double>(whole + 1);
    // Top 5 with step 6 starts at 30 and goes down to 0, since 6 is not yet below top. The step
    // must be positive for the loop to end.
    while (v >= top)
        v -= step;
    return v;
}

const char* LevelUnitText(int yUnit)
{
    return kUnitTexts[UnitIndex(yUnit)];
}
