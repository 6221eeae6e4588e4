#pragma once
// The level calibration test ("Adjusting levels", TestId 0). It plays a tone at CalFreq, -1 dB,
// over and over while the user adjusts the levels; the test driver restarts it after every round
// and hands each recorded round to AnalyzeInput, which measures it and shows it in the meter
// window with a live spectrum beside it, until the user closes the meter window ("Start test" or
// Cancel). The round after that ends the calibration: `done`, and `cancelled` after a Cancel.
//
// Signals at rate r, h = burstUnit = r / 2 (integer division), every position and count a 32-bit
// float product of h rounded; the tones at CalFreq, -1 dB, start phase 0:
//   continuous tone (loop-back): r samples (2r above 60000 Hz, 4r above 120000 Hz); both
//     channels carry the tone over 0.1h .. 0.9h, faded in over 0.02h samples from 0.1h and out
//     over samples 0.88h .. 0.9h.
//   ten bursts (playback-only, recording-only, the calibration WAV file): 10r samples; pair k
//     from k r: the left tone over 0.1h .. 0.5h, the right tone over 0.5h .. 0.9h, each faded in
//     over 0.02h samples and out over its last 0.02h + 1 samples. `length` is r.
// Both get triangular dither at signalFormat.formatCode whatever `dither` says.
//
// Windows: the meter and spectrum windows are owned by the main window and persist from round
// to round; they clear this test's pointers and flags themselves when they go, and the
// destructor closes those still open. UI thread only.
#include <cstdint>
#include <memory>

#include "engine/measurements/Test.h"

class CalibrationMeterWindow;
class GraphWindow;
class TestDataCalibrat;
struct CalibrationRound;

class CTestCalibrat : public CTest {
public:
    CTestCalibrat();
    ~CTestCalibrat() override;

    // The continuous tone; sets length and burstUnit, both levels to -400.
    std::unique_ptr<CWaveformData> GenerateOutput() override;
    // The ten burst pairs; sets length := r, burstUnit := r / 2, both levels to -400.
    std::unique_ptr<CWaveformData> GenerateCalibrationWaveform();
    // Measures one round and updates the windows, or ends the calibration when the meter window
    // was closed. A recording (null: none) that holds fewer than length - 5000 samples is measured
    // with silence in place of what is missing. Always null: a calibration has no result.
    std::unique_ptr<TestData> AnalyzeInput(CWaveformData* recording) override;
    // Ends a calibration whose rounds stopped coming (a device failed): closes the windows still
    // open; done and cancelled.
    void Abandon();

    std::unique_ptr<TestDataCalibrat> emptyResult;  // never handed out
    GraphWindow* spectrumWindow = nullptr;          // the live spectrum; the window clears it
    CalibrationMeterWindow* meterWindow = nullptr;  // null: none made for this calibration
    std::int32_t meterOpen = 1;    // the meter window writes 0 when it goes
    bool done = false;             // the user has closed the meter window
    bool cancelled = false;        // ... with Cancel
    std::int32_t runMode = 0;      // RunMode, written by the test driver
    float levelLeft = -400.0f;     // dBFS, the last measured peaks; -400 after every generation
    float levelRight = -400.0f;
    std::int32_t meterResult = 1;  // the meter window writes 1 (OK) or 2 (Cancel)

private:
    void EndCalibration();
    // The recording (may be null) followed by silence up to at least `length` samples.
    std::unique_ptr<CWaveformData> CompleteRound(const CWaveformData* recording) const;
    void CloseWindows();
    void ShowRound(const CalibrationRound& round, float rate);
    void OpenMeterWindow();
    void OpenSpectrumWindow(const CalibrationRound& round, float rate);
    // The signal frame: both channels cleared, rate set.
    std::unique_ptr<CWaveformData> NewSignal(int count);
    void AddTone(CWaveformData& signal, int channelMode, int start, int count, int fadeOutStart,
                 int fadeOutCount) const;
    // fraction * burstUnit, rounded: a position or count of the signals.
    int At(float fraction) const;
};
