#pragma once
// Conversions between linear amplitude and dB. -400 dB stands for "no value" / silence.

// 20 lg x; -400 when x is below 1e-20 (so also for 0 and negative values).
float AmplitudeToDb(float x);

// 10^(dB/20); never 0 for finite input (-400 dB gives a tiny positive value). Computed as
// e^(dB * kNepersPerDb), the product in float and the power in double.
float DbToAmplitude(float dB);
constexpr float kNepersPerDb = 0.11512925f;
