/*
 * Scales a base length, chosen by the FFTSize option, with the sample rate, so the signal's
 * duration stays nearly constant across rates.
 */
#include "engine/measurements/StandardLengthTest.h"

#include "core/GlobalOptions.h"

int StandardTestLength(float sampleRate)
{
    long double base = 80000;
    if (g_options.FFTSize == 2)
        base = 120000;
    else if (g_options.FFTSize == 4)
        base = 150000;
    return static_cast<int>(base * sampleRate / 44100);
}

int CStandardLengthTest::Prepare(float sampleRate)
{
    length = StandardTestLength(sampleRate);
    return length;
}
