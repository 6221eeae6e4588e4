// The swept-sine, set-of-tones and impulse-response tests through the run driver: one test
// signal written to a WAV file (RunMode 3), passed through a simulated device, written again and
// analysed (RunMode 4). Each analysis gets its own segment and, for the set of tones, the plan of
// its own generation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/run/RunTests.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/files/WaveFile.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::Biquad;

class SweptRun : public runtest::RunEnvironment {
protected:
    // The driver lives within the environment's known state.
    void SetUp() override
    {
        RunEnvironment::SetUp();
        driver = std::make_unique<RunTests>(&sound);
    }
    void TearDown() override
    {
        driver.reset();
        RunEnvironment::TearDown();
    }

    // Writes the signal of the tests at rate (24 bits) to a WAV file, passes it through the
    // device (24 bits, dithered, a second of tail) and analyses the recording's WAV file.
    void RunThroughDevice(int rate, const int* ids, int count, testsupport::DeviceImpairment device)
    {
        sound.playFormat = sound.recordFormat = runtest::StreamFormat(rate, 24);
        const std::string generated = temp.file("generated.wav");
        driver->GenerateWavFile(ids, static_cast<std::uint32_t>(count), generated.c_str());
        WaveFile in;
        const std::unique_ptr<CWaveformData> played = in.Read(generated.c_str());
        ASSERT_NE(played, nullptr) << in.errorText;
        device.formatCode = 24;
        device.dither = true;
        device.tailSamples = rate;
        const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*played, device);
        const std::string recorded = temp.file("recorded.wav");
        WaveFile out;
        ASSERT_TRUE(WriteWave(out, recorded.c_str(), *recording, sound.recordFormat)) << out.errorText;
        driver->AnalyzeWavFile(ids, static_cast<std::uint32_t>(count), recorded.c_str());
    }

    CSoundManager sound;
    std::unique_ptr<RunTests> driver;
};

// The value of an FRData curve at the axis point nearest f.
float Nearest(const FRData& data, int curve, float f)
{
    int best = 0;
    for (int j = 1; j < data.pointCount; ++j)
        if (std::fabs(data.freq[j] - f) < std::fabs(data.freq[best] - f))
            best = j;
    return data.curves[curve][best];
}

TEST_F(SweptRun, ThreeTestsAnalysedFromOneRecording)
{
    constexpr int kRate = 48000;
    g_options.Normalize = false;  // levels as recorded
    testsupport::DeviceImpairment device;
    const Biquad lowPass = Biquad::FirstOrderLowPass(2000, kRate);
    device.left.filters = {lowPass};
    device.right.polynomial = {0.0, 0.05};
    device.left.delaySamples = device.right.delaySamples = 555;
    const int ids[] = {kTestFRS, kTestThdAc, kTestMLS};
    RunThroughDevice(kRate, ids, 3, device);
    // The sweep is the thorough one by default.
    EXPECT_EQ(driver->tests[kTestFRS]->length, 800000);
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const auto* swept = dynamic_cast<const TestDataFRS*>(driver->results[kTestFRS].get());
    const auto* tones = dynamic_cast<const TestDataThdAc*>(driver->results[kTestThdAc].get());
    const auto* impulse = dynamic_cast<const TestDataMLS*>(driver->results[kTestMLS].get());
    ASSERT_TRUE(swept != nullptr && tones != nullptr && impulse != nullptr);

    // The swept sine measures the left channel: the low-pass's fall from 100 Hz to 8 kHz.
    const double fall = lowPass.MagnitudeDb(8000, kRate) - lowPass.MagnitudeDb(100, kRate);
    EXPECT_NEAR(Nearest(*swept->curves, 0, 8000.0f) - Nearest(*swept->curves, 0, 100.0f), fall, 0.05);

    // The set of tones measures the left channel too: no distortion there, the method's floor.
    for (int i = 0; i < tones->curves->pointCount; ++i)
        EXPECT_LT(tones->curves->curves[1][i], -90.0f) << i;

    // The impulse response sees both: the left low-pass's fall and phase, the right flat.
    const FRData& level = *impulse->frequencyResponse->curves;
    EXPECT_NEAR(Nearest(level, 0, 8000.0f) - Nearest(level, 0, 100.0f), fall, 0.05);
    EXPECT_NEAR(Nearest(level, 1, 8000.0f) - Nearest(level, 1, 100.0f), 0.0, 0.05);
    EXPECT_FALSE(progressLog.open);
}

TEST_F(SweptRun, SetOfTonesReadsTheDistortionOfItsOwnChannel)
{
    g_options.Normalize = false;
    testsupport::DeviceImpairment device;
    const double a3 = -0.05;  // compressing: the loudest samples stay below full scale
    device.left.polynomial = {0.0, a3};
    const int ids[] = {kTestMLS, kTestThdAc};
    RunThroughDevice(44100, ids, 2, device);
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const auto* tones = dynamic_cast<const TestDataThdAc*>(driver->results[kTestThdAc].get());
    ASSERT_NE(tones, nullptr);
    // Relative THD at -6 dB: the input amplitude a whose fundamental a + 3/4 a3 a^3 has the RMS
    // value 10^(-6/20); third harmonic a3 a^3 / 4 over that fundamental.
    double lo = 0.0;
    double hi = 1.5;
    const double t = std::pow(10.0, -6.0 / 20.0);
    for (int k = 0; k < 100; ++k) {
        const double a = 0.5 * (lo + hi);
        ((a + 0.75 * a3 * a * a * a) / std::sqrt(2.0) < t ? lo : hi) = a;
    }
    const double a = 0.5 * (lo + hi);
    const double expected = 20.0 * std::log10(std::fabs(0.25 * a3 * a * a * a) / (a + 0.75 * a3 * a * a * a));
    for (int i = 0; i < tones->curves->pointCount; ++i)
        EXPECT_NEAR(tones->curves->curves[1][i], expected, 0.05) << i;
}

}  // namespace
