#pragma once
// RunTests: the test-run driver. The main window hands it the ticked tests and a run mode; it
// pushes the formats and parameters into the tests, joins their signals into one block behind a
// sync preamble, and either writes the signal to a WAV file or plays and/or records it through
// the sound manager. The device plug-ins' completion messages (routed by the main window to
// OnPlayDone / OnRecordDone, the progress window's Cancel to OnStop) bring control back; the
// recording is then cut at the sync tone into the tests' segments and analysed into `results`.
//
// The output signal at rate fs (every count a 32-bit float product rounded, DurationSamples):
//   0 .. 0.5 fs              silence
//   0.5 fs, 0.05 fs long     sync tone: CalFreq at -6 dB, phase 0, 0.5 ms fades at both ends
//   .. 0.75 fs               silence
//   0.75 fs, blockLength     the test block: the tests' signals separated by 0.3 s gaps, then
//                            one silent second
//   + 0.2 fs                 silence
//
// Threading: user-interface thread only. Completion messages may arrive nested inside the sound
// manager's FinishPlay / FinishRec (the handlers read their flags afresh and leave them
// consistent before every call into the sound manager). A completion message for a stream that
// is not running (after a failed start, or a second one for the same stream) is dropped.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/AudioFormat.h"
#include "core/TestIds.h"
#include "core/Transform.h"
#include "core/Window.h"
#include "engine/results/SlotParams.h"
#include "engine/run/SyncSearch.h"
#include "engine/run/TestsNotAnalysed.h"

class CalibrationPlaybackWindow;
class CSoundManager;
class CTest;
class CTestCalibrat;
class CWaveformData;
class StimulusCheck;
class TestData;
struct RunTestEntry;
struct StimulusOutcome;

class RunTests {
public:
    static constexpr int kMaxSelected = 64;

    // soundManager is not owned and outlives the driver.
    explicit RunTests(CSoundManager* soundManager);
    virtual ~RunTests();
    RunTests(const RunTests&) = delete;
    RunTests& operator=(const RunTests&) = delete;

    // ---- start (assembly of the signal and start of the streams) ----

    // Starts a run of the tests testIds[0..count-1] (TestIds, in the order given; ids of tests
    // that do not exist are left out) in a run mode. A list that begins with the calibration
    // (TestId 0) starts the level adjustment in run mode 0, 1 or 2 instead: it loops, returning
    // 1 here, until the user ends it; `calibrationLoop` is then false again and
    // `calibrationCancelled` tells whether the ticked tests may follow. With wavPath the signal is written to that
    // file instead. Returns 1 when a stream was started and its completion message will follow,
    // 0 otherwise: after writing the WAV file, and on every failure to open or start a device
    // (then nothing is left open, no progress window and no message is shown). An exception a
    // test's generation throws (its text, std::string) passes to the caller.
    int RunTest(const int* testIds, std::uint32_t count, const char* wavPath, int mode);
    // Writes the test signal of the tests to path (RunMode 3).
    void GenerateWavFile(const int* testIds, std::uint32_t count, const char* path);
    // Writes the calibration signal of ten left/right burst pairs to a WAV file in the play
    // format (RunMode 3, when the user asks for it); a failure shows the file's error text.
    void SaveCalibrationSignal(const char* path);
    // Makes the selected tests ready to analyse a signal of that format without generating a run
    // (recording-only runs and WAV analysis): formats, lengths, gapSamples and blockLength.
    void PrepareForFormat(AudioFormat format);
    // The whole output signal of the tests as a RunMode 3 run builds it, without playing it.
    // The driver keeps it (in `signal`); the pointer stays valid until the next run.
    CWaveformData* BuildTestSignal(const int* testIds, std::uint32_t count);
    // A new signal: the sync preamble, a copy of block at 0.75 s and the silent tail (the layout
    // above, fs = the block's rate).
    std::unique_ptr<CWaveformData> AddSyncPreamble(const CWaveformData* block) const;

    // ---- completion (the main window's message handlers call these) ----

    // MM_WOM_DONE. 1 normally, 0 when the device reported a failure; a dropped message gives 1.
    int OnPlayDone();
    // MM_WIM_DATA: finishes the recording, writes it to "Receive.wav" in the working folder and
    // analyses it. Returns false when the message was dropped (no stream of the run was
    // recording): the main window then does nothing for it. Throws the sync search's text
    // (std::string) or a test analysis's text; the caller shows it.
    bool OnRecordDone();
    // WM_USER+21, the progress window's Cancel. 1 when nothing was running or the stream was
    // stopped, 0 when stopping failed. The completion messages follow as usual and end the run
    // without analysis. During a level adjustment it comes from the meter window's Cancel: the
    // round's recording (else its playback) stops at once, and its message ends the loop.
    int OnStop();
    // The next round of a loop-back calibration; 1 when both streams started, else 0 with both
    // devices closed.
    int RestartCalibration(CWaveformData* loopSignal);

    // Whether the playback / the recording of a run is running, i.e. whether its completion
    // message will be taken.
    bool PlaybackActive() const { return playActive_; }
    bool RecordingActive() const { return recActive_; }
    // A run or a level adjustment is under way: a completion message will still come for it.
    // False again once the run has ended, whether it succeeded, failed or was cancelled.
    bool Running() const { return playActive_ || recActive_ || calibrationLoop; }
    // Whether the last completion handler ended the run on a failure the device reported (the
    // main window tells the user once); never after the user's Cancel.
    bool deviceFailed = false;

    // ---- analysis ----

    // Locates the test block of blockLen samples in the recording by its sync tone. Returns a
    // new waveform of blockLen samples at the recording's rate, or null (with a message) when
    // the recording is too short; throws (std::string) when no sync tone is found. Sets both
    // polarity outputs, and with the Normalize option scales the recording in place and sets
    // the run record's normalisation gain.
    std::unique_ptr<CWaveformData> RemoveSync(CWaveformData* recording, int blockLen,
                                              std::uint8_t* polarityLeft,
                                              std::uint8_t* polarityRight);
    // Cuts the recording into the selected tests' segments and analyses each into `results`;
    // closes the progress window. Rethrows the sync search's exception after a message. A test
    // recorded after the recording stopped, one whose test signal did not come back as a whole,
    // and the crosstalk test of a recording in mono mode get no result (engine/run/StimulusCheck.h
    // has the rules); one message names them, and says when the right input recorded nothing.
    void AnalyzeResults(CWaveformData* recording);
    // RunMode 4: reads the WAV file and analyses it as a recording of the tests.
    void AnalyzeWavFile(const int* testIds, std::uint32_t count, const char* path);
    // Analysis of a signal in memory (the processor speed test): as AnalyzeResults without
    // progress texts, message or closing of the progress window; exceptions pass on.
    void AnalyzeRecording(CWaveformData* recording);
    // Prepares the tests as for a run at the play format and analyses signal as if recorded.
    void AnalyzeGeneratedSignal(CWaveformData* generated, const int* testIds,
                                std::uint32_t count);

    // ---- state (read by the main window; fields as the design names them) ----

    bool calibrationLoop = false;       // a calibration is looping
    bool calibrationCancelled = false;  // the last calibration ended with Cancel
    std::string* lastFolder = nullptr;  // the main window's last folder, set after construction
    bool stopRequested = false;         // set by OnStop; the recording is then not analysed
    CTransform progress;                // the progress window of runs
    // The run record copied into a result slot: polarity, level changes (written by the THD
    // analysis), normalisation gain. Reset at the start of every run and analysis.
    SlotParams runRecord{};
    std::array<std::unique_ptr<TestData>, kTestCount> results;  // TestId order; null: none
    std::array<std::unique_ptr<CTest>, kTestCount> tests;       // TestId order; null: not built
    CSoundManager* soundManager = nullptr;
    int mode = 0;                       // RunMode of the current run
    std::vector<int> selected;          // the tests of the current run, at most kMaxSelected
    bool busy = false;                  // the streams of a test run are running
    std::unique_ptr<CWaveformData> signal;  // the run's output signal while it is needed
    // The playback-only level window ("Done"); it clears this itself when it closes.
    CalibrationPlaybackWindow* levelWindow = nullptr;
    float leadIn = 0.5f;                // seconds
    float syncGap = 0.2f;
    float tail = 0.2f;
    float syncTone = 0.05f;
    float testGap = 0.3f;
    std::int32_t gapSamples = 0;        // testGap in samples
    std::int32_t blockLength = 0;       // samples of the test block (with its final second)
    std::int32_t channelPair = 0;       // output pair of StartPlay: 0 = 1-2 .. 3 = 7-8

private:
    // Selection, results and parameters.
    void Select(const int* testIds, std::uint32_t count);
    void ClearResults();
    void PushParameters(int runMode);
    void PushAnalysisParameters();
    // PushAnalysisParameters, then both formats := format, Prepare, a generation (some tests
    // fix their length there) and the lengths; progress at base + span * j / count (span 0:
    // untouched).
    void PrepareSelected(AudioFormat format, int percentBase, int percentSpan);
    // Prepare at rate, sum of the selected tests' lengths; gapSamples and blockLength from it.
    void PrepareLengths(float rate);
    // The block of the selected tests' signals (blockLength samples) written straight into out
    // at offset; progress at percentScale * j / count.
    void WriteTestBlock(CWaveformData& out, int offset, int percentScale);
    // A new signal of the preamble and silent tail around a block of blockCount samples at fs,
    // the block's place left unwritten; blockStart receives where the block goes.
    std::unique_ptr<CWaveformData> PreambleFrame(float fs, int blockCount, int& blockStart) const;
    // The whole output signal: the frame with the block written into it (no block copy).
    std::unique_ptr<CWaveformData> BuildRunSignal(float rate, int percentScale);
    AudioFormat PlayFormat() const;
    AudioFormat RecordFormat() const;

    // Start.
    int StartTestRun(const char* wavPath);
    int StartStreams();
    int StartLoopback();
    int StartPlaybackOnly();
    int StartRecordingOnly();
    int FailStart(bool recordingStarted, bool playOpened, bool recOpened);
    void WriteSignalFile(const char* path);
    // The bar moves to 85 % over seconds; Cancel is enabled; the run is busy.
    void AnimateStreaming(float seconds);

    // Calibration (the level adjustment): a loop of rounds until the user ends it.
    CTestCalibrat& Calibration() const;
    int StartCalibration();
    int StartCalibrationRecording();
    int CalibrationRecordFrames() const;
    void OpenPlaybackLevelWindow();
    void OnCalibrationPlayDone();
    void OnCalibrationRecordDone(CWaveformData* recording);
    void OnCalibrationRoundRecorded();
    void OnCalibrationRecordingRecorded();
    // Ends a loop whose next round cannot start (the caller has closed the devices): windows
    // closed, the loop over as if cancelled.
    void AbandonCalibration();
    int StopCancelledAdjustment();

    // Completion.
    void NoteDeviceFailure();
    void EndOnFailedRecording();
    void StopPlaybackForRecording();
    void OfferToSaveRecording(const CWaveformData& recording);
    // Analyses the selected tests' segments of the block; returns the tests left without a
    // figure and what the check saw (none is shown yet). With judgeStimulus, a test recorded after
    // the recording stopped, or whose test signal did not come back, gives none (a signal analysed
    // straight from memory is its own test signal).
    AnalysisNotes AnalyzeSegments(const CWaveformData& block, int percentBase, int percentSpan,
                                  bool judgeStimulus);
    // Hands the test's segment (starting at sample `start` of the block) and its signal as played
    // to the check, right before the test's analysis.
    void CheckStimulus(StimulusCheck& check, CTest& test, const RunTestEntry& entry, const CWaveformData& segment,
                       std::int64_t start);
    // Hands the check the xruns of the run's streams that moved or gapped the block: those inside
    // it, and those between the sync tone and the block (which move all of it), as samples of the
    // block.
    void AddDropouts(StimulusCheck& check, const CWaveformData& block) const;
    // Drops the figures of the tests the check refused and notes why.
    void TakeVerdicts(const StimulusOutcome& outcome, AnalysisNotes& notes);
    // Tells every result which input recorded nothing of the test signal from the start (the
    // sync tone did not stand clear of its noise there), then remakes its summary from the other
    // input's figures. A test that reads the left input alone gives no figure when that is the
    // input, and is noted.
    void MarkInputsWithoutSignal(AnalysisNotes& notes);
    // The test's signal without dither; the dither flag is as before afterwards, also when the
    // generation throws.
    static std::unique_ptr<CWaveformData> GenerateUndithered(CTest& test);

    // Every started stream sends one completion message. A stream stopped by the driver (its
    // flag cleared first) may deliver its message after the next round has started: the rounds
    // are counted, and a message is the running stream's only when every earlier round's
    // message has come in.
    struct StreamRounds {
        std::uint32_t started = 0;
        std::uint32_t ended = 0;
        void Start() { ++started; }
        // Counts a message in; true when it belongs to the round started last.
        bool TakeMessage()
        {
            if (ended < started)
                ++ended;
            return ended == started;
        }
    };
    // sm.StartPlay / sm.StartRec of a new round; on success the stream's flag is set.
    bool StartPlayRound(CWaveformData* playSignal);
    bool StartRecRound(int frames);

    // What each channel recorded of the sync tone of the recording analysed last (RemoveSync).
    SyncReference syncReference_;
    // What each channel of that recording holds between the sync tone and the block (no signal
    // playing): the input's own content before the first test.
    std::vector<float> quietBeforeBlock_[2];
    // The recording analysed is a WAV file the user chose (it may hold other tests).
    bool analysingFile_ = false;
    // The recording being analysed has its left channel copied over its right (mono mode).
    bool leftCopiedToRight_ = false;
    // The xruns of the streams of the run being analysed (CSoundManager::LastDropouts): frames of
    // the output signal played, and of the recording recorded, before each. Empty for files and
    // signals in memory.
    std::vector<std::int64_t> playDropouts_;
    std::vector<std::int64_t> recordDropouts_;
    // Where the test block starts in the recording analysed last (RemoveSync), samples.
    std::int64_t blockInRecording_ = 0;

    bool playActive_ = false;  // playback started and its completion not yet taken
    bool recActive_ = false;   // recording started and its completion not yet taken
    StreamRounds playRounds_;
    StreamRounds recRounds_;
};
