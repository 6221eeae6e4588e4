#pragma once
// The THD test: one sine (by default 1000 Hz, 3 dB below full scale) on both channels; per
// channel the analysis measures THD (harmonics 2 to 19), THD plus noise and A-weighted THD plus
// noise in percent of the whole signal, keeps the averaged spectra for the graph and reports the
// chain's level change into the run record.
#include <memory>

#include "engine/measurements/StandardLengthTest.h"

class CSpectrumData;
class CWaveformData;
struct SlotParams;

// The six figures of one analysis, index 0 left, 1 right, in percent.
struct ThdFigures {
    float thdPercent[2]{};
    float thdNoisePercent[2]{};
    float thdNoiseWeightedPercent[2]{};
};

class CTestTHD : public CStandardLengthTest {
public:
    CTestTHD() = default;

    std::unique_ptr<CWaveformData> GenerateOutput() override;
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // Fills the whole signal: zeroed, a sine of `frequency` Hz at -levelBelowFullScale dB with
    // start phase 0 on both channels, faded in over samples 0..2999 and out over the last 500.
    // Leaves both channels selected.
    static void MakeSignal(CWaveformData& signal, float frequency, float levelBelowFullScale);

    // Measures the segment (its own sample rate): the figures, the averaged display spectra
    // (displaySize-point transforms, in dB) and, when the pointers are given, the RMS levels of
    // each channel in dBFS over samples 5000 .. count-2001. Removes each channel's DC over whole
    // periods of the tone from the segment. Leaves SharedFft at 65536 points and the segment's
    // rate.
    static void Analyze(CWaveformData& segment, ThdFigures& figures, CSpectrumData& display,
                        float frequency, int displaySize, bool limitTo20k, float* rmsLeftDb,
                        float* rmsRightDb);

    float frequency = 1000.0f;          // Hz; the driver copies THDF in before each run
    float levelBelowFullScale = 3.0f;   // dB below full scale of the sine's peak; from THDA
    SlotParams* slotParams = nullptr;   // the driver's run record, not owned; may be null
};
