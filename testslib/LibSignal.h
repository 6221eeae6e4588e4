#pragma once
// The generators' and analysers' view of the caller's two channels, and the small signal kit
// they are built from. Ranges are [start, start + n) in samples; samples outside [0, count)
// are never touched (a range reaching beyond the signal is cut, its weights unchanged).

#include <cstdint>

namespace testslib {

struct SignalView {
    float* left = nullptr;
    float* right = nullptr;
    std::int32_t count = 0;
    float sampleRate = 0.0f;
    std::int32_t reserved = 0; // passed through from the caller, never read
    float* selected = nullptr; // left in mode 0, right in modes 1 and 2
    std::int32_t mode = 0;     // 0 left, 1 right, 2 both

    SignalView(float* l, float* r, std::int32_t n, float rate, std::int32_t passThrough);
    void Select(std::int32_t channelMode);
};

void SigZero(SignalView& s, int start, int n);
// Adds a sine of amplitude 10^(levelDb/20) and start phase phase (radians) by recursive
// rotation: sample start+k receives A sin(phase + (k+1) w), w = 2 pi f / rate. Both channels
// in mode 2, else the selected one.
void SigAddSine(SignalView& s, int start, int n, float frequency, float levelDb, float phase);
// Mean of the selected channel over the range (0 for an empty range).
float SigMean(const SignalView& s, int start, int n);
// Each channel's mean over the range is subtracted from all count samples of that channel;
// leaves the right channel selected.
void SigRemoveDc(SignalView& s, int start, int n);
// dB of the RMS of the selected channel over the range, divided by n as given.
float SigRmsDb(const SignalView& s, int start, int n);
// dB of the largest magnitude over the range: both channels in mode 2, else the selected one.
float SigPeakDb(const SignalView& s, int start, int n);
// Both channels: sample start+i times i/n (fade-in) or 1 - i/n (fade-out).
void SigFadeIn(SignalView& s, int start, int n);
void SigFadeOut(SignalView& s, int start, int n);
// Both channels: sample start+i times 10^(((n - i) dbFrom + i dbTo) / n / 20).
void SigGainRamp(SignalView& s, int start, int n, float dbFrom, float dbTo);

}  // namespace testslib
