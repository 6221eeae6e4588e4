#pragma once
// The signal length shared by the noise, dynamic range, THD and intermodulation tests.
#include "engine/measurements/Test.h"

// Samples of those tests' signals at sampleRate Hz: a base of 80000 samples (120000 with the
// FFTSize multiplier 2, 150000 with 4, 80000 with any other), times sampleRate / 44100 in
// extended precision, truncated: 80000 at 44100 Hz, 87074 at 48000 Hz, 348299 at 192000 Hz.
int StandardTestLength(float sampleRate);

// A test whose Prepare stores StandardTestLength in `length` and returns it.
class CStandardLengthTest : public CTest {
public:
    int Prepare(float sampleRate) override;
};
