// A run whose device reports an xrun it recovered from: the playback that ran dry and played the
// rest of the signal late, or the recording that overflowed and lost frames. The test the xrun
// fell in and every test after it (their signal moved) give no figure, one message names the test
// and the time, and the tests before it land. An xrun before the sync tone moves nothing the
// analysis reads: every figure lands.
#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "engine/measurements/Test.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/RunTests.h"
#include "engine/signals/RunSignal.h"
#include "tests/engine/run/DeviceRunFixture.h"
#include "tests/engine/run/FakePlugin.h"
#include "tests/support/MessageLines.h"

namespace {

using runtest::Fake;

constexpr int kRate = 44100;
constexpr int kCableDelay = 1500;
constexpr int kDropoutEntry = 547;  // the message's explanation of a dropout
const std::vector<int> kIds = {kTestTHD, kTestIMD, kTestCT, kTestFR};

std::string Name(int id) { return Text(FindRunTestEntry(id)->rowEntry); }

enum class Side { Playback, Recording };

struct StreamXrunCase {
    const char* name;
    Side side;
    int inTest;       // index into kIds of the test whose middle the xrun falls in; -1: before the sync tone
    int xrunFrames;   // frames the signal moved there
};

void PrintTo(const StreamXrunCase& c, std::ostream* os) { *os << c.name; }

class StreamXrunRun : public runtest::FakeDeviceRun, public ::testing::WithParamInterface<StreamXrunCase> {
protected:
    void SetUp() override
    {
        FakeDeviceRun::SetUp();
        sound->playFormat = sound->recordFormat = runtest::StreamFormat(kRate, 16);
        Fake().cable.left.delaySamples = Fake().cable.right.delaySamples = kCableDelay;
        // Never digital zero: the moved signal is told by the device alone.
        Fake().cable.left.noiseRms = Fake().cable.right.noiseRms = 1e-5;
    }

    // Where test `index` of kIds starts in the test block, samples.
    int BlockStart(std::size_t index) const
    {
        int pos = 0;
        for (std::size_t j = 0; j < index; ++j)
            pos += driver->tests[static_cast<std::size_t>(kIds[j])]->length + driver->gapSamples;
        return pos;
    }
    bool Has(int id) const { return driver->results[static_cast<std::size_t>(id)] != nullptr; }
};

TEST_P(StreamXrunRun, TakesTheFiguresFromTheTestItFellInOnAndSaysSoOnce)
{
    const StreamXrunCase c = GetParam();
    ASSERT_EQ(driver->RunTest(kIds.data(), static_cast<std::uint32_t>(kIds.size()), nullptr, kRunLoopback), 1);
    // The signal's block starts after the lead-in, the sync tone and its gap.
    const int playedBlock = DurationSamples(driver->leadIn + driver->syncTone + driver->syncGap, kRate);
    int blockSample = -1;
    int playFrame = kRate / 10;  // before the sync tone
    if (c.inTest >= 0) {
        const auto k = static_cast<std::size_t>(c.inTest);
        blockSample = BlockStart(k) + driver->tests[static_cast<std::size_t>(kIds[k])]->length / 2;
        playFrame = playedBlock + blockSample;
    }
    Fake().xrunFrames = c.xrunFrames;
    if (c.side == Side::Playback)
        Fake().playXruns = {playFrame};
    else
        Fake().recordXruns = {playFrame + kCableDelay};
    Fake().EndPlayback();

    for (std::size_t j = 0; j < kIds.size(); ++j) {
        SCOPED_TRACE(Name(kIds[j]));
        EXPECT_EQ(Has(kIds[j]), c.inTest < 0 || static_cast<int>(j) < c.inTest);
    }
    if (c.inTest < 0) {
        EXPECT_TRUE(messages.empty()) << messages[0].text;
        return;
    }
    ASSERT_EQ(messages.size(), 1u);
    const std::string& text = messages[0].text;
    const std::string during = Name(kIds[static_cast<std::size_t>(c.inTest)]);
    const std::optional<double> seconds = testsupport::SecondsIn(text, kDropoutEntry, during);
    ASSERT_TRUE(seconds.has_value()) << text;
    EXPECT_NEAR(*seconds, blockSample / static_cast<double>(kRate), 0.051);
    std::set<std::string> expected = {Text(541), FormatText(kDropoutEntry, "%f%s", *seconds, during.c_str())};
    for (std::size_t j = static_cast<std::size_t>(c.inTest); j < kIds.size(); ++j)
        expected.insert(Name(kIds[j]));
    EXPECT_EQ(testsupport::Lines(text), expected);
    EXPECT_FALSE(driver->Running());
    EXPECT_TRUE(Fake().Idle());
}

INSTANTIATE_TEST_SUITE_P(
    Xruns, StreamXrunRun,
    ::testing::Values(StreamXrunCase{"PlaybackRanDryInTheSecondTest", Side::Playback, 1, 2205},
                      StreamXrunCase{"RecordingLostFramesInTheSecondTest", Side::Recording, 1, 2205},
                      StreamXrunCase{"RecordingLostAFewFramesInTheLastTest", Side::Recording, 3, 64},
                      StreamXrunCase{"PlaybackRanDryBeforeTheSyncTone", Side::Playback, -1, 2205}),
    [](const ::testing::TestParamInfo<StreamXrunCase>& p) { return std::string(p.param.name); });

}  // namespace
