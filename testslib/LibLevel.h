#pragma once
// Level conversion and the pseudo-random generator of the library. Nothing here is shared with
// the rest of the program: the library carries its own copies.

namespace testslib {

// 20 lg x: ln(x) * dbFactor for x >= 1e-20, else -400 ("no value"), also for 0, negatives
// and NaN.
float AmplitudeToDb(float x);

// 10^(dB/20), computed as 2^(dB * (1/dbFactor) * log2 e).
float DbToAmplitude(float db);

// The classic runtime-library generator: state = state * 214013 + 2531011 mod 2^32,
// value = (state >> 16) & 32767. Process-wide, unprotected; seeded with 1 by the multitones.
constexpr int kRandMax = 32767;
void LibSrand(unsigned seed);
int LibRand();

}  // namespace testslib
