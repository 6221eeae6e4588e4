/*
 * Converts levels between linear amplitude and dB, and supplies a repeatable pseudo-random
 * sequence from one process-wide state that LibSrand resets and LibRand advances.
 */
#include "testslib/LibLevel.h"

#include <cmath>
#include <cstdint>
#include <numbers>

namespace testslib {

namespace {

// Computed when the library is loaded, as floats.
const float kDbFactor = static_cast<float>(20.0 / std::log(10.0));
const float kDbFactorReciprocal = 1.0f / kDbFactor;

std::uint32_t randState = 1;

}  // namespace

float AmplitudeToDb(float x)
{
    if (!(x >= 1e-20f))
        return -400.0f;
    return static_cast<float>(std::log(static_cast<double>(x)) * kDbFactor);
}

float DbToAmplitude(float db)
{
    return static_cast<float>(
        std::exp2(static_cast<double>(db) * kDbFactorReciprocal * std::numbers::log2e));
}

void LibSrand(unsigned seed)
{
    randState = seed;
}

int LibRand()
{
    // Unsigned arithmetic wraps at 2^32 by definition. From seed 1 the state becomes 2745024 and
    // the value returned is 41.
    randState = randState * 214013u + 2531011u;
    return static_cast<int>((randState >> 16) & 32767u);
}

}  // namespace testslib
