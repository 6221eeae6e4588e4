#pragma once
// Read-outs of the selected curve of a caller's CurveSet (frequencies ascending, count > 0).

#include "testslib/Tests.h"

namespace testslib {

// Linear interpolation on the selected curve; the first value below the first point, the
// last value above the last point.
float CurveValueAt(const CurveSet& curves, float f);

struct CurveRange {
    float largest = -1000.0f;
    float smallest = 1000.0f;
};

// Largest and smallest value of the selected curve over the points from the first one at or
// above fLo while their frequency is below fHi; -1000 and 1000 when no point qualifies.
CurveRange CurveMinMax(const CurveSet& curves, float fLo, float fHi);

// The ranges of FrResult from its curve set's selected curve: over 20..20000 Hz and over
// 40..15000 Hz, each as smallest, largest.
void StoreFrRanges(FrResult& result);

// Makes the left (0) or right (nonzero) curve the selected one.
void CurveSelect(CurveSet& curves, int channel);

}  // namespace testslib
