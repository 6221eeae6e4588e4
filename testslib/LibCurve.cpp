/*
 * Reads levels off the curve that curves.selected points to, scanning the ascending frequencies
 * from the start; CurveSelect repoints it, so the channel is chosen before a read-out.
 */
#include "testslib/LibCurve.h"

#include <algorithm>
#include <cassert>

namespace testslib {

float CurveValueAt(const CurveSet& curves, float f)
{
    assert(curves.count > 0);
    const float* x = curves.frequencies;
    const float* y = curves.selected;
    const int n = curves.count;
    int i = 0;
    // Negated so that a NaN f runs to the end and yields the last value.
    while (i < n && !(x[i] >= f))
        ++i;
    if (i == n)
        return y[n - 1];
    if (i == 0)
        return y[0];
    // Here x[i - 1] < f <= x[i], so the divisor is above zero; 150 Hz between points at 100 and
    // 200 gives t = 0.5.
    const float t = (f - x[i - 1]) / (x[i] - x[i - 1]);
    return y[i - 1] + (y[i] - y[i - 1]) * t;
}

CurveRange CurveMinMax(const CurveSet& curves, float fLo, float fHi)
{
    CurveRange range;
    const float* x = curves.frequencies;
    const float* y = curves.selected;
    int i = 0;
    while (i < curves.count && !(x[i] >= fLo))
        ++i;
    for (; i < curves.count && x[i] < fHi; ++i) {
        // A NaN level loses both comparisons and leaves the range as it was.
        range.largest = std::max(range.largest, y[i]);
        range.smallest = std::min(range.smallest, y[i]);
    }
    return range;
}

void StoreFrRanges(FrResult& result)
{
    const CurveRange wide = CurveMinMax(*result.curves, 20.0f, 20000.0f);
    const CurveRange band = CurveMinMax(*result.curves, 40.0f, 15000.0f);
    result.smallest20k = wide.smallest;
    result.largest20k = wide.largest;
    result.smallestBand = band.smallest;
    result.largestBand = band.largest;
}

void CurveSelect(CurveSet& curves, int channel)
{
    curves.selectedChannel = channel != 0 ? 1 : 0;
    curves.selected = channel != 0 ? curves.right : curves.left;
}

}  // namespace testslib
