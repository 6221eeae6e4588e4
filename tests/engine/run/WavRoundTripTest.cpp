// RunMode 3 then RunMode 4: the test signal written to a WAV file, passed through a simulated
// device with known distortion, gain and polarity, written again and analysed. The THD figures
// and the run record follow from the impairments.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/files/WaveFile.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/SyncRule.h"
#include "tests/support/SimulatedDevice.h"

using testsupport::ChannelImpairment;

namespace {

const double kTone = std::pow(10.0, -3.0 / 20.0);  // the THD test's sine, 3 dB below full scale
// The THD test's own tolerance on harmonic figures (relative), and on the level change (dB).
constexpr double kHarmonicTolerance = 1e-3;
constexpr double kLevelToleranceDb = 0.01;

// One device to simulate. The delay is in samples and goes to both channels; distortion, gain and
// polarity are set per channel, so a mix-up of left and right shows in the figures.
struct RoundTripCase {
    const char* name;
    int rate;
    int formatCode;
    int delay;
    ChannelImpairment left;
    ChannelImpairment right;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RoundTripCase; failures then print the case's name instead of its raw bytes.
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Leaves the channel's delay at its default, because the test fills it in from the case for both
// channels.
ChannelImpairment Distortion(double a2, double a3, double gainDb, bool invert)
{
    ChannelImpairment c;
    c.polynomial = {a2, a3};
    c.gainDb = gainDb;
    c.invert = invert;
    return c;
}

class WavRoundTrip : public runtest::RunEnvironment,
                     public ::testing::WithParamInterface<RoundTripCase> {};

TEST_P(WavRoundTrip, ThdAndRunRecordFollowFromTheDevice)
{
    const RoundTripCase& c = GetParam();
    CSoundManager sound;
    // The generated file, the simulated device and the recorded file all share this one format.
    sound.playFormat = sound.recordFormat = runtest::StreamFormat(c.rate, c.formatCode);
    RunTests driver(&sound);
    const int ids[] = {kTestTHD};
    const std::string generated = temp.file("generated.wav");
    driver.GenerateWavFile(ids, 1, generated.c_str());

    WaveFile in;
    const std::unique_ptr<CWaveformData> played = in.Read(generated.c_str());
    ASSERT_NE(played, nullptr) << in.errorText;
    testsupport::DeviceImpairment device;
    device.left = c.left;
    device.right = c.right;
    device.left.delaySamples = device.right.delaySamples = c.delay;
    device.formatCode = c.formatCode;
    // Dither applies only to the integer formats; float samples are not rounded to an integer
    // step.
    device.dither = c.formatCode != kFormatFloat32;
    // One second at the case's rate, well beyond the longest delay: 9600 samples at 96 kHz are 0.1
    // s.
    device.tailSamples = c.rate;
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*played, device);
    const std::string recorded = temp.file("recorded.wav");
    WaveFile out;
    ASSERT_TRUE(WriteWave(out, recorded.c_str(), *recording, sound.recordFormat)) << out.errorText;

    // The same driver that generated the signal analyses it. The checks below read its runRecord
    // and blockLength, so they must follow this call.
    driver.AnalyzeWavFile(ids, 1, recorded.c_str());
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const auto* result = dynamic_cast<const TestDataTHD*>(driver.results[kTestTHD].get());
    ASSERT_NE(result, nullptr);

    const ChannelImpairment* channels[2] = {&c.left, &c.right};
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch == 0 ? "left" : "right");
        double fundamental = 0.0;
        // Evaluated at the sine's own amplitude, since the harmonics of a polynomial depend on
        // level. The call also fills in the fundamental's output amplitude, needed for the level
        // change below.
        const double ratio = testsupport::PolynomialThd(channels[ch]->polynomial, kTone, &fundamental);
        // THD in percent of the whole signal: harmonics over fundamental and harmonics.
        const double thd = 100.0 * ratio / std::sqrt(1.0 + ratio * ratio);
        EXPECT_NEAR(result->thdPercent[ch], thd, kHarmonicTolerance * thd);
        // A cubic term changes the fundamental too, by a factor 1 + 3/4 a3 A². With a3 = 0.008 and
        // A² = 0.501 that is about +0.026 dB, so the channel with -3 dB gain should read about
        // -2.974 dB. Gain alone would miss the tolerance of 0.01 dB.
        const double levelChange = channels[ch]->gainDb + 20.0 * std::log10(fundamental / kTone);
        EXPECT_NEAR(driver.runRecord.levelChange[ch], levelChange, kLevelToleranceDb);
        EXPECT_EQ(driver.runRecord.polarity[ch], channels[ch]->invert ? 1 : 0);
    }
    // The normalization gain is worked out a second time, from the recording in memory, to compare
    // with the driver's value from the file. The 96 kHz case skips this.
    if (c.rate == 44100) {
        const std::optional<runtest::RuleSync> rule =
            runtest::FindSyncByRule(*recording, driver.blockLength);
        ASSERT_TRUE(rule.has_value());
        EXPECT_NEAR(driver.runRecord.normalizationGainDb,
                    runtest::NormalizationByRule(*recording, *rule), 1e-4);
    }
    EXPECT_EQ(result->format.sampleRate, c.rate);
    EXPECT_FALSE(progressLog.open);
}

// The names become part of the test names, so they must be unique and use only letters and digits.
// Inversion occurs once on each side, always with the other channel upright.
INSTANTIATE_TEST_SUITE_P(
    Devices, WavRoundTrip,
    ::testing::Values(
        RoundTripCase{"Second24Bit44k", 44100, 24, 2000, Distortion(0.0028, 0.0, 0.0, false),
                      Distortion(0.0028, 0.0, 0.0, false)},
        RoundTripCase{"SecondAndThird24Bit44kRightInverted", 44100, 24, 777,
                      Distortion(0.002, 0.004, -1.0, false), Distortion(0.0, 0.008, -3.0, true)},
        RoundTripCase{"ThirdFloat96kLeftInverted", 96000, kFormatFloat32, 9600,
                      Distortion(0.0, 0.006, 1.0, true), Distortion(0.004, 0.0, -2.0, false)}),
    [](const ::testing::TestParamInfo<RoundTripCase>& p) { return std::string(p.param.name); });

}  // namespace
