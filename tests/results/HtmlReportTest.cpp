// HTML reports of results measured by the real tests through the simulated device, read back:
// the summary and value tables hold the results' figures in their formats, every graph line
// points at a PNG of its stated size, missing tests and awkward names come out right.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <regex>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/slots/ResultCopy.h"
#include "results/HtmlReport.h"
#include "results/ReportTable.h"
#include "results/ReportTexts.h"
#include "results/SpectrumWindow.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/results/ResultsWindowSupport.h"
#include "tests/support/RecordingGraphWindow.h"
#include "tests/support/TestSupport.h"

using reporttest::Table;

namespace {

// The expected mode text "24-bit, 48 kHz" in the tests below follows from this rate, so a change
// here has to be carried over to those strings.
constexpr int kRate = 48000;

// The report tests' device, its right channel 0.5 dB quieter so that left and right differ.
testsupport::DeviceImpairment Device(double harmonic, double noise, double leak, double peakDb)
{
    // The four figures go through to the shared test device unchanged and only the right gain is
    // altered. With equal channels a report that swapped left and right would still pass the
    // comparisons below.
    testsupport::DeviceImpairment d = reporttest::Device(kRate, harmonic, noise, leak, peakDb);
    d.right.gainDb = -0.5;
    return d;
}

struct Measured {
    ResultArray clean;  // a good device
    ResultArray rough;  // more distortion, noise and crosstalk, a peak in the response
};
// Owned by the suite: made in SetUpTestSuite, deleted in TearDownTestSuite, null outside that
// span. Tests share these results, so a test that wants other figures has to change a copy.
Measured* g_measured = nullptr;

void ResetProcessState()
{
    // The built-in values go in after the reset, so that measuring and reporting start from the
    // same options whatever an earlier test left behind.
    g_options.Reset();
    g_options.SetBuiltInValues();
}

// The length is bounded by the size of the array, so a summary that fills it without a terminating
// zero is still read only to its end.
std::string Summary(const TestData& r) { return std::string(r.summary, strnlen(r.summary, sizeof r.summary)); }

// The number in a cell; the cell must be written in the given format (a regular expression).
double Number(const std::string& cell, const char* format)
{
    // regex_match demands that the whole cell fits the format, so a stray unit or space fails. The
    // check is an EXPECT because an ASSERT cannot be used in a function that returns a value;
    // after a mismatch the caller still gets whatever strtod reads from the start of the cell.
    EXPECT_TRUE(std::regex_match(cell, std::regex(format))) << cell << " is not of the form " << format;
    return std::strtod(cell.c_str(), nullptr);
}

// A cell with two numbers "a, b".
std::pair<double, double> Pair(const std::string& cell)
{
    EXPECT_TRUE(std::regex_match(cell, std::regex(R"([+-]\d+\.\d\d, [+-]\d+\.\d\d)"))) << cell;
    // strtod stops at the comma, which gives the first number; the second starts two characters
    // further on, after the comma and the space. "-0.12, +0.34" gives -0.12 and 0.34.
    const std::size_t comma = cell.find(", ");
    return {std::strtod(cell.c_str(), nullptr), std::strtod(cell.c_str() + comma + 2, nullptr)};
}

// The sign is compulsory in these three formats: "+0.1" fits, "0.1" does not. Cells written
// without a plus sign get their own patterns where they are checked.
constexpr const char* kOneDecimal = R"([+-]\d+\.\d)";
constexpr const char* kTwoDecimals = R"([+-]\d+\.\d\d)";
constexpr const char* kFourDecimals = R"([+-]\d+\.\d{4})";

class HtmlReportTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // The options must hold their built-in values before the first measurement, because SetUp
        // has not run yet when the suite is set up.
        ResetProcessState();
        g_measured = new Measured;
        g_measured->clean = reporttest::MeasureEveryTest(kRate, Device(0.002, 1e-5, 1e-4, 0.0));
        // Compared with the clean device this one has ten times the distortion and noise, thirty
        // times the leak and a 3 dB peak, so the two sets of results can be told apart in a
        // comparison.
        g_measured->rough = reporttest::MeasureEveryTest(kRate, Device(0.02, 1e-4, 3e-3, 3.0));
    }
    static void TearDownTestSuite()
    {
        delete g_measured;
        g_measured = nullptr;
    }
    void SetUp() override
    {
        // Options and languages are process-wide, so they are put back before each test rather
        // than once per suite. English is loaded only after the language reset, which would
        // otherwise undo it.
        ResetProcessState();
        ResetLanguages();
        resultstest::LoadEnglish();
        InstallGraphWindows();
    }
    void TearDown() override
    {
        ResetGraphWindowFactory();
        ResetLanguages();
        g_options.Reset();
    }

    // Writes the report file as the results window does and returns its text.
    std::string WriteSingle(const ResultSlot& slot, const ReportOptions& options, const std::string& fileName)
    {
        // The graph folder is derived from the report's path, and the PNG files are written while
        // the HTML is being built. The HTML itself comes back as a string, which is saved here in
        // binary mode so that its \r\n line ends stay as they are.
        const std::string path = dir.file(fileName);
        CTransform progress;
        ResultGraphExporter graphs;
        const std::string html = WriteSlotReport(slot, options, GraphFolderOf(path), graphs, progress);
        std::ofstream(path, std::ios::binary) << html;
        return html;
    }
    std::string WriteComparison(const std::vector<const ResultSlot*>& list, const ReportOptions& options,
                                const std::string& fileName)
    {
        const std::string path = dir.file(fileName);
        CTransform progress;
        ResultGraphExporter graphs;
        // The slot numbers are simply the positions in the list, 0, 1, 2 and so on. The test with
        // slots of the same name calls the report function itself in order to pass numbers with
        // gaps.
        std::vector<int> numbers(list.size());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = static_cast<int>(i);
        const std::string html = WriteComparisonReportHtml(list, numbers, options, GraphFolderOf(path), graphs, progress);
        std::ofstream(path, std::ios::binary) << html;
        return html;
    }

    // Every image line names a PNG in the report's folder whose header gives the stated size.
    void ExpectImagesOnDisk(const std::string& html, std::size_t count)
    {
        // The ASSERTs here leave only this helper; the calling test runs on after a failure.
        const std::vector<reporttest::ImageLine> images = reporttest::Images(html);
        ASSERT_EQ(images.size(), count);
        for (const auto& image : images) {
            // The source is a percent-encoded relative URL, so it must be decoded before it can
            // serve as a file name: "Card%20report/fr.png" stands for a file in the folder "Card
            // report".
            const std::string file = (dir.path() / reporttest::DecodePercent(image.source)).string();
            ASSERT_TRUE(std::filesystem::exists(file)) << image.source;
            EXPECT_GT(image.width, 0);
            EXPECT_EQ(reporttest::PngSize(file), std::make_pair(image.width, image.height)) << image.source;
        }
    }

    testsupport::TempDir dir;
};

// The summary table against the results: their summaries and rating words, the THD + noise level
// and its rating from its bounds, the general rating from the mean of the nine rated tests.
void ExpectSummary(const Table& summary, const ResultSlot& slot, int language)
{
    // The rating words are consecutive entries of the report texts: rating 0 is entry 19 and
    // rating 5 is entry 24.
    const auto word = [&](int rating) { return std::string(ReportText(language, 19 + rating)); };
    const std::string missing = ReportText(language, 63);
    ASSERT_EQ(summary.size(), 9u);
    // The position in this array is the row of the summary table. The -1 keeps the place of the
    // THD + noise row, which has no result of its own and is checked separately below; the ninth
    // row, the general rating, is checked last.
    const int rows[] = {kTestFR, kTestNoise, kTestDR, kTestTHD, -1, kTestIMD, kTestCT, kTestImdSwept};
    for (std::size_t i = 0; i < 8; ++i) {
        if (rows[i] < 0)
            continue;
        // The kTest constants count from one and ResultSlot::Result from zero, hence the minus one
        // here and in the casts below.
        const TestData* r = slot.Result(rows[i] - 1);
        if (r == nullptr) {
            EXPECT_EQ(summary[i][1], missing) << i;
            EXPECT_EQ(summary[i][2], missing) << i;
        } else {
            EXPECT_EQ(summary[i][1], Summary(*r)) << i;
            EXPECT_EQ(summary[i][2], word(r->rating)) << i;
        }
    }
    if (const auto* thd = dynamic_cast<const TestDataTHD*>(slot.Result(kTestTHD - 1))) {
        // Dividing the sum of two percentages by 200 gives their mean as a plain ratio. With 0.02
        // % in both channels that is 0.04 / 200 = 0.0002, or about -74 dB, which lies above -80
        // and so rates 3.
        const double v = 20 * std::log10((double{thd->thdNoiseWeightedPercent[0]} + thd->thdNoiseWeightedPercent[1]) / 200);
        // The cell has one decimal, so rounding may move it by 0.05; the extra 0.001 absorbs
        // floating-point error. The other tolerances in this file are built the same way, half a
        // unit of the last printed digit plus a little.
        EXPECT_NEAR(Number(summary[4][1], kOneDecimal), v, 0.051);
        // The bounds are exclusive: a level of exactly -80 dB falls through to rating 2.
        const int rating = v > -45 ? 5 : v > -65 ? 4 : v > -80 ? 3 : v > -90 ? 2 : v > -95 ? 1 : 0;
        EXPECT_EQ(summary[4][2], word(rating));
    }
    // The mean runs over nine result rows although only seven tests are listed above, so a result
    // without a summary row of its own still affects the general rating.
    double sum = 0;
    int count = 0;
    for (int row = 0; row < 9; ++row)
        if (const TestData* r = slot.Result(row)) {
            sum += r->rating;
            ++count;
        }
    // Fewer than four results give no general rating. Adding 0.5 before floor rounds halves up:
    // ratings 4, 5, 4 and 5 have the mean 4.5 and give 5.
    EXPECT_EQ(summary[8][2], count < 4 ? missing : word(static_cast<int>(std::floor(sum / count + 0.5))));
}

// The value tables of the present tests, in their order, against the results' figures.
void ExpectValueTables(const std::vector<Table>& tables, const ResultSlot& slot, int language)
{
    // Tables 0 and 1 are the device description and the summary; the value tables start at index
    // 2.
    std::size_t next = 2;
    // Hands out the next value table and moves the cursor on, after checking its row count, header
    // included, and its two column headings. at() throws when the report has too few tables, which
    // ends the test instead of reading past the vector.
    const auto take = [&](std::size_t rows) -> const Table& {
        EXPECT_LT(next, tables.size());
        const Table& t = tables.at(next++);
        EXPECT_EQ(t.size(), rows);
        EXPECT_EQ(t.at(0), (std::vector<std::string>{"&nbsp;", ReportText(language, 38), ReportText(language, 39)}));
        return t;
    };
    // Column 0 holds the label, so the left value stands in column 1 and the right one in column
    // 2.
    const auto both = [](const Table& t, std::size_t row, const char* format, const auto& values, double tolerance) {
        EXPECT_NEAR(Number(t.at(row).at(1), format), values[0], tolerance) << row;
        EXPECT_NEAR(Number(t.at(row).at(2), format), values[1], tolerance) << row;
    };
    // A dynamic_cast of a null result gives null, so an absent test takes no table and the cursor
    // stays where it is. The order of these blocks is therefore the order in which the report must
    // write its tables.
    if (const auto* r = dynamic_cast<const TestDataFR*>(slot.Result(kTestFR - 1))) {
        const Table& t = take(3);
        EXPECT_EQ(t[2][0], FillWholeNumbers(ReportText(language, 36), {40, 15}));
        // Each cell holds the two ends of a spread, so the two rows and two channels give four
        // pairs. They are listed row by row, left before right, to match the order of the spreads
        // below.
        const std::pair<double, double> cells[] = {Pair(t[1][1]), Pair(t[1][2]), Pair(t[2][1]), Pair(t[2][2])};
        const ValueSpread spreads[] = {r->leftRange20k, r->rightRange20k, r->leftRangeBand, r->rightRangeBand};
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(cells[i].first, spreads[i][0], 0.0051);
            EXPECT_NEAR(cells[i].second, spreads[i][1], 0.0051);
        }
    }
    if (const auto* r = dynamic_cast<const TestDataNoise*>(slot.Result(kTestNoise - 1))) {
        const Table& t = take(5);
        both(t, 1, kOneDecimal, r->noiseDb, 0.051);
        both(t, 2, kOneDecimal, r->noiseWeightedDb, 0.051);
        both(t, 3, kOneDecimal, r->peakDb, 0.051);
        both(t, 4, kOneDecimal, r->dcPercent, 0.051);
    }
    if (const auto* r = dynamic_cast<const TestDataDR*>(slot.Result(kTestDR - 1))) {
        const Table& t = take(4);
        both(t, 1, kOneDecimal, r->drDb, 0.051);
        both(t, 2, kOneDecimal, r->drWeightedDb, 0.051);
        // This table prints the DC figure with two decimals, while the noise table prints its own
        // with one; hence the different format and the tighter tolerance.
        both(t, 3, kTwoDecimals, r->dcPercent, 0.0051);
    }
    if (const auto* r = dynamic_cast<const TestDataTHD*>(slot.Result(kTestTHD - 1))) {
        const Table& t = take(4);
        both(t, 1, kFourDecimals, r->thdPercent, 0.000051);
        both(t, 2, kFourDecimals, r->thdNoisePercent, 0.000051);
        both(t, 3, kFourDecimals, r->thdNoiseWeightedPercent, 0.000051);
    }
    if (const auto* r = dynamic_cast<const TestDataIMD*>(slot.Result(kTestIMD - 1))) {
        const Table& t = take(3);
        both(t, 1, kFourDecimals, r->imdPercent, 0.000051);
        both(t, 2, kFourDecimals, r->imdWeightedPercent, 0.000051);
    }
    if (const auto* r = dynamic_cast<const TestDataCT*>(slot.Result(kTestCT - 1))) {
        const Table& t = take(4);
        for (std::size_t k = 0; k < 3; ++k) {
            // The label is built from the current options, so they must still hold the values the
            // report was written with.
            EXPECT_EQ(t[k + 1][0], FillWholeNumbers(ReportText(language, 56), {static_cast<int>(g_options.CT_FREQ[k])}));
            // The six values lie in pairs by frequency, left then right: the right channel of the
            // third frequency is 2 * 2 + 1 = 5. The cells are whole numbers, so rounding may move
            // them by 0.5.
            for (std::size_t c = 0; c < 2; ++c)
                EXPECT_NEAR(Number(t[k + 1][c + 1], R"(-?\d+)"), r->crosstalkDb[2 * k + c], 0.5001);
        }
    }
    if (const auto* r = dynamic_cast<const TestDataImdSwept*>(slot.Result(kTestImdSwept - 1))) {
        const Table& t = take(4);
        for (std::size_t k = 0; k < 3; ++k)
            for (std::size_t c = 0; c < 2; ++c)
                EXPECT_NEAR(Number(t[k + 1][c + 1], R"(\d+\.\d{4})"), r->imdPercent[2 * k + c], 0.000051);
    }
    // The cursor must end exactly behind the last table, which catches a table written for a test
    // that the slot does not hold.
    EXPECT_EQ(next, tables.size());
}

TEST_F(HtmlReportTest, SingleSlotReportsHoldTheResultsInBothLanguagesAndStyles)
{
    ResultSlot slot;
    SlotParams params{};
    // The two channels get different level changes and polarities, so rows 9 and 12 of the
    // description table show whether left comes before right.
    params.levelChange[0] = -0.3f;
    params.levelChange[1] = 0.2f;
    params.polarity[1] = 1;
    reporttest::FillSlot(slot, g_measured->rough, "USB interface", params);
    for (const int language : {0, 1})
        for (const int style : {0, 1}) {
            SCOPED_TRACE(testing::Message() << "language " << language << ", style " << style);
            // The report splits this name at the bracket: "ALSA" moves to a row of its own and the
            // rest keeps its leading space, as the expected " USB interface" below shows.
            ReportOptions options{language, style, "[ALSA] USB interface", slot.samplingMode, "Loop-back", ""};
            const std::string name = "single " + std::to_string(language) + std::to_string(style) + ".htm";
            const std::string html = WriteSingle(slot, options, name);
            const std::vector<Table> tables = reporttest::Tables(html);
            // The description, the summary and seven value tables.
            ASSERT_EQ(tables.size(), 9u);
            EXPECT_EQ(tables[0][0][1], " USB interface");
            EXPECT_EQ(tables[0][1][1], "24-bit, 48 kHz");
            EXPECT_EQ(tables[0][2][1], "ALSA");
            EXPECT_EQ(tables[0][9][1], std::string("-0.3 ") + ReportText(language, 64) + " / 0.2 " + ReportText(language, 64));
            EXPECT_EQ(tables[0][12][1], std::string(ReportText(language, 14)) + "/" + ReportText(language, 15));
            ExpectSummary(tables[1], slot, language);
            ExpectValueTables(tables, slot, language);
            ExpectImagesOnDisk(html, 7);
        }
}

TEST_F(HtmlReportTest, MissingTestsAndAwkwardNames)
{
    ResultSlot slot;
    const std::string name = "<Карта> & \"Co\"";
    // Four results are just enough for a general rating. One of them, kTestFRS, brings no value
    // table, so three are expected beside the first two tables.
    reporttest::FillSlot(slot, g_measured->clean, {kTestFR, kTestTHD, kTestIMD, kTestFRS}, name);
    ReportOptions options{0, 1, "[JACK & <x>] " + name, slot.samplingMode, "a < b", ""};
    // The space, "#" and "&" also end up in the graph folder's name. An unencoded "#" would start
    // a URL fragment and cut the image path short, so the image check below depends on proper
    // encoding.
    const std::string html = WriteSingle(slot, options, "Отчёт #1 & co.htm");
    EXPECT_EQ(html.find("<Карта>"), std::string::npos);
    const std::vector<Table> tables = reporttest::Tables(html);
    ASSERT_EQ(tables.size(), 2u + 3u);
    EXPECT_EQ(tables[0][0][1], " &lt;Карта&gt; &amp; &quot;Co&quot;");
    EXPECT_EQ(tables[0][2][1], "JACK &amp; &lt;x&gt;");
    EXPECT_EQ(tables[0][3][1], "a &lt; b");
    ExpectSummary(tables[1], slot, 0);
    EXPECT_EQ(tables[1][1], (std::vector<std::string>{"Noise level, dB (A)", "N/A", "N/A"}));
    ExpectValueTables(tables, slot, 0);
    ExpectImagesOnDisk(html, 3);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "Отчёт #1 & co"));
}

// The frequencies a label names, in Hz: its whole numbers, in kHz where it says so.
std::vector<double> NamedFrequencies(const std::string& label)
{
    // One unit is applied to every number in the label, so "10 and 15 kHz" gives 10000 and 15000.
    // The pattern takes whole numbers only; a decimal such as "1.5" would be read as two
    // frequencies.
    const bool kHz = label.find("kHz") != std::string::npos || label.find("кГц") != std::string::npos;
    std::vector<double> hz;
    static const std::regex number(R"(\d+)");
    for (auto it = std::sregex_iterator(label.begin(), label.end(), number); it != std::sregex_iterator(); ++it)
        hz.push_back(std::stod(it->str()) * (kHz ? 1000.0 : 1.0));
    return hz;
}

// The summary row of the swept IMD test says what its figure is: the mean of the left and right
// values the same report's swept IMD table gives at the frequencies the row names. A headset whose
// IMD + noise is 0.33 % at 10 kHz and 117 % at 15 kHz (its tones there lie 50 dB down in its
// noise) reads a mean of 39 %, which the row must not give as the figure at 10 kHz.
TEST_F(HtmlReportTest, TheSweptImdRowIsTheMeanOfTheTableValuesAtTheFrequenciesItNames)
{
    ResultArray headset;
    // The result is copied before its figures are changed, because the measured one is shared with
    // the other tests.
    headset[kTestImdSwept - 1] = CopyResult(*g_measured->rough[kTestImdSwept - 1]);
    auto& r = dynamic_cast<TestDataImdSwept&>(*headset[kTestImdSwept - 1]);
    // Three frequencies with a left and a right value each. Their sum is 235.32, and a sixth of
    // that is the 39.220 that the summary must show once it has been refreshed.
    r.imdPercent = {0.32f, 0.34f, 0.33f, 0.33f, 117.0f, 117.0f};
    r.UpdateSummary();
    ASSERT_EQ(Summary(r), "39.220");
    const struct {
        const char* name;
        // Held by reference: both arrays outlive the loop and need not be copied.
        const ResultArray& results;
    } devices[] = {{"Headset", headset}, {"Rough card", g_measured->rough}};
    for (const auto& device : devices)
        for (const int language : {0, 1}) {
            SCOPED_TRACE(std::string(device.name) + (language == 0 ? " in English" : " in Russian"));
            ResultSlot slot;
            reporttest::FillSlot(slot, device.results, {kTestImdSwept}, device.name);
            const ReportOptions options{language, 1, device.name, "24-bit, 48 kHz", "Loop", ""};
            const std::vector<Table> tables =
                reporttest::Tables(WriteSingle(slot, options, std::string(device.name) + ".htm"));
            ASSERT_EQ(tables.size(), 3u);
            // Row 7 is the swept IMD row, the last one before the general rating. As this is the
            // only result in the slot, its value table follows directly as table 2.
            const std::vector<std::string>& row = tables[1][7];
            const Table& values = tables[2];
            ASSERT_EQ(values.size(), 4u);
            const std::vector<double> named = NamedFrequencies(row[0]);
            ASSERT_FALSE(named.empty()) << row[0];
            double sum = 0.0;
            int count = 0;
            for (const double hz : named)
                for (std::size_t k = 1; k < values.size(); ++k)
                    if (NamedFrequencies(values[k][0]) == std::vector<double>{hz}) {
                        sum += std::strtod(values[k][1].c_str(), nullptr) + std::strtod(values[k][2].c_str(), nullptr);
                        count += 2;
                    }
            // Every named frequency must match exactly one table row. This also fails if two rows
            // carry the same frequency, which would distort the mean.
            ASSERT_EQ(count, 2 * static_cast<int>(named.size())) << row[0] << " names a frequency the table lacks";
            // The summary has three decimals (four below 0.01), the table four.
            const double figure = std::strtod(row[1].c_str(), nullptr);
            // 5e-4 is half a unit of the summary's third decimal; 1e-4 leaves room for the
            // rounding of the four-decimal table values, at most 5e-5 each.
            EXPECT_NEAR(figure, sum / count, 5e-4 + 1e-4) << row[0] << ": " << row[1];
        }
}

// Slots of the same name are numbered as the slot choosers and the window's legends number them,
// in the title, the summary table and the graph legends; other names stay as they are.
TEST_F(HtmlReportTest, AComparisonNumbersSlotsOfTheSameName)
{
    ResultSlot a, b, c, other;
    for (ResultSlot* slot : {&a, &b, &c})
        reporttest::FillSlot(*slot, g_measured->clean, {kTestFR, kTestTHD}, "My device");
    reporttest::FillSlot(other, g_measured->rough, {kTestFR}, "Other");
    const std::vector<const ResultSlot*> list{&a, &other, &b, &c};
    // Runs parallel to the list and counts from zero, with gaps, so that a report numbering by
    // list position would fail. Number 3 must appear as "4:" and number 6 as "7:", while "Other"
    // gets no number because its name is unique.
    const std::vector<int> slotNumbers{0, 2, 3, 6};
    // The recorder takes the place of the graph windows installed by SetUp, so it must exist
    // before the report is written. It keeps the legend labels of each graph for the checks below.
    testsupport::RecordingGraphWindows windows;
    CTransform progress;
    ResultGraphExporter graphs;
    const std::string html = WriteComparisonReportHtml(list, slotNumbers, ReportOptions{}, GraphFolderOf(dir.file("c.htm")),
                                                       graphs, progress);
    const std::vector<std::string> labels{"1: My device", "Other", "4: My device", "7: My device"};
    const std::string title = html.substr(0, html.find("</h1>"));
    for (const std::string& label : labels)
        EXPECT_NE(title.find(label + "<br>"), std::string::npos) << label;
    const Table t = reporttest::Tables(html).at(0);
    EXPECT_EQ(t[0], (std::vector<std::string>{"Test", labels[0], labels[1], labels[2], labels[3]}));
    ASSERT_EQ(windows.records.size(), 2u);
    const auto& fr = windows.records[0]->labels;
    EXPECT_EQ(std::vector<std::string>(fr.begin(), fr.begin() + 4), labels);
    // The slot "Other" has no THD result, so the second graph skips it; the remaining labels must
    // keep their slot numbers and not be counted anew.
    const auto& thd = windows.records[1]->labels;
    EXPECT_EQ(std::vector<std::string>(thd.begin(), thd.begin() + 3),
              (std::vector<std::string>{labels[0], labels[2], labels[3]}));
    // The slots' own results keep their names.
    EXPECT_STREQ(a.Result(kTestFR - 1)->name, "My device");
}

TEST_F(HtmlReportTest, ComparisonsOfTwoAndThreeSlots)
{
    ResultSlot clean, rough, partial;
    reporttest::FillSlot(clean, g_measured->clean, "Clean & quiet");
    reporttest::FillSlot(rough, g_measured->rough, "Шумная <карта>");
    reporttest::FillSlot(partial, g_measured->clean, {kTestFR, kTestCT}, "Partial");

    struct Case {
        std::vector<const ResultSlot*> list;
        int language;
        int style;
        std::size_t graphs;
    };
    // The last case puts the partial slot first: six graphs are still expected, so their number
    // must not depend on what the first slot holds.
    const Case cases[] = {{{&clean, &rough}, 0, 1, 6}, {{&clean, &rough, &partial}, 1, 0, 6}, {{&partial, &clean}, 0, 0, 6}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n);
        // The comments and the loopback text hold markup characters too, since they reach the page
        // by a different path than the slot names.
        ReportOptions options{c.language, c.style, "", "24-bit, 48 kHz", "Loop & back", "Line <1>"};
        const std::string html = WriteComparison(c.list, options, "comparison " + std::to_string(n++) + ".htm");
        EXPECT_EQ(html.find("<карта>"), std::string::npos);
        EXPECT_NE(html.find("Loop &amp; back<br>"), std::string::npos);
        EXPECT_NE(html.find("<br><br>\r\nLine &lt;1&gt;</h4>"), std::string::npos);
        EXPECT_NE(html.find(c.style == 0 ? "<body bgcolor=#D6DBCA>" : "<body>\r\n"), std::string::npos);
        const std::vector<Table> tables = reporttest::Tables(html);
        ASSERT_EQ(tables.size(), 1u);
        const Table& t = tables[0];
        // A header and six tests. Unlike the single report, a comparison has no THD + noise row
        // and no general rating, so table row n + 1 is simply result row n.
        ASSERT_EQ(t.size(), 7u);
        ASSERT_EQ(t[0].size(), c.list.size() + 1);
        for (std::size_t s = 0; s < c.list.size(); ++s) {
            EXPECT_EQ(t[0][s + 1], EscapeHtml(c.list[s]->name));
            for (std::size_t row = 0; row < 6; ++row) {
                const TestData* r = c.list[s]->Result(static_cast<int>(row));
                // The partial slot also takes part in the case with language 1, so the literal
                // "N/A" is expected there as well.
                EXPECT_EQ(t[row + 1][s + 1], r != nullptr ? Summary(*r) : std::string("N/A")) << row;
            }
        }
        ExpectImagesOnDisk(html, c.graphs);
    }
}

}  // namespace
