#pragma once
// The THD-at-a-set-of-tones test: a series of logarithmically spaced tones on the left channel,
// each rising in level from ThdLowAmp to -0.1 dBFS over its step (engine/ThdAcPlan.h); the
// analysis measures the distortion in 80 windows of every step and reads off, by interpolation
// over the level, the THD at two level thresholds.
#include <memory>

#include "engine/measurements/Test.h"

class CWaveformData;
class TFRData;

class CTestThdAc : public CTest {
public:
    CTestThdAc() = default;

    // SignalLength of the current options at sampleRate.
    int Prepare(float sampleRate) override;
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // Reads the tone plan the generation left in ThdAcSignal; null when it has no tone.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) override;

    // Records f1, f2, n and lowDb in ThdAcSignal and returns the sum of the step lengths of
    // the tones at rate (engine/signals/ThdAcPlan.h); 0 when n <= 0. More than 500 tones count
    // as 500.
    static int SignalLength(float rate, float f1, float f2, int n, float lowDb);
    // Fills the whole signal: per tone a sine of 0 dB ramped from lowDb to -0.1 dB over its
    // step and faded out over the step's last 1 + trunc(0.004 L) samples, on the left channel;
    // the right channel silent. Fills ThdAcSignal (tones and RMS level). Leaves both channels
    // selected. The signal holds SignalLength samples at its own rate.
    static void MakeSignal(CWaveformData& signal, float f1, float f2, int n, float lowDb);
    // Measures the left channel of a recorded signal of ThdAcSignal's plan: out.freq := the
    // tones, out.left := THD in dB at level thresh1Db, out.right := at thresh2Db. method picks
    // the distortion band (0 second and third harmonics with the noise between, 1 everything
    // from 100 Hz up outside the fundamental, 2 the second harmonic, any other the third);
    // relative nonzero refers THD and levels to the measured fundamental, zero to the level the
    // step was generated with. Each block's window-weighted DC is removed before its transform.
    // Block sizes follow the segment's rate. Sets out.sampleRate and SharedFft's rate; out holds
    // ThdAcSignal.toneCount points.
    static void Analyze(CWaveformData& segment, TFRData& out, float thresh1Db, float thresh2Db,
                        int method, int relative);
};
