#pragma once
// The swept IMD test: two equal sines 1000 Hz apart whose lower tone sweeps exponentially from
// 2000 Hz to 1000 Hz below half the sample rate. The analysis cuts the recording into 600 short
// windowed blocks, one per point of a fixed tone-centre axis, and in each compares the power
// outside the two tones with the power of the two tones.
#include <array>
#include <memory>

#include "engine/measurements/Test.h"

class CWaveformData;
class TFRData;

// Points of the swept IMD curves.
constexpr int kImdSweptPoints = 600;

// The sweep of the last generated swept twin tone, which the analysis that follows reads.
struct ImdSweepParameters {
    float startHz = 2000.0f;    // lower tone at sample 0
    float spacingHz = 1000.0f;  // upper tone minus lower tone
    float endHz = 0.0f;         // lower tone at the end: half the rate minus 1000 Hz
    float rate = 0.0f;          // k: the lower tone at sample i is startHz * exp(i * k)
};

// Written by every GenerateSweptTwinTone. UI thread only.
extern ImdSweepParameters ImdSweepState;
// For tests: no sweep generated yet, the state of a fresh process.
void ResetImdSweepState();

class CTestImdSwept : public CTest {
public:
    CTestImdSwept() = default;

    // 160000 samples at 44100 Hz, scaled with the rate.
    int Prepare(float sampleRate) override;
    // The swept twin tone at -3 dB (each tone at -9 dB), dithered when `dither` is set.
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // Reads ImdSweepState, which the generation at the segment's rate and length must have
    // written.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // Hz; the driver copies SIMD_FREQ1..3 in before every run.
    std::array<float, 3> measureFreqs{};
};

// Fills both channels of the whole signal with the two swept tones, each of amplitude
// DbToAmplitude(levelDb) / 2, faded in over the first 100 samples and out over the last 100,
// and writes ImdSweepState. Leaves both channels selected.
void GenerateSweptTwinTone(CWaveformData& signal, float levelDb);

// Measures the segment (its own rate) along the sweep of ImdSweepState: fills out's axis
// (kImdSweptPoints points) and both channels with IMD plus noise in dB relative to the two
// tones, smoothed; `percent` as in TestDataImdSwept::imdPercent at f1, f2 and f3. The residual
// counts up to 20 kHz (limitTo20k) or half the rate. A block without power in its tone band
// reads -250 dB. Removes each channel's DC from the segment. When ImdSweepState describes no
// sweep (nothing generated yet), the sweep a generation at the segment's rate and length would
// make is used. Leaves SharedFft at the block size and the segment's rate, and out's left
// channel selected.
void AnalyzeSweptImd(CWaveformData& segment, TFRData& out, bool limitTo20k, float f1, float f2,
                     float f3, std::array<float, 6>& percent);

// The smoothing of the analysis' curves, in place over y[0..n-1]: forward, then backward,
// y[i] := y[i-1] + 0.3 (y[i] - y[i-1]) over the already smoothed neighbour. Together the two
// passes spread a value equally to both sides.
void SmoothBothWays(float* y, int n);

// The run driver's parameter step for this test (before every run): SIMD_FREQ1..3 of g_options
// into the measuring frequencies; a test of another class is left alone.
void PushImdSweptParameters(CTest& test, int runMode);
