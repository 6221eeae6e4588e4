// A run on one input: a microphone on the left, nothing connected to the right input (which
// records only its own noise). The run's own analysis finds the block on the left; what the
// results window, the reports, the comparisons and the results files show must then be the left
// input's figures. The oracle is the same chain on both inputs: its left values, put on both
// channels, make the figures a device whose inputs both read the left one's would give.
#include <QCoreApplication>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/RandomTable.h"
#include "core/RuntimeRandom.h"
#include "core/TestIds.h"
#include "core/Transform.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/host/SoundManager.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/run/RunTests.h"
#include "engine/slots/ResultCopy.h"
#include "engine/slots/ResultsFile.h"
#include "engine/views/StatisticsWindows.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/UiState.h"
#include "results/HtmlReport.h"
#include "results/ResultsDlg.h"
#include "results/ShowNcWindow.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/RecordingGraphWindow.h"
#include "tests/support/SimulatedDevice.h"
#include "tests/support/TestSupport.h"

namespace {

using testsupport::DeviceImpairment;

// Ids count from one: a result is stored in row id - 1. The tests demand a result in each row
// below kResultCount, so dropping an id here makes them fail.
const std::vector<int> kRunIds = {kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT,
                                  kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS};
// The value the analysis must leave in inputsWithoutSignal when just the right input is open; 0
// stands for a run in which both inputs recorded the signal.
constexpr std::uint8_t kRightInput = 2;

// strnlen stops at the end of the array, so a summary that fills it without a terminating zero is
// still read within bounds.
std::string Summary(const TestData& r) { return std::string(r.summary, strnlen(r.summary, sizeof r.summary)); }

// A measurement microphone behind a small loudspeaker on the left: a second-order high-pass at
// 200 Hz, 3 dB down, a little second-order distortion and its preamplifier's noise. The right
// input has the same noise and, when open, nothing else; when connected, the left's chain.
DeviceImpairment Device(int rate, bool rightOpen)
{
    DeviceImpairment device;
    device.left.filters = testsupport::ButterworthHighPass(2, 200.0, rate);
    device.left.gainDb = -3.0;
    device.left.polynomial = {0.002};
    device.left.noiseRms = 1e-5;
    // The copy is taken once the left chain is complete, so with rightOpen false the two inputs
    // have identical settings. A property set on the left after this line would be missing on the
    // right and the runs would no longer be comparable.
    device.right = device.left;
    if (rightOpen) {
        device.right.filters.clear();
        device.right.polynomial.clear();
        // -400 dB is a factor of 1e-20, which puts whatever is left of the signal far below the
        // noise of 1e-5. noiseRms is not cleared, so the open input still records noise rather
        // than digital silence.
        device.right.gainDb = -400.0;
    }
    device.formatCode = kFormatFloat32;
    // As many samples as the rate, so the tail lasts one second at either tested rate.
    device.tailSamples = rate;
    return device;
}

// Every test's result of one run through the driver's analysis, in row order.
ResultArray AnalyseRun(int rate, bool rightOpen, std::vector<std::string>& messages)
{
    // Options, both random sources and the shared FFT go back to their starting state first. The
    // one-input and two-input runs are later compared text for text and value for value, so
    // neither may depend on what ran before it.
    g_options.Reset();
    g_options.SetBuiltInValues();
    g_options.Normalize = false;
    ResetRuntimeRandom();
    ResetRandomTable();
    ResetSharedFft();
    // Messages are collected instead of shown, and each is answered with IDOK so that the analysis
    // carries on without a user. The lambda holds a reference to the caller's vector, which is why
    // the sink is taken out again before returning.
    GlobalOptions::SetMessageSink([&messages](const char* text, const char*, unsigned) {
        messages.emplace_back(text);
        return IDOK;
    });
    CSoundManager sound;
    AudioFormat format{};
    format.sampleRate = rate;
    format.formatCode = kFormatFloat32;
    format.channels = 2;
    format.bytesPerSample = 4;
    sound.playFormat = sound.recordFormat = format;
    RunTests driver(&sound);
    const CWaveformData* signal = driver.BuildTestSignal(kRunIds.data(), static_cast<std::uint32_t>(kRunIds.size()));
    // The device is the one thing that differs between the two kinds of run: the signal is built
    // the same way, passed through the simulated chain and handed back to the driver that built
    // it.
    const std::unique_ptr<CWaveformData> recording = testsupport::Simulate(*signal, Device(rate, rightOpen));
    driver.AnalyzeResults(recording.get());
    GlobalOptions::SetMessageSink(nullptr);
    // The rows receive copies, so they stay usable after driver and sound end with this function.
    // A test without a result leaves its row null.
    ResultArray rows;
    for (const int id : kRunIds)
        if (driver.results[static_cast<std::size_t>(id)])
            rows[static_cast<std::size_t>(id - 1)] = CopyResult(*driver.results[static_cast<std::size_t>(id)]);
    return rows;
}

// A copy of a two-input result whose right-input values are its left-input values: the result of
// a device whose inputs both read what the left one read.
std::unique_ptr<TestData> LeftOnBoth(const TestData& both)
{
    // Works on a copy, so the two-input result stays as it was. Only figures are overwritten:
    // spectra and curves keep both channels, which is why the tests compare just the left one of
    // those. A type that matches no branch keeps its values.
    std::unique_ptr<TestData> r = CopyResult(both);
    if (auto* fr = dynamic_cast<TestDataFR*>(r.get())) {
        fr->rightRange20k = fr->leftRange20k;
        fr->rightRangeBand = fr->leftRangeBand;
    } else if (auto* noise = dynamic_cast<TestDataNoise*>(r.get())) {
        // Each of these arrays holds the left input at index 0 and the right one at index 1.
        for (auto* pair : {&noise->noiseDb, &noise->noiseWeightedDb, &noise->peakDb, &noise->dcPercent})
            (*pair)[1] = (*pair)[0];
    } else if (auto* dr = dynamic_cast<TestDataDR*>(r.get())) {
        for (auto* pair : {&dr->drDb, &dr->drWeightedDb, &dr->dcPercent})
            (*pair)[1] = (*pair)[0];
    } else if (auto* thd = dynamic_cast<TestDataTHD*>(r.get())) {
        for (auto* pair : {&thd->thdPercent, &thd->thdNoisePercent, &thd->thdNoiseWeightedPercent})
            (*pair)[1] = (*pair)[0];
    } else if (auto* imd = dynamic_cast<TestDataIMD*>(r.get())) {
        imd->imdPercent[1] = imd->imdPercent[0];
        imd->imdWeightedPercent[1] = imd->imdWeightedPercent[0];
    } else if (auto* ct = dynamic_cast<TestDataCT*>(r.get())) {
        // Left to right leaks into the right input, right to left into the left one.
        for (std::size_t k = 0; k < 3; ++k)
            ct->crosstalkDb[2 * k] = ct->crosstalkDb[2 * k + 1];
    } else if (auto* swept = dynamic_cast<TestDataImdSwept*>(r.get())) {
        // The values alternate left, right for three figures, so 0 goes to 1, 2 to 3 and 4 to 5.
        // Crosstalk above copies the other way, 1 to 0, 3 to 2 and 5 to 4, because there the odd
        // entries are the ones measured on the left input.
        for (std::size_t k = 0; k < 3; ++k)
            swept->imdPercent[2 * k + 1] = swept->imdPercent[2 * k];
    }
    // The copied summary text still describes the old pair of values, so it has to be rebuilt
    // after the last assignment.
    r->UpdateSummary();
    return r;
}

// The spectrum rows or the curves a result draws.
const SpectrumData* SpectrumOf(const TestData& r)
{
    // Tries the types that carry a spectrum one after another and gives null for the others. The
    // pointer is borrowed from the result: it must not be deleted or kept longer than the result.
    if (const auto* noise = dynamic_cast<const TestDataNoise*>(&r))
        return noise->spectrum.get();
    if (const auto* dr = dynamic_cast<const TestDataDR*>(&r))
        return dr->spectrum;
    if (const auto* thd = dynamic_cast<const TestDataTHD*>(&r))
        return thd->spectrum.get();
    if (const auto* imd = dynamic_cast<const TestDataIMD*>(&r))
        return imd->spectrum.get();
    return nullptr;
}
// The counterpart for results drawn as curves, borrowed in the same way. The graph tests need
// crosstalk and swept IMD results to match one of the two branches, otherwise their null checks
// fail.
const FRData* CurvesOf(const TestData& r)
{
    if (const auto* fr = dynamic_cast<const TestDataFR*>(&r))
        return fr->curves.get();
    if (const auto* figures = dynamic_cast<const CurveFiguresResult*>(&r))
        return figures->curves;
    return nullptr;
}

// All that is kept for one sample rate. expected is derived from bothInputs and not from oneInput,
// so the reference owes nothing to the handling of an open input that is being tested.
struct Runs {
    ResultArray oneInput;   // the right input open
    ResultArray bothInputs; // the same chain on both inputs
    ResultArray expected;   // LeftOnBoth of bothInputs
    std::vector<std::string> oneInputMessages;
};
// Keyed by sample rate and shared by the tests of the suite, because simulating and analysing a
// run is too much to repeat in each. It exists only between SetUpTestSuite and TearDownTestSuite.
std::map<int, Runs>* g_runs = nullptr;

// The parameter is the sample rate. Each test calls Run first, which fills the shared cache when
// needed, and then checks one place where the figures are shown or stored.
class OneInputResults : public ::testing::TestWithParam<int> {
protected:
    static void SetUpTestSuite() { g_runs = new std::map<int, Runs>; }
    static void TearDownTestSuite()
    {
        delete g_runs;
        g_runs = nullptr;
    }
    // Also called by Run in the middle of a test, so it has to be repeatable: it sets everything
    // from scratch and adds nothing to earlier state.
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetLanguages();
        resultstest::LoadEnglish();
        // Sends messages raised during a test to the UI layer, where no real box may wait for a
        // click. AnalyseRun replaces this sink and leaves none behind.
        GlobalOptions::SetMessageSink(
            [](const char* text, const char* caption, unsigned flags) { return ui::ReportMessage(text, caption, flags); });
    }
    void TearDown() override
    {
        GlobalOptions::SetMessageSink(nullptr);
        ResetLanguages();
        ui::ResetUiState();
        g_options.Reset();
    }

    // The runs at the test's rate, made once per test program (each case run on its own makes
    // only its own rate's).
    const Runs& Run()
    {
        const int rate = GetParam();
        // The first test at a rate pays for both runs and the later ones find the entry. The
        // references handed out stay valid while the other rate is added, since std::map does not
        // move its elements.
        if (g_runs->count(rate) == 0) {
            Runs& runs = (*g_runs)[rate];
            std::vector<std::string> ignored;
            runs.oneInput = AnalyseRun(rate, true, runs.oneInputMessages);
            // The messages of the two-input run are dropped; only those of the one-input run are
            // checked.
            runs.bothInputs = AnalyseRun(rate, false, ignored);
            for (std::size_t row = 0; row < kResultCount; ++row)
                if (runs.bothInputs[row])
                    runs.expected[row] = LeftOnBoth(*runs.bothInputs[row]);
            // AnalyseRun has changed the options and removed the message sink, so the test's own
            // settings are put back. Without this, the test that fills the cache would run under
            // other conditions than those that find it filled.
            SetUp();
        }
        return g_runs->at(rate);
    }

    // Members are constructed in the order they are declared, so this one resets the UI state
    // before boxes is set up. Moving it below boxes would run the reset after it.
    struct UiStartState {
        UiStartState() { ui::ResetUiState(); }
    } uiStartState;
    ui::ScriptedMessageBoxes boxes;
    testsupport::TempDir files;
};

TEST_P(OneInputResults, TheRunMarksTheOpenInputAndEveryTestGivesItsFigure)
{
    const Runs& runs = Run();
    // One message for the whole run, not one per test: ten results are marked, yet the user is
    // told once.
    ASSERT_EQ(runs.oneInputMessages.size(), 1u);
    for (std::size_t row = 0; row < kResultCount; ++row) {
        SCOPED_TRACE(row);
        ASSERT_NE(runs.oneInput[row], nullptr);
        ASSERT_NE(runs.bothInputs[row], nullptr);
        EXPECT_EQ(runs.oneInput[row]->inputsWithoutSignal, kRightInput);
        EXPECT_EQ(runs.bothInputs[row]->inputsWithoutSignal, 0);
    }
}

TEST_P(OneInputResults, TheResultsTableShowsTheLeftInputsFigures)
{
    const Runs& runs = Run();
    CWnd main;
    main.resize(500, 300);
    main.show();
    ui::SetMainWindow(&main);
    CResultsDlg* window = new CResultsDlg(&main, &window);
    window->Create(&main);
    ShowNcWindow(window, ui::SW_SHOW);
    // Plain pointers into the cached rows; the unique pointers in g_runs go on owning the results.
    ResultPointers run{};
    for (std::size_t row = 0; row < kResultCount; ++row)
        run[row] = runs.oneInput[row].get();
    ASSERT_TRUE(window->AddResults(run, SlotParams{}, "Microphone", false));
    for (int row = 0; row < kResultCount; ++row) {
        SCOPED_TRACE(row);
        const TestData& expected = *runs.expected[static_cast<std::size_t>(row)];
        // The text must equal that of the reference exactly, so a one-input result may not show
        // any trace of the right input's noise in its cell.
        EXPECT_EQ(window->GetDlgItemText(resultswin::CellId(0, row)), Summary(expected));
        EXPECT_EQ(window->Slot(0).Result(row)->rating, expected.rating);
    }
    window->askOnClose = 0;
    window->DestroyWindow();
    // Qt carries out deferred deletions when an event loop processes them, and this test runs
    // none. Delivering them here finishes off the window while its parent, the local main, still
    // exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// The report's tables of a slot.
std::vector<reporttest::Table> SlotReportTables(const ResultArray& results, const std::string& folder)
{
    // Both callers get the same slot name, device name and file name, so a cell that differs
    // between two reports comes from the results. The folder must exist already.
    ResultSlot slot;
    reporttest::FillSlot(slot, results, "Microphone");
    ReportOptions options;
    options.deviceName = "Microphone";
    CTransform progress;
    ResultGraphExporter graphs;
    const std::string html = WriteSlotReport(slot, options, GraphFolderOf(folder + "/r.htm"), graphs, progress);
    // The stream is a temporary that is closed at the end of this statement, so the whole text is
    // on disk before it is read back in the next one.
    std::ofstream(folder + "/r.htm", std::ios::binary) << html;
    return reporttest::Tables(reporttest::ReadFile(folder + "/r.htm"));
}

TEST_P(OneInputResults, TheSingleSlotReportShowsTheLeftInputsFigures)
{
    const Runs& runs = Run();
    testsupport::RecordingGraphWindows graphs;
    // A file stream does not create folders, so both have to be there before SlotReportTables
    // writes. Separate folders keep the second report from overwriting the first.
    std::filesystem::create_directories(files.path() / "one");
    std::filesystem::create_directories(files.path() / "ref");
    const std::vector<reporttest::Table> got = SlotReportTables(runs.oneInput, (files.path() / "one").string());
    const std::vector<reporttest::Table> want = SlotReportTables(runs.expected, (files.path() / "ref").string());
    ASSERT_EQ(got.size(), want.size());
    // The loop below picks out the crosstalk table by index 7, so a report with fewer tables has
    // to stop the test here.
    ASSERT_GE(got.size(), 9u);
    // The summary, THD + noise and the general rating included.
    EXPECT_EQ(got[1], want[1]);
    // The sections of frequency response, noise, dynamic range, THD and IMD: the left column is
    // the left input's, the right one has no value. Crosstalk leaks from the left into the right
    // input and back: the right-to-left column is the left input's.
    for (std::size_t t = 2; t < got.size(); ++t) {
        SCOPED_TRACE(t);
        ASSERT_EQ(got[t].size(), want[t].size());
        const bool crosstalk = t == 7;
        // Starts at 1 because row 0 is the heading. The other rows have three cells: the label and
        // one value per column.
        for (std::size_t r = 1; r < got[t].size(); ++r) {
            ASSERT_EQ(got[t][r].size(), 3u);
            EXPECT_EQ(got[t][r][0], want[t][r][0]);
            EXPECT_EQ(got[t][r][crosstalk ? 2 : 1], want[t][r][crosstalk ? 2 : 1]);
            EXPECT_EQ(got[t][r][crosstalk ? 1 : 2], "N/A");
        }
    }
}

TEST_P(OneInputResults, AComparisonShowsTheLeftInputsFigures)
{
    const Runs& runs = Run();
    ResultSlot one;
    ResultSlot reference;
    reporttest::FillSlot(one, runs.oneInput, "Microphone");
    reporttest::FillSlot(reference, runs.expected, "Reference");
    testsupport::RecordingGraphWindows graphs;
    ReportOptions options;
    CTransform progress;
    ResultGraphExporter exporter;
    const std::string html = WriteComparisonReportHtml({&one, &reference}, {0, 1}, options,
                                                       GraphFolderOf((files.path() / "c.htm").string()), exporter,
                                                       progress);
    const std::vector<reporttest::Table> tables = reporttest::Tables(html);
    ASSERT_EQ(tables.size(), 1u);
    // The heading and six rows of figures. In each, cell 1 belongs to the one-input slot and cell
    // 2 to the reference.
    ASSERT_EQ(tables[0].size(), 7u);
    for (std::size_t r = 1; r < tables[0].size(); ++r) {
        ASSERT_EQ(tables[0][r].size(), 3u);
        EXPECT_EQ(tables[0][r][1], tables[0][r][2]) << tables[0][r][0];
    }

    // The comparison graphs (report and window) draw each result's left-input curve: for the
    // one-input result the curve read on the left input, whatever the rule between the channels.
    graphs.records.clear();
    for (const int row : {kTestNoise - 1, kTestDR - 1, kTestTHD - 1, kTestIMD - 1, kTestFR - 1, kTestCT - 1}) {
        SCOPED_TRACE(row);
        // The one-input result comes first in the list, so its curve is expected at index 0 of
        // what is drawn.
        TestData* list[2] = {one.Result(row), reference.Result(row)};
        list[0]->ShowComparison(nullptr, 2, list);
        ASSERT_FALSE(graphs.records.empty());
        const testsupport::GraphRecord& shown = *graphs.records.back();
        const TestData& own = *runs.oneInput[static_cast<std::size_t>(row)];
        if (shown.spectrum) {
            const SpectrumData* rows = SpectrumOf(own);
            ASSERT_NE(rows, nullptr);
            // The values must be equal bit for bit in effect, not just close: the drawn row is the
            // measured one, with no mixing of the two channels.
            EXPECT_TRUE(std::equal(rows->rows[0], rows->rows[0] + rows->binCount, shown.spectrum->rows[0]));
        } else {
            ASSERT_NE(shown.curves, nullptr);
            const FRData* curves = CurvesOf(own);
            ASSERT_NE(curves, nullptr);
            // Crosstalk's curve 1 is the leak into the left input; the other results have the left
            // input at 0.
            const int leftCurve = row == kTestCT - 1 ? 1 : 0;
            EXPECT_TRUE(std::equal(curves->curves[leftCurve], curves->curves[leftCurve] + curves->pointCount,
                                   shown.curves->curves[0]));
        }
    }
}

TEST_P(OneInputResults, TheGraphOfAResultLeavesTheOpenInputsCurveOut)
{
    const Runs& runs = Run();
    testsupport::RecordingGraphWindows graphs;
    for (const int row : {kTestNoise - 1, kTestDR - 1, kTestTHD - 1, kTestIMD - 1, kTestFR - 1, kTestCT - 1,
                          kTestImdSwept - 1}) {
        SCOPED_TRACE(row);
        // Emptied for each result, so the single record expected after saving can only be this
        // result's graph.
        graphs.records.clear();
        runs.oneInput[static_cast<std::size_t>(row)]->SaveGraphPng((files.path() / "g.png").string().c_str());
        ASSERT_EQ(graphs.records.size(), 1u);
        const testsupport::GraphRecord& drawn = *graphs.records[0];
        const TestData& own = *runs.oneInput[static_cast<std::size_t>(row)];
        if (drawn.spectrum) {
            const SpectrumData* rows = SpectrumOf(own);
            ASSERT_NE(rows, nullptr);
            // The drawn data still has both rows; the open input's is set to -400 at every bin
            // instead of being removed, so the left input keeps its index. The result's own data
            // is untouched and serves as the reference below.
            for (int k = 0; k < drawn.spectrum->binCount; ++k)
                ASSERT_EQ(drawn.spectrum->rows[1][k], -400.0f) << k;
            EXPECT_TRUE(std::equal(rows->rows[0], rows->rows[0] + rows->binCount, drawn.spectrum->rows[0]));
        } else {
            ASSERT_NE(drawn.curves, nullptr);
            const FRData* curves = CurvesOf(own);
            ASSERT_NE(curves, nullptr);
            // Crosstalk's curve 0 leaks from the left into the right input.
            const int openCurve = row == kTestCT - 1 ? 0 : 1;
            for (int k = 0; k < drawn.curves->pointCount; ++k)
                ASSERT_EQ(drawn.curves->curves[openCurve][k], -400.0f) << k;
            // 1 - openCurve is the live curve: 1 for crosstalk, 0 for the others.
            EXPECT_TRUE(std::equal(curves->curves[1 - openCurve], curves->curves[1 - openCurve] + curves->pointCount,
                                   drawn.curves->curves[1 - openCurve]));
        }
    }
}

TEST_P(OneInputResults, TheDetailsLeaveTheOpenInputsValuesOut)
{
    const Runs& runs = Run();
    std::vector<StatisticsTexts> shown;
    // The opener stands in for the real window and stores the texts. It refers to the local
    // vector, so it is reset at the end of the test, before the vector goes.
    SetStatisticsWindowOpener([&shown](CWnd*, const StatisticsTexts& texts) { shown.push_back(texts); });
    // Describes how a result's fields are laid out: all values of the first column, then all of
    // the second, with perColumn values in each.
    struct Row {
        int row;
        int perColumn;
        int openColumn;  // crosstalk's first column leaks into the right input
    };
    for (const Row r : {Row{kTestNoise - 1, 4, 1}, Row{kTestDR - 1, 3, 1}, Row{kTestTHD - 1, 3, 1},
                        Row{kTestIMD - 1, 2, 1}, Row{kTestCT - 1, 3, 0}, Row{kTestImdSwept - 1, 3, 1}}) {
        SCOPED_TRACE(r.row);
        shown.clear();
        // The one-input result is shown first, so shown[0] is the tested text and shown[1] the
        // reference.
        runs.oneInput[static_cast<std::size_t>(r.row)]->Show(nullptr, true, false);
        runs.expected[static_cast<std::size_t>(r.row)]->Show(nullptr, true, false);
        ASSERT_EQ(shown.size(), 2u);
        for (int i = 0; i < r.perColumn; ++i) {
            // Noise has 4 values per column and open column 1, so fields 4 to 7 must be N/A and 0
            // to 3 must match. For crosstalk, with 3 values and open column 0, fields 0 to 2 are
            // N/A and 3 to 5 match.
            const auto open = static_cast<std::size_t>(r.openColumn * r.perColumn + i);
            const auto live = static_cast<std::size_t>((1 - r.openColumn) * r.perColumn + i);
            EXPECT_EQ(shown[0].fields[open], "N/A");
            EXPECT_EQ(shown[0].fields[live], shown[1].fields[live]);
        }
    }
    ResetStatisticsWindowOpener();
}

TEST_P(OneInputResults, AResultsFileKeepsWhichInputRecordedNothing)
{
    const Runs& runs = Run();
    // The second pass is the control: a run with both inputs connected must be stored with no mark
    // at all.
    for (const bool oneInput : {true, false}) {
        SCOPED_TRACE(oneInput ? "one input" : "both inputs");
        const ResultArray& saved = oneInput ? runs.oneInput : runs.bothInputs;
        std::array<TestData*, kResultCount> pointers{};
        for (std::size_t row = 0; row < kResultCount; ++row)
            pointers[row] = saved[row].get();
        const std::string path = (files.path() / (oneInput ? "one.sav" : "both.sav")).string();
        ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Microphone"), pointers, SlotParams{}), 1);
        ResultArray read;
        SlotParams params{};
        ASSERT_TRUE(ReadSavFile(path.c_str(), read, params, false));
        for (std::size_t row = 0; row + 1 < kResultCount; ++row) {
            SCOPED_TRACE(row);
            ASSERT_NE(read[row], nullptr);
            EXPECT_EQ(read[row]->inputsWithoutSignal, saved[row]->inputsWithoutSignal);
            EXPECT_EQ(Summary(*read[row]), Summary(oneInput ? *runs.expected[row] : *saved[row]));

            // The block differs from the two-input one only in the word readers have always
            // skipped, so any version reads its figures.
            std::unique_ptr<TestData> unmarked = CopyResult(*saved[row]);
            // A copy that differs from the saved result in the mark alone, so any byte that
            // differs between the two blocks is due to the mark.
            unmarked->inputsWithoutSignal = 0;
            const ResultBlob marked = saved[row]->Serialize();
            const std::int32_t markedSize = saved[row]->size;
            const ResultBlob plain = unmarked->Serialize();
            ASSERT_EQ(markedSize, unmarked->size);
            std::vector<std::size_t> differing;
            for (std::size_t i = 0; i < static_cast<std::size_t>(markedSize); ++i)
                if (marked[i] != plain[i])
                    differing.push_back(i);
            if (!oneInput) {
                EXPECT_TRUE(differing.empty());
            } else {
                ASSERT_FALSE(differing.empty());
                // Rounds the first differing offset down to the start of its four-byte word: 70
                // would give 68, and the last difference could then be at 71 at most. Not all four
                // bytes need differ, since one byte of the stored value is zero in both blocks.
                const std::size_t word = differing.front() / 4 * 4;
                EXPECT_LE(differing.back(), word + 3);
                std::uint32_t value = 0;
                std::memcpy(&value, &marked[word], 4);
                EXPECT_EQ(value, 0x4E490002u);
                std::uint32_t before = 0;
                std::memcpy(&before, &plain[word], 4);
                EXPECT_EQ(before, 0u);
            }
        }
    }
}

// Every test runs once per rate, with At44100 or At96000 at the end of its name. GoogleTest allows
// only letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(Rates, OneInputResults, ::testing::Values(44100, 96000),
                         [](const ::testing::TestParamInfo<int>& p) { return "At" + std::to_string(p.param); });

}  // namespace
