// Analysis of a recorded run: the block is located by its sync tone and cut into the tests'
// segments, each analysed by its test into a result the driver keeps until the next run.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "core/FileChooser.h"
#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/StimulusCheck.h"
#include "engine/run/TestsNotAnalysed.h"
#include "engine/run/SyncSearch.h"
#include "engine/measurements/Test.h"
#include "engine/results/TestData.h"
#include "engine/files/WaveFile.h"

namespace {

constexpr float kClipLimit = 0.99f;

// Closes the progress window when the scope is left by an exception, so that no window stays
// open behind the message the caller shows.
class EndProgressOnThrow {
public:
    explicit EndProgressOnThrow(CTransform& progress)
        : progress_(progress), exceptions_(std::uncaught_exceptions())
    {
    }
    ~EndProgressOnThrow()
    {
        if (std::uncaught_exceptions() > exceptions_)
            progress_.End();
    }
    EndProgressOnThrow(const EndProgressOnThrow&) = delete;
    EndProgressOnThrow& operator=(const EndProgressOnThrow&) = delete;

private:
    CTransform& progress_;
    int exceptions_;
};

constexpr int kSyncFrequencyEntry = 548;  // %d: the sync frequency, Hz

// No sync tone, or none where the tone sent should be: what to check, and that a device which
// does not pass the sync frequency needs another one.
std::string SyncNotFoundText()
{
    return std::string(Text(308)) + "\n" + Text(309) + "\n" +
           FormatText(kSyncFrequencyEntry, "%d", static_cast<int>(std::lround(g_options.CalFreq)));
}

constexpr int kNotAnalysedCaption = 540;

// One message for all the tests of a run that give no figure.
void TellNotAnalysed(const AnalysisNotes& notes)
{
    if (!notes.Empty())
        g_options.ReportError(NotAnalysedMessage(notes).c_str(), Text(kNotAnalysedCaption), MB_ICONWARNING);
}

NotAnalysedReason ReasonOf(StimulusVerdict verdict)
{
    switch (verdict) {
    case StimulusVerdict::Stopped:
        return NotAnalysedReason::RecordingStopped;
    case StimulusVerdict::NotInFile:
        return NotAnalysedReason::NotInFile;
    case StimulusVerdict::Dropout:
        return NotAnalysedReason::Dropout;
    case StimulusVerdict::Missing:
        break;
    }
    return NotAnalysedReason::StimulusMissing;
}

void WarnAboutClipping(const CWaveformData& block)
{
    const std::int64_t clipped = CountClippedSamples(block, kClipLimit);
    if (clipped == 0)
        return;
    const double percent = static_cast<double>(clipped) / static_cast<double>(block.count) * 100.0;
    g_options.ReportError(FormatText(323, "%f", percent).c_str(), Text(322), MB_ICONWARNING);
}

}  // namespace

std::unique_ptr<CWaveformData> RunTests::RemoveSync(CWaveformData* recording, int blockLen,
                                                    std::uint8_t* polarityLeft,
                                                    std::uint8_t* polarityRight)
{
    const float fs = recording->sampleRate;
    blockLen = std::max(blockLen, 0);
    const float preamble = (leadIn + syncTone + syncGap) * fs;
    const SyncTiming timing{syncTone, syncGap};
    if (static_cast<double>(preamble) + blockLen > static_cast<double>(recording->count)) {
        // A short recording without the sync tone anywhere got nothing back from the test
        // signal: that is the news, not its length.
        if (!FindSyncTone(*recording, 0, g_options.CalFreq, timing))
            throw SyncNotFoundText();
        g_options.ReportError(Text(325), Text(326), MB_ICONWARNING);
        return nullptr;
    }
    const std::optional<SyncTone> tone = FindSyncTone(*recording, blockLen, g_options.CalFreq, timing);
    // A block whose place is not confirmed by the sync tone itself is never analysed.
    if (!tone || !IsSyncTone(*recording, *tone, timing, g_options.CalFreq))
        throw SyncNotFoundText();
    DetectSyncPolarity(*recording, *tone, timing, polarityLeft, polarityRight);

    runRecord.normalizationGainDb = 0.0f;
    if (g_options.Normalize) {
        const float gain = NormalizationGainDb(*recording, *tone);
        ApplyGainDb(*recording, gain);
        runRecord.normalizationGainDb = gain;
    }
    syncReference_ = SyncToneOnChannels(*recording, *tone, timing, g_options.CalFreq);

    // Samples past the recording's end (a tone found very late) stay silent.
    const int blockStart = TestBlockStart(*tone, fs, timing);
    const float* channels[2] = {recording->left, recording->right};
    for (int c = 0; c < 2; ++c) {
        const int from = std::clamp(tone->end, 0, static_cast<int>(recording->count));
        const int to = std::clamp(blockStart, from, static_cast<int>(recording->count));
        quietBeforeBlock_[c].assign(channels[c] + from, channels[c] + to);
    }
    auto block = std::make_unique<CWaveformData>(blockLen);
    block->sampleRate = fs;
    blockInRecording_ = blockStart;
    const int copied = CopyBothChannels(*recording, blockStart, *block, 0, blockLen);
    block->Zero(copied, blockLen - copied);
    return block;
}

void RunTests::AnalyzeResults(CWaveformData* recording)
{
    EndProgressOnThrow guard(progress);
    progress.SetText(Text(264));
    progress.SetPercent(90);
    std::unique_ptr<CWaveformData> block;
    try {
        block = RemoveSync(recording, blockLength, &runRecord.polarity[0], &runRecord.polarity[1]);
    } catch (...) {
        // The caller tells the specific reason (the sync tone not found): one message, not two.
        progress.End();
        throw;
    }
    AnalysisNotes notAnalysed;
    if (block) {
        WarnAboutClipping(*block);
        notAnalysed = AnalyzeSegments(*block, 90, 10, true);
    }
    progress.End();
    TellNotAnalysed(notAnalysed);
}

void RunTests::AnalyzeRecording(CWaveformData* recording)
{
    EndProgressOnThrow guard(progress);
    const std::unique_ptr<CWaveformData> block =
        RemoveSync(recording, blockLength, &runRecord.polarity[0], &runRecord.polarity[1]);
    if (!block)
        return;
    WarnAboutClipping(*block);
    // The processor speed test times this analysis of its own signal: nothing to judge.
    TellNotAnalysed(AnalyzeSegments(*block, 70, 30, false));
}

AnalysisNotes RunTests::AnalyzeSegments(const CWaveformData& block, int percentBase, int percentSpan,
                                        bool judgeStimulus)
{
    AnalysisNotes notes;
    // Each test is analysed right after its signal is made again (below): the check needs every
    // test's evidence before it can tell where the recording stopped, so the figures of the tests
    // it refuses are dropped afterwards.
    std::optional<StimulusCheck> check;
    if (judgeStimulus) {
        check.emplace(syncReference_, g_options.CalFreq);
        check->SetBlock(block, QuietStretch{{quietBeforeBlock_[0], quietBeforeBlock_[1]}});
        AddDropouts(*check, block);
    }
    const auto n = static_cast<int>(selected.size());
    std::int64_t pos = 0;
    for (int i = 0; i < n; ++i) {
        progress.SetPercent(percentBase + percentSpan * i / n);
        const auto id = static_cast<std::size_t>(selected[static_cast<std::size_t>(i)]);
        CTest& test = *tests[id];
        if (test.length < 0 || pos + test.length > std::int64_t{block.count}) {
            // Later tests keep no result either.
            g_options.ReportError(Text(324), Text(302), MB_ICONWARNING);
            break;
        }
        const auto segment = std::make_unique<CWaveformData>(test.length);
        segment->sampleRate = static_cast<float>(test.analysisFormat.sampleRate);
        CopyBothChannels(block, static_cast<int>(pos), *segment, 0, test.length);
        results[id].reset();
        // The rate the segment is analysed at: the record rate, or a WAV file's own rate.
        test.Prepare(static_cast<float>(test.analysisFormat.sampleRate));
        const RunTestEntry* entry = FindRunTestEntry(static_cast<int>(id));
        if (entry != nullptr && leftCopiedToRight_ && entry->comparesChannels) {
            notes.tests.push_back({static_cast<int>(id), NotAnalysedReason::MonoRecording});
        } else {
            if (check && entry != nullptr)
                CheckStimulus(*check, test, *entry, *segment, pos);
            results[id] = test.AnalyzeInput(segment.get());
        }
        pos += test.length + gapSamples;
    }
    if (check) {
        TakeVerdicts(check->Finish(analysingFile_), notes);
        MarkInputsWithoutSignal(notes);
    }
    return notes;
}

void RunTests::CheckStimulus(StimulusCheck& check, CTest& test, const RunTestEntry& entry,
                             const CWaveformData& segment, std::int64_t start)
{
    // The signal as played is known only when it was made at the analysed rate (always, as the
    // record format equals the play format). Made at the analysed rate just before the analysis,
    // it leaves behind what the analysis reads (tables of the signal) exactly as the run's own
    // generation did.
    std::unique_ptr<CWaveformData> played;
    if (test.signalFormat.sampleRate == test.analysisFormat.sampleRate)
        played = GenerateUndithered(test);
    check.AddTest(entry.id, played.get(), segment, start, entry.analysesRight);
}

void RunTests::AddDropouts(StimulusCheck& check, const CWaveformData& block) const
{
    const float fs = block.sampleRate;
    // A frame of the output signal reaches the recording at the chain's offset, which the sync
    // search found: in the block it lies where it lay in the signal's own block.
    const std::int64_t playedBlock = DurationSamples(leadIn + syncTone + syncGap, fs);
    // The block's place is measured from the sync tone's middle.
    const std::int64_t earliest = -RoundToSample(fs * (syncTone / 2.0f + syncGap));
    const auto add = [&](std::int64_t sample) {
        if (sample >= earliest && sample < std::int64_t{block.count})
            check.AddDropout(std::max<std::int64_t>(sample, 0), true);  // what followed moved
    };
    for (const std::int64_t frame : playDropouts_)
        add(frame - playedBlock);
    for (const std::int64_t frame : recordDropouts_)
        add(frame - blockInRecording_);
}

void RunTests::TakeVerdicts(const StimulusOutcome& outcome, AnalysisNotes& notes)
{
    for (const StimulusRefusal& refusal : outcome.refused) {
        results[static_cast<std::size_t>(refusal.id)].reset();
        notes.tests.push_back({refusal.id, ReasonOf(refusal.verdict)});
    }
    notes.stopSeconds = outcome.stopSeconds;
    notes.stopTestId = outcome.stopTestId;
    notes.dropoutSeconds = outcome.dropoutSeconds;
    notes.dropoutTestId = outcome.dropoutTestId;
    notes.rightRecordedNothing = !syncReference_.carried[1] && !leftCopiedToRight_ &&
                                 std::any_of(selected.begin(), selected.end(), [](int id) {
                                     const RunTestEntry* entry = FindRunTestEntry(id);
                                     return entry != nullptr && entry->analysesRight;
                                 });
}

void RunTests::MarkInputsWithoutSignal(AnalysisNotes& notes)
{
    if (leftCopiedToRight_)
        return;
    std::uint8_t mask = 0;
    for (int c = 0; c < 2; ++c)
        if (!syncReference_.carried[c])
            mask |= TestData::InputBit(c);
    // With neither input clear of its noise there is no other input to take the figures from.
    if (mask == 0 || mask == (TestData::InputBit(0) | TestData::InputBit(1)))
        return;
    for (const int id : selected) {
        std::unique_ptr<TestData>& result = results[static_cast<std::size_t>(id)];
        if (!result)
            continue;
        const RunTestEntry* entry = FindRunTestEntry(id);
        if ((mask & TestData::InputBit(0)) != 0 && entry != nullptr && !entry->analysesRight) {
            result.reset();
            notes.tests.push_back({id, NotAnalysedReason::StimulusMissing});
            continue;
        }
        result->inputsWithoutSignal = mask;
        result->UpdateSummary();
    }
}

void RunTests::AnalyzeWavFile(const int* testIds, std::uint32_t count, const char* path)
{
    ClearResults();
    Select(testIds, count);
    progress.Begin(GetMainWindow());
    progress.SetText(Text(248));
    WaveFile file;
    const std::unique_ptr<CWaveformData> recording = file.Read(path);
    if (!recording) {
        progress.End();
        g_options.ReportError(file.errorText, Text(301), MB_ICONWARNING);
        return;
    }
    progress.SetText(Text(249));
    progress.SetPercent(50);
    {
        EndProgressOnThrow guard(progress);
        PrepareForFormat(file.format);  // the block keeps its final second here
    }
    analysingFile_ = true;
    try {
        AnalyzeResults(recording.get());
    } catch (const std::string& reason) {
        // What the analysis found wrong (the sync tone) follows the file's message.
        progress.End();
        g_options.ReportError((std::string(Text(303)) + "\n\n" + reason).c_str(), Text(302), MB_ICONWARNING);
    } catch (...) {
        progress.End();
        g_options.ReportError(Text(303), Text(302), MB_ICONWARNING);
    }
    analysingFile_ = false;
}

void RunTests::AnalyzeGeneratedSignal(CWaveformData* generated, const int* testIds,
                                      std::uint32_t count)
{
    ClearResults();
    Select(testIds, count);
    EndProgressOnThrow guard(progress);
    PrepareSelected(PlayFormat(), 30, 40);
    AnalyzeRecording(generated);
}

void RunTests::OfferToSaveRecording(const CWaveformData& recording)
{
    char name[64];
    std::snprintf(name, sizeof name, "Result_%dkHz",
                  static_cast<int>(recording.sampleRate / 1000.0f + 0.5f));
    CXDlg2 dialog(false, "wav", SanitizeFileName(name).c_str(),
                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, "WAV files (*.wav)|*.wav||", nullptr);
    if (lastFolder != nullptr)
        dialog.SetInitialFolder(*lastFolder);
    if (dialog.DoModal() != IDOK)
        return;
    const std::string path = dialog.GetPathName();
    if (lastFolder != nullptr)
        *lastFolder = DirectoryOf(path);
    WaveFile file;
    if (!WriteWave(file, path.c_str(), recording, PlayFormat()))
        g_options.ReportError(file.errorText, Text(302), MB_OK);
}
