// One round of the level calibration: the calibration signal through a simulated device with
// known gain, distortion, crosstalk and delay, measured by the calibration test and shown in the
// meter window and the live spectrum; and how a calibration ends.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/MainWindow.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/measurements/calibration/TestCalibrat.h"
#include "engine/results/TestData.h"
#include "tests/engine/run/CalibrationFakes.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/support/SimulatedDevice.h"

namespace {

constexpr int kRate = 44100;
const double kTone = std::pow(10.0, -1.0 / 20.0);  // the calibration tone's amplitude
// The largest sample of a sampled sine lies within 1 - cos(pi f / fs) of its amplitude.
constexpr double kPeakToleranceDb = 0.03;

double Db(double x) { return 20.0 * std::log10(x); }
double Gain(double db) { return std::pow(10.0, db / 20.0); }

std::string Fixed1(double db)
{
    char text[32];
    std::snprintf(text, sizeof text, "%+1.1f", db);
    return text;
}

// A copy of n samples of a signal from offset.
std::unique_ptr<CWaveformData> Cut(const CWaveformData& s, int offset, int n)
{
    auto out = std::make_unique<CWaveformData>(n);
    out->sampleRate = s.sampleRate;
    std::copy_n(s.left + offset, n, out->left);
    std::copy_n(s.right + offset, n, out->right);
    return out;
}

class CalibrationRound : public runtest::RunEnvironment {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        windows = std::make_unique<runtest::CalibrationWindowFakes>();
        test = std::make_unique<CTestCalibrat>();
        test->signalFormat = test->analysisFormat = runtest::StreamFormat(kRate, kFormatFloat32);
        device.tailSamples = 4 * kRate;  // the recording runs 4 s longer than the signal
    }
    void TearDown() override
    {
        test.reset();
        EXPECT_EQ(windows->OpenWindows(), 0);
        windows.reset();
        RunEnvironment::TearDown();
    }

    // A loop-back round: the continuous tone through the device.
    std::unique_ptr<CWaveformData> LoopbackRound()
    {
        test->runMode = kRunLoopback;
        return testsupport::Simulate(*test->GenerateOutput(), device);
    }
    // A recording-only round: 2.4 signal lengths of the ten bursts another device plays, from
    // offset samples into its output.
    std::unique_ptr<CWaveformData> RecordingRound(int offset)
    {
        test->runMode = kRunRecordOnly;
        const std::unique_ptr<CWaveformData> played =
            testsupport::Simulate(*test->GenerateCalibrationWaveform(), device);
        return Cut(*played, offset, static_cast<int>(2.4f * static_cast<float>(test->length)));
    }
    const LevelWindowRound& LastRound() const { return windows->meters.back()->rounds.back(); }

    std::unique_ptr<runtest::CalibrationWindowFakes> windows;
    std::unique_ptr<CTestCalibrat> test;
    testsupport::DeviceImpairment device;
};

// ---- levels, distortion and advice ----

struct LevelCase {
    const char* name;
    double gainLeft, gainRight;  // dB
    double a2Left, a2Right;      // second-order term of each channel's nonlinearity
    double crosstalkIntoRight;   // linear factor of the left channel added to the right
    bool mono;
    int advice;
    bool green;
};

void PrintTo(const LevelCase& c, std::ostream* os) { *os << c.name; }

// The peak of the continuous tone after y = x + a2 x^2 and the gain, in dBFS (a2 >= 0: the peak
// lies at x = +A).
double PeakDb(double gainDb, double a2) { return Db(Gain(gainDb) * (kTone + a2 * kTone * kTone)); }
// The second harmonic's amplitude, the only distortion the band 1900 .. 5500 Hz holds, in dBFS.
double SecondHarmonicDb(double gainDb, double a2) { return Db(Gain(gainDb) * a2 * kTone * kTone / 2); }

class CalibrationLevels : public CalibrationRound, public ::testing::WithParamInterface<LevelCase> {};

TEST_P(CalibrationLevels, LoopbackRoundShowsEachChannelsLevelAndTheAdvice)
{
    const LevelCase& c = GetParam();
    g_options.UseMono = c.mono;
    device.left.gainDb = c.gainLeft;
    device.right.gainDb = c.gainRight;
    device.left.polynomial = {c.a2Left};
    device.right.polynomial = {c.a2Right};
    device.right.crosstalkFromOther = c.crosstalkIntoRight;

    EXPECT_EQ(test->AnalyzeInput(LoopbackRound().get()), nullptr);

    const double left = PeakDb(c.gainLeft, c.a2Left);
    double right = Db(Gain(c.gainRight) * kTone + c.crosstalkIntoRight * Gain(c.gainLeft) * kTone);
    if (c.a2Right > 0)
        right = PeakDb(c.gainRight, c.a2Right);
    if (c.mono)
        right = left;
    EXPECT_NEAR(test->levelLeft, left, kPeakToleranceDb);
    EXPECT_NEAR(test->levelRight, right, kPeakToleranceDb);

    ASSERT_EQ(windows->meters.size(), 1u);
    const LevelWindowRound& shown = LastRound();
    EXPECT_EQ(shown.leftLevelText, Fixed1(test->levelLeft));
    EXPECT_EQ(shown.rightLevelText, Fixed1(test->levelRight));
    EXPECT_EQ(shown.barLevelLeft, test->levelLeft);
    EXPECT_EQ(shown.barLevelRight, test->levelRight);
    const bool distortedLeft = SecondHarmonicDb(c.gainLeft, c.a2Left) > -45.0;
    // Mono takes the right spectrum at the left one's place, from the right channel (which the
    // sound manager makes a copy of the left in mono runs).
    const bool distortedRight = SecondHarmonicDb(c.gainRight, c.a2Right) > -45.0;
    EXPECT_EQ(shown.distortionLamps[0], distortedLeft);
    EXPECT_EQ(shown.distortionLamps[1], distortedRight);
    EXPECT_FALSE(shown.leakageLamps[0]);
    EXPECT_FALSE(shown.leakageLamps[1]);
    EXPECT_EQ(shown.adviceText, Text(c.advice));
    EXPECT_EQ(shown.summaryLamp, c.green);
    EXPECT_FALSE(test->done);
}

INSTANTIATE_TEST_SUITE_P(
    Table, CalibrationLevels,
    ::testing::Values(
        LevelCase{"LevelsRight", 0, 0, 0, 0, 0, false, 122, true},
        LevelCase{"EachChannelItsOwnGain", -1.5, -2.5, 0, 0, 0, false, 122, true},
        LevelCase{"LeftTooLow", -3.5, 0, 0, 0, 0, false, 118, false},
        LevelCase{"RightTooLowWithTheLeftTooHigh", 1.0, -3.5, 0, 0, 0, false, 118, false},
        LevelCase{"TooHigh", 1.0, 0, 0, 0, 0, false, 119, false},
        LevelCase{"LeftDistorted", 0, 0, 0.03, 0.004, 0, false, 120, false},
        LevelCase{"RightDistorted", -0.5, -0.5, 0.004, 0.03, 0, false, 120, false},
        LevelCase{"CrosstalkAddsToTheLevelButLightsNoLeakage", -6, -6, 0, 0, 0.25, false, 118, false},
        LevelCase{"MonoTakesTheLeftLevelOnly", 0, -10, 0, 0, 0, true, 125, true},
        LevelCase{"MonoTooLow", -3.5, 0, 0, 0, 0, true, 123, false},
        LevelCase{"MonoTooHigh", 1.0, -10, 0, 0, 0, true, 124, false},
        LevelCase{"MonoGivesNoDistortionAdvice", 0, 0, 0.03, 0, 0, true, 125, true}),
    [](const ::testing::TestParamInfo<LevelCase>& p) { return std::string(p.param.name); });

// ---- latency ----

TEST_F(CalibrationRound, LatencyFollowsTheDelaySampleForSample)
{
    device.tailSamples = 4 * kRate;
    const int delays[] = {0, 1500, 4410, 20000};
    int undelayed = -1;
    for (const int d : delays) {
        SCOPED_TRACE(d);
        device.left.delaySamples = device.right.delaySamples = d;
        test->AnalyzeInput(LoopbackRound().get());
        int latency = 0;
        double shown = 0.0;
        ASSERT_EQ(std::sscanf(LastRound().infoText.c_str(), "Latency: %lf ms (%d samples)", &shown, &latency), 2)
            << LastRound().infoText;
        if (d == 0) {
            // The first peak of the steady tone lies within its first few periods.
            EXPECT_GE(latency, 0);
            EXPECT_LT(latency, 10 * kRate / 1000);
            undelayed = latency;
        }
        EXPECT_EQ(latency, undelayed + d);
        EXPECT_NEAR(shown, latency * 1000.0 / kRate, 0.05) << "milliseconds to a tenth, not cut to whole ones";
        EXPECT_NEAR(test->levelLeft, -1.0, kPeakToleranceDb);
    }
    EXPECT_EQ(windows->meters.size(), 1u);
    EXPECT_EQ(windows->meters[0]->rounds.size(), 4u);
}

// A loop-back round in which nothing comes back (a cable not plugged in): only quiet noise, no
// tone. Its peak is noise somewhere in the recording, so no latency can be told.
TEST_F(CalibrationRound, SilentLoopbackShowsNoLatencyUntilTheToneComesBack)
{
    device.left.gainDb = device.right.gainDb = -200.0;
    device.left.noiseRms = device.right.noiseRms = 1e-4;  // -80 dBFS
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_EQ(LastRound().infoText, "") << "no latency line while nothing is recorded";
    EXPECT_LT(test->levelLeft, -60.0f);
    EXPECT_EQ(LastRound().adviceText, Text(118));

    device.left.gainDb = device.right.gainDb = 0.0;
    device.left.noiseRms = device.right.noiseRms = 0.0;
    device.left.delaySamples = device.right.delaySamples = 4410;
    test->AnalyzeInput(LoopbackRound().get());
    int latency = 0;
    double shown = 0.0;
    ASSERT_EQ(std::sscanf(LastRound().infoText.c_str(), "Latency: %lf ms (%d samples)", &shown, &latency), 2)
        << LastRound().infoText;
    EXPECT_GE(latency, 4410);
    EXPECT_LT(latency, 4410 + 10 * kRate / 1000);
}

// ---- recording-only rounds ----

// Another device plays, but nothing reaches the recording: no latency line until the bursts come.
TEST_F(CalibrationRound, SilentRecordingOnlyRoundShowsNoLatencyUntilTheBurstsCome)
{
    device.left.gainDb = device.right.gainDb = -200.0;
    device.left.noiseRms = device.right.noiseRms = 1e-4;  // -80 dBFS
    test->AnalyzeInput(RecordingRound(0).get());
    EXPECT_EQ(LastRound().infoText, "") << "no latency line while nothing is recorded";
    EXPECT_EQ(LastRound().adviceText, Text(118));

    device.left.gainDb = device.right.gainDb = 0.0;
    device.left.noiseRms = device.right.noiseRms = 0.0;
    test->AnalyzeInput(RecordingRound(0).get());
    EXPECT_EQ(LastRound().infoText, "Latency: 0.0 ms (0 samples)");
}

struct BurstCase {
    const char* name;
    int offset;       // where the recording starts in the other device's output
    double a2Right;
    int advice;
};

void PrintTo(const BurstCase& c, std::ostream* os) { *os << c.name; }

class CalibrationBursts : public CalibrationRound, public ::testing::WithParamInterface<BurstCase> {};

TEST_P(CalibrationBursts, RecordingRoundFindsAPairWhereverTheRecordingStarts)
{
    const BurstCase& c = GetParam();
    device.left.gainDb = -2.0;
    device.right.gainDb = -2.5;
    device.right.polynomial = {c.a2Right};
    device.leadSamples = 7000;  // the other device starts playing a moment later

    test->AnalyzeInput(RecordingRound(c.offset).get());

    EXPECT_NEAR(test->levelLeft, -3.0, kPeakToleranceDb);
    EXPECT_NEAR(test->levelRight, PeakDb(-2.5, c.a2Right), kPeakToleranceDb);
    const LevelWindowRound& shown = LastRound();
    EXPECT_EQ(shown.leftLevelText, "-3.0");
    EXPECT_FALSE(shown.distortionLamps[0]);
    EXPECT_EQ(shown.distortionLamps[1], SecondHarmonicDb(-2.5, c.a2Right) > -45.0);
    EXPECT_EQ(shown.adviceText, Text(c.advice));
    EXPECT_EQ(shown.infoText, "Latency: 0.0 ms (0 samples)");
}

INSTANTIATE_TEST_SUITE_P(Table, CalibrationBursts,
                         ::testing::Values(BurstCase{"FromTheStart", 0, 0, 122},
                                           BurstCase{"InsideALeftBurst", 7000 + 5000, 0, 122},
                                           BurstCase{"InsideARightBurst", 7000 + 15000, 0, 122},
                                           BurstCase{"InTheGap", 7000 + 3 * kRate + 21000, 0, 122},
                                           BurstCase{"RightDistorted", 30000, 0.03, 120}),
                         [](const ::testing::TestParamInfo<BurstCase>& p) { return std::string(p.param.name); });

// ---- windows ----

TEST_F(CalibrationRound, FirstRoundOpensTheMeterAndTheSpectrumBesideIt)
{
    test->AnalyzeInput(LoopbackRound().get());

    ASSERT_EQ(windows->meters.size(), 1u);
    const runtest::MeterRecord& meter = *windows->meters[0];
    EXPECT_EQ(meter.owner, GetMainWindow());
    EXPECT_EQ(meter.openFlag, &test->meterOpen);
    EXPECT_EQ(meter.result, &test->meterResult);
    EXPECT_EQ(meter.rect.left, meter.created.left - 250);
    EXPECT_EQ(meter.rect.top, meter.created.top);
    EXPECT_EQ(meter.rect.Width(), meter.created.Width());
    EXPECT_EQ(test->meterWindow != nullptr, true);

    ASSERT_EQ(windows->spectra.size(), 1u);
    const runtest::SpectrumRecord& spectrum = *windows->spectra[0];
    EXPECT_EQ(spectrum.parent, GetMainWindow());
    EXPECT_EQ(spectrum.ownerPointer, &test->spectrumWindow);
    EXPECT_NE(test->spectrumWindow, nullptr);
    EXPECT_EQ(spectrum.title, Text(126));
    const float levels[] = {-140.0f, 0.0f, -200.0f, 20.0f};
    const float freqs[] = {19.0f, 21500.0f, kRate / 4096.0f, kRate / 2.0f};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(spectrum.levelRange[i], levels[i]);
        EXPECT_EQ(spectrum.freqRange[i], freqs[i]);
    }
    const int height = meter.rect.Height();
    EXPECT_EQ(spectrum.placed.left, meter.rect.right);
    EXPECT_EQ(spectrum.placed.top, (runtest::CalibrationWindowFakes::kScreenHeight - height) / 2);
    EXPECT_EQ(spectrum.placed.Width(), 500);
    EXPECT_EQ(spectrum.placed.Height(), height);
    EXPECT_EQ(spectrum.shown, GraphWindow::kShowNoActivate);
    EXPECT_EQ(spectrum.repaints, 1);
    EXPECT_EQ(spectrum.orderOfRepaint, 0);
    EXPECT_EQ(meter.activations, 1);  // the meter is made active again after the spectrum

    // The spectrum in dB: the power of the tone's band is the tone's power (the window is
    // RMS-normalised), on both rows.
    ASSERT_TRUE(spectrum.data);
    EXPECT_EQ(spectrum.data->fftSize, 4096);
    EXPECT_EQ(spectrum.data->rowCount, 2);
    for (int row = 0; row < 2; ++row) {
        double power = 0.0;
        for (int k = 0; k < spectrum.data->binCount; ++k) {
            const double f = k * spectrum.data->binWidth;
            if (f > 900.0 && f < 1100.0)
                power += std::pow(Gain(spectrum.data->rows[row][k]), 2.0);
        }
        EXPECT_NEAR(10.0 * std::log10(power), -1.0, 0.05) << row;
    }
}

TEST_F(CalibrationRound, LaterRoundsUpdateTheWindowsOpenAlready)
{
    test->AnalyzeInput(LoopbackRound().get());
    device.left.gainDb = device.right.gainDb = -6.0;
    test->AnalyzeInput(LoopbackRound().get());

    ASSERT_EQ(windows->meters.size(), 1u);
    ASSERT_EQ(windows->spectra.size(), 1u);
    EXPECT_EQ(windows->meters[0]->rounds.size(), 2u);
    EXPECT_EQ(LastRound().leftLevelText, "-7.0");
    EXPECT_EQ(windows->meters[0]->rect.left, windows->meters[0]->created.left - 250);  // moved once
    EXPECT_EQ(windows->spectra[0]->updates, 1);
    const SpectrumData& data = *windows->spectra[0]->data;
    const int toneBin = static_cast<int>(1000.0f / data.binWidth + 0.5f);
    float top = -400.0f;
    for (int k = toneBin - 3; k <= toneBin + 3; ++k)
        top = std::max(top, data.rows[0][k]);
    EXPECT_LT(top, -7.0f);  // the new round's spectrum, 6 dB lower
    EXPECT_GT(top, -7.0f - 6.0f);
}

TEST_F(CalibrationRound, SpectrumClosedByTheUserOpensAgainWithTheNextRound)
{
    test->AnalyzeInput(LoopbackRound().get());
    windows->CloseSpectrumByUser();
    EXPECT_EQ(test->spectrumWindow, nullptr);
    test->AnalyzeInput(LoopbackRound().get());
    ASSERT_EQ(windows->spectra.size(), 2u);
    EXPECT_FALSE(windows->spectra[1]->gone);
    EXPECT_EQ(windows->meters.size(), 1u);
}

TEST_F(CalibrationRound, RoundAfterStartTestEndsTheCalibration)
{
    test->AnalyzeInput(LoopbackRound().get());
    windows->PressOk();
    EXPECT_EQ(test->meterOpen, 0);
    EXPECT_FALSE(test->done);

    EXPECT_EQ(test->AnalyzeInput(LoopbackRound().get()), nullptr);
    EXPECT_TRUE(test->done);
    EXPECT_FALSE(test->cancelled);
    EXPECT_EQ(test->meterOpen, 1);  // ready for the next calibration
    EXPECT_EQ(test->meterWindow, nullptr);
    EXPECT_EQ(test->spectrumWindow, nullptr);
    EXPECT_TRUE(windows->spectra[0]->gone);
    EXPECT_FALSE(windows->meters[0]->closed);  // the user closed it, not the test
    EXPECT_EQ(windows->meters[0]->rounds.size(), 1u);
}

TEST_F(CalibrationRound, RoundAfterCancelEndsTheCalibrationCancelled)
{
    test->AnalyzeInput(LoopbackRound().get());
    windows->PressCancel();
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_TRUE(test->done);
    EXPECT_TRUE(test->cancelled);

    // The next calibration starts afresh: new windows, and OK now ends it without Cancel.
    test->done = false;
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_FALSE(test->done);
    ASSERT_EQ(windows->meters.size(), 2u);
    windows->PressOk();
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_TRUE(test->done);
    EXPECT_FALSE(test->cancelled);
}

// A round the device returned short (a sound server that began capturing late) or not at all:
// measured with silence where samples are missing, in the meter window that opens for it, and the
// adjustment goes on until the user ends it; it never ends as if "Start test" had been pressed.
struct ShortCase {
    const char* name;
    int kept;         // samples of the loop-back round the device returned; -1: no recording
    bool toneInside;  // the kept samples hold the tone (0.1 h .. 0.9 h)
};

void PrintTo(const ShortCase& c, std::ostream* os) { *os << c.name; }

class CalibrationShortRecording : public CalibrationRound, public ::testing::WithParamInterface<ShortCase> {};

TEST_P(CalibrationShortRecording, IsMeasuredInTheMeterWindowAndTheAdjustmentGoesOn)
{
    const ShortCase& c = GetParam();
    const std::unique_ptr<CWaveformData> full = LoopbackRound();
    const std::unique_ptr<CWaveformData> cut = c.kept < 0 ? nullptr : Cut(*full, 0, c.kept);
    EXPECT_EQ(test->AnalyzeInput(cut.get()), nullptr);
    EXPECT_FALSE(test->done);
    ASSERT_EQ(windows->meters.size(), 1u);
    ASSERT_EQ(windows->meters[0]->rounds.size(), 1u);
    const LevelWindowRound& round = LastRound();
    if (c.toneInside) {
        EXPECT_EQ(round.leftLevelText, "-1.0");
        EXPECT_EQ(round.adviceText, Text(122));
        EXPECT_FALSE(round.infoText.empty());
    } else {
        // Nothing came back: too low, and no latency to show.
        EXPECT_EQ(round.adviceText, Text(118));
        EXPECT_FALSE(round.summaryLamp);
        EXPECT_TRUE(round.infoText.empty());
    }

    test->AnalyzeInput(cut.get());
    EXPECT_FALSE(test->done);
    EXPECT_EQ(windows->meters[0]->rounds.size(), 2u);
    windows->PressOk();
    test->AnalyzeInput(cut.get());
    EXPECT_TRUE(test->done);
    EXPECT_FALSE(test->cancelled);
}

INSTANTIATE_TEST_SUITE_P(Table, CalibrationShortRecording,
                         ::testing::Values(ShortCase{"FiveThousandMissing", kRate - 5000, true},
                                           ShortCase{"OneMoreMissing", kRate - 5001, true},
                                           ShortCase{"CutBeforeTheTone", 2000, false},
                                           ShortCase{"Empty", 0, false}, ShortCase{"NoRecording", -1, false}),
                         [](const ::testing::TestParamInfo<ShortCase>& p) { return std::string(p.param.name); });

TEST_F(CalibrationRound, TestGoingAwayClosesItsWindows)
{
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_EQ(windows->OpenWindows(), 2);
    test.reset();
    EXPECT_TRUE(windows->meters[0]->closed);
    EXPECT_TRUE(windows->spectra[0]->gone);
}

TEST_F(CalibrationRound, WithoutLevelWindowsTheNextRoundEndsItCancelled)
{
    ResetLevelWindowFactory();
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_NEAR(test->levelLeft, -1.0, kPeakToleranceDb);
    EXPECT_TRUE(windows->spectra.empty());
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_TRUE(test->done);
    EXPECT_TRUE(test->cancelled);
}

TEST_F(CalibrationRound, GenerationResetsTheLevels)
{
    test->AnalyzeInput(LoopbackRound().get());
    EXPECT_GT(test->levelLeft, -2.0f);
    test->GenerateOutput();
    EXPECT_EQ(test->levelLeft, -400.0f);
    EXPECT_EQ(test->levelRight, -400.0f);
}

}  // namespace
