// Devices that pass only part of the band, inputs that record nothing, and recordings that stop,
// through the run's own analysis: a device's band is the same in every test and never takes a
// figure away (the swept sine shows it), a channel that recorded nothing from the start never
// takes the other's, and a recording that stops (digital zero, or the input's noise only) gives no
// figure from that point in time on, and says so once.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/Test.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/results/ResultContainers.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/RunTests.h"
#include "engine/run/StimulusCheck.h"
#include "tests/engine/run/EveryTest.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/engine/run/SyncRule.h"
#include "tests/support/SimulatedDevice.h"
#include "tests/support/MessageLines.h"

namespace {

using testsupport::Biquad;
using testsupport::Lines;
using testsupport::ButterworthHighPass;
using testsupport::ButterworthLowPass;
using testsupport::DeviceImpairment;

const std::vector<int>& kRunIds = runtest::kEveryTest;

std::string Name(int id) { return runtest::RowName(id); }

// A device between the output and the input, the same on both channels: filters, and a
// linear-phase low-pass passed twice (out and in) as a card's converters pass it.
struct Chain {
    std::vector<Biquad> filters;
    testsupport::BandLimit band;

    double MagnitudeDb(double f, double fs) const
    {
        double db = band.Any() ? 2.0 * band.PassMagnitudeDb(f, fs) : 0.0;
        for (const Biquad& b : filters)
            db += b.MagnitudeDb(f, fs);
        return db;
    }
    DeviceImpairment Device() const
    {
        DeviceImpairment device;
        device.left.filters = device.right.filters = filters;
        device.bandLimit = band;
        device.formatCode = kFormatFloat32;
        device.tailSamples = 48000;
        return device;
    }
};

// A steep low-pass at fc (a converter's, a tuner's): 1 kHz wide, 100 dB down beyond.
testsupport::BandLimit SteepLowPass(double fc, double fs)
{
    testsupport::BandLimit band;
    band.lowPassShare = fc / fs;
    band.transitionShare = 1000.0 / fs;
    return band;
}

enum class Device { VentedLoudspeaker, SmallLoudspeaker, Telephone, Headset, Steep16k, Tuner, TapeDeck };

Chain ChainOf(Device device, double fs)
{
    switch (device) {
    case Device::VentedLoudspeaker:
        return {ButterworthHighPass(4, 60.0, fs), {}};
    case Device::SmallLoudspeaker:
        return {ButterworthHighPass(2, 200.0, fs), {}};
    case Device::Telephone: {
        std::vector<Biquad> filters = ButterworthHighPass(4, 300.0, fs);
        for (const Biquad& b : ButterworthLowPass(4, 3400.0, fs))
            filters.push_back(b);
        return {filters, {}};
    }
    case Device::Headset:
        return {ButterworthLowPass(8, 7500.0, fs), {}};
    case Device::Steep16k:
        return {{}, SteepLowPass(16000.0, fs)};
    case Device::Tuner:
        return {{}, SteepLowPass(15000.0, fs)};
    case Device::TapeDeck: {
        std::vector<Biquad> filters = ButterworthHighPass(2, 30.0, fs);
        for (const Biquad& b : ButterworthLowPass(4, 14000.0, fs))
            filters.push_back(b);
        return {filters, {}};
    }
    }
    return {};
}

// The chain's response in dB at the curve's axis points, smoothed as the swept sine smooths its
// curve: at each point the weighted mean over the points whose frequency ratio r to it (or 1/r)
// is at most 1.15 among the 100 on either side, weight 1 below 1.05 and exp(-((r - 1.05) / 0.05)^2)
// from there. `lowest` := the lowest raw response among those neighbours.
std::vector<double> SmoothedOverNeighbours(const FRData& curve, const Chain& chain, int rate, std::vector<double>& lowest)
{
    const int n = curve.pointCount;
    std::vector<double> raw(static_cast<std::size_t>(n));
    for (int j = 0; j < n; ++j)
        raw[static_cast<std::size_t>(j)] = chain.MagnitudeDb(curve.freq[j], rate);
    std::vector<double> smoothed(static_cast<std::size_t>(n));
    lowest.assign(static_cast<std::size_t>(n), 0.0);
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        double weights = 0.0;
        double low = raw[static_cast<std::size_t>(j)];
        for (int m = std::max(j - 100, 0); m < std::min(j + 100, n); ++m) {
            double r = static_cast<double>(curve.freq[m]) / curve.freq[j];
            if (r < 1.0)
                r = 1.0 / r;
            if (r > 1.15)
                continue;
            const double w = r < 1.05 ? 1.0 : std::exp(-std::pow((r - 1.05) / 0.05, 2.0));
            sum += w * raw[static_cast<std::size_t>(m)];
            weights += w;
            low = std::min(low, raw[static_cast<std::size_t>(m)]);
        }
        smoothed[static_cast<std::size_t>(j)] = sum / weights;
        lowest[static_cast<std::size_t>(j)] = low;
    }
    return smoothed;
}

class BandRun : public runtest::RunEnvironment {
protected:
    // The run signal of every test at rate, recorded through the device and analysed.
    void Analyse(int rate, const DeviceImpairment& device)
    {
        sound.playFormat = sound.recordFormat = runtest::StreamFormat(rate, kFormatFloat32);
        const CWaveformData* signal = driver.BuildTestSignal(kRunIds.data(), static_cast<std::uint32_t>(kRunIds.size()));
        const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, device);
        driver.AnalyzeResults(recording.get());
    }
    bool Has(int id) const { return driver.results[static_cast<std::size_t>(id)] != nullptr; }

    CSoundManager sound;
    RunTests driver{&sound};
};

// ---- devices that pass part of the band ----

struct BandCase {
    const char* name;
    Device device;
    std::set<int> mayBeRefused;  // fixed-tone tests whose tones the device does not pass
};

class DeviceBandRun : public BandRun, public ::testing::WithParamInterface<std::tuple<int, BandCase>> {};

TEST_P(DeviceBandRun, EveryTestGivesItsFigureAndTheSweptSineFollowsTheChain)
{
    const int rate = std::get<0>(GetParam());
    const BandCase& c = std::get<1>(GetParam());
    g_options.Normalize = false;
    const Chain chain = ChainOf(c.device, rate);
    Analyse(rate, chain.Device());

    std::set<std::string> refused;
    for (const int id : kRunIds) {
        SCOPED_TRACE(Name(id));
        if (c.mayBeRefused.count(id) == 0)
            EXPECT_TRUE(Has(id));
        else if (!Has(id))
            refused.insert(Name(id));
    }
    if (refused.empty()) {
        EXPECT_TRUE(messages.empty()) << messages[0].text;
    } else {
        ASSERT_EQ(messages.size(), 1u);
        refused.insert(Text(541));
        refused.insert(FormatText(542, "%d", kStimulusMarginDb));
        EXPECT_EQ(Lines(messages[0].text), refused);
    }

    // The swept sine's curve (left) against the chain's response, up to one offset, wherever the
    // chain lies within 30 dB of its peak. The curve is smoothed over neighbouring frequencies
    // (within 15 %) by design: the chain's response is smoothed alike, and judged where it lies
    // within those 30 dB over all the neighbours (a stopband's depth, below what the sweep can
    // read, would weigh in the mean).
    const auto* swept = dynamic_cast<const TestDataFRS*>(driver.results[kTestFRS].get());
    ASSERT_NE(swept, nullptr);
    const FRData& curve = *swept->curves;
    std::vector<double> lowest;
    const std::vector<double> h = SmoothedOverNeighbours(curve, chain, rate, lowest);
    const auto judged = [&](int j) { return curve.freq[j] >= 20.0f && curve.freq[j] <= std::min(20000.0, 0.45 * rate); };
    double peak = -1e9;
    for (int j = 0; j < curve.pointCount; ++j)
        if (judged(j))
            peak = std::max(peak, h[static_cast<std::size_t>(j)]);
    std::vector<int> points;
    std::vector<double> offsets;
    for (int j = 0; j < curve.pointCount; ++j) {
        if (judged(j) && lowest[static_cast<std::size_t>(j)] >= peak - 30.0) {
            points.push_back(j);
            offsets.push_back(curve.curves[0][j] - h[static_cast<std::size_t>(j)]);
        }
    }
    ASSERT_GT(points.size(), 10u);
    std::nth_element(offsets.begin(), offsets.begin() + static_cast<std::ptrdiff_t>(offsets.size() / 2), offsets.end());
    const double offset = offsets[offsets.size() / 2];
    for (const int j : points)
        EXPECT_NEAR(curve.curves[0][j] - h[static_cast<std::size_t>(j)], offset, 1.0) << curve.freq[j] << " Hz";
}

INSTANTIATE_TEST_SUITE_P(
    Devices, DeviceBandRun,
    ::testing::Combine(::testing::Values(44100, 48000),
                       ::testing::Values(BandCase{"VentedLoudspeaker", Device::VentedLoudspeaker, {}},
                                         BandCase{"SmallLoudspeaker", Device::SmallLoudspeaker, {}},
                                         BandCase{"TelephoneBand", Device::Telephone, {kTestIMD}},
                                         BandCase{"Headset", Device::Headset, {}},
                                         BandCase{"Steep16kHzLowPass", Device::Steep16k, {}},
                                         BandCase{"Tuner", Device::Tuner, {}},
                                         BandCase{"TapeDeck", Device::TapeDeck, {}})),
    [](const ::testing::TestParamInfo<std::tuple<int, BandCase>>& p) {
        return std::string(std::get<1>(p.param).name) + "At" + std::to_string(std::get<0>(p.param));
    });

// ---- one input that records nothing, or little ----

struct InputCase {
    const char* name;
    bool rightOpen;  // else: the right input 35 dB below the left
};

class OneInputRun : public BandRun, public ::testing::WithParamInterface<InputCase> {};

TEST_P(OneInputRun, EveryTestGivesItsFigures)
{
    const InputCase c = GetParam();
    // A measurement microphone on the left behind a small loudspeaker, with its preamplifier's
    // noise; on the right nothing connected (the input's own noise) or a microphone 35 dB below.
    DeviceImpairment device = ChainOf(Device::SmallLoudspeaker, 44100).Device();
    device.left.gainDb = -3.0;
    device.left.noiseRms = device.right.noiseRms = 1e-5;
    device.right.filters.clear();
    device.right.gainDb = c.rightOpen ? -400.0 : -45.0;
    Analyse(44100, device);
    for (const int id : kRunIds) {
        SCOPED_TRACE(Name(id));
        EXPECT_TRUE(Has(id));
    }
    if (c.rightOpen) {
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, Text(545));
    } else {
        EXPECT_TRUE(messages.empty()) << messages[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, OneInputRun,
                         ::testing::Values(InputCase{"RightOpen", true}, InputCase{"RightMicrophone35dBBelow", false}),
                         [](const ::testing::TestParamInfo<InputCase>& p) { return std::string(p.param.name); });

// ---- recordings that stop ----

enum class Where { MiddleOfTheSweptSine, ThreeSecondsIntoTheRun, GapAfterTheThd };

struct StopCase {
    const char* name;
    Where where;
    bool noiseOnly;  // the input's noise from there on; else digital zero
};

class StoppedRecordingRun : public BandRun, public ::testing::WithParamInterface<StopCase> {};

TEST_P(StoppedRecordingRun, GivesNoFigureFromTheStopOnAndSaysWhereOnce)
{
    const StopCase c = GetParam();
    sound.playFormat = sound.recordFormat = runtest::StreamFormat(44100, kFormatFloat32);
    const CWaveformData* signal = driver.BuildTestSignal(kRunIds.data(), static_cast<std::uint32_t>(kRunIds.size()));
    // A 16-bit card's rounding noise, on a working input and on one whose cable was pulled.
    DeviceImpairment card = ChainOf(Device::TapeDeck, 44100).Device();
    card.left.noiseRms = card.right.noiseRms = std::ldexp(1.0, -15) / std::sqrt(12.0);
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, card);
    card.left.gainDb = card.right.gainDb = -400.0;
    const std::unique_ptr<CWaveformData> pulled = testsupport::Simulate(*signal, card);

    const std::optional<runtest::RuleSync> sync = runtest::FindSyncByRule(*recording, driver.blockLength);
    ASSERT_TRUE(sync.has_value());
    std::vector<int> starts;
    std::vector<int> ends;
    int pos = sync->block;
    for (const int id : kRunIds) {
        starts.push_back(pos);
        ends.push_back(pos + driver.tests[static_cast<std::size_t>(id)]->length);
        pos = ends.back() + driver.gapSamples;
    }
    const auto index = [](int id) {
        return static_cast<std::size_t>(std::find(kRunIds.begin(), kRunIds.end(), id) - kRunIds.begin());
    };
    int from = 3 * 44100;
    if (c.where == Where::MiddleOfTheSweptSine)
        from = (starts[index(kTestFRS)] + ends[index(kTestFRS)]) / 2;
    if (c.where == Where::GapAfterTheThd)
        from = ends[index(kTestTHD)] + driver.gapSamples / 2;
    const int count = static_cast<int>(recording->count);
    if (c.noiseOnly) {
        std::copy(pulled->left + from, pulled->left + count, recording->left + from);
        std::copy(pulled->right + from, pulled->right + count, recording->right + from);
    } else {
        recording->Zero(from, count - from);
    }
    driver.AnalyzeResults(recording.get());

    // The tests whose segment ends before the stop land; the others do not, the noise test
    // included. The message names the first of those as the test recorded at the stop.
    std::set<std::string> expected{Text(541)};
    int during = -1;
    double landedEnd = 0.0;
    for (std::size_t k = 0; k < kRunIds.size(); ++k) {
        SCOPED_TRACE(Name(kRunIds[k]));
        const bool before = ends[k] <= from;
        EXPECT_EQ(Has(kRunIds[k]), before);
        if (before)
            landedEnd = (ends[k] - sync->block) / 44100.0;
        if (!before) {
            expected.insert(Name(kRunIds[k]));
            if (during < 0)
                during = kRunIds[k];
        }
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::optional<double> seconds = testsupport::StoppedSeconds(messages[0].text, Name(during));
    ASSERT_TRUE(seconds.has_value()) << messages[0].text;
    EXPECT_GE(*seconds, landedEnd - 0.05);
    EXPECT_LE(*seconds, (from - sync->block) / 44100.0 + 0.05);
    expected.insert(FormatText(544, "%f%s", *seconds, Name(during).c_str()));
    EXPECT_EQ(Lines(messages[0].text), expected);
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedRecordingRun,
                         ::testing::Values(StopCase{"ZeroFromTheMiddleOfTheSweptSine", Where::MiddleOfTheSweptSine, false},
                                           StopCase{"NoiseFromTheMiddleOfTheSweptSine", Where::MiddleOfTheSweptSine, true},
                                           StopCase{"ZeroFromThreeSeconds", Where::ThreeSecondsIntoTheRun, false},
                                           StopCase{"NoiseFromThreeSeconds", Where::ThreeSecondsIntoTheRun, true},
                                           StopCase{"ZeroFromTheGapAfterTheThd", Where::GapAfterTheThd, false},
                                           StopCase{"NoiseFromTheGapAfterTheThd", Where::GapAfterTheThd, true}),
                         [](const ::testing::TestParamInfo<StopCase>& p) { return std::string(p.param.name); });

// ---- a file made with other tests ----

TEST_F(BandRun, FileOfOtherTestsSaysItDoesNotHoldTheChosenOnes)
{
    sound.playFormat = sound.recordFormat = runtest::StreamFormat(44100, kFormatFloat32);
    const std::string path = temp.file("swept.wav");
    const int made[] = {kTestFRS};
    driver.GenerateWavFile(made, 1, path.c_str());
    const int chosen[] = {kTestTHD};
    driver.AnalyzeWavFile(chosen, 1, path.c_str());
    EXPECT_FALSE(Has(kTestTHD));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(Lines(messages[0].text), (std::set<std::string>{Text(541), Name(kTestTHD), Text(546)}));
}

}  // namespace
