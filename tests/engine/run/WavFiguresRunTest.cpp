// The figures of a WAV file analysed by the driver (RunMode 4) are those of the test itself: at
// every rate the program runs at, a RunMode 3 signal passed through a simulated device analyses
// to the figures the device gives the test directly; and a file analysed first thing after start
// gives the figures it gives after a run (every test's parameters are pushed before any
// analysis).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/swept-sine/TestFRS.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/measurements/thd-tones/TestThdAc.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd/TestTHD.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/RunTests.h"
#include "engine/signals/RunSignal.h"
#include "tests/engine/measurements/DeviceRun.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::DeviceImpairment;

// Distortion on both channels and a leak each way, in float: nothing is lost to quantisation.
DeviceImpairment Device()
{
    DeviceImpairment device;
    device.left.polynomial = {0.01, 0.02};
    device.right.polynomial = {0.0, 0.03};
    device.left.crosstalkFromOther = 0.001;
    device.right.crosstalkFromOther = 0.0003;
    device.formatCode = kFormatFloat32;
    return device;
}

class WavFigures : public runtest::RunEnvironment {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        g_options.Normalize = false;  // the recording as the device made it
    }

    // Writes the RunMode 3 signal of the tests at rate in float, passes it through the device
    // and writes the recording; returns its path.
    std::string RecordThroughDevice(int rate, const int* ids, int count, DeviceImpairment device = Device())
    {
        CSoundManager sound;
        sound.playFormat = sound.recordFormat = runtest::StreamFormat(rate, kFormatFloat32);
        RunTests generator(&sound);
        const std::string generated = temp.file("generated.wav");
        generator.GenerateWavFile(ids, static_cast<std::uint32_t>(count), generated.c_str());
        WaveFile in;
        const std::unique_ptr<CWaveformData> played = in.Read(generated.c_str());
        EXPECT_NE(played, nullptr) << in.errorText;
        if (!played)
            return {};
        device.tailSamples = rate;
        const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*played, device);
        const std::string recorded = temp.file("recorded.wav");
        WaveFile out;
        EXPECT_TRUE(WriteWave(out, recorded.c_str(), *recording, sound.recordFormat)) << out.errorText;
        return recorded;
    }
};

// The test of one catalog entry with the parameters a run pushes.
template <class Test>
std::unique_ptr<Test> PushedTest(int id)
{
    for (const RunTestEntry& entry : RunTestCatalog()) {
        if (entry.id != id)
            continue;
        auto test = std::make_unique<Test>();
        entry.pushParameters(*test, kRunGenerateWav);
        return test;
    }
    return nullptr;
}

class WavAtEveryRate : public WavFigures, public ::testing::WithParamInterface<int> {};

TEST_P(WavAtEveryRate, AnalysesToTheFiguresTheDeviceGives)
{
    const int rate = GetParam();
    const int ids[] = {kTestTHD, kTestCT};
    const std::string recorded = RecordThroughDevice(rate, ids, 2);
    ASSERT_FALSE(recorded.empty());
    CSoundManager sound;
    RunTests driver(&sound);
    driver.AnalyzeWavFile(ids, 2, recorded.c_str());
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const auto* thd = dynamic_cast<const TestDataTHD*>(driver.results[kTestTHD].get());
    const auto* ct = dynamic_cast<const TestDataCT*>(driver.results[kTestCT].get());
    ASSERT_TRUE(thd != nullptr && ct != nullptr);
    EXPECT_EQ(thd->format.sampleRate, rate);
    EXPECT_EQ(ct->format.formatCode, kFormatFloat32);

    const std::unique_ptr<CTestTHD> thdTest = PushedTest<CTestTHD>(kTestTHD);
    const std::unique_ptr<CTestCT> ctTest = PushedTest<CTestCT>(kTestCT);
    const auto thdDirect = testsupport::RunThroughDevice<TestDataTHD>(*thdTest, rate, kFormatFloat32, Device());
    const auto ctDirect = testsupport::RunThroughDevice<TestDataCT>(*ctTest, rate, kFormatFloat32, Device());
    ASSERT_TRUE(thdDirect != nullptr && ctDirect != nullptr);
    for (int c = 0; c < 2; ++c) {
        EXPECT_NEAR(thd->thdPercent[c], thdDirect->thdPercent[c], 1e-4 * thdDirect->thdPercent[c]) << c;
        EXPECT_NEAR(thd->thdNoisePercent[c], thdDirect->thdNoisePercent[c], 1e-4 * thdDirect->thdNoisePercent[c]) << c;
    }
    for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(ct->crosstalkDb[k], ctDirect->crosstalkDb[k], 0.001) << k;
    std::printf("[ %d Hz ] THD %.5f %% / %.5f %%, crosstalk at the middle tone %.3f / %.3f dB\n", rate,
                thd->thdPercent[0], thd->thdPercent[1], ct->crosstalkDb[2], ct->crosstalkDb[3]);
}

INSTANTIATE_TEST_SUITE_P(ProgramRates, WavAtEveryRate,
                         ::testing::Values(44100, 48000, 88200, 96000, 176400, 192000, 352800, 384000),
                         [](const ::testing::TestParamInfo<int>& p) { return "At" + std::to_string(p.param); });

// The largest difference between two curves of the same axis.
double LargestDifference(const FRData& a, const FRData& b, int curve)
{
    EXPECT_EQ(a.pointCount, b.pointCount);
    double worst = 0.0;
    for (int j = 0; j < std::min(a.pointCount, b.pointCount); ++j) {
        EXPECT_EQ(a.freq[j], b.freq[j]) << j;
        worst = std::max(worst, std::fabs(static_cast<double>(a.curves[curve][j]) - b.curves[curve][j]));
    }
    return worst;
}

// The tests whose blocks, steps and sweeps grow with the rate, from a 176.4 kHz file.
TEST_F(WavFigures, SweptTestsFromA176400HzFileGiveTheFiguresTheDeviceGives)
{
    constexpr int kRate = 176400;
    // The short sweep and six tones keep the test quick; every block size still occurs.
    g_options.FRS_Thorough = false;
    g_options.ThdNFreqz = 6;
    const int ids[] = {kTestFRS, kTestThdAc, kTestMLS};
    // Compressing: the set of tones reaches -0.1 dBFS and must not clip.
    DeviceImpairment device = Device();
    device.left.polynomial = {0.01, -0.05};
    const std::string recorded = RecordThroughDevice(kRate, ids, 3, device);
    ASSERT_FALSE(recorded.empty());
    CSoundManager sound;
    RunTests driver(&sound);
    driver.AnalyzeWavFile(ids, 3, recorded.c_str());
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const auto* swept = dynamic_cast<const TestDataFRS*>(driver.results[kTestFRS].get());
    const auto* tones = dynamic_cast<const TestDataThdAc*>(driver.results[kTestThdAc].get());
    const auto* impulse = dynamic_cast<const TestDataMLS*>(driver.results[kTestMLS].get());
    ASSERT_TRUE(swept != nullptr && tones != nullptr && impulse != nullptr);
    EXPECT_EQ(driver.tests[kTestFRS]->length, 4 * CTestFRS::kDefaultLength);

    const std::unique_ptr<CTestFRS> frs = PushedTest<CTestFRS>(kTestFRS);
    const auto sweptDirect = testsupport::RunThroughDevice<TestDataFRS>(*frs, kRate, kFormatFloat32, device);
    const auto tonesDirect =
        testsupport::RunThroughDevice<TestDataThdAc>(*PushedTest<CTestThdAc>(kTestThdAc), kRate, kFormatFloat32, device);
    const auto impulseDirect =
        testsupport::RunThroughDevice<TestDataMLS>(*PushedTest<CTestMLS>(kTestMLS), kRate, kFormatFloat32, device);
    ASSERT_NE(sweptDirect, nullptr);
    ASSERT_NE(tonesDirect, nullptr);
    ASSERT_NE(impulseDirect, nullptr);
    // The sweep's blocks are placed by the sample where the sweep passes each frequency: the
    // segment the driver cuts at the sync tone may sit a sample off the generated signal, which
    // moves the response by thousandths of a dB and the THD where it is low (-68 dB near 56 kHz,
    // the harmonics folded back from above half the rate) by up to a tenth.
    EXPECT_LT(LargestDifference(*swept->curves, *sweptDirect->curves, 0), 0.01);
    EXPECT_LT(LargestDifference(*swept->curves, *sweptDirect->curves, 1), 0.1);
    for (int curve = 0; curve < 2; ++curve) {
        EXPECT_LT(LargestDifference(*tones->curves, *tonesDirect->curves, curve), 0.001) << curve;
        EXPECT_LT(LargestDifference(*impulse->frequencyResponse->curves, *impulseDirect->frequencyResponse->curves, curve),
                  0.001)
            << curve;
        EXPECT_LT(LargestDifference(*impulse->phaseResponse->curves, *impulseDirect->phaseResponse->curves, curve), 0.01)
            << curve;
    }
}

TEST_F(WavFigures, FileAnalysedFirstThingAfterStartGivesTheFiguresOfAfterARun)
{
    constexpr int kRate = 48000;
    const int ids[] = {kTestCT, kTestImdSwept};
    const std::string recorded = RecordThroughDevice(kRate, ids, 2);
    ASSERT_FALSE(recorded.empty());

    // A driver just built, as at start: no run has pushed anything into its tests.
    CSoundManager sound;
    sound.playFormat = sound.recordFormat = runtest::StreamFormat(kRate, kFormatFloat32);
    RunTests driver(&sound);
    driver.AnalyzeWavFile(ids, 2, recorded.c_str());
    ASSERT_TRUE(messages.empty()) << messages[0].text;
    const auto* ctFirst = dynamic_cast<const TestDataCT*>(driver.results[kTestCT].get());
    const auto* imdFirst = dynamic_cast<const TestDataImdSwept*>(driver.results[kTestImdSwept].get());
    ASSERT_TRUE(ctFirst != nullptr && imdFirst != nullptr);
    const TestDataCT::Figures ctBefore = ctFirst->crosstalkDb;
    const TestDataImdSwept::Figures imdBefore = imdFirst->imdPercent;

    // A run (RunMode 3), then the same file again.
    driver.GenerateWavFile(ids, 2, temp.file("again.wav").c_str());
    driver.AnalyzeWavFile(ids, 2, recorded.c_str());
    const auto* ctAfter = dynamic_cast<const TestDataCT*>(driver.results[kTestCT].get());
    const auto* imdAfter = dynamic_cast<const TestDataImdSwept*>(driver.results[kTestImdSwept].get());
    ASSERT_TRUE(ctAfter != nullptr && imdAfter != nullptr);
    for (int k = 0; k < 6; ++k) {
        EXPECT_EQ(ctBefore[k], ctAfter->crosstalkDb[k]) << k;
        EXPECT_EQ(imdBefore[k], imdAfter->imdPercent[k]) << k;
    }
    // The measuring frequencies are those of the settings, not zero (the lowest tone's).
    const auto* ct = dynamic_cast<const CTestCT*>(driver.tests[kTestCT].get());
    ASSERT_NE(ct, nullptr);
    for (std::size_t k = 0; k < ct->measureFreqs.size(); ++k)
        EXPECT_EQ(ct->measureFreqs[k], g_options.CT_FREQ[k]) << k;
}

}  // namespace
