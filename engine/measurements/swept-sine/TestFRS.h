#pragma once
// The swept-sine test: one exponential sine sweep (engine/SweptSine.h) on the left channel; the
// analysis measures the frequency response and the harmonic distortion in 600 short blocks of the
// recording, each centred where the sweep passes one point of the analysis axis.
#include <memory>

#include "engine/measurements/Test.h"

class CWaveformData;
class TFRData;
struct FftComplex;

// Sizes of the work buffers AnalyzeSweepResponse takes.
constexpr int kSweepBlockMax = 16384;                   // complex elements
constexpr int kSweepSpectrumBins = kSweepBlockMax / 2 + 1;

class CTestFRS : public CTest {
public:
    static constexpr int kDefaultLength = 400000;
    static constexpr int kThoroughLength = 800000;

    // The length is fixed in samples (not scaled with the rate); the driver sets it before
    // every run from FRS_Thorough.
    CTestFRS() { length = kDefaultLength; }

    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // Reads the ThdMethod option; `subwoofer` selects the normalisation band.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;
};

// Measures the left channel of a recorded sweep (its count and sampleRate are the sweep's):
// out.freq := the 600-point axis, out.left := the response in dB normalised to the mean over
// 100 Hz .. 10 kHz (60 .. 100 Hz with subwoofer), out.right := the THD in dB relative to the
// fundamental, at least -150. thdMethod 0 measures the second and third harmonic bands against
// the fundamental band; any other value everything outside the fundamental band from bin 5 up
// against bins 2 .. N/2. Removes each channel's DC from the segment; sets out.sampleRate and
// leaves SharedFft at the segment's rate. buffer holds kSweepBlockMax elements, spectrum
// kSweepSpectrumBins; out holds 600 points.
void AnalyzeSweepResponse(CWaveformData& segment, TFRData& out, FftComplex* buffer, float* spectrum,
                          bool subwoofer, int thdMethod);
