/*
 * Doubles a divisor until the rate fits; the cap ends the loop for an infinite rate.
 */
#include "engine/signals/RateScale.h"

namespace {
constexpr float kDesignTopRate = 48000.0f;
constexpr int kLargestScale = 64;
}  // namespace

int RateBlockScale(float rate)
{
    int scale = 1;
    while (rate / static_cast<float>(scale) > kDesignTopRate && scale < kLargestScale)
        scale *= 2;
    return scale;
}
