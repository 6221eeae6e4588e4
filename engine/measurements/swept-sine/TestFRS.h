#pragma once
// The swept-sine test: one exponential sine sweep (engine/SweptSine.h) on the left channel; the
// analysis measures the frequency response and the harmonic distortion in 600 short blocks of the
// recording, each centred where the sweep passes one point of the analysis axis.
#include <memory>

#include "engine/measurements/Test.h"

class CWaveformData;
class TFRData;
struct FftComplex;

// Sizes of the work buffers AnalyzeSweepResponse takes at 44.1 and 48 kHz; at other rates
// SweepBlockMax(rate) complex elements and SweepBlockMax(rate) / 2 + 1 spectrum values.
constexpr int kSweepBlockMax = 16384;                   // complex elements
constexpr int kSweepSpectrumBins = kSweepBlockMax / 2 + 1;

// The first (largest) block of the analysis at rate Hz: kSweepBlockMax times RateBlockScale(rate),
// so that its bins are as wide in hertz as at 44.1 and 48 kHz.
int SweepBlockMax(float rate);

// THD in dB of one block from its distortion and fundamental powers (sums of squared amplitude
// bins): the difference of their levels (AmplitudeToDb, -400 for none), never below -150 dB.
float SweepBlockThdDb(double distortionPower, double fundamentalPower);

class CTestFRS : public CTest {
public:
    static constexpr int kDefaultLength = 400000;
    static constexpr int kThoroughLength = 800000;

    // The driver sets sweepLength before every run and analysis from FRS_Thorough.
    CTestFRS() { length = kDefaultLength; }

    // length := sweepLength times RateBlockScale(sampleRate): the sweep lasts as long in seconds
    // at every rate as at 44.1 and 48 kHz.
    int Prepare(float sampleRate) override;

    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // Reads the ThdMethod option; `subwoofer` selects the normalisation band.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    int sweepLength = kDefaultLength;  // samples at 44.1 and 48 kHz
};

// Measures the left channel of a recorded sweep (its count and sampleRate are the sweep's):
// out.freq := the 600-point axis, out.left := the response in dB normalised to the mean over
// 100 Hz .. 10 kHz (60 .. 100 Hz with subwoofer), out.right := the THD in dB relative to the
// fundamental, at least -150. thdMethod 0 measures the second and third harmonic bands against
// the fundamental band; any other value everything outside the fundamental band from bin 5 up
// against bins 2 .. N/2. Removes each channel's DC from the segment; sets out.sampleRate and
// leaves SharedFft at the segment's rate. The blocks, and the range the DC is measured over,
// scale with the rate (RateBlockScale). buffer holds SweepBlockMax(rate) elements, spectrum
// SweepBlockMax(rate) / 2 + 1; out holds 600 points.
void AnalyzeSweepResponse(CWaveformData& segment, TFRData& out, FftComplex* buffer, float* spectrum,
                          bool subwoofer, int thdMethod);
