// Analysis of a recorded run: the block is located by its sync tone and cut into the tests'
// segments, each analysed by its test into a result the driver keeps until the next run.
#include <algorithm>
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

std::string SyncNotFoundText() { return std::string(Text(308)) + "\n" + Text(309); }

constexpr int kNotAnalysedCaption = 540;

// One message for all the tests of a run that give no figure.
void TellNotAnalysed(const std::vector<NotAnalysedTest>& tests)
{
    if (!tests.empty())
        g_options.ReportError(NotAnalysedMessage(tests).c_str(), Text(kNotAnalysedCaption), MB_ICONWARNING);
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
    if (!tone)
        throw SyncNotFoundText();
    DetectSyncPolarity(*recording, *tone, timing, polarityLeft, polarityRight);

    runRecord.normalizationGainDb = 0.0f;
    if (g_options.Normalize) {
        const float gain = NormalizationGainDb(*recording, *tone);
        ApplyGainDb(*recording, gain);
        runRecord.normalizationGainDb = gain;
    }
    syncGainDb_ = SyncToneGainDb(*recording, *tone, timing);

    // Samples past the recording's end (a tone found very late) stay silent.
    auto block = std::make_unique<CWaveformData>(blockLen);
    block->sampleRate = fs;
    const int copied = CopyBothChannels(*recording, TestBlockStart(*tone, fs, timing), *block, 0, blockLen);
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
    std::vector<NotAnalysedTest> notAnalysed;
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

std::vector<NotAnalysedTest> RunTests::AnalyzeSegments(const CWaveformData& block, int percentBase,
                                                       int percentSpan, bool judgeStimulus)
{
    std::vector<NotAnalysedTest> notAnalysed;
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
        pos += test.length;
        results[id].reset();
        // The rate the segment is analysed at: the record rate, or a WAV file's own rate.
        test.Prepare(static_cast<float>(test.analysisFormat.sampleRate));
        if (const std::optional<NotAnalysedReason> reason = WhyNoFigure(test, static_cast<int>(id), *segment, judgeStimulus))
            notAnalysed.push_back({static_cast<int>(id), *reason});
        else
            results[id] = test.AnalyzeInput(segment.get());
        pos += gapSamples;
    }
    return notAnalysed;
}

std::optional<NotAnalysedReason> RunTests::WhyNoFigure(CTest& test, int id, const CWaveformData& segment,
                                                      bool judgeStimulus)
{
    const RunTestEntry* entry = FindRunTestEntry(id);
    if (entry == nullptr)
        return std::nullopt;
    if (leftCopiedToRight_ && entry->comparesChannels)
        return NotAnalysedReason::MonoRecording;
    // The signal as played is known only when it was made at the analysed rate (always, as the
    // record format equals the play format).
    if (!judgeStimulus || test.signalFormat.sampleRate != test.analysisFormat.sampleRate)
        return std::nullopt;
    // Made at the analysed rate just before the analysis, it leaves behind what the analysis
    // reads (tables of the signal) exactly as the run's own generation did.
    const std::unique_ptr<CWaveformData> played = GenerateUndithered(test);
    const std::optional<float> response = WeakestStimulusResponseDb(*played, segment, entry->analysesRight);
    if (response && *response < syncGainDb_ - static_cast<float>(kStimulusMarginDb))
        return NotAnalysedReason::StimulusMissing;
    return std::nullopt;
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
    try {
        AnalyzeResults(recording.get());
    } catch (...) {
        progress.End();
        g_options.ReportError(Text(303), Text(302), MB_ICONWARNING);
    }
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
