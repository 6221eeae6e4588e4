#pragma once
// The stereo crosstalk test: a multitone of 136 sines at -36 dB on the left channel while the
// right one is silent, then the same on the right channel while the left one is silent; the
// analysis reads how much of each tone arrives in the silent channel.
#include <array>
#include <memory>

#include "engine/signals/Multitone.h"
#include "engine/measurements/Test.h"

class CWaveformData;
class TFRData;

// Samples of the crosstalk signal at every rate.
constexpr int kCrosstalkLength = 160000;
// Floats of the work buffer of CTestCT::AnalyzeCrosstalk: one 65536-point half spectrum.
constexpr int kCrosstalkWorkSize = 32769;

class CTestCT : public CTest {
public:
    // length := kCrosstalkLength; nothing changes it (the base Prepare does nothing).
    CTestCT();

    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // Reads CtToneTable, which the generation at the segment's rate must have filled.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // Fills CtToneTable for the signal's rate and the whole signal: with count its length,
    // P = count * 0.45 and Q = count * 0.54 (truncated), the tones (start phases from the
    // runtime generator reseeded with 1) on the left channel over samples 0..P-1, faded in over
    // 100 samples and out over the 100 before P, and the same samples on the right channel from
    // Q on; silence elsewhere. Leaves both channels selected.
    static void GenerateMultitone(CWaveformData& signal);

    // Measures the segment against CtToneTable: fills the table's axis with the tone
    // frequencies, its left channel with the left-to-right crosstalk (read in the right channel
    // around the middle of the left part) and its right channel with the right-to-left one, in
    // dB relative to the -36 dB sent, the nine-point mean over tones 4..131; then `figures` as
    // in TestDataCT::crosstalkDb at the three measuring frequencies. work holds
    // kCrosstalkWorkSize floats. The table holds kMultitoneToneCount points. Leaves SharedFft
    // at 65536 points and the segment's rate, and the table's left channel selected.
    //
    // The tones are read as peaks of an RMS-normalised Kaiser-windowed spectrum, so a tone
    // reads below its amplitude by the window's coherent gain: about 4.9 dB for tones 0..12
    // (beta 30) and 6.4 dB from tone 13 on (beta 60). Stored results and the rating bounds
    // depend on this scale.
    static void AnalyzeCrosstalk(const CWaveformData& segment, std::array<float, 6>& figures,
                                 TFRData& table, float* work, const std::array<float, 3>& measureFreqs);

    // Hz; the driver copies CT_FREQ1..3 in before every run.
    std::array<float, 3> measureFreqs{};
};

// The crosstalk multitone's tones at sampleRate Hz: the tone grid of the frequency-response
// multitone scaled by sampleRate / 44100 (in extended precision), the last seven spaced evenly
// up to half the rate, every level -36 dB.
ToneTable MakeCtToneTable(float sampleRate);

// Written by every CTestCT::GenerateMultitone, read by the analysis that follows at the same
// rate. UI thread only.
extern ToneTable CtToneTable;
// For tests: every entry back to zero, the state of a fresh process.
void ResetCtToneTable();

// The run driver's parameter step for this test (before every run): CT_FREQ1..3 of g_options
// into the measuring frequencies; a test of another class is left alone.
void PushCrosstalkParameters(CTest& test, int runMode);
