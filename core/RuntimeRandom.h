#pragma once
// The pseudo-random generator that every test signal is built from. It reproduces the classic
// runtime-library generator exactly (state = state * 214013 + 2531011 mod 2^32,
// value = (state >> 16) & 32767), so the multitones and noise are the same on every platform.
// Process-wide, single-threaded state; never use the C library's rand() for signals.

constexpr int kRuntimeRandMax = 32767;

// Restarts the sequence; seed 1 gives 41, 18467, 6334, 26500, 19169, ...
void RuntimeSrand(unsigned seed);

// The next value, 0..32767.
int RuntimeRand();

// The next n values into out[0..n-1] as floats: the same values and the same state afterwards
// as n calls of RuntimeRand().
void RuntimeRandFill(float* out, int n);

// For tests: the state of a fresh process (seed 1).
void ResetRuntimeRandom();
