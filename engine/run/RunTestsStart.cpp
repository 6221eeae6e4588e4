// Start of a run: the signal is built (RunTests.cpp) and written to a file or handed to the
// device plug-ins through the sound manager.
#include <cassert>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/files/WaveFile.h"

namespace {
constexpr int kRecordMarginSeconds = 4;  // recording runs this much longer than the signal
constexpr int kStreamingTargetPercent = 85;
}  // namespace

AudioFormat RunTests::PlayFormat() const { return soundManager->playFormat; }

AudioFormat RunTests::RecordFormat() const { return soundManager->recordFormat; }

int RunTests::RunTest(const int* testIds, std::uint32_t count, const char* wavPath, int runMode)
{
    assert(soundManager != nullptr);
    mode = runMode;
    deviceFailed = false;
    Select(testIds, count);
    PushParameters(mode);
    if (count > 0 && testIds[0] == kTestCalibration)
        return StartCalibration();
    calibrationLoop = false;
    if (mode == kRunRecordOnly && wavPath == nullptr)
        return StartRecordingOnly();
    return StartTestRun(wavPath);
}

void RunTests::GenerateWavFile(const int* testIds, std::uint32_t count, const char* path)
{
    RunTest(testIds, count, path, kRunLoopback);
}

int RunTests::StartTestRun(const char* wavPath)
{
    progress.Begin(GetMainWindow());
    progress.SetText(Text(250));
    progress.SetPercent(0);
    try {
        const auto rate = static_cast<float>(PlayFormat().sampleRate);
        PrepareLengths(rate);
        signal = BuildRunSignal(rate, 4);
    } catch (...) {
        // A test's generation failed: nothing stays open behind the caller's message.
        signal.reset();
        progress.End();
        throw;
    }
    if (wavPath != nullptr) {
        WriteSignalFile(wavPath);
        return 0;
    }
    progress.SetText(Text(252));
    progress.SetPercent(4);
    return StartStreams();
}

void RunTests::WriteSignalFile(const char* path)
{
    progress.SetText(Text(251));
    progress.SetPercent(50);
    WaveFile file;
    if (!WriteWave(file, path, *signal, PlayFormat()))
        g_options.ReportError(file.errorText, Text(302), MB_OK);
    progress.SetPercent(100);
    signal.reset();
    progress.End();
}

int RunTests::StartStreams()
{
    switch (mode) {
    case kRunLoopback:
        return StartLoopback();
    case kRunPlaybackOnly:
        return StartPlaybackOnly();
    default:
        // No stream to start, so no completion message would end the run.
        return FailStart(false, false, false);
    }
}

int RunTests::StartLoopback()
{
    CSoundManager& sm = *soundManager;
    if (!sm.OpenRec())
        return FailStart(false, false, false);
    if (!sm.OpenPlay())
        return FailStart(false, false, true);
    const int recordRate = RecordFormat().sampleRate;
    if (!StartRecRound(static_cast<int>(signal->count) + kRecordMarginSeconds * recordRate))
        return FailStart(false, true, true);
    if (!StartPlayRound(signal.get()))
        return FailStart(true, true, true);
    if (calibrationLoop)
        return 1;  // the loop replays the signal
    signal.reset();
    progress.SetText(Text(253));
    progress.SetPercent(5);
    AnimateStreaming(static_cast<float>(blockLength) / static_cast<float>(recordRate));
    return 1;
}

int RunTests::StartPlaybackOnly()
{
    CSoundManager& sm = *soundManager;
    if (!sm.OpenPlay())
        return FailStart(false, false, false);
    if (!StartPlayRound(signal.get()))
        return FailStart(false, true, false);
    if (calibrationLoop) {
        OpenPlaybackLevelWindow();
        return 1;  // the loop replays the signal until the level window closes
    }
    signal.reset();
    progress.SetText(Text(255));
    progress.SetPercent(5);
    const auto recordRate = static_cast<float>(RecordFormat().sampleRate);
    AnimateStreaming(static_cast<float>(blockLength) / recordRate);
    return 1;
}

int RunTests::StartRecordingOnly()
{
    progress.Begin(GetMainWindow());
    progress.SetText(Text(259));
    progress.SetPercent(0);
    try {
        PrepareForFormat(RecordFormat());
    } catch (...) {
        progress.End();
        throw;
    }
    progress.SetPercent(5);
    progress.SetText(Text(260));
    CSoundManager& sm = *soundManager;
    if (!sm.OpenRec())
        return FailStart(false, false, false);
    progress.SetText(Text(261));
    if (!StartRecRound(2 * blockLength))
        return FailStart(false, false, true);
    const auto recordRate = static_cast<float>(RecordFormat().sampleRate);
    AnimateStreaming(2.0f * static_cast<float>(blockLength) / recordRate);
    return 1;
}

bool RunTests::StartPlayRound(CWaveformData* playSignal)
{
    if (!soundManager->StartPlay(playSignal, channelPair))
        return false;
    playRounds_.Start();
    playActive_ = true;
    return true;
}

bool RunTests::StartRecRound(int frames)
{
    if (!soundManager->StartRec(frames))
        return false;
    recRounds_.Start();
    recActive_ = true;
    return true;
}

// Cancel is usable in every run mode: OnStop stops the one stream a playback-only or
// recording-only run has, as it stops the playback of a loop-back run.
void RunTests::AnimateStreaming(float seconds)
{
    progress.AnimateTo(kStreamingTargetPercent, seconds);
    progress.EnableDialog(true);
    busy = true;
}

int RunTests::FailStart(bool recordingStarted, bool playOpened, bool recOpened)
{
    CSoundManager& sm = *soundManager;
    // The flags first: a completion message the stop delivers, nested or later, is dropped.
    playActive_ = false;
    recActive_ = false;
    busy = false;
    if (recordingStarted)
        sm.FinishRec();
    if (playOpened)
        sm.ClosePlay();
    if (recOpened)
        sm.CloseRec();
    signal.reset();
    progress.End();
    calibrationLoop = false;
    return 0;
}
