/*
 * Spaces the test tones evenly in log frequency and sizes each tone's analysis block, lower tones
 * getting longer ones.
 */
#include "engine/signals/ThdAcPlan.h"

#include <algorithm>
#include <cmath>

#include "engine/signals/RateScale.h"

ThdAcSignalState ThdAcSignal;

void ResetThdAcSignalState() { ThdAcSignal = ThdAcSignalState{}; }

int ThdAcToneCount(int requested) { return std::clamp(requested, 0, kThdAcMaxTones); }

float ThdAcToneFrequency(float f1, float f2, int n, int i)
{
    const auto lg1 = static_cast<float>(std::log10(static_cast<double>(f1)));
    const auto lg2 = static_cast<float>(std::log10(static_cast<double>(f2)));
    // n must not be 0. From 20 to 20000 Hz with n = 3, tone 1 is 200 Hz.
    const auto x = static_cast<float>(lg1 + (static_cast<double>(lg2) - lg1) * i / n);
    return static_cast<float>(std::pow(10.0, static_cast<double>(x)));
}

int ThdAcBlockSize(float f, float rate)
{
    // At 20 Hz the limit is 20480, so n ends at 32768; a zero frequency gives 524288.
    const double limit = f > 0.0f ? std::trunc(409600.0 / f) : 409600.0;
    int n = 1024;
    // 2^20 samples (a tone below 0.4 Hz) is far beyond any tone the options allow.
    while (n < limit && n < (1 << 20))
        n *= 2;
    return n * RateBlockScale(rate);
}
