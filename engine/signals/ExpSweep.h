#pragma once
// The exponential sweep of the impulse-response test: 1000 silent samples, a sweep from 12 Hz to
// half the sample rate at -6 dBFS in which every octave takes the same time, faded in and out,
// and 1000 silent samples.

constexpr int kExpSweepSilence = 1000;  // silent samples before and after the sweep
constexpr float kExpSweepStartHz = 12.0f;

// The constants the generation and the analysis share, for a signal of `count` samples.
struct ExpSweepShape {
    float halfRate = 0.0f;   // the sweep's end frequency, Hz
    int sweepSamples = 0;    // M = count - 2000
    float logSpan = 0.0f;    // ln(halfRate / 12)
    float growth = 0.0f;     // logSpan / M: rise of the natural log of the frequency per sample
    float inverseSpanDb = 0.0f;  // 6.02 dB per octave over the sweep: the inverse filter's span
};
ExpSweepShape ExpSweepShapeFor(float rate, int count);

// Samples of the fade-in (at 12 Hz) and of the fade-out (at halfRate): 38976 and 1928 at 44100 Hz.
// Above 48 kHz they cover the span of frequency they cover at 44.1 and 48 kHz (for a sweep of
// RateBlockScale(rate) times the samples).
int ExpSweepFadeInSamples(const ExpSweepShape& shape, float rate);
int ExpSweepFadeOutSamples(const ExpSweepShape& shape, float rate);

// Writes all of left[count] and, when right is given, copies left into right[count]. A count of
// 2000 or less leaves no room for a sweep: all silence.
void GenerateExpSweep(float* left, float* right, int count, float rate);
