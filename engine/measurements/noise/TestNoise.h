#pragma once
// The noise level test: plays silence (with dither when the NL_DS option is on) and measures per
// channel the RMS noise level, the same through the A-weighting curve, the peak level and the
// DC offset, keeping the averaged noise spectra of both channels for the graph.
#include <array>
#include <memory>

#include "engine/measurements/StandardLengthTest.h"

class CSpectrumData;
class CWaveformData;

// The eight values of one analysis, index 0 left, 1 right.
struct NoiseFigures {
    std::array<float, 2> noiseDb{};          // RMS in dB, 0 dB = RMS amplitude 1.0
    std::array<float, 2> noiseWeightedDb{};  // the same through the A-weighting curve
    std::array<float, 2> peakDb{};           // dB full scale
    std::array<float, 2> dcPercent{};        // percent of full scale
};

// Its `dither` flag is the NL_DS option, copied in by the driver before each run.
class CTestNoise : public CStandardLengthTest {
public:
    CTestNoise() = default;

    // Digital silence of `length` samples at signalFormat's rate on both channels, plus dither
    // at signalFormat's depth when `dither` is set.
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // Measures the segment (its own sample rate) over samples 3000 .. count-2001: the figures
    // and the averaged display spectra (displaySize-point transforms, hop displaySize/2, in dB);
    // the noise band is 20 Hz .. 20 kHz when limitTo20k, else 0 .. rate/2. Removes each
    // channel's DC from the segment. Leaves SharedFft at 65536 points and the segment's rate.
    static void Analyze(CWaveformData& segment, NoiseFigures& figures, CSpectrumData& display,
                        int displaySize, bool limitTo20k);
};
