// The impulse-response result: copies that share its three sub-results, summary and rating from
// the frequency response, its three graph windows, its comparison and its PNG files.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/slots/ResultCopy.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "tests/support/RecordingGraphWindow.h"

namespace {

using testsupport::GraphRecord;
using testsupport::RecordingGraphWindows;

// The tests run without windows: built-in options make the views predictable, statistics texts
// land in the two vectors here, and graph windows land in the RecordingGraphWindows that a test
// declares before anything draws. MakeResult builds a result from three SubResult curves sets with
// known straight lines, so the expected summaries, ratings and ranges can be worked out by hand.
// The result is then copied, shown, compared or saved, and the records are read back.
class MlsResultTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        // The opener captures this fixture, so TearDown has to reset it; left installed, it would
        // refer to vectors that are gone once the test ends.
        SetStatisticsWindowOpener([this](CWnd* parent, const StatisticsTexts& t) {
            statisticsParents.push_back(parent);
            statistics.push_back(t);
        });
    }
    void TearDown() override
    {
        ResetStatisticsWindowOpener();
        g_options.Reset();
    }

    // Filled in step with statistics, one entry per opened window. A test that clears only
    // statistics still finds the latest parent at the back.
    std::vector<CWnd*> statisticsParents;
    std::vector<StatisticsTexts> statistics;
};

// A sub-result over 4096 points from 35 Hz by the factor 1.00156: curve 0 (left) `left` plus
// `slope` per point, curve 1 (right) `right`.
std::shared_ptr<TestDataFRS> SubResult(float left, float slope, float right)
{
    auto sub = std::make_shared<TestDataFRS>();
    sub->format = {44100, 24, 2, 3, 0};
    sub->curves = std::make_unique<FRData>(2, 4096, 44100.0f);
    for (int j = 0; j < 4096; ++j) {
        // The top point is 35 * 1.00156^4095, about 20.7 kHz: below half of the 44.1 kHz rate and
        // also below the 21500 Hz that the graph view can end at, so the two ends can be told
        // apart.
        sub->curves->freq[j] = 35.0f * std::pow(1.00156f, static_cast<float>(j));
        sub->curves->curves[0][j] = left + slope * static_cast<float>(j);
        sub->curves->curves[1][j] = right;
    }
    // Has to follow the loop, since the summary and rating are taken from the curve values.
    sub->UpdateSummary();
    return sub;
}

// Left and right differ in every sub-result: the right response lies 1 dB above the start of the
// left, the right phase is the negated start phase, and the delays are 2 and -2. A swapped channel
// or sub-result therefore shows up in the values. Only the left phase always slopes, by 0.01 per
// point.
std::unique_ptr<TestDataMLS> MakeResult(float level, float levelSlope, float phase)
{
    auto r = std::make_unique<TestDataMLS>();
    r->format = {44100, 24, 2, 3, 0};
    r->frequencyResponse = SubResult(level, levelSlope, level + 1.0f);
    r->phaseResponse = SubResult(phase, 0.01f, -phase);
    r->phaseDelay = SubResult(2.0f, 0.0f, -2.0f);
    // Comes last because the result takes its summary from the frequency response, which must be
    // attached by then.
    r->UpdateSummary();
    return r;
}

TEST_F(MlsResultTest, SummaryAndRatingAreThoseOfTheFrequencyResponse)
{
    // The summary gives the largest and the smallest left value in the band. With slope 0.001
    // these are 3.744 and 0.531, hence "+3.7, +0.5", and their difference of 3.2 dB goes with
    // rating 1. The right curve, flat at 1 dB, does not appear in the text: the first row reads
    // "+0.0, +0.0".
    const struct {
        float slope;  // dB per point of the left response
        const char* summary;
        int rating;
    } cases[] = {
        {0.0f, "+0.0, +0.0", 0},
        // 80..12000 Hz holds points 531 to 3744 of the axis.
        {0.001f, "+3.7, +0.5", 1},   // spread 3.2 dB
        {0.0008f, "+3.0, +0.4", 1},  // 2.6 dB
        {0.0006f, "+2.2, +0.3", 0},  // 1.9 dB
        {0.005f, "+18.7, +2.7", 4},  // 16.1 dB
        {0.01f, "+37.4, +5.3", 5},   // 32.1 dB
    };
    for (const auto& c : cases) {
        const auto r = MakeResult(0.0f, c.slope, 10.0f);
        EXPECT_STREQ(r->summary, r->frequencyResponse->summary) << c.slope;
        EXPECT_STREQ(r->summary, c.summary) << c.slope;
        EXPECT_EQ(r->rating, c.rating) << c.slope;
        EXPECT_EQ(r->rating, r->frequencyResponse->rating);
    }
    // Without sub-results nothing is made.
    TestDataMLS bare;
    // With no frequency response to read, the text stays empty and the rating is 5, the same as
    // for the widest spread in the table.
    bare.UpdateSummary();
    EXPECT_STREQ(bare.summary, "");
    EXPECT_EQ(bare.rating, 5);
}

TEST_F(MlsResultTest, CopiesShareTheSubResultsWhicheverIsDeletedFirst)
{
    RecordingGraphWindows graphs;
    auto source = MakeResult(-1.0f, 0.001f, 5.0f);
    source->SetName("Run");
    // The results window copies through the table of result classes.
    std::unique_ptr<TestData> copied = CopyResult(*source);
    // The cast pointer takes over ownership from copied, which is empty after release.
    auto copy = std::unique_ptr<TestDataMLS>(dynamic_cast<TestDataMLS*>(copied.release()));
    ASSERT_NE(copy, nullptr);
    // Comparing the shared pointers compares addresses, so this proves that both results hold the
    // same object and not merely equal curves.
    EXPECT_EQ(copy->frequencyResponse, source->frequencyResponse);
    EXPECT_EQ(copy->phaseResponse, source->phaseResponse);
    EXPECT_EQ(copy->phaseDelay, source->phaseDelay);
    EXPECT_STREQ(copy->name, "Run");
    EXPECT_STREQ(copy->summary, source->summary);
    // Both values are taken out of the source by value, because it is destroyed before they are
    // compared. The phase is 5 + 7 * 0.01 = 5.07 degrees.
    const std::string summary = source->summary;
    const float phase7 = source->phaseResponse->curves->curves[0][7];

    // The driver deletes its result: the results window's copy still draws and summarises.
    source.reset();
    copy->UpdateSummary();
    EXPECT_EQ(copy->summary, summary);
    copy->Show(nullptr, false, true);
    ASSERT_EQ(graphs.records.size(), 3u);
    EXPECT_EQ(graphs.records[1]->curves->curves[0][7], phase7);

    // And the other way round.
    auto again = std::make_unique<TestDataMLS>(*copy);
    copy.reset();
    EXPECT_EQ(again->phaseResponse->curves->curves[0][7], phase7);
    EXPECT_EQ(again->SaveGraphPng("/tmp/mls.png").width, 544);
}

TEST_F(MlsResultTest, ShowOpensThreeGraphsAndOneStatisticsWindow)
{
    RecordingGraphWindows graphs;
    const auto r = MakeResult(0.0f, 0.001f, 30.0f);
    // A marker address with no window behind it. It is only passed through and compared, so
    // nothing on this path may dereference it.
    auto* parent = reinterpret_cast<CWnd*>(0x77);
    for (const bool fullFreqs : {true, false}) {
        g_options.FullFreqs = fullFreqs;
        // Both lists are emptied for each pass; otherwise the second pass would count six graphs
        // and two statistics windows.
        graphs.records.clear();
        statistics.clear();
        r->Show(parent, true, true);
        ASSERT_EQ(graphs.records.size(), 3u);
        const char* titles[3] = {"Frequency response", "Phase response", "Phase delay"};
        const TestDataFRS* subs[3] = {r->frequencyResponse.get(), r->phaseResponse.get(), r->phaseDelay.get()};
        for (int w = 0; w < 3; ++w) {
            const GraphRecord& g = *graphs.records[static_cast<std::size_t>(w)];
            EXPECT_EQ(g.title, titles[w]);
            EXPECT_EQ(g.yUnit, w);  // dB, deg, samp
            EXPECT_EQ(g.parent, nullptr);  // the parent given is not used
            EXPECT_EQ(g.levelRange, (std::array<float, 4>{-70.0f, 70.0f, -10000.0f, 10000.0f}));
            // The response in dB keeps its view while its curves show; phase and delay keep
            // theirs as any graph in another unit does.
            EXPECT_EQ(g.levelFit, w == 0 ? GraphWindow::LevelFit::kWhileCurvesShow : GraphWindow::LevelFit::kEveryCurve);
            const float last = subs[w]->curves->freq[4095];
            // The first pair is the view, the second the limits. FullFreqs moves only the upper
            // end of the view, from 21500 Hz to the last axis point; the limits stay at the first
            // and last points either way.
            EXPECT_EQ(g.freqRange, (std::array<float, 4>{19.0f, fullFreqs ? last : 21500.0f, 35.0f, last}));
            EXPECT_EQ(g.labels[0], titles[w]);
            ASSERT_NE(g.curves, nullptr);
            // The right curves are constant at 1, -30 and -2, so one point is enough to show that
            // each window received its own sub-result.
            EXPECT_EQ(g.curves->curves[1][100], subs[w]->curves->curves[1][100]);
            EXPECT_EQ(g.shown, GraphWindow::kShow);
        }
        ASSERT_EQ(statistics.size(), 1u);
        EXPECT_EQ(statistics[0].kind, StatisticsKind::kFrequencyResponse);
        const std::array<float, 4>& d = r->frequencyResponse->deviations;
        // The pairs go in from the back: elements 3 and 2 fill the first field, 1 and 0 the
        // second, each with the higher index first.
        EXPECT_EQ(statistics[0].fields[0], LargestSmallestText(d[3], d[2]));
        EXPECT_EQ(statistics[0].fields[1], LargestSmallestText(d[1], d[0]));
        // Unlike the graphs, the statistics window does receive the parent.
        EXPECT_EQ(statisticsParents.back(), parent);
    }

    // A result without sub-results opens nothing and reports a width of 0. The lists are cleared
    // first because the last pass of the loop left its entries in them.
    TestDataMLS bare;
    graphs.records.clear();
    statistics.clear();
    bare.Show(parent, true, true);
    EXPECT_TRUE(graphs.records.empty());
    EXPECT_TRUE(statistics.empty());
    EXPECT_EQ(bare.SaveGraphPng("/tmp/none.png").width, 0);
}

TEST_F(MlsResultTest, ComparisonDrawsTheLeftResponseAndPhaseOfEachResult)
{
    RecordingGraphWindows graphs;
    // The start phases lie far apart and on both sides of zero, so a view fitted to just one of
    // the results would fail the range check below.
    const auto a = MakeResult(0.0f, 0.0f, 200.0f);
    const auto b = MakeResult(-3.0f, 0.0f, -150.0f);
    a->SetName("Slot A");
    b->SetName("Slot B");
    TestData* list[2] = {a.get(), b.get()};
    auto* parent = reinterpret_cast<CWnd*>(0x55);
    a->ShowComparison(parent, 2, list);
    // Two graphs, not three: the phase delay is left out of a comparison.
    ASSERT_EQ(graphs.records.size(), 2u);
    const GraphRecord& response = *graphs.records[0];
    const GraphRecord& phase = *graphs.records[1];
    EXPECT_EQ(response.title, "Frequency response & THD");
    EXPECT_EQ(phase.title, "Phase response");
    EXPECT_EQ(phase.yUnit, 1);
    for (const GraphRecord* g : {&response, &phase}) {
        EXPECT_EQ(g->parent, parent);
        EXPECT_EQ(g->shown, GraphWindow::kShow);
        // One curve per result, labelled with its name, in the order of the list.
        ASSERT_EQ(g->curves->curveCount, 2);
        ASSERT_EQ(g->curves->pointCount, 4096);
        EXPECT_EQ(g->labels[0], "Slot A");
        EXPECT_EQ(g->labels[1], "Slot B");
    }
    // First, middle and last point, compared exactly: the left curves must arrive unscaled and
    // unshifted, with curve 0 from the first result and curve 1 from the second.
    for (int j : {0, 2000, 4095}) {
        EXPECT_EQ(response.curves->curves[0][j], a->frequencyResponse->curves->curves[0][j]);
        EXPECT_EQ(response.curves->curves[1][j], b->frequencyResponse->curves->curves[0][j]);
        EXPECT_EQ(phase.curves->curves[0][j], a->phaseResponse->curves->curves[0][j]);
        EXPECT_EQ(phase.curves->curves[1][j], b->phaseResponse->curves->curves[0][j]);
    }
    // The phase view spans both curves: -150 .. 200 + 0.01 * 4095.
    EXPECT_NEAR(phase.levelRange[0], -150.0f, 1e-3f);
    // The top comes from the first result, 200 + 40.95, and the bottom from the start of the
    // second. The limits checked next stay at -100 and 100 although the view reaches beyond them.
    EXPECT_NEAR(phase.levelRange[1], 240.95f, 1e-3f);
    EXPECT_EQ(phase.levelRange[2], -100.0f);
    EXPECT_EQ(phase.levelRange[3], 100.0f);
    EXPECT_EQ(response.levelFit, GraphWindow::LevelFit::kWhileCurvesShow);
}

TEST_F(MlsResultTest, PngFilesEndWithTheLastGraphRendered)
{
    RecordingGraphWindows graphs;
    const auto a = MakeResult(0.0f, 0.0f, 10.0f);
    const auto b = MakeResult(1.0f, 0.0f, 20.0f);
    // All three graphs are rendered to the same path in turn, so the phase delay is what the file
    // holds at the end.
    const ImageSize own = a->SaveGraphPng("/tmp/own.png");
    EXPECT_EQ(own.width, 544);
    EXPECT_EQ(own.height, 406);
    ASSERT_EQ(graphs.records.size(), 3u);
    EXPECT_EQ(graphs.records[2]->title, "Phase delay");
    for (const auto& g : graphs.records) {
        EXPECT_EQ(g->pngPath, "/tmp/own.png");
        // -1 stands for a window that was never shown: rendering to a file must not put anything
        // on the screen, and each window is destroyed afterwards.
        EXPECT_EQ(g->shown, -1);
        EXPECT_TRUE(g->destroyed);
        EXPECT_TRUE(g->antialias && g->optimise);
    }

    graphs.records.clear();
    TestData* list[2] = {a.get(), b.get()};
    const ImageSize cmp = a->SaveComparisonPng("/tmp/cmp.png", 2, list);
    EXPECT_EQ(cmp.width, 544);  // the size of the phase comparison the file ends with
    EXPECT_EQ(cmp.height, 406);
    ASSERT_EQ(graphs.records.size(), 2u);
    EXPECT_EQ(graphs.records[1]->title, "Phase response");
    for (const auto& g : graphs.records) {
        EXPECT_EQ(g->parent, nullptr);
        EXPECT_EQ(g->pngPath, "/tmp/cmp.png");
        EXPECT_TRUE(g->destroyed);
    }
}

TEST_F(MlsResultTest, IsNeverStored)
{
    const auto r = MakeResult(0.0f, 0.0f, 0.0f);
    // A nonzero size beforehand makes the check meaningful: Serialize has to set it to 0 as well
    // as return null.
    r->size = 123;
    EXPECT_EQ(r->Serialize(), nullptr);
    EXPECT_EQ(r->size, 0);
    const std::uint8_t bytes[64] = {};
    // The size matches the buffer, so the refusal does not come from a length mismatch. A refused
    // read must also leave the existing sub-results attached.
    r->size = 64;
    EXPECT_FALSE(r->Deserialize(bytes));
    EXPECT_NE(r->frequencyResponse, nullptr);
}

}  // namespace
