#pragma once
// The intermodulation test: two sines at once (by default 60 Hz at 5 dB and 7000 Hz at 17 dB
// below full scale) on both channels. Per channel the analysis measures everything but the two
// tones (intermodulation products, harmonics and noise) in percent of the whole signal, without
// and with the A-weighting curve, and keeps the averaged spectra for the graph.
#include <memory>

#include "engine/measurements/StandardLengthTest.h"

class CSpectrumData;
class CWaveformData;

// The four figures of one analysis, index 0 left, 1 right, in percent.
struct ImdFigures {
    float imdPercent[2]{};
    float imdWeightedPercent[2]{};
};

class CTestIMD : public CStandardLengthTest {
public:
    CTestIMD() = default;

    std::unique_ptr<CWaveformData> GenerateOutput() override;
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // The driver copies IMDF1, IMDF2, IMDA1 and IMDA2 in before every run and analysis.
    float freq1 = 60.0f;    // low tone, Hz
    float freq2 = 7000.0f;  // high tone, Hz
    float level1 = 5.0f;    // dB below full scale of the low tone's peak
    float level2 = 17.0f;   // ... of the high tone's peak
};

// Fills the whole signal: zeroed, then sines of f1 Hz at -a1 dB and f2 Hz at -a2 dB (start
// phase 0) on both channels, faded in over samples 0..2999 and out over the last 500. Leaves
// both channels selected.
void GenerateTwinTone(CWaveformData& signal, float f1, float f2, float a1, float a2);

// Measures the segment (its own sample rate): the figures, and the averaged display spectra
// (displaySize-point transforms, in dB) over samples 5000 .. count-2001. The residual counts
// from 20 Hz up to 20 kHz (limitTo20k) or half the rate, leaving out +-7 bins of a 65536-point
// transform around each tone; the tones are searched within +-2 % of f1 and f2 on the left
// channel, and the right channel is measured with the left channel's band edges. Removes each
// channel's DC from the segment. Leaves SharedFft at 65536 points and the segment's rate.
void AnalyzeImd(CWaveformData& segment, ImdFigures& figures, CSpectrumData& display, float f1,
                float f2, int displaySize, bool limitTo20k);

// The run driver's parameter step for this test (before every run and every analysis): IMDF1,
// IMDF2, IMDA1 and IMDA2 of g_options into the test; a test of another class is left alone.
void PushImdParameters(CTest& test, int runMode);
