// JACK's ports carry 32-bit floats whatever width a run names: a run at 16 or 24 bit through
// AsioLink.so on a JACK exact loop must read the figures of that width, not better ones. Each run
// (noise, dynamic range and THD together) is checked against the same run on the wave-device
// plug-in's virtual loop-back, a sample-exact loop at the named width, and against its own
// Receive.wav analysed: the live figures are those of the recording the run saves.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <string>

#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/TestIds.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/run/RunTests.h"
#include "platform/notify/NotifyHub.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/plugins/asio/audio/JackLoopback.h"

namespace {

constexpr int kRate = 48000;
constexpr int kIds[] = {kTestNoise, kTestDR, kTestTHD};
constexpr double kToleranceDb = 0.1;

// The figures the issue is about, left and right: A-weighted noise (dB), A-weighted dynamic range
// (dB) and THD (percent).
struct Figures {
    std::array<double, 2> noiseDbA{};
    std::array<double, 2> drDbA{};
    std::array<double, 2> thdPercent{};
};

::testing::AssertionResult Collect(const RunTests& driver, Figures* out)
{
    const auto* noise = dynamic_cast<const TestDataNoise*>(driver.results[kTestNoise].get());
    const auto* dr = dynamic_cast<const TestDataDR*>(driver.results[kTestDR].get());
    const auto* thd = dynamic_cast<const TestDataTHD*>(driver.results[kTestTHD].get());
    if (!noise || !dr || !thd)
        return ::testing::AssertionFailure() << "a result is missing";
    for (int ch = 0; ch < 2; ++ch) {
        out->noiseDbA[ch] = noise->noiseWeightedDb[ch];
        out->drDbA[ch] = dr->drWeightedDb[ch];
        out->thdPercent[ch] = thd->thdPercent[ch];
    }
    return ::testing::AssertionSuccess();
}

void ExpectSameFigures(const Figures& got, const Figures& want, const char* what)
{
    SCOPED_TRACE(what);
    for (int ch = 0; ch < 2; ++ch) {
        SCOPED_TRACE(ch);
        EXPECT_NEAR(got.noiseDbA[ch], want.noiseDbA[ch], kToleranceDb);
        EXPECT_NEAR(got.drDbA[ch], want.drDbA[ch], kToleranceDb);
        EXPECT_NEAR(20 * std::log10(got.thdPercent[ch] / want.thdPercent[ch]), 0.0, kToleranceDb)
            << got.thdPercent[ch] << " % against " << want.thdPercent[ch] << " %";
    }
}

void Print(const char* what, int code, const Figures& f)
{
    std::printf("%-22s code %2d: noise %.2f / %.2f dBA, DR %.2f / %.2f dBA, THD %.6f / %.6f %%\n", what, code,
                f.noiseDbA[0], f.noiseDbA[1], f.drDbA[0], f.drDbA[1], f.thdPercent[0], f.thdPercent[1]);
    std::fflush(stdout);
}

class JackWidth : public runtest::RunEnvironment, public ::testing::WithParamInterface<int> {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        if (!jacktest::HaveServers())
            GTEST_SKIP() << "no JACK servers (scripts/test.sh starts them)";
    }
    void TearDown() override
    {
        ResetNotify();
        RunEnvironment::TearDown();
    }

    // A loop-back run of the three tests on the devices `select` chooses in `sound`; a run whose
    // server reported an xrun is made again (jacktest::kRunTries), and `spoiled` is set when every
    // one did. Every run starts from the generator state of a fresh program, so all play the same
    // dither.
    template <typename Select>
    ::testing::AssertionResult Run(Select select, Figures* out)
    {
        for (int tries = 1;; ++tries) {
            messages.clear();
            ResetRuntimeRandom();
            ResetRandomTable();
            runtest::RunWindowStub window;
            CSoundManager sound;
            const ::testing::AssertionResult selected = select(sound, window);
            if (!selected)
                return selected;
            RunTests driver(&sound);
            window.driver = &driver;
            if (driver.RunTest(kIds, 3, nullptr, kRunLoopback) != 1)
                return ::testing::AssertionFailure() << "the run did not start";
            if (!runtest::WaitForTheRecording(window))
                return ::testing::AssertionFailure() << "no recording came";
            spoiled = jacktest::RunHadXruns(sound);
            if (spoiled && tries < jacktest::kRunTries)
                continue;
            if (spoiled)
                return ::testing::AssertionSuccess();
            return Checked(driver, window, out);
        }
    }
    ::testing::AssertionResult Checked(const RunTests& driver, const runtest::RunWindowStub& window, Figures* out)
    {
        if (!window.thrown.empty())
            return ::testing::AssertionFailure() << "the run threw: " << window.thrown.front();
        if (!messages.empty())
            return ::testing::AssertionFailure() << "the run reported a problem: " << messages.front().text;
        return Collect(driver, out);
    }

    bool spoiled = false;  // every run of the last Run had an xrun of its server
};

TEST_P(JackWidth, ExactLoopReadsTheFiguresOfTheNamedWidth)
{
    const int code = GetParam();
    Figures jack;
    ASSERT_TRUE(Run(
        [code](CSoundManager& sound, runtest::RunWindowStub& window) {
            sound.mainWindow = window.Handle();
            if (!sound.LoadPlugin("AsioLink.dll"))
                return ::testing::AssertionFailure() << "AsioLink cannot be loaded";
            if (!jacktest::SelectServer(sound, kRate, code) || !jacktest::RouteThroughTheLoop(sound))
                return ::testing::AssertionFailure() << "no JACK loop at " << kRate << " Hz";
            return ::testing::AssertionSuccess();
        },
        &jack));
    if (spoiled)
        GTEST_SKIP() << "the test server reported xruns in every run";
    Print("JACK", code, jack);

    // The run's own recording, analysed as a WAV file.
    Figures saved;
    {
        CSoundManager sound;
        RunTests driver(&sound);
        driver.AnalyzeWavFile(kIds, 3, "Receive.wav");
        ASSERT_TRUE(messages.empty()) << messages[0].text;
        ASSERT_TRUE(Collect(driver, &saved));
    }
    Print("its Receive.wav", code, saved);

    Figures virtualLoop;
    ASSERT_TRUE(Run(
        [code](CSoundManager& sound, runtest::RunWindowStub& window) {
            return runtest::SelectVirtualLoopback(sound, window, runtest::StreamFormat(kRate, code));
        },
        &virtualLoop));
    Print("virtual loop-back", code, virtualLoop);

    ExpectSameFigures(jack, saved, "JACK against its Receive.wav");
    ExpectSameFigures(jack, virtualLoop, "JACK against the virtual loop-back");
}

INSTANTIATE_TEST_SUITE_P(Widths, JackWidth, ::testing::Values(16, 24, kFormatFloat32),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == kFormatFloat32 ? std::string("Float")
                                                              : std::to_string(p.param) + "Bit";
                         });

}  // namespace
