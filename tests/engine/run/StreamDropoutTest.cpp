// Dropouts that a sound stream reported: the test whose signal the dropout cut gives no figure,
// and where the dropout moved the signal in time, so do the tests after it. One message names
// the tests and the time, and says what helps.
#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/run/RunTestCatalog.h"
#include "engine/run/StimulusCheck.h"
#include "engine/run/TestsNotAnalysed.h"
#include "tests/engine/run/RunTestEnvironment.h"
#include "tests/support/MessageLines.h"

namespace {

constexpr int kRate = 48000;
// Three tests of one second each, 0.3 s apart: [0, 1), [1.3, 2.3), [2.6, 3.6) s.
constexpr int kIds[] = {kTestTHD, kTestIMD, kTestCT};
constexpr int kLength = kRate;
constexpr int kGap = kRate * 3 / 10;

std::string Name(int id) { return Text(FindRunTestEntry(id)->rowEntry); }

struct DropoutCase {
    const char* name;
    double atSeconds;  // into the block
    bool shifts;
    std::vector<int> refused;  // in block order
    int during;                // the test the message names; -1: none refused
};

class StreamDropout : public runtest::RunEnvironment, public ::testing::WithParamInterface<DropoutCase> {};

TEST_P(StreamDropout, TakesTheFiguresItTouchedAndSaysWhenOnce)
{
    const DropoutCase c = GetParam();
    SyncReference reference;
    reference.carried[0] = reference.carried[1] = true;
    StimulusCheck check(reference, 1000.0f);
    CWaveformData segment(kLength);
    segment.sampleRate = kRate;
    segment.Zero(0, kLength);
    // The signal as played is not known here: only the dropout can take a figure.
    for (int k = 0; k < 3; ++k)
        check.AddTest(kIds[k], nullptr, segment, static_cast<std::int64_t>(k) * (kLength + kGap), true);
    check.AddDropout(static_cast<std::int64_t>(c.atSeconds * kRate), c.shifts);
    const StimulusOutcome outcome = check.Finish(false);

    std::vector<int> refused;
    for (const StimulusRefusal& r : outcome.refused) {
        refused.push_back(r.id);
        EXPECT_EQ(r.verdict, StimulusVerdict::Dropout);
    }
    EXPECT_EQ(refused, c.refused);
    if (c.during < 0) {
        EXPECT_LT(outcome.dropoutSeconds, 0.0);
        return;
    }
    EXPECT_EQ(outcome.dropoutTestId, c.during);
    EXPECT_DOUBLE_EQ(outcome.dropoutSeconds, c.atSeconds);

    AnalysisNotes notes;
    for (const int id : refused)
        notes.tests.push_back({id, NotAnalysedReason::Dropout});
    notes.dropoutSeconds = outcome.dropoutSeconds;
    notes.dropoutTestId = outcome.dropoutTestId;
    std::set<std::string> expected{Text(541), FormatText(547, "%f%s", c.atSeconds, Name(c.during).c_str())};
    for (const int id : refused)
        expected.insert(Name(id));
    EXPECT_EQ(testsupport::Lines(NotAnalysedMessage(notes)), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Dropouts, StreamDropout,
    ::testing::Values(DropoutCase{"InsideTheSecondTest", 1.5, false, {kTestIMD}, kTestIMD},
                      DropoutCase{"InsideTheSecondTestShiftingTheRest", 1.5, true, {kTestIMD, kTestCT}, kTestIMD},
                      DropoutCase{"InTheGapBeforeTheLast", 2.4, false, {}, -1},
                      DropoutCase{"InTheGapBeforeTheLastShiftingIt", 2.4, true, {kTestCT}, kTestCT},
                      DropoutCase{"AfterTheLastTest", 3.7, true, {}, -1}),
    [](const ::testing::TestParamInfo<DropoutCase>& p) { return std::string(p.param.name); });

}  // namespace
