#pragma once
// The exponential sine sweep of the swept-sine test: 16 Hz up to 16 q Hz (just below half the
// sample rate) on the left channel, its level falling with frequency along a fixed curve, and the
// 600-point frequency axis its analysis reports on.
#include <array>

class CWaveformData;

constexpr float kSweepStartHz = 16.0f;
constexpr int kSweepAxisPoints = 600;

// The sweep's end index q = trunc(rate / 2 - 50) div 16: the sweep ends at 16 q Hz (22000 Hz at
// 44100 Hz, 23936 Hz at 48000 Hz).
int SweepEndIndex(float rate);

// The sweep level in dB at f Hz: -3 up to 100 Hz, falling 3 dB per decade to -6 dB at 1 kHz,
// then 4 dB per natural-log unit (-8.77 dB at 2 kHz, -17.98 dB at 20 kHz).
float SweepLevelCurve(float f);

// Fills the whole signal (its count and sampleRate): the sweep on the left channel, silence on
// the right, the last 100 samples faded out (100 times RateBlockScale(rate), as long in seconds as
// at 44.1 and 48 kHz). Leaves both channels selected.
void GenerateSineSweep(CWaveformData& signal);

// The analysis axis at rate Hz: 20 Hz at point 0, crowding towards the top on a circular
// warp, approaching rate/2 - 2000 Hz (20011 Hz at point 599 for 44100 Hz).
std::array<float, kSweepAxisPoints> SweepAxis(float rate);
