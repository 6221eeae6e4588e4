// Assembly of the run signal: the sync preamble, the tests' signals with their gaps, the final
// second, and RunMode 3 (the signal written to a WAV file).
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/results/TestData.h"
#include "engine/measurements/fr/TestFR.h"
#include "engine/measurements/thd/TestTHD.h"
#include "engine/files/WaveFile.h"
#include "tests/engine/run/RunTestEnvironment.h"

using runtest::MarkerTest;
using runtest::StreamFormat;

namespace {

// The sample counts below hold at this rate alone: 0.75 s is 33075 samples here but 36000 at 48000
// Hz, so the tests at other rates bring their own numbers.
constexpr int kRate = 44100;
constexpr int kToneStart = 22050;   // 0.5 s
constexpr int kToneLength = 2205;   // 0.05 s
constexpr int kFade = 22;           // 0.5 ms
constexpr int kBlockStart = 33075;  // 0.75 s
constexpr int kGap = 13230;         // 0.3 s
// The block of tests starts at 33075, so 41895 - 33075 = 8820 samples (0.2 s) of this lie behind
// the block. The whole signal is kFrame plus the driver's blockLength.
constexpr int kFrame = 41895;       // 0.95 s: preamble and tail around the block

// The sync tone's sample k of the output signal, from first principles: a 1 kHz sine at -6 dB
// whose first sample is one step past phase 0, with linear fades over 22 samples.
double SyncSample(int k)
{
    if (k < kToneStart || k >= kToneStart + kToneLength)
        return 0.0;
    const int i = k - kToneStart;
    const double a = std::pow(10.0, -6.0 / 20.0);
    double v = a * std::sin(2 * std::numbers::pi * 1000.0 * (i + 1) / kRate);
    // Sample 0 is multiplied by 0, and sample 22 is the first at full level. The fade-out is no
    // mirror image of this: it starts at i = 2183 with factor 1 and leaves 1 - 21/22 = 1/22 on the
    // last sample, 2204.
    if (i < kFade)
        v *= static_cast<double>(i) / kFade;
    const int fadeOutStart = kToneLength - kFade;
    if (i >= fadeOutStart)
        v *= 1.0 - static_cast<double>(i - fadeOutStart) / kFade;
    return v;
}

// Expected output: the sync tone, each marker test's value over its span, silence elsewhere.
struct Span {
    // Counted from the start of the whole signal, preamble included. The span ends before start +
    // length.
    int start;
    int length;
    // The left channel carries this value and the right its negative, so swapped or doubled
    // channels fail the comparison.
    float marker;
};

// Stops at the first sample that differs, as a signal shifted by one sample would otherwise report
// thousands of failures. An ASSERT in a helper ends just the helper, so the calling test goes on
// after it.
void ExpectSignal(const CWaveformData& s, const std::vector<Span>& spans, double toneTolerance)
{
    for (std::uint32_t k = 0; k < s.count; ++k) {
        double left = SyncSample(static_cast<int>(k));
        double right = left;
        for (const Span& span : spans) {
            if (static_cast<int>(k) >= span.start && static_cast<int>(k) < span.start + span.length) {
                // Inside a span the marker replaces the sync tone's value; the two are not added.
                left = span.marker;
                right = -span.marker;
            }
        }
        ASSERT_NEAR(s.left[k], left, toneTolerance) << "left sample " << k;
        ASSERT_NEAR(s.right[k], right, toneTolerance) << "right sample " << k;
    }
}

class RunAssembly : public runtest::RunEnvironment {
protected:
    // The driver takes ownership of the marker, and the slot's former test is destroyed. The
    // returned pointer is for setting flags and reading counters, and holds until the slot is
    // filled again. The id indexes the array directly, so it must be a valid slot.
    MarkerTest* InstallMarker(int id, int length, float marker)
    {
        auto test = std::make_unique<MarkerTest>(length, marker);
        MarkerTest* raw = test.get();
        driver.tests[static_cast<std::size_t>(id)] = std::move(test);
        return raw;
    }

    // The driver is given the address of this object, so it is declared first: built before the
    // driver and destroyed after it.
    CSoundManager sound;
    RunTests driver{&sound};
};

TEST_F(RunAssembly, OneTestFollowsTheSyncToneAtThreeQuartersOfASecond)
{
    InstallMarker(kTestNoise, 5000, 0.25f);
    const int ids[] = {kTestNoise};
    const CWaveformData* s = driver.BuildTestSignal(ids, 1);

    EXPECT_EQ(driver.gapSamples, kGap);
    // The block holds one second besides the test itself: 44100 + 5000 = 49100. With the frame,
    // the signal has 41895 + 49100 = 90995 samples.
    EXPECT_EQ(driver.blockLength, kRate + 5000);
    ASSERT_EQ(s->count, static_cast<std::uint32_t>(kFrame + kRate + 5000));
    EXPECT_EQ(s->sampleRate, static_cast<float>(kRate));
    ExpectSignal(*s, {{kBlockStart, 5000, 0.25f}}, 1e-6);
}

TEST_F(RunAssembly, TestsFollowEachOtherAfterGapsOfThreeTenthsOfASecond)
{
    InstallMarker(kTestNoise, 1000, 0.1f);
    InstallMarker(kTestDR, 2500, 0.2f);
    InstallMarker(kTestIMD, 777, 0.3f);
    const int ids[] = {kTestNoise, kTestDR, kTestIMD};
    const CWaveformData* s = driver.BuildTestSignal(ids, 3);

    // Three tests have two gaps between them and none after the last: 44100 + 26460 + 4277 =
    // 74837. The tests start at 33075, 47305 and 63035; their lengths differ, so a swapped pair
    // would show.
    EXPECT_EQ(driver.blockLength, kRate + 2 * kGap + 1000 + 2500 + 777);
    ASSERT_EQ(s->count, static_cast<std::uint32_t>(kFrame + driver.blockLength));
    ExpectSignal(*s,
                 {{kBlockStart, 1000, 0.1f},
                  {kBlockStart + 1000 + kGap, 2500, 0.2f},
                  {kBlockStart + 1000 + 2500 + 2 * kGap, 777, 0.3f}},
                 1e-6);
}

TEST_F(RunAssembly, TestsKeepTheOrderGiven)
{
    InstallMarker(kTestNoise, 1000, 0.1f);
    InstallMarker(kTestDR, 2500, 0.2f);
    // The order of this array decides: kTestDR fills 33075 to 35574, and kTestNoise starts at
    // 35575 + 13230 = 48805.
    const int ids[] = {kTestDR, kTestNoise};
    const CWaveformData* s = driver.BuildTestSignal(ids, 2);
    ExpectSignal(*s, {{kBlockStart, 2500, 0.2f}, {kBlockStart + 2500 + kGap, 1000, 0.1f}}, 1e-6);
}

TEST_F(RunAssembly, TestsThatDoNotExistAreLeftOut)
{
    InstallMarker(kTestNoise, 1000, 0.1f);
    const int ids[] = {kTestCount, kTestNoise, 99, -1};
    driver.BuildTestSignal(ids, 4);
    EXPECT_EQ(driver.selected, std::vector<int>{kTestNoise});
    // The ids left out leave no gaps behind either. Gaps counted from the four ids given would add
    // 3 * 13230 = 39690 samples.
    EXPECT_EQ(driver.blockLength, kRate + 1000);
}

TEST_F(RunAssembly, WavFileWithoutTestsHoldsThePreambleAndSevenTenthsOfASecond)
{
    sound.playFormat = StreamFormat(kRate, 24);
    const std::string path = temp.file("empty.wav");
    // The path decides here: with one given, RunTest writes the file although the mode passed is
    // kRunLoopback, and the run is over when it returns 0.
    EXPECT_EQ(driver.RunTest(nullptr, 0, path.c_str(), kRunLoopback), 0);

    WaveFile file;
    const std::unique_ptr<CWaveformData> s = file.Read(path.c_str());
    ASSERT_NE(s, nullptr) << file.errorText;
    EXPECT_EQ(file.format.formatCode, 24);
    EXPECT_EQ(file.format.channels, 2);
    EXPECT_EQ(file.format.sampleRate, kRate);
    // There is one gap fewer than there are tests, so an empty list counts as minus one gap: the
    // block is 44100 - 13230 = 30870 samples, and the file has 72765.
    ASSERT_EQ(s->count, static_cast<std::uint32_t>(kFrame + kRate - kGap));
    // The tolerance is one step of a 24-bit sample, about 1.2e-7, which is all that writing and
    // reading back may change.
    ExpectSignal(*s, {}, std::ldexp(1.0, -23));

    EXPECT_FALSE(progressLog.open);
    EXPECT_EQ(progressLog.texts, (std::vector<std::string>{Text(250), Text(251)}));
    EXPECT_EQ(progressLog.percents.back(), 100);
    EXPECT_EQ(driver.signal, nullptr);
    EXPECT_TRUE(messages.empty());
}

TEST_F(RunAssembly, GenerateWavFileWritesTheTestsSignalInThePlayFormat)
{
    InstallMarker(kTestNoise, 3000, 0.5f);
    sound.playFormat = StreamFormat(48000, 16);
    const std::string path = temp.file("test.wav");
    const int ids[] = {kTestNoise};
    driver.GenerateWavFile(ids, 1, path.c_str());

    WaveFile file;
    const std::unique_ptr<CWaveformData> s = file.Read(path.c_str());
    ASSERT_NE(s, nullptr) << file.errorText;
    EXPECT_EQ(file.format.sampleRate, 48000);
    EXPECT_EQ(file.format.formatCode, 16);
    // 0.95 s, one second and the test at 48000 Hz.
    ASSERT_EQ(s->count, 45600u + 48000u + 3000u);
    // The block starts at 0.75 * 48000 = 36000. The checks take the test's first sample, its last
    // at offset 2999 and the one behind it. The markers may be off by one 16-bit step, the silence
    // by nothing.
    EXPECT_NEAR(s->left[36000], 0.5, 1.0 / 32768);
    EXPECT_NEAR(s->right[36000 + 2999], -0.5, 1.0 / 32768);
    EXPECT_EQ(s->left[36000 + 3000], 0.0f);
}

TEST_F(RunAssembly, WavWriteFailureShowsTheFileErrorAndEndsTheRun)
{
    // The folder does not exist, so the file cannot be created. RunTest returns 0 as it does after
    // a successful write; the message is what tells the two apart.
    const std::string path = temp.file("missing-folder/out.wav");
    EXPECT_EQ(driver.RunTest(nullptr, 0, path.c_str(), kRunLoopback), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, Text(298));
    EXPECT_EQ(messages[0].caption, Text(302));
    EXPECT_EQ(messages[0].flags, MB_OK);
    EXPECT_FALSE(progressLog.open);
    EXPECT_EQ(driver.signal, nullptr);
}

TEST_F(RunAssembly, GenerationFailurePassesOnWithNothingLeftOpen)
{
    InstallMarker(kTestNoise, 1000, 0.1f);
    InstallMarker(kTestDR, 1000, 0.2f)->throwOnGenerate = true;
    const int ids[] = {kTestNoise, kTestDR};
    try {
        driver.RunTest(ids, 2, nullptr, kRunLoopback);
        // Reaching this line means that RunTest swallowed the exception. The failure is not fatal,
        // so the state checks below still run.
        ADD_FAILURE() << "no exception";
    } catch (const std::string& text) {
        EXPECT_EQ(text, "generation failed");
    }
    EXPECT_FALSE(progressLog.open);
    EXPECT_EQ(driver.signal, nullptr);
    EXPECT_FALSE(driver.busy);
}

TEST_F(RunAssembly, ParametersFormatsAndRunRecordAreSetBeforeEachRun)
{
    g_options.THDF = 997.0f;
    g_options.THDA = 6.0f;
    g_options.FR_LF = 20.0f;
    g_options.FR_HF = 20000.0f;
    g_options.FRS_Subwoofer = true;
    sound.playFormat = StreamFormat(48000, 24);
    sound.recordFormat = StreamFormat(48000, 32);
    // Leftovers as from an earlier run, nonzero so that their reset by BuildTestSignal can be
    // seen.
    driver.runRecord.polarity[1] = 1;
    driver.runRecord.levelChange[0] = 3.0f;
    driver.runRecord.normalizationGainDb = 2.0f;
    driver.results[kTestTHD] = std::make_unique<runtest::MarkerResult>();

    const int ids[] = {kTestTHD};
    driver.BuildTestSignal(ids, 1);

    // No marker is installed here, so the slots hold the driver's own tests. The play and record
    // formats have different codes, 24 and 32, so a mix-up of the two would show.
    const auto& thd = dynamic_cast<const CTestTHD&>(*driver.tests[kTestTHD]);
    EXPECT_EQ(thd.frequency, 997.0f);
    EXPECT_EQ(thd.levelBelowFullScale, 6.0f);
    EXPECT_EQ(thd.signalFormat.formatCode, 24);
    EXPECT_EQ(thd.analysisFormat.formatCode, 32);
    EXPECT_TRUE(thd.subwoofer);
    EXPECT_EQ(thd.length, 87074);  // the THD test's length at 48000 Hz
    // The FR test is not among the ids, yet it has its parameters and format too: they are not
    // limited to the selected tests.
    const auto& fr = dynamic_cast<const CTestFR&>(*driver.tests[kTestFR]);
    EXPECT_EQ(fr.lowEdge, 20.0f);
    EXPECT_EQ(fr.highEdge, 20000.0f);
    EXPECT_EQ(fr.signalFormat.sampleRate, 48000);

    EXPECT_EQ(driver.results[kTestTHD], nullptr);
    EXPECT_EQ(driver.runRecord.polarity[1], 0);
    EXPECT_EQ(driver.runRecord.levelChange[0], 0.0f);
    EXPECT_EQ(driver.runRecord.normalizationGainDb, 0.0f);
    EXPECT_EQ(driver.mode, kRunGenerateWav);
}

TEST_F(RunAssembly, PrepareForFormatSizesTheBlockAtThatRate)
{
    MarkerTest* a = InstallMarker(kTestNoise, 1000, 0.1f);
    InstallMarker(kTestDR, 2000, 0.2f);
    const int ids[] = {kTestNoise, kTestDR};
    driver.BuildTestSignal(ids, 2);
    const int generatedBefore = a->generated;

    driver.PrepareForFormat(StreamFormat(96000, 33));
    EXPECT_EQ(driver.gapSamples, 28800);
    // The tests chosen by BuildTestSignal stay selected, so one gap counts: 96000 + 28800 + 3000 =
    // 127800.
    EXPECT_EQ(driver.blockLength, 96000 + 28800 + 3000);
    // The one format passed in serves for both the signal and the analysis, unlike in a run, which
    // takes them from the play and the record format.
    EXPECT_EQ(a->signalFormat.sampleRate, 96000);
    EXPECT_EQ(a->analysisFormat.formatCode, 33);
    EXPECT_EQ(a->prepareRates.back(), 96000.0f);
    EXPECT_EQ(a->generated, generatedBefore + 1);  // generated once to fix its length
}

TEST_F(RunAssembly, PreparationGeneratesWithoutDitherAndKeepsTheFlag)
{
    // The signal made while preparing is dropped, so it is made without dither; the test's
    // flag is as before afterwards, also when the generation fails.
    MarkerTest* a = InstallMarker(kTestNoise, 1000, 0.1f);
    const int ids[] = {kTestNoise};
    driver.BuildTestSignal(ids, 1);
    // The list grows by one entry with each generation, so index 0 belongs to the run's signal and
    // index 1 to the preparation. The size is asserted first because the indexing below depends on
    // it.
    ASSERT_EQ(a->ditherAtGenerate.size(), 1u);
    ASSERT_TRUE(a->ditherAtGenerate[0]);  // the run's own signal is dithered
    driver.PrepareForFormat(StreamFormat(48000, 16));
    ASSERT_EQ(a->ditherAtGenerate.size(), 2u);
    EXPECT_FALSE(a->ditherAtGenerate[1]);
    EXPECT_TRUE(a->dither);
    a->throwOnGenerate = true;
    EXPECT_ANY_THROW(driver.PrepareForFormat(StreamFormat(48000, 16)));
    EXPECT_TRUE(a->dither);
}

}  // namespace
