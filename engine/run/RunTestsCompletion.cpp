// The completion handlers: playback done, recording done, Cancel. Each may run nested inside
// the sound manager call of another (FinishPlay / FinishRec deliver the message of the stream
// they stop before returning with some plug-ins), so every handler updates its flags before it
// calls into the sound manager.
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/files/WaveFile.h"
#include "engine/measurements/calibration/TestCalibrat.h"

namespace {
constexpr const char* kReceiveFile = "Receive.wav";  // in the working folder
}  // namespace

int RunTests::OnPlayDone()
{
    // A message of an earlier round, or with no playback of the run running: stale or second.
    if (!playRounds_.TakeMessage() || !playActive_)
        return 1;
    playActive_ = false;
    busy = false;
    const bool calibrating = calibrationLoop;
    CSoundManager& sm = *soundManager;
    if (!calibrating) {
        progress.EnableDialog(false);
        progress.StopAnimation();
        progress.SetText(Text(262));
        progress.SetPercent(85);
    }
    if (!sm.PlayFinished()) {
        NoteDeviceFailure();
        sm.ClosePlay();
        if (mode == kRunLoopback && recActive_) {
            recActive_ = false;
            sm.FinishRec();
            sm.CloseRec();
        }
        if (!calibrating)
            progress.End();
        else
            AbandonCalibration();
        calibrationLoop = false;
        return 0;
    }
    if (!calibrating)
        sm.ClosePlay();  // a calibration loop keeps the device open for the next round
    if (mode == kRunLoopback) {
        // The recording's message follows, possibly nested inside FinishRec.
        if (recActive_ && !sm.FinishRec()) {
            NoteDeviceFailure();
            if (recActive_) {
                recActive_ = false;
                sm.CloseRec();
            }
            if (calibrating) {
                sm.ClosePlay();  // kept open for a round that will not come
                AbandonCalibration();
            } else {
                progress.End();
            }
            calibrationLoop = false;
            return 0;
        }
    } else if (!calibrating) {
        progress.End();
    }
    if (mode == kRunPlaybackOnly && calibrating)
        OnCalibrationPlayDone();
    return 1;
}

// A failure that ends a run or a level adjustment the user has cancelled is not told: a device
// whose server stopped answering fails when it is stopped too.
void RunTests::NoteDeviceFailure()
{
    const CTestCalibrat& calibration = Calibration();
    const bool levelWindowCancelled =
        calibrationLoop && calibration.meterOpen == 0 && calibration.meterResult == 2;
    deviceFailed = !stopRequested && !levelWindowCancelled;
}

int RunTests::OnStop()
{
    if (calibrationLoop)
        return StopCancelledAdjustment();
    if (!busy)
        return 1;
    progress.SetText(Text(263));
    stopRequested = true;
    CSoundManager& sm = *soundManager;
    sm.StopPromptly();  // a stop that hangs is not waited for: the user is waiting
    const int stopped = mode == kRunRecordOnly ? sm.FinishRec() : sm.FinishPlay();
    return stopped ? 1 : 0;
}

// The meter window was cancelled: the round under way stops now rather than when its recording
// ends (a server that stops answering would hold it for the streams' stall limit); its
// completion message ends the loop as after any round whose meter window has gone.
int RunTests::StopCancelledAdjustment()
{
    const CTestCalibrat& calibration = Calibration();
    if (calibration.meterOpen != 0 || calibration.meterResult != 2)
        return 1;
    CSoundManager& sm = *soundManager;
    sm.StopPromptly();
    if (recActive_)
        return sm.FinishRec() ? 1 : 0;
    if (playActive_)
        return sm.FinishPlay() ? 1 : 0;
    return 1;
}

int RunTests::RestartCalibration(CWaveformData* loopSignal)
{
    CSoundManager& sm = *soundManager;
    const auto frames = static_cast<int>(loopSignal->count) +
                        static_cast<int>(4.0f * loopSignal->sampleRate);
    if (StartRecRound(frames)) {
        if (StartPlayRound(loopSignal))
            return 1;
        recActive_ = false;
        sm.FinishRec();
    }
    sm.ClosePlay();
    sm.CloseRec();
    return 0;
}

bool RunTests::OnRecordDone()
{
    // A message of an earlier round, or with no recording of the run running: stale or second.
    if (!recRounds_.TakeMessage() || !recActive_)
        return false;
    recActive_ = false;
    CSoundManager& sm = *soundManager;
    // Recording only: the recording has ended. Loop-back with playback still running: the record
    // buffer came back first (full, or given back by a device that failed), so nothing has
    // finished the recording yet; plug-ins learn its length, or report the failure, in FinishRec.
    const bool finishHere = mode == kRunRecordOnly || (mode == kRunLoopback && playActive_);
    if (mode == kRunRecordOnly)
        busy = false;
    if (finishHere && !sm.FinishRec()) {
        EndOnFailedRecording();
        return true;
    }
    if (mode == kRunLoopback && playActive_ && !calibrationLoop)
        StopPlaybackForRecording();

    const std::unique_ptr<CWaveformData> recording(sm.RecFinished());
    if (recording) {
        WaveFile file;
        WriteWave(file, kReceiveFile, *recording, PlayFormat());  // failures are ignored
    }
    if (calibrationLoop) {
        OnCalibrationRecordDone(recording.get());
        return true;
    }
    sm.CloseRec();
    if (stopRequested) {
        progress.End();
        return true;
    }
    if (!recording) {
        // The plug-in returned nothing to analyse.
        progress.End();
        g_options.ReportError(Text(321), Text(302), MB_ICONWARNING);
        return true;
    }
    if (g_options.SaveWAV)
        OfferToSaveRecording(*recording);
    blockLength -= PlayFormat().sampleRate;  // the final silent second is not analysed
    // The sound manager copied the left channel over the right one in mono mode.
    leftCopiedToRight_ = g_options.UseMono;
    sm.LastDropouts(&playDropouts_, &recordDropouts_);
    if (mode != kRunLoopback)
        playDropouts_.clear();  // the play device's last playback is not this run's
    struct Reset {
        RunTests& run;
        ~Reset()
        {
            run.leftCopiedToRight_ = false;
            run.playDropouts_.clear();
            run.recordDropouts_.clear();
        }
    } reset{*this};
    AnalyzeResults(recording.get());
    return true;
}

// The device failed during the recording: nothing is analysed, a playback still running is
// stopped (its message is then dropped), both devices close; the caller tells.
void RunTests::EndOnFailedRecording()
{
    CSoundManager& sm = *soundManager;
    NoteDeviceFailure();
    if (playActive_) {
        playActive_ = false;
        busy = false;
        sm.FinishPlay();
        sm.ClosePlay();
    }
    sm.CloseRec();
    if (calibrationLoop)
        AbandonCalibration();
    else
        progress.End();
}

// The record buffer filled before playback ended: the recording is complete, so playback is
// stopped and the recording analysed now. The playback's own message is then dropped.
void RunTests::StopPlaybackForRecording()
{
    CSoundManager& sm = *soundManager;
    playActive_ = false;
    busy = false;
    sm.FinishPlay();
    sm.ClosePlay();
}
