#pragma once
// The frequency-response test: plays the 136-tone multitone (engine/Multitone.h) and measures
// per channel the level at which each tone arrives relative to the level it was sent at.
#include <memory>

#include "engine/measurements/Test.h"
#include "engine/measurements/fr/TestDataFR.h"

class CWaveformData;
class TFRData;

// The spreads AnalyzeMultitoneResponse measures, each smallest then largest, dB.
struct MultitoneSpreads {
    ValueSpread left20k{};
    ValueSpread leftBand{};
    ValueSpread right20k{};
    ValueSpread rightBand{};
};

class CTestFR : public CTest {
public:
    CTestFR() = default;

    // 80000 samples at 44100 Hz, scaled with the rate (no FFT-size multiplier).
    int Prepare(float sampleRate) override;
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // Reads FrToneTable, which the generation at the segment's rate must have filled.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    float lowEdge = 40.0f;      // test band in Hz; the driver copies FR_LF and FR_HF in
    float highEdge = 15000.0f;
};

// Measures the segment against FrToneTable with n-point transforms (n a power of two): fills
// the table's axis with the tone frequencies and its channels with the received level of each
// tone relative to the level sent, normalised so that the mean of the left channel at 100 Hz,
// 300 Hz, 1 kHz, 3 kHz and 10 kHz is 0 dB, and measures the spreads over 20..20000 Hz and
// lowEdge..highEdge. The table holds kMultitoneToneCount points. Removes the DC measured over
// the silent lead-in from the segment. The transforms read n samples from sample 10000; where
// the segment ends earlier they read silence. Sets SharedFft to n points at the segment's rate.
void AnalyzeMultitoneResponse(CWaveformData& segment, TFRData& table, int n, float lowEdge,
                              float highEdge, MultitoneSpreads& spreads);
