/*
 * Owns one test object per catalog entry and turns a selection of them into a play signal:
 * lead-in, sync tone, gap, the test block and a tail. The order is Select, PushParameters,
 * PrepareLengths, then BuildRunSignal, as BuildTestSignal shows. PrepareSelected sets the tests up
 * for a given format without keeping a signal. Both ways of preparing set gapSamples and
 * blockLength, which the block writer relies on. Tests are indexed by id, and a slot without a
 * test is null.
 */
#include "engine/run/RunTests.h"

#include <algorithm>
#include <cassert>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/views/LevelWindows.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/SyncSearch.h"
#include "engine/measurements/Test.h"
#include "engine/results/TestData.h"
#include "engine/measurements/thd/TestTHD.h"

namespace {
constexpr float kSyncFadeSeconds = 0.0005f;
}  // namespace

RunTests::RunTests(CSoundManager* manager) : soundManager(manager)
{
    for (const RunTestEntry& entry : RunTestCatalog())
        tests[static_cast<std::size_t>(entry.id)] = entry.create();
    // The THD test keeps a pointer to runRecord, a member, so the record must be reset in place,
    // as ClearResults does, and not replaced by another object.
    if (auto* thd = dynamic_cast<CTestTHD*>(tests[kTestTHD].get()))
        thd->slotParams = &runRecord;
}

// The playback level window writes into this object when it closes: it goes first. The members
// then end in reverse order: the tests (the calibration test closes its windows), then the
// results, then the progress window.
RunTests::~RunTests()
{
    if (levelWindow != nullptr)
        levelWindow->Close();
}

// Keeps the order and any duplicates of the ids. Ids out of range or without a test are skipped,
// and whatever exceeds kMaxSelected is dropped without a message.
void RunTests::Select(const int* testIds, std::uint32_t count)
{
    assert(testIds != nullptr || count == 0);
    selected.clear();
    for (std::uint32_t i = 0; i < count && selected.size() < kMaxSelected; ++i) {
        const int id = testIds[i];
        if (id >= 0 && id < kTestCount && tests[static_cast<std::size_t>(id)])
            selected.push_back(id);
    }
}

void RunTests::ClearResults()
{
    for (auto& result : results)
        result.reset();
    // A channel whose sync tone is not measured must not keep the previous run's polarity.
    runRecord = SlotParams{};
}

// Sets up a new run: first the fields common to the tests, then each test's own through the
// catalog. It also drops the old results and any pending stop request, so it must not be called
// while those are still needed.
void RunTests::PushParameters(int runMode)
{
    const AudioFormat play = PlayFormat();
    const AudioFormat record = RecordFormat();
    for (auto& test : tests) {
        if (!test)
            continue;
        test->signalFormat = play;
        test->analysisFormat = record;
        test->subwoofer = g_options.FRS_Subwoofer;
    }
    ClearResults();
    // No null check: the constructor filled the slot of each catalog entry.
    for (const RunTestEntry& entry : RunTestCatalog())
        entry.pushParameters(*tests[static_cast<std::size_t>(entry.id)], runMode);
    stopRequested = false;
}

// The part of PushParameters that suits an analysis: formats, results and the stop flag stay as
// they are, and the run mode is the one stored in mode.
void RunTests::PushAnalysisParameters()
{
    for (auto& test : tests) {
        if (test)
            test->subwoofer = g_options.FRS_Subwoofer;
    }
    for (const RunTestEntry& entry : RunTestCatalog())
        entry.pushParameters(*tests[static_cast<std::size_t>(entry.id)], mode);
}

void RunTests::PrepareLengths(float rate)
{
    std::int64_t sum = 0;
    for (const int id : selected) {
        CTest& test = *tests[static_cast<std::size_t>(id)];
        // Prepare comes first, as length is read for this rate right after it.
        test.Prepare(rate);
        sum += test.length;
    }
    const auto n = static_cast<std::int64_t>(selected.size());
    gapSamples = DurationSamples(testGap, rate);
    // One second of samples, the gaps between tests and the tests themselves. At 48000 Hz, two
    // tests of 96000 samples with a gap of 4800 give 48000 + 4800 + 192000 = 244800. The sum is
    // formed in 64 bits and narrowed at the end.
    blockLength = static_cast<std::int32_t>(static_cast<std::int64_t>(rate) + (n - 1) * gapSamples + sum);
}

// Needs blockLength and gapSamples for the current selection. With parts of 100 and 50 samples, a
// gap of 10 and a block of 1160, it copies 0 to 99, clears 100 to 109, copies 110 to 159 and
// finally clears 160 to 1159.
void RunTests::WriteTestBlock(CWaveformData& out, int offset, int percentScale)
{
    assert(offset >= 0 && std::int64_t{offset} + blockLength <= std::int64_t{out.count});
    const auto n = static_cast<int>(selected.size());
    // The parts are copied in; only what lies between and after them is cleared. Nothing is
    // written past the block's end, whatever out holds there.
    int pos = 0;
    int written = 0;  // samples 0 .. written-1 of the block hold their final values
    for (int j = 0; j < n; ++j) {
        progress.SetPercent(percentScale * j / n);
        const std::unique_ptr<CWaveformData> part =
            tests[static_cast<std::size_t>(selected[static_cast<std::size_t>(j)])]->GenerateOutput();
        const int partCount = static_cast<int>(part->count);
        // pos is where the next part starts and may lie beyond the block; the clamp keeps the
        // clearing inside.
        const int gapEnd = std::min(pos, blockLength);
        if (gapEnd > written) {
            out.Zero(offset + written, gapEnd - written);
            written = gapEnd;
        }
        // Zero once pos has passed the end, so a part that does not fit is cut or left out.
        const int room = std::max(blockLength - pos, 0);
        const int copied = CopyBothChannels(*part, 0, out, offset + pos, std::min(partCount, room));
        if (copied > 0)
            written = pos + copied;
        // Advances by the samples the part really has, even when fewer were copied.
        pos += partCount + gapSamples;
    }
    // Clears the remainder, which includes the extra second that blockLength allows for.
    if (blockLength > written)
        out.Zero(offset + written, blockLength - written);
}

// Makes everything around the block and returns its start in blockStart. The block's own samples
// are not written here; the caller has to fill them.
std::unique_ptr<CWaveformData> RunTests::PreambleFrame(float fs, int blockCount, int& blockStart) const
{
    const int frame = DurationSamples(leadIn + syncTone + syncGap + tail, fs);
    const int total = frame + blockCount;
    auto out = std::make_unique<CWaveformData>(total);
    out->sampleRate = fs;
    out->SelectChannel(2);

    blockStart = DurationSamples(leadIn + syncTone + syncGap, fs);
    // Must come before the tone is added: the cleared range includes the tone and would wipe it
    // out.
    out->Zero(0, blockStart);
    const int toneStart = DurationSamples(leadIn, fs);
    const int toneLength = DurationSamples(syncTone, fs);
    const int fade = DurationSamples(kSyncFadeSeconds, fs);
    out->AddSine(toneStart, toneLength, g_options.CalFreq, kSyncToneLevelDb, 0.0f);
    out->FadeIn(toneStart, fade);
    // Starts one fade length before the end of the tone, so the fade finishes exactly with it.
    out->FadeOut(toneLength + toneStart - fade, fade);

    const int blockEnd = blockStart + blockCount;
    out->Zero(blockEnd, total - blockEnd);
    return out;
}

// For a block that already exists as a waveform. BuildRunSignal writes the tests straight into the
// frame instead, without a second buffer for the block.
std::unique_ptr<CWaveformData> RunTests::AddSyncPreamble(const CWaveformData* block) const
{
    assert(block != nullptr);
    int blockStart = 0;
    auto out = PreambleFrame(block->sampleRate, static_cast<int>(block->count), blockStart);
    CopyBothChannels(*block, 0, *out, blockStart, static_cast<int>(block->count));
    return out;
}

std::unique_ptr<CWaveformData> RunTests::BuildRunSignal(float rate, int percentScale)
{
    int blockStart = 0;
    auto out = PreambleFrame(rate, blockLength, blockStart);
    WriteTestBlock(*out, blockStart, percentScale);
    return out;
}

CWaveformData* RunTests::BuildTestSignal(const int* testIds, std::uint32_t count)
{
    mode = kRunGenerateWav;
    Select(testIds, count);
    PushParameters(mode);
    const auto rate = static_cast<float>(PlayFormat().sampleRate);
    PrepareLengths(rate);
    // The object keeps ownership, and the returned pointer is good only until signal is replaced.
    // The scale of 30 keeps the reported progress below 30 percent.
    signal = BuildRunSignal(rate, 30);
    return signal.get();
}

void RunTests::PrepareForFormat(AudioFormat format) { PrepareSelected(format, 0, 0); }

// Sets both formats of a test to the given one, unlike PushParameters, which takes them from the
// play and record settings. Base 40 and span 20 with four tests report 40, 45, 50 and 55 percent;
// a span of 0 leaves the progress window alone.
void RunTests::PrepareSelected(AudioFormat format, int percentBase, int percentSpan)
{
    PushAnalysisParameters();
    const auto rate = static_cast<float>(format.sampleRate);
    const auto n = static_cast<int>(selected.size());
    std::int64_t sum = 0;
    for (int j = 0; j < n; ++j) {
        if (percentSpan != 0)
            progress.SetPercent(percentBase + percentSpan * j / n);
        CTest& test = *tests[static_cast<std::size_t>(selected[static_cast<std::size_t>(j)])];
        test.signalFormat = format;
        test.analysisFormat = format;
        test.Prepare(rate);
        // The signal is made only for what its generation leaves behind (tables, state of the
        // runtime generator) and then dropped; its dither would only add to the dropped samples
        // (dither reads the random table from its start and leaves nothing else behind).
        GenerateUndithered(test).reset();
        sum += test.length;
    }
    gapSamples = DurationSamples(testGap, rate);
    // The same sum as in PrepareLengths; the two must stay alike so that a block has the same
    // layout when played and when analysed.
    blockLength = static_cast<std::int32_t>(format.sampleRate + (n - 1) * std::int64_t{gapSamples} + sum);
}

// The tests outlive this call, so the dither setting is restored on both ways out, including when
// generation throws.
std::unique_ptr<CWaveformData> RunTests::GenerateUndithered(CTest& test)
{
    const bool dither = test.dither;
    test.dither = false;
    std::unique_ptr<CWaveformData> signal;
    try {
        signal = test.GenerateOutput();
    } catch (...) {
        test.dither = dither;
        throw;
    }
    test.dither = dither;
    return signal;
}
