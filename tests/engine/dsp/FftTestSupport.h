#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "core/RuntimeRandom.h"
#include "engine/dsp/FFT.h"
#include "platform/dsp/IppRealFft.h"

// Every spectral test starts with a fresh shared FFT object, no cached plans and the random
// generator at seed 1.
class SpectralTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetSharedFft();
        ResetRealFftPlans();
        ResetRuntimeRandom();
    }

    // Uniform values in [-1, 1].
    static double RandomValue() { return RuntimeRand() / 16383.5 - 1.0; }
};
