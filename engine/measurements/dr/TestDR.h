#pragma once
// The dynamic range test: plays a quiet sine (by default 997 Hz at -60 dB) and measures per
// channel the level of everything but that tone relative to full scale, as a positive number of
// dB, the same through the A-weighting curve, and the DC offset, keeping the averaged spectra of
// both channels for the graph. Its Prepare is the length rule shared with the noise, THD and
// intermodulation tests.
#include <array>
#include <memory>

#include "engine/measurements/StandardLengthTest.h"

class CSpectrumData;
class CWaveformData;

// The six values of one analysis, index 0 left, 1 right.
struct DynamicRangeFigures {
    std::array<float, 2> drDb{};          // dB, positive
    std::array<float, 2> drWeightedDb{};  // the same through the A-weighting curve
    std::array<float, 2> dcPercent{};     // percent of full scale
};

class CTestDR : public CStandardLengthTest {
public:
    CTestDR() = default;

    // A sine of `frequency` Hz at `levelDb` with start phase 0 over the whole signal (no fades)
    // on both channels, `length` samples at signalFormat's rate, plus dither at signalFormat's
    // depth when `dither` is set.
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // The driver copies DR_FREQ and DR_AMP in before each run; until the first run they hold
    // the built-in values of those options.
    float frequency = 997.0f;  // Hz
    float levelDb = -60.0f;    // dB relative to full scale
};

// Measures the segment (its own sample rate) over samples 3000 .. count-2001: the figures and
// the averaged display spectra (displaySize-point transforms, hop displaySize/4, in dB). The
// tone is searched within +-5 % of 1000 Hz on the left channel, whatever frequency was sent, and
// its +-5 bins of the 65536-point transform are left out of both channels' residual; the band
// is 20 Hz .. 20 kHz when limitTo20k, else 0 .. rate/2. Removes each channel's DC from the
// segment. Leaves SharedFft at 65536 points and the segment's rate.
void AnalyzeDynamicRange(CWaveformData& segment, DynamicRangeFigures& figures,
                         CSpectrumData& display, int displaySize, bool limitTo20k);
