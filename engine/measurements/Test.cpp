/*
 * Supplies the base test's do-nothing Prepare and the transform size for a rate.
 */
#include "engine/measurements/Test.h"

CTest::~CTest() = default;

int CTest::Prepare(float /*sampleRate*/) { return 0; }

int CTest::FftSizeForRate(int rate) {
    if (rate <= 59999) return 16384;
    if (rate < 140000) return 32768;
    return 65536;
}
