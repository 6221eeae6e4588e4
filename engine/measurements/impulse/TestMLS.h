#pragma once
// The impulse-response test: one exponential sweep (engine/ExpSweep.h) on both channels; the
// analysis convolves each recorded channel with the sweep's inverse filter, which gives the
// chain's impulse response, and reads its transfer function over a 4096-point logarithmic axis
// as magnitude, phase and phase delay (engine/TestDataMLS.h).
#include <memory>

#include "engine/measurements/Test.h"

class CWaveformData;
class TFRData;

constexpr int kMlsAxisPoints = 4096;

class CTestMLS : public CTest {
public:
    static constexpr int kSignalLength = 400000;  // at 44.1 and 48 kHz

    CTestMLS() { length = kSignalLength; }

    // length := kSignalLength times RateBlockScale(sampleRate): the sweep lasts as long in
    // seconds, and the transform's bins are as wide in hertz, at every rate as at 44.1 and 48 kHz.
    int Prepare(float sampleRate) override;

    std::unique_ptr<CWaveformData> GenerateOutput() override;
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // Fills freq, left and right of three tables of kMlsAxisPoints points from a recording of
    // count samples per channel at rate Hz: level the magnitude in dB relative to its median
    // over the points that reach 30 % of the largest magnitude, phase the unwrapped phase in
    // degrees without the bulk delay, delay the phase delay in samples. All three share one
    // axis. The recording is count samples of the sweep as generated for count and rate.
    static void Analyze(const float* left, const float* right, int count, float rate, TFRData& level,
                        TFRData& phase, TFRData& delay);
};

// Transform size of the analysis: the smallest power of two of at least count + count - 2000
// (so that the convolution with the inverse filter is not circular) and at least 8.
int MlsTransformSize(int count);

// The value at f Hz of a spectrum values[n/2 + 1] of an n-point transform at rate Hz: the mean
// of the bins from ceil(fLo n / rate) to trunc(fHi n / rate) when that band holds four bins or
// more; otherwise (or when fLo or fHi is -1) linear between the bins around f.
double SpectrumValueAt(const double* values, int n, float rate, float f, float fLo, float fHi);
