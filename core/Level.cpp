/*
 * Converts levels through the natural logarithm and exponential.
 */
#include "core/Level.h"

#include <cmath>

float AmplitudeToDb(float x)
{
    if (x < 1e-20f)
        return -400.0f;
    // 8.685889 is 20/ln 10, so 0.5 gives about -6.02.
    return static_cast<float>(std::log(static_cast<double>(x)) * 8.685889f);
}

float DbToAmplitude(float dB)
{
    return static_cast<float>(std::exp(static_cast<double>(dB * kNepersPerDb)));
}
