// What came back is judged as the test signal the chain passes, not as power: through the run's
// own analysis and through a WAV file of the same recording,
// - a sync tone the device does not pass (a subwoofer, a dip or a notch at the sync frequency)
//   leaves the block unplaced: no figure, and a message that says so and what helps; a sync
//   frequency the device passes gives every figure;
// - a cable pulled that leaves mains hum or the input's own noise gives no figure from the pull
//   on, and places the pull within one window;
// - a dropout (a run of digital zero while the signal plays) takes the figure of the test it
//   falls in, and says where and what helps;
// - the same chains intact, hum and noise included, and other working chains (clock drift,
//   automatic gain control, a notch, a loudspeaker through a microphone, one input open) keep
//   every figure.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/Test.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/RunTests.h"
#include "engine/signals/RunSignal.h"
#include "tests/engine/run/EveryTest.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/support/MessageLines.h"
#include "tests/support/SimulatedDevice.h"

namespace {

using testsupport::Biquad;
using testsupport::ButterworthHighPass;
using testsupport::ButterworthLowPass;
using testsupport::DeviceImpairment;
using testsupport::Lines;

const std::vector<int>& kRunIds = runtest::kEveryTest;

std::string Name(int id) { return runtest::RowName(id); }

double DbToLinear(double db) { return std::pow(10.0, db / 20.0); }

enum class Path { Run, WavFile };

std::string PathName(Path p) { return p == Path::Run ? "Run" : "Wav"; }

// Mains hum: a fundamental of the given peak level and its harmonics up to the ninth, the h-th at
// 1/h of the fundamental, each at its own phase.
struct Hum {
    double levelDb = -400.0;  // fundamental's peak, dBFS
    double mainsHz = 50.0;
};

// Adds the hum to samples `from` on.
void AddHum(CWaveformData& w, const Hum& hum, std::uint32_t seed, std::uint32_t from = 0)
{
    if (hum.levelDb < -300.0)
        return;
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> phase(0.0, 2.0 * std::numbers::pi);
    const double a = DbToLinear(hum.levelDb);
    for (float* channel : {w.left, w.right}) {
        for (int h = 1; h <= 9; ++h) {
            const double step = 2.0 * std::numbers::pi * h * hum.mainsHz / w.sampleRate;
            const double p = phase(rng);
            for (std::uint32_t i = from; i < w.count; ++i)
                channel[i] += static_cast<float>(a / h * std::sin(step * i + p));
        }
    }
}

// A chain between the output and the input, the same on both channels, and what an input holds
// of its own: white noise and mains hum.
struct Chain {
    std::vector<Biquad> filters;
    double gainDb = 0.0;
    double noiseDbfs = -400.0;  // RMS
    Hum hum;
    bool humFromThePull = false;  // an open input picks it up; else it is there all along

    DeviceImpairment Device(int rate) const
    {
        DeviceImpairment device;
        device.left.filters = device.right.filters = filters;
        device.left.gainDb = device.right.gainDb = gainDb;
        device.left.noiseRms = device.right.noiseRms = noiseDbfs < -300.0 ? 0.0 : DbToLinear(noiseDbfs);
        device.formatCode = kFormatFloat32;
        device.tailSamples = rate;
        return device;
    }
};

std::vector<Biquad> Subwoofer(double fs)
{
    std::vector<Biquad> f = ButterworthLowPass(2, 80.0, fs);
    for (const Biquad& b : ButterworthHighPass(2, 20.0, fs))
        f.push_back(b);
    return f;
}

class SignalMatchRun : public runtest::RunEnvironment {
protected:
    void SetUp() override
    {
        RunEnvironment::SetUp();
        g_options.Normalize = false;
    }

    // The run signal of every test at rate.
    const CWaveformData& Signal(int rate)
    {
        sound.playFormat = sound.recordFormat = runtest::StreamFormat(rate, kFormatFloat32);
        return *driver.BuildTestSignal(kRunIds.data(), static_cast<std::uint32_t>(kRunIds.size()));
    }

    // The recording through the chain; from `pullAt` on (when >= 0) only the input's own content.
    std::unique_ptr<CWaveformData> Record(const CWaveformData& signal, const Chain& chain, int pullAt = -1)
    {
        const int rate = static_cast<int>(signal.sampleRate);
        DeviceImpairment device = chain.Device(rate);
        std::unique_ptr<CWaveformData> recording = testsupport::Simulate(signal, device);
        if (pullAt >= 0) {
            device.left.gainDb = device.right.gainDb = -400.0;
            device.seed = 777;
            const std::unique_ptr<CWaveformData> left = testsupport::Simulate(signal, device);
            const int count = static_cast<int>(recording->count);
            std::copy(left->left + pullAt, left->left + count, recording->left + pullAt);
            std::copy(left->right + pullAt, left->right + count, recording->right + pullAt);
        }
        const bool later = chain.humFromThePull && pullAt >= 0;
        AddHum(*recording, chain.hum, 99, later ? static_cast<std::uint32_t>(pullAt) : 0);
        return recording;
    }

    // Analyses the recording by the path; the text thrown by the run's analysis, if any.
    std::optional<std::string> Analyse(CWaveformData& recording, Path path)
    {
        if (path == Path::Run) {
            try {
                driver.AnalyzeResults(&recording);
            } catch (const std::string& text) {
                return text;
            }
            return std::nullopt;
        }
        const std::string file = temp.file("recorded.wav");
        WaveFile out;
        EXPECT_TRUE(WriteWave(out, file.c_str(), recording, sound.recordFormat)) << out.errorText;
        driver.AnalyzeWavFile(kRunIds.data(), static_cast<std::uint32_t>(kRunIds.size()), file.c_str());
        return std::nullopt;
    }

    bool Has(int id) const { return driver.results[static_cast<std::size_t>(id)] != nullptr; }

    // Where each test's segment starts and ends in the signal as sent.
    void Layout(int rate, std::vector<int>& starts, std::vector<int>& ends) const
    {
        int pos = static_cast<int>(std::lround(0.75 * rate));
        for (const int id : kRunIds) {
            starts.push_back(pos);
            ends.push_back(pos + driver.tests[static_cast<std::size_t>(id)]->length);
            pos = ends.back() + driver.gapSamples;
        }
    }

    std::string Landed() const
    {
        std::string s;
        for (const int id : kRunIds)
            s += std::string(Has(id) ? "+" : "-") + Name(id) + " ";
        return s;
    }

    CSoundManager sound;
    RunTests driver{&sound};
};

// ---- a sync tone the device does not pass ----

enum class SyncDevice { Subwoofer, Dip40dBAt1kHz, NotchAt1kHz };

struct SyncCase {
    const char* name;
    SyncDevice device;
    float calFreq;
    bool found;
};

class SyncToneRun : public SignalMatchRun, public ::testing::WithParamInterface<std::tuple<SyncCase, Path>> {};

TEST_P(SyncToneRun, IsFoundOnlyWhereTheDevicePassesIt)
{
    const SyncCase c = std::get<0>(GetParam());
    const Path path = std::get<1>(GetParam());
    g_options.CalFreq = c.calFreq;
    const int rate = 48000;
    Chain chain;
    chain.noiseDbfs = -90.0;
    switch (c.device) {
    case SyncDevice::Subwoofer:
        chain.filters = Subwoofer(rate);
        break;
    case SyncDevice::Dip40dBAt1kHz:
        chain.filters = {Biquad::Peaking(1000.0, -40.0, 2.0, rate)};
        break;
    case SyncDevice::NotchAt1kHz:
        chain.filters = {Biquad::Notch(1000.0, 5.0, rate)};
        break;
    }
    const std::unique_ptr<CWaveformData> recording = Record(Signal(rate), chain);
    const std::optional<std::string> thrown = Analyse(*recording, path);
    std::printf("[ %s ] %s\n", c.name, Landed().c_str());
    const std::string expected = std::string(Text(308)) + "\n" + Text(309) + "\n" +
                                 FormatText(548, "%d", static_cast<int>(std::lround(c.calFreq)));
    if (c.found) {
        EXPECT_FALSE(thrown.has_value()) << *thrown;
        for (const int id : kRunIds) {
            SCOPED_TRACE(Name(id));
            EXPECT_TRUE(Has(id));
        }
        EXPECT_TRUE(messages.empty()) << messages[0].text;
        return;
    }
    for (const int id : kRunIds)
        EXPECT_FALSE(Has(id)) << Name(id);
    if (path == Path::Run) {
        ASSERT_TRUE(thrown.has_value());
        EXPECT_EQ(*thrown, expected);
        EXPECT_TRUE(messages.empty()) << messages[0].text;
    } else {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, std::string(Text(303)) + "\n\n" + expected);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Devices, SyncToneRun,
    ::testing::Combine(::testing::Values(SyncCase{"SubwooferSync1kHz", SyncDevice::Subwoofer, 1000.0f, false},
                                         SyncCase{"Dip40dBSync1kHz", SyncDevice::Dip40dBAt1kHz, 1000.0f, false},
                                         SyncCase{"NotchSync1kHz", SyncDevice::NotchAt1kHz, 1000.0f, false},
                                         SyncCase{"SubwooferSync50Hz", SyncDevice::Subwoofer, 50.0f, true}),
                       ::testing::Values(Path::Run, Path::WavFile)),
    [](const ::testing::TestParamInfo<std::tuple<SyncCase, Path>>& p) {
        return std::string(std::get<0>(p.param).name) + PathName(std::get<1>(p.param));
    });

// ---- a cable pulled, leaving hum or the input's noise ----

enum class Pull { Intact, AtThreeSeconds, MiddleOfTheSweptSine };

std::string PullName(Pull p)
{
    switch (p) {
    case Pull::Intact:
        return "Intact";
    case Pull::AtThreeSeconds:
        return "PulledAt3s";
    case Pull::MiddleOfTheSweptSine:
        break;
    }
    return "PulledMidSweep";
}

struct LeftoverCase {
    const char* name;
    Chain chain;
};

Chain HumChain(double levelDb, double mainsHz)
{
    Chain c;
    c.gainDb = -3.0;  // room for the hum below full scale
    c.noiseDbfs = -90.0;
    c.hum = {levelDb, mainsHz};
    return c;
}

Chain HumFromThePull(double levelDb, double mainsHz)
{
    Chain c = HumChain(levelDb, mainsHz);
    c.humFromThePull = true;
    return c;
}

Chain Microphone()
{
    Chain c;
    c.gainDb = -3.0;
    c.noiseDbfs = -38.0;
    return c;
}

class PulledCableRun
    : public SignalMatchRun,
      public ::testing::WithParamInterface<std::tuple<LeftoverCase, Pull, Path>> {};

TEST_P(PulledCableRun, GivesNoFigureFromThePullOnAndPlacesIt)
{
    const LeftoverCase& c = std::get<0>(GetParam());
    const Pull pull = std::get<1>(GetParam());
    const Path path = std::get<2>(GetParam());
    const int rate = 48000;
    const CWaveformData& signal = Signal(rate);
    std::vector<int> starts;
    std::vector<int> ends;
    Layout(rate, starts, ends);
    const auto index = [](int id) {
        return static_cast<std::size_t>(std::find(kRunIds.begin(), kRunIds.end(), id) - kRunIds.begin());
    };
    int from = -1;
    if (pull == Pull::AtThreeSeconds)
        from = starts[0] + 3 * rate;
    if (pull == Pull::MiddleOfTheSweptSine)
        from = (starts[index(kTestFRS)] + ends[index(kTestFRS)]) / 2;
    const std::unique_ptr<CWaveformData> recording = Record(signal, c.chain, from);
    ASSERT_FALSE(Analyse(*recording, path).has_value());
    std::printf("[ %s ] %s\n", c.name, Landed().c_str());
    for (const runtest::ShownMessage& m : messages)
        std::printf("  %s\n", m.text.c_str());

    std::set<std::string> expected{Text(541)};
    int during = -1;
    for (std::size_t k = 0; k < kRunIds.size(); ++k) {
        SCOPED_TRACE(Name(kRunIds[k]));
        const bool before = from < 0 || ends[k] <= from;
        EXPECT_EQ(Has(kRunIds[k]), before);
        if (!before) {
            expected.insert(Name(kRunIds[k]));
            if (during < 0)
                during = kRunIds[k];
        }
    }
    if (from < 0) {
        EXPECT_TRUE(messages.empty()) << messages[0].text;
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::optional<double> seconds = testsupport::StoppedSeconds(messages[0].text, Name(during));
    ASSERT_TRUE(seconds.has_value()) << messages[0].text;
    // Placed within one window of the last moment a test signal played before the pull (the noise
    // test plays silence: a pull during it is seen where the next signal does not come back).
    int lastPlayed = 0;
    for (std::size_t k = 0; k < kRunIds.size(); ++k)
        if (kRunIds[k] != kTestNoise && starts[k] < from)
            lastPlayed = std::min(ends[k], from);
    const double window = CTest::FftSizeForRate(rate) / 2.0 / rate;
    EXPECT_GE(*seconds, static_cast<double>(lastPlayed - starts[0]) / rate - window - 0.05);
    EXPECT_LE(*seconds, static_cast<double>(from - starts[0]) / rate + 0.05);
    expected.insert(FormatText(544, "%f%s", *seconds, Name(during).c_str()));
    EXPECT_EQ(Lines(messages[0].text), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Leftovers, PulledCableRun,
    ::testing::Combine(::testing::Values(LeftoverCase{"Hum60dBAt50Hz", HumChain(-60.0, 50.0)},
                                         LeftoverCase{"Hum40dBAt60Hz", HumChain(-40.0, 60.0)},
                                         LeftoverCase{"Hum30dBAt50Hz", HumChain(-30.0, 50.0)},
                                         LeftoverCase{"Hum30dBAt60Hz", HumChain(-30.0, 60.0)},
                                         LeftoverCase{"MicrophoneNoise38dB", Microphone()},
                                         LeftoverCase{"Hum60dBAt50HzFromThePull", HumFromThePull(-60.0, 50.0)},
                                         LeftoverCase{"Hum40dBAt60HzFromThePull", HumFromThePull(-40.0, 60.0)}),
                       ::testing::Values(Pull::Intact, Pull::AtThreeSeconds, Pull::MiddleOfTheSweptSine),
                       ::testing::Values(Path::Run, Path::WavFile)),
    [](const ::testing::TestParamInfo<std::tuple<LeftoverCase, Pull, Path>>& p) {
        return std::string(std::get<0>(p.param).name) + PullName(std::get<1>(p.param)) + PathName(std::get<2>(p.param));
    });

// ---- dropouts ----

struct DropoutCase {
    const char* name;
    int test;
    double seconds;  // of digital zero, from the middle of the test
};

class DropoutRun : public SignalMatchRun, public ::testing::WithParamInterface<std::tuple<DropoutCase, Path>> {};

TEST_P(DropoutRun, TakesTheFigureOfTheTestItFallsIn)
{
    const DropoutCase c = std::get<0>(GetParam());
    const Path path = std::get<1>(GetParam());
    const int rate = 48000;
    std::vector<int> starts;
    std::vector<int> ends;
    const std::unique_ptr<CWaveformData> recording = Record(Signal(rate), HumChain(-60.0, 50.0));
    Layout(rate, starts, ends);
    const auto k = static_cast<std::size_t>(std::find(kRunIds.begin(), kRunIds.end(), c.test) - kRunIds.begin());
    const int at = (starts[k] + ends[k]) / 2;
    recording->Zero(at, static_cast<int>(std::lround(c.seconds * rate)));
    ASSERT_FALSE(Analyse(*recording, path).has_value());
    std::printf("[ %s ] %s\n", c.name, Landed().c_str());

    for (const int id : kRunIds)
        EXPECT_EQ(Has(id), id != c.test) << Name(id);
    ASSERT_EQ(messages.size(), 1u);
    const std::optional<double> seconds = testsupport::SecondsIn(messages[0].text, 547, Name(c.test));
    ASSERT_TRUE(seconds.has_value()) << messages[0].text;
    EXPECT_NEAR(*seconds, static_cast<double>(at - starts[0]) / rate, 0.051);
    const std::string told = FormatText(547, "%f%s", *seconds, Name(c.test).c_str());
    EXPECT_EQ(Lines(messages[0].text), (std::set<std::string>{Text(541), Name(c.test), told}));
}

INSTANTIATE_TEST_SUITE_P(
    Dropouts, DropoutRun,
    ::testing::Combine(::testing::Values(DropoutCase{"Thd50ms", kTestTHD, 0.05}, DropoutCase{"Thd500ms", kTestTHD, 0.5},
                                         DropoutCase{"SweptSine50ms", kTestFRS, 0.05},
                                         DropoutCase{"SweptSine500ms", kTestFRS, 0.5}),
                       ::testing::Values(Path::Run, Path::WavFile)),
    [](const ::testing::TestParamInfo<std::tuple<DropoutCase, Path>>& p) {
        return std::string(std::get<0>(p.param).name) + PathName(std::get<1>(p.param));
    });


// ---- working chains ----

enum class Working { ClockDrift100ppm, AutomaticGainControl, NotchAt3kHz, LoudspeakerInARoom, OneMicrophoneOtherOpen };

struct WorkingCase {
    const char* name;
    Working chain;
    int rate;
};

// The played signal as a recorder whose clock runs `ppm` fast takes it: linear interpolation.
std::unique_ptr<CWaveformData> Drifted(const CWaveformData& signal, double ppm)
{
    auto out = std::make_unique<CWaveformData>(static_cast<int>(signal.count));
    out->sampleRate = signal.sampleRate;
    const double step = 1.0 - ppm * 1e-6;
    for (std::uint32_t i = 0; i < signal.count; ++i) {
        const double x = i * step;
        const auto k = static_cast<std::uint32_t>(x);
        const double f = x - k;
        const std::uint32_t k1 = std::min(k + 1, signal.count - 1);
        out->left[i] = static_cast<float>((1.0 - f) * signal.left[k] + f * signal.left[k1]);
        out->right[i] = static_cast<float>((1.0 - f) * signal.right[k] + f * signal.right[k1]);
    }
    return out;
}

// A recorder's automatic gain: the level over 10 ms blocks, followed in 10 ms up and 0.5 s down,
// brought towards -20 dBFS within +-20 dB.
void ApplyAutomaticGain(CWaveformData& w)
{
    const int block = static_cast<int>(w.sampleRate / 100.0f);
    double level = 0.1;
    for (int start = 0; start + block <= static_cast<int>(w.count); start += block) {
        double sum = 0.0;
        for (int i = start; i < start + block; ++i)
            sum += static_cast<double>(w.left[i]) * w.left[i] + static_cast<double>(w.right[i]) * w.right[i];
        const double rms = std::sqrt(sum / (2.0 * block));
        level += (rms > level ? 0.63 : 0.02) * (rms - level);
        const double gain = std::clamp(0.1 / std::max(level, 1e-9), 0.1, 10.0);
        for (int i = start; i < start + block; ++i) {
            w.left[i] = static_cast<float>(w.left[i] * gain);
            w.right[i] = static_cast<float>(w.right[i] * gain);
        }
    }
}

class WorkingChainRun : public SignalMatchRun, public ::testing::WithParamInterface<std::tuple<WorkingCase, Path>> {};

TEST_P(WorkingChainRun, KeepsEveryFigure)
{
    const WorkingCase c = std::get<0>(GetParam());
    const Path path = std::get<1>(GetParam());
    const CWaveformData& signal = Signal(c.rate);
    Chain chain;
    chain.gainDb = -3.0;
    chain.noiseDbfs = -70.0;
    std::unique_ptr<CWaveformData> recording;
    switch (c.chain) {
    case Working::ClockDrift100ppm:
        recording = Record(*Drifted(signal, 100.0), chain);
        break;
    case Working::AutomaticGainControl:
        recording = Record(signal, chain);
        ApplyAutomaticGain(*recording);
        break;
    case Working::NotchAt3kHz:
        chain.filters = {Biquad::Notch(3000.0, 5.0, c.rate)};
        recording = Record(signal, chain);
        break;
    case Working::LoudspeakerInARoom: {
        // A small loudspeaker, a reflection 5 ms later at half the level, the microphone's noise.
        chain.filters = ButterworthHighPass(2, 200.0, c.rate);
        chain.gainDb = -6.0;  // room for the reflection below full scale
        chain.noiseDbfs = -60.0;
        chain.hum = {-70.0, 50.0};
        recording = Record(signal, chain);
        const int d = c.rate / 200;
        for (int i = static_cast<int>(recording->count) - 1; i >= d; --i) {
            recording->left[i] += 0.5f * recording->left[i - d];
            recording->right[i] += 0.5f * recording->right[i - d];
        }
        break;
    }
    case Working::OneMicrophoneOtherOpen: {
        DeviceImpairment device = chain.Device(c.rate);
        device.right.gainDb = -400.0;
        device.right.noiseRms = DbToLinear(-90.0);
        recording = testsupport::Simulate(signal, device);
        break;
    }
    }
    ASSERT_FALSE(Analyse(*recording, path).has_value());
    std::printf("[ %s ] %s\n", c.name, Landed().c_str());
    for (const int id : kRunIds)
        EXPECT_TRUE(Has(id)) << Name(id);
    if (c.chain == Working::OneMicrophoneOtherOpen) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Text(545));
    } else {
        EXPECT_TRUE(messages.empty()) << messages[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Chains, WorkingChainRun,
    ::testing::Combine(::testing::Values(WorkingCase{"ClockDrift100ppm", Working::ClockDrift100ppm, 44100},
                                         WorkingCase{"AutomaticGainControl", Working::AutomaticGainControl, 48000},
                                         WorkingCase{"NotchAt3kHz", Working::NotchAt3kHz, 96000},
                                         WorkingCase{"LoudspeakerInARoom", Working::LoudspeakerInARoom, 192000},
                                         WorkingCase{"OneMicrophoneOtherOpen", Working::OneMicrophoneOtherOpen, 44100}),
                       ::testing::Values(Path::Run, Path::WavFile)),
    [](const ::testing::TestParamInfo<std::tuple<WorkingCase, Path>>& p) {
        return std::string(std::get<0>(p.param).name) + "At" + std::to_string(std::get<0>(p.param).rate) +
               PathName(std::get<1>(p.param));
    });

}  // namespace
