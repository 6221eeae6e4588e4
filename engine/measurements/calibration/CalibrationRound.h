#pragma once
// One recorded round of the level calibration: where its tone lies, its peak levels, the
// distortion of each channel, the loop-back latency and the spectrum of each channel's tone; and
// what the meter window shows for it.
#include <array>
#include <memory>

#include "engine/views/LevelWindows.h"
#include "engine/results/ResultContainers.h"

class CWaveformData;

struct CalibrationRound {
    float levelLeft = -400.0f;         // peak of the tone, dBFS
    float levelRight = -400.0f;
    std::array<bool, 2> distortion{};  // left, right: 1900 .. 5500 Hz above -45 dB
    bool latencyKnown = true;          // false when a round recorded no tone
    int latency = 0;                   // samples (loop-back only; else 0; 0 when not known)
    float latencyShown = 0.0f;         // latency * 1000 / sampleRate: milliseconds, not truncated
    // The tone's amplitude spectra, rows 0 left, 1 right, linear (4096 points up to 60000 Hz,
    // 8192 up to 120000 Hz, 16384 above).
    std::unique_ptr<SpectrumData> spectrum;
};

// Measures a round. signalLength and burstUnit are those of the calibration signal (CTest::length
// and CTest::burstUnit, half the generation rate); runMode 0 looks for the continuous tone of a
// loop-back round, any other mode for a left/right burst pair in a recording of the ten bursts.
// With mono the right channel's figures are the left one's. sampleRate (Hz) converts the latency
// to milliseconds. Leaves the left channel selected.
CalibrationRound MeasureCalibrationRound(CWaveformData& recording, int runMode, int signalLength,
                                         int burstUnit, bool mono, int sampleRate);

// The meter window's contents for a round: level texts and bars, lamps, advice and latency line
// (empty while the latency is not known).
LevelWindowRound CalibrationMeterContents(const CalibrationRound& round, bool mono);
