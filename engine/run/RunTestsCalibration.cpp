// The level adjustment: the calibration test's signal played (and recorded) round after round
// until the user ends it in the level window, then the devices closed and calibrationLoop
// cleared, which tells the main window that the ticked tests may follow (unless
// calibrationCancelled).
//   loop-back:      each round plays the continuous tone and records it; the recording is
//                   measured and shown, then the next round starts, until the meter window has
//                   been closed ("Start test" or Cancel).
//   playback only:  the ten bursts play again and again until the "Done" window has closed.
//   recording only: rounds of 2.4 signal lengths are recorded and measured, as in loop-back.
// A round that cannot start (a device failed) ends the loop as cancelled, with the windows
// closed: no completion message would end it otherwise.
#include <cassert>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/WaveformData.h"
#include "engine/views/LevelWindows.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/calibration/TestCalibrat.h"
#include "engine/results/TestData.h"
#include "engine/files/WaveFile.h"

namespace {
constexpr float kRecordingRoundLengths = 2.4f;  // a recording-only round, in signal lengths
}  // namespace

CTestCalibrat& RunTests::Calibration() const
{
    auto* calibration = dynamic_cast<CTestCalibrat*>(tests[kTestCalibration].get());
    assert(calibration != nullptr);
    return *calibration;
}

int RunTests::StartCalibration()
{
    CTestCalibrat& calibration = Calibration();
    signal = mode == kRunLoopback ? calibration.GenerateOutput()
                                  : calibration.GenerateCalibrationWaveform();
    calibration.done = false;
    calibrationCancelled = false;
    calibrationLoop = true;
    // Other modes start no stream and fail like a test run: nothing would end the loop.
    return mode == kRunRecordOnly ? StartCalibrationRecording() : StartStreams();
}

int RunTests::CalibrationRecordFrames() const
{
    return static_cast<int>(static_cast<float>(Calibration().length) * kRecordingRoundLengths);
}

// The signal was built only to fix the calibration's length; another device plays it.
int RunTests::StartCalibrationRecording()
{
    CSoundManager& sm = *soundManager;
    progress.Begin(GetMainWindow());
    progress.SetText(Text(256));
    if (!sm.OpenRec())
        return FailStart(false, false, false);
    progress.SetText(Text(257));
    progress.SetPercent(5);
    if (!StartRecRound(CalibrationRecordFrames()))
        return FailStart(false, false, true);
    progress.SetText(Text(258));
    progress.SetPercent(10);
    return 1;
}

void RunTests::OpenPlaybackLevelWindow()
{
    progress.Begin(GetMainWindow());
    progress.SetText(Text(254));
    progress.SetPercent(5);
    levelWindow = CreateCalibrationPlaybackWindow(nullptr, &levelWindow);
}

// Playback only: the signal plays again while the level window is open.
void RunTests::OnCalibrationPlayDone()
{
    CSoundManager& sm = *soundManager;
    if (levelWindow != nullptr) {
        if (StartPlayRound(signal.get()))
            return;
        sm.ClosePlay();
        AbandonCalibration();
        return;
    }
    sm.ClosePlay();
    progress.End();
    signal.reset();
    calibrationLoop = false;
}

void RunTests::OnCalibrationRecordDone(CWaveformData* recording)
{
    if (mode == kRunLoopback && playActive_) {
        // The record buffer filled before the round's playback ended: the playback stops (its
        // message is dropped) and stays open for the next round.
        playActive_ = false;
        soundManager->FinishPlay();
    }
    Calibration().AnalyzeInput(recording);
    if (mode == kRunLoopback)
        OnCalibrationRoundRecorded();
    else
        OnCalibrationRecordingRecorded();
}

void RunTests::OnCalibrationRoundRecorded()
{
    const CTestCalibrat& calibration = Calibration();
    if (!calibration.done) {
        if (!RestartCalibration(signal.get()))
            AbandonCalibration();  // RestartCalibration closed both devices
        return;
    }
    soundManager->ClosePlay();
    soundManager->CloseRec();
    signal.reset();
    calibrationLoop = false;
    calibrationCancelled = calibration.cancelled;
}

void RunTests::OnCalibrationRecordingRecorded()
{
    const CTestCalibrat& calibration = Calibration();
    CSoundManager& sm = *soundManager;
    if (!calibration.done) {
        if (StartRecRound(CalibrationRecordFrames()))
            return;
        sm.CloseRec();
        AbandonCalibration();
        return;
    }
    calibrationCancelled = calibration.cancelled;
    sm.CloseRec();
    progress.End();
    signal.reset();
    calibrationLoop = false;
}

void RunTests::AbandonCalibration()
{
    NoteDeviceFailure();
    playActive_ = false;
    recActive_ = false;
    Calibration().Abandon();
    if (levelWindow != nullptr)
        levelWindow->Close();
    levelWindow = nullptr;
    progress.End();
    signal.reset();
    calibrationLoop = false;
    calibrationCancelled = true;
}

void RunTests::SaveCalibrationSignal(const char* path)
{
    CTestCalibrat& calibration = Calibration();
    calibration.signalFormat = PlayFormat();
    calibration.analysisFormat = RecordFormat();
    calibration.subwoofer = g_options.FRS_Subwoofer;
    const std::unique_ptr<CWaveformData> bursts = calibration.GenerateCalibrationWaveform();
    WaveFile file;
    if (!WriteWave(file, path, *bursts, PlayFormat()))
        g_options.ReportError(file.errorText, Text(302), MB_OK);
}
