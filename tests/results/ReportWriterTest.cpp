// The HTML report writers byte for byte where the bytes are fixed, and their rules on small
// hand-made results: ratings, rounding, missing values, path and name handling.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "core/Transform.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "results/HtmlReport.h"
#include "results/ReportTable.h"
#include "results/ReportTexts.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestSupport.h"

namespace {

// Records the graph requests and answers with a fixed size; writes no file.
class FakeGraphs final : public ReportGraphExporter {
public:
    // Both kinds of request go into one list of paths, in the order they are made. The size is
    // nonzero, so an image of 0 by 0 in a report shows that no exporter was asked for it.
    ImageSize Graph(TestData&, const std::string& path) override
    {
        paths.push_back(path);
        return {640, 480};
    }
    // Answers with a size other than that of Graph, so the width and height in the page tell which
    // of the two methods a report writer called. The count is taken from the results handed in,
    // which can be fewer than the compared slots when a slot has no result for the test.
    ImageSize Comparison(const std::vector<TestData*>& results, const std::vector<std::string>&,
                         const std::string& path) override
    {
        paths.push_back(path);
        counts.push_back(static_cast<int>(results.size()));
        return {320, 240};
    }
    std::vector<std::string> paths;
    // One entry for each Comparison call, the number of results it was given. Graph adds nothing
    // here, so a comparison that went through Graph would leave this list too short.
    std::vector<int> counts;
};

// Runs the report writers against a recording exporter. Single and Compare return the page as a
// string, and the tests compare its bytes or take it apart into tables and images. Google Test
// builds a new fixture for each test, so the folder and the recorded requests start empty.
class ReportWriterTest : public ::testing::Test {
protected:
    // Some expected bytes, such as "40 Hz to 15 kHz" and the "ON" of the filter row, depend on
    // process-wide options that the tests do not set themselves, so the built-in values must be in
    // place first.
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetLanguages();
    }
    // The options outlive the fixture. A test that changes them, as the template test does with
    // FR_LF and FR_HF, must not pass the change on to the next one.
    void TearDown() override { g_options.Reset(); }

    // The third argument pairs the graph folder's path on disk with the name that the page uses
    // for it. The image links are built from the name alone, so the expected bytes do not depend
    // on where the temporary folder lies.
    std::string Single(const ResultSlot& slot, const ReportOptions& options)
    {
        CTransform progress;
        return WriteSlotReport(slot, options, {dir.file("r"), "r"}, graphs, progress);
    }
    // Gives each slot its position in the list as its number, so two slots get 0 and 1. The
    // pointers may repeat, since the writer takes the slots as const.
    std::string Compare(const std::vector<const ResultSlot*>& list, const ReportOptions& options)
    {
        CTransform progress;
        std::vector<int> numbers(list.size());
        for (std::size_t i = 0; i < numbers.size(); ++i)
            numbers[i] = static_cast<int>(i);
        return WriteComparisonReportHtml(list, numbers, options, {dir.file("c"), "c"}, graphs, progress);
    }

    // Neither "r" nor "c" is created beforehand. The test of the failing graph folder uses this
    // and puts plain files at those two paths.
    testsupport::TempDir dir;
    FakeGraphs graphs;
};

// One row of a table as WriteHtmlTable writes it.
std::string Row(const char* colour, std::initializer_list<std::string> cells)
{
    // An empty colour leaves the bgcolor attribute out. The pointer must not be null, since its
    // first character is read without a check.
    std::string s = std::string("<tr") + (colour[0] ? std::string(" bgcolor=#") + colour : "") + ">\r\n";
    // Each cell brings the ">" that ends its opening tag: ">ON" becomes "<td>ON</td>". A cell
    // given without it would give a broken tag.
    for (const std::string& c : cells)
        s += "\t<td" + c + "</td>\r\n";
    return s + "</tr>\r\n";
}

// The opening tag for the header table, 600 wide. The 2 x 2 case passes a width of 400 and spells
// out its own tag, which shows that the number comes from the argument.
const char* const kTableOpen600 =
    "<table width=\"600\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\">\r\n";

// make runs in the loop at the end of the test, not when the array is built. The lambdas capture
// by reference, so the slot, options and table must stay alive and unchanged until then.
struct BytesCase {
    const char* name;
    std::function<std::string()> make;
    std::string expected;
};

TEST_F(ReportWriterTest, FixedBytes)
{
    // With no result in the slot, the page still has its head lines and the header table, which
    // come from the options and the slot's parameters.
    ResultSlot empty;
    ReportOptions english;
    // The title keeps the field whole, while the header table splits it at the "]": the interface
    // is "ALSA" and the device is " Card" with its leading space, hence the cell "> Card" below.
    english.deviceName = "[ALSA] Card";
    english.samplingMode = "24-bit, 48 kHz";
    english.conditions = "Loop";
    SlotParams params{};
    // Channel 0 gets 1 and channel 1 stays 0 from the value initialisation, which the polarity row
    // must show as "inverted/correct".
    params.polarity[0] = 1;
    // -0.25 is held exactly in a float and lies halfway between -0.3 and -0.2. The expected text
    // is "-0.2", so a change in the rounding of halves shows up here.
    params.levelChange[0] = -0.25f;
    params.levelChange[1] = 1.3f;
    empty.params = params;

    // Spelled out whole, with the line ends as CR LF, so that a single changed byte fails the
    // test. The device field appears three times: in the title, the keywords and the description.
    const std::string head =
        "<!DOCTYPE html>\r\n"
        "<html>\r\n"
        "<head><title>Corvatone Audio Analyzer test : [ALSA] Card</title>\r\n"
        "<style type=\"text/css\"> H1 { TEXT-ALIGN: center } H2 { FONT-SIZE: 14pt } H3 {FONT-FAMILY: Verdana,Arial; "
        "FONT-SIZE: 14pt; TEXT-ALIGN: center} H4 { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 12pt ; TEXT-ALIGN: center } "
        "BODY { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } TD { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } "
        "</style>\r\n"
        "<META NAME=\"Keywords\" CONTENT=\"Corvatone Audio Analyzer test : [ALSA] Card\">\r\n"
        "<META NAME=\"Description\" CONTENT=\"Corvatone Audio Analyzer test : [ALSA] Card\">\r\n"
        "<meta http-equiv=\"Content-Language\" content=\"en\">\r\n"
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\" />\r\n"
        "</head>\r\n"
        "<body>\r\n"
        "<div align=\"center\">\r\n"
        "<h3>Corvatone Audio Analyzer test report</h3>\r\n";
    // Rows with an even index are EAEAEA and those with an odd index F0F0F0. The two blank rows
    // have no colour but still count: they are rows 5 and 6, so the filter row is row 7 and gets
    // F0F0F0.
    const std::string headerTable =
        std::string(kTableOpen600) + Row("EAEAEA", {">Testing device", "> Card"}) +
        Row("F0F0F0", {">Sampling mode", ">24-bit, 48 kHz"}) + Row("EAEAEA", {">Interface", ">ALSA"}) +
        Row("F0F0F0", {">Testing chain", ">Loop"}) + Row("EAEAEA", {">QUON Version", ">6.4.1"}) +
        Row("", {">&nbsp;", ">&nbsp;"}) + Row("", {">&nbsp;", ">&nbsp;"}) +
        Row("F0F0F0", {">20 Hz - 20 kHz filter", ">ON"}) + Row("EAEAEA", {">Normalize amplitude", ">ON"}) +
        Row("F0F0F0", {">Level change", ">-0.2 dB / 1.3 dB"}) + Row("EAEAEA", {">Mono mode", ">OFF"}) +
        Row("F0F0F0", {">Calibration signal, Hz", ">1000"}) +
        Row("EAEAEA", {">Polarity ", ">inverted/correct"}) + "</table>\r\n<br><br><br>\r\n";

    // The table is filled beyond 2 x 2 on purpose. The writer must go by the row and column counts
    // it is given, not by which cells hold text.
    ReportTable table;
    // Only row 0 gets a colour, so the tag of row 1 must come out without a bgcolor attribute.
    table.Row(0).backgroundColour = 0xEAEAEA;
    // No alignment means no div around the text, and the 1 puts the text in strong tags.
    table.Cell(0, 0) = {kAlignNone, 1, "a"};
    // An empty text must come out as a non-breaking space, still inside the div that its alignment
    // asks for.
    table.Cell(0, 1) = {kAlignCentre, 0, ""};
    // The text is already escaped. The writer copies it as it is; escaping it again would give
    // "x&amp;lt;".
    table.Cell(1, 0) = {kAlignLeft, 0, "x&lt;"};
    table.Cell(1, 1) = {kAlignRight, 1, "y"};
    table.Cell(1, 2) = {kAlignRight, 1, "not written"};
    table.Cell(2, 0) = {kAlignRight, 1, "not written"};

    const BytesCase cases[] = {
        {"colour digits", [] { std::string s = "#"; AppendHexColor(s, 0xEAEAEA); AppendHexColor(s, 0xFF00000A);
                               // The digits come from the low 24 bits, always six of them:
                               // 0xFF00000A loses its top byte and keeps its leading zeros as
                               // 00000A. Both calls append to the string and leave what is in it.
                               return s; }, "#EAEAEA00000A"},
        {"2 x 2 table with every alignment, bold and colour",
         [&] { std::string s; WriteHtmlTable(s, table, 2, 2, 400); return s; },
         "<table width=\"400\" align=\"center\" border=\"0\" cellspacing=\"0\" cellpadding=\"3\">\r\n"
         "<tr bgcolor=#EAEAEA>\r\n"
         "\t<td><strong>a</strong></td>\r\n"
         "\t<td><div align=\"center\">&nbsp;</div></td>\r\n"
         "</tr>\r\n"
         "<tr>\r\n"
         "\t<td><div align=\"left\">x&lt;</div></td>\r\n"
         "\t<td><div align=\"right\"><strong>y</strong></div></td>\r\n"
         "</tr>\r\n"
         "</table>\r\n"},
        {"head lines and header table", [&] { return Single(empty, english).substr(0, head.size() + headerTable.size()); },
         head + headerTable},
    };
    // The page case compares only as many bytes as the two expected parts hold together, so what
    // follows the header table is not checked here.
    for (const BytesCase& c : cases)
        EXPECT_EQ(c.make(), c.expected) << c.name;
}

// Makes two reports for each level: one from a slot with three rated results, then one from the
// same slot with the dynamic range added. The first shows the level's text and rating, the second
// the general rating and the crosstalk table.
TEST_F(ReportWriterTest, SummaryRatingsAndRounding)
{
    auto thd = std::make_unique<TestDataTHD>();
    auto ct = std::make_unique<TestDataCT>();
    auto noise = std::make_unique<TestDataNoise>();
    auto dr = std::make_unique<TestDataDR>();
    // The values are pairs of channels for 100, 1000 and 10000 Hz. Halves go up, not away from
    // zero: -80.5 gives -80, -79.5 gives -79 and -12.5 gives -12. The -0.5 must show as "0",
    // without a minus sign.
    ct->crosstalkDb = {-80.3f, -80.5f, -79.5f, -0.5f, 12.49f, -12.5f};
    // The stored ratings stay the same in every case. The rating beside THD + Noise follows the
    // level instead, so it can read "Poor" while the general rating is still the mean of 1, 2, 2
    // and 2.
    thd->rating = 1;
    ct->rating = 2;
    noise->rating = 2;
    dr->rating = 2;
    // The shown level is the percentage as a ratio in dB: 0.1 % is 0.001, and 20 times its decimal
    // logarithm is -60.0. Zero has no logarithm, so both the level and the rating become "N/A".
    struct Case {
        float percent;
        const char* shown;
        const char* rating;
    };
    const Case cases[] = {
        {0.1f, "-60.0", "Poor"},        // -60 dB: above -65
        {0.01f, "-80.0", "Good"},       // exactly -80 is not above -80
        {1.0f, "-40.0", "Very poor"},
        {0.001f, "-100.0", "Excellent"},
        {0.0f, "N/A", "N/A"},           // no level to show
    };
    for (const Case& c : cases) {
        // Both channels get the same figure, so the level shown does not depend on how the two are
        // combined.
        thd->thdNoiseWeightedPercent = {c.percent, c.percent};
        ResultSlot slot;
        ResultArray results;
        // Test numbers start at 1 and the array at 0, hence the minus one. Copies are stored
        // because the array owns its results and the originals are needed for the next case.
        results[kTestTHD - 1] = std::make_unique<TestDataTHD>(*thd);
        results[kTestCT - 1] = std::make_unique<TestDataCT>(*ct);
        results[kTestNoise - 1] = std::make_unique<TestDataNoise>(*noise);
        reporttest::FillSlot(slot, results, "s");
        const std::vector<reporttest::Table> three = reporttest::Tables(Single(slot, {}));
        // The header table, the summary and one table for each of the three results. The check
        // stops the test before the indexing below could run past the end.
        ASSERT_EQ(three.size(), 5u);
        EXPECT_EQ(three[1][4], (std::vector<std::string>{"THD + Noise, dB (A)", c.shown, c.rating})) << c.percent;
        // Three rated results: no general rating.
        EXPECT_EQ(three[1][8], (std::vector<std::string>{"General performance", "&nbsp;", "N/A"}));

        // The array still holds the first three results, so filling the slot again gives four.
        // That is enough for a general rating.
        results[kTestDR - 1] = std::make_unique<TestDataDR>(*dr);
        reporttest::FillSlot(slot, results, "s");
        const std::vector<reporttest::Table> four = reporttest::Tables(Single(slot, {}));
        // Ratings 1, 2, 2, 2: mean 1.75 gives "Good".
        EXPECT_EQ(four[1][8][2], "Good");
        // Crosstalk rounded to whole numbers, halves upward.
        const reporttest::Table& crosstalk = four.back();
        // One heading row and one row for each of the three frequencies.
        ASSERT_EQ(crosstalk.size(), 4u);
        EXPECT_EQ(crosstalk[1], (std::vector<std::string>{"Crosstalk at 100 Hz, dB", "-80", "-80"}));
        EXPECT_EQ(crosstalk[2], (std::vector<std::string>{"Crosstalk at 1000 Hz, dB", "-79", "0"}));
        EXPECT_EQ(crosstalk[3], (std::vector<std::string>{"Crosstalk at 10000 Hz, dB", "12", "-12"}));
    }
}

TEST_F(ReportWriterTest, TemplatesFoldersAndDeviceField)
{
    g_options.FR_LF = 40;
    g_options.FR_HF = 15999;
    // The first argument of ReportText picks the language, 0 for English and 1 for Russian. The
    // numbers replace the "%d" marks from left to right.
    EXPECT_EQ(FillWholeNumbers(ReportText(0, 25), {40, 15}), "Frequency response (from 40 Hz to 15 kHz), dB");
    // The percent sign at the end of this text belongs to the wording and must survive the
    // filling.
    EXPECT_EQ(FillWholeNumbers(ReportText(1, 60), {5000}), "Интермодуляционные искажения + шум на 5000 Гц, %");
    EXPECT_EQ(FillWholeNumbers(ReportText(0, 60), {5000}), "IMD + Noise at 5000 Hz, %");
    // Only "%d" is a mark. "%%" is not shortened to one sign as printf would do, "%s" stays, and
    // the second "%d" stays because there is no number left for it.
    EXPECT_EQ(FillWholeNumbers("%d%% %s %d", {1}), "1%% %s %d");

    // An interface needs a "[" at the start, while the device is what follows the "]". The two are
    // judged apart: "[JACK" has no "]", so it gives the interface "JACK" and the whole field as
    // device, and "A]B" gives no interface and the device "B".
    struct Split {
        const char* field;
        const char* interface;
        const char* device;
    };
    for (const Split& c : {Split{"[MME] Speakers", "MME", " Speakers"}, Split{"Speakers", "", "Speakers"},
                           Split{"[JACK", "JACK", "[JACK"}, Split{"A]B", "", "B"}, Split{"", "", ""}}) {
        // Declared inside the loop, so a name left by the previous field cannot hide one that was
        // not written.
        std::string interface, device;
        reportdetail::SplitDeviceField(c.field, interface, device);
        EXPECT_EQ(interface, c.interface) << c.field;
        EXPECT_EQ(device, c.device) << c.field;
    }

    struct Folder {
        const char* report;
        const char* path;
        const char* name;
    };
    // The folder is the report's path without its last extension: "b.c.shtml" gives "b.c". A dot
    // in a parent folder, as in "u.v", is no extension. Where nothing can be cut, "_files" is
    // added, since a folder cannot have the same path as the report file itself.
    const Folder folders[] = {
        {"/home/u/r.htm", "/home/u/r", "r"},
        {"/home/u.v/report", "/home/u.v/report_files", "report_files"},
        {"/a/b.c.shtml", "/a/b.c", "b.c"},
        {"/a/r.", "/a/r", "r"},
        {"/a/.hidden.htm", "/a/.hidden", ".hidden"},
        // A backslash is part of the name, not a separator.
        {"C:\\x\\y.html", "C:\\x\\y", "C:\\x\\y"},
        {"/a/x\\b.htm", "/a/x\\b", "x\\b"},
        // Dots only before the extension: never the folder itself or the one above it.
        {"/a/.htm", "/a/.htm_files", ".htm_files"},
        {"/a/..htm", "/a/..htm_files", "..htm_files"},
        {"/a/...htm", "/a/...htm_files", "...htm_files"},
        {"/a/...", "/a/..._files", "..._files"},
        {"r.htm", "r", "r"},
    };
    for (const Folder& c : folders) {
        const ReportGraphFolder f = GraphFolderOf(c.report);
        EXPECT_EQ(f.path, c.path) << c.report;
        EXPECT_EQ(f.name, c.name) << c.report;
    }
    EXPECT_EQ(ImageSource("x\\b", "fr.png"), "x%5Cb/fr.png");
    // In a link a raw "?" would start the query and "#" the fragment, and "%" would be read as the
    // start of an escape, so all three are written as codes.
    EXPECT_EQ(ImageSource("50% ?#", "fr.png"), "50%25%20%3F%23/fr.png");
    EXPECT_EQ(ImageSource("My report #1 & \"q\"", "fr.png"), "My%20report%20%231%20%26%20%22q%22/fr.png");
    // Escaping works on UTF-8 bytes, not on characters: each Cyrillic letter takes two bytes and
    // so two codes, as in %D0%9E for the first one.
    EXPECT_EQ(ImageSource("Отчёт", "fr.png"), "%D0%9E%D1%82%D1%87%D1%91%D1%82/fr.png");
    // Quotes are escaped too, because user text also goes into quoted attributes such as CONTENT
    // in the page head.
    EXPECT_EQ(EscapeHtml("<b>A&B</b> \"x\""), "&lt;b&gt;A&amp;B&lt;/b&gt; &quot;x&quot;");
}

TEST_F(ReportWriterTest, UserTextIsEscapedAndLevelChangeMayBeMissing)
{
    ResultSlot slot;
    // One channel at -400 dB is enough to make the whole level cell the missing-value text, which
    // in Russian is the dash "&#151;" and not "N/A".
    slot.params.levelChange[1] = -400.0f;
    ReportOptions options;
    options.language = 1;
    // Markup stands both inside and after the brackets, so the interface and the device must each
    // come out escaped, and the whole field again in the title.
    options.deviceName = "[<ALSA>] \"Card\" & <b>Co</b>";
    options.samplingMode = "a<b";
    options.conditions = "c&d";
    const std::string html = Single(slot, options);
    // The report's own bold text uses strong tags, so a raw "<b>" in the page could only have come
    // from the user's text.
    EXPECT_EQ(html.find("<b>"), std::string::npos);
    EXPECT_NE(html.find("<title>Corvatone Audio Analyzer тест : [&lt;ALSA&gt;] &quot;Card&quot; &amp; "
                        "&lt;b&gt;Co&lt;/b&gt;</title>"),
              std::string::npos);
    const std::vector<reporttest::Table> tables = reporttest::Tables(html);
    // With no results there are just the header table and the summary.
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0][0][1], " &quot;Card&quot; &amp; &lt;b&gt;Co&lt;/b&gt;");
    EXPECT_EQ(tables[0][1][1], "a&lt;b");
    EXPECT_EQ(tables[0][2][1], "&lt;ALSA&gt;");
    EXPECT_EQ(tables[0][3][1], "c&amp;d");
    EXPECT_EQ(tables[0][9][1], "&#151;");
    EXPECT_EQ(tables[0][12][1], "правильная/правильная");
    // No result at all: every summary cell is the missing-value text, and no graph was asked for.
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(tables[1][static_cast<std::size_t>(row)][1], "&#151;");
    EXPECT_TRUE(graphs.paths.empty());
}

TEST_F(ReportWriterTest, GraphFolderThatCannotBeMadeIsToldOnceAndTheReportStillWritten)
{
    testsupport::CapturedMessages messages;
    // The temporary stream writes and closes its file within the statement. A plain file now has
    // the path of the graph folder, so the folder cannot be created.
    std::ofstream(dir.file("r")) << "a file where the graph folder should be";
    std::ofstream(dir.file("c")) << "the same for the comparison";
    ResultSlot slot;
    ResultArray results;
    // The two results hold no curves. They only have to be there, so that the report asks for one
    // image each.
    results[kTestFR - 1] = std::make_unique<TestDataFR>();
    results[kTestIMD - 1] = std::make_unique<TestDataIMD>();
    reporttest::FillSlot(slot, results, "s");

    const std::string single = Single(slot, {});
    // Two images are wanted but the failure is told once, since it concerns the folder and not the
    // single graph. The comparison below has its own folder and adds one message of its own.
    ASSERT_EQ(messages.all.size(), 1u);
    EXPECT_EQ(messages.all[0].text, "E328");
    const std::string compared = Compare({&slot, &slot}, {});
    EXPECT_EQ(messages.all.size(), 2u);
    // Without a folder the exporter is not called at all. The pages keep both image tags, with
    // width and height 0.
    EXPECT_TRUE(graphs.paths.empty());
    for (const std::string* html : {&single, &compared}) {
        const auto images = reporttest::Images(*html);
        ASSERT_EQ(images.size(), 2u);
        for (const auto& image : images)
            EXPECT_EQ(std::make_pair(image.width, image.height), std::make_pair(0, 0));
    }
}

TEST_F(ReportWriterTest, ComparisonBytesAroundTheSummaryTable)
{
    ResultSlot a, b;
    ResultArray results;
    results[kTestFR - 1] = std::make_unique<TestDataFR>();
    // The name holds markup, which must come out escaped both in the heading and in the summary's
    // column title.
    reporttest::FillSlot(a, results, "A<1>");
    reporttest::FillSlot(b, ResultArray{}, "B");
    // The text is set on the slot's result after the filling, since it is the slot that the report
    // reads. B has no response, so its cell must be "N/A".
    a.Result(kTestFR - 1)->SetSummary("+0.1, -0.2");
    ReportOptions options;
    options.style = 1;
    options.conditions = "Loop";
    options.samplingMode = "16-bit, 44 kHz";
    const std::string html = Compare({&a, &b}, options);
    // Covers the page up to the last cell of the first summary row. The rows between this point
    // and the tail are left out of the comparison.
    const std::string expected =
        "<html>\r\n<head>\r\n<title>Corvatone Audio Analyzer test: comparison</title>"
        "<meta http-equiv=\"content-type\" content=\"text/html; charset=utf-8\" />\r\n<style type=\"text/css\"> H1 { "
        "TEXT-ALIGN: center } H2 { FONT-SIZE: 14pt } H3 { FONT-SIZE: 11pt } H4 { FONT-FAMILY: Verdana,Arial; "
        "FONT-SIZE: 10pt } BODY { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } TD { FONT-FAMILY: Verdana,Arial; "
        "FONT-SIZE: 10pt } </style>"
        "</head>\r\n<body>\r\n<h1 align=\"center\">A&lt;1&gt;<br>\r\nB<br>\r\n</h1>\r\n<h2 align=\"center\">"
        "Corvatone Audio Analyzer test</h2><br>\r\n<h4 align=\"center\">Testing chain: Loop<br>\r\n"
        "Sampling mode: 16-bit, 44 kHz<br><br>\r\n</h4><br><br><br>\r\n<h3 align=\"center\">Summary</h3>\r\n"
        "<table align=\"center\" width=\"600\" cellspacing=\"0\" cellpadding=\"3\" border=\"1\">\r\n"
        "<tr align=\"center\" bgcolor=#C0C0C0>\r\n<td><strong>Test</strong></td><td><strong>A&lt;1&gt;</strong></td>"
        "<td><strong>B</strong>"
        "</td></tr>\r\n<tr align=\"center\">\r\n<td bgcolor=#C0C0C0 align=\"left\"><strong>"
        "Frequency response (from 40 Hz to 15 kHz), dB:</strong></td>\r\n<td>+0.1, -0.2</td><td>N/A";
    EXPECT_EQ(html.substr(0, expected.size()), expected);
    // The link uses "c", the folder name passed by Compare, and the 320 by 240 is the answer of
    // FakeGraphs::Comparison.
    const std::string tail =
        "</td></tr>\r\n</table>\r\n<br><br><br><h3 align=\"center\">Frequency response</h3>\r\n"
        "<p align=\"center\"><img src=\"c/fr.png\" alt=\"Spectrum graph\" width=\"320\" height=\"240\">\r\n"
        "</p><p><br><h3 align=\"center\"></h3>\r\n<br><p><center><font size=1>"
        "This report was generated by Corvatone Audio Analyzer 6.0</font></center></p>\r\n\r\n</body>\r\n</html>\r\n";
    // The sizes are unsigned: with a page shorter than the tail, the subtraction below would wrap
    // to a huge start position.
    ASSERT_GE(html.size(), tail.size());
    EXPECT_EQ(html.substr(html.size() - tail.size()), tail);
    // One comparison graph was asked for, with one result, as only the first slot holds a
    // response.
    EXPECT_EQ(graphs.counts, std::vector<int>{1});
}

}  // namespace
