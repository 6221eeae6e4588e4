// The HTML report of one slot: head, header table, summary table with ratings and one section
// per test with its graph and a table of left and right values.
#include "results/HtmlReport.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <system_error>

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
#include "engine/results/FigureText.h"
#include "engine/slots/ResultCopy.h"
#include "results/ReportTable.h"
#include "results/ReportTexts.h"

using reportdetail::Printf;

namespace reportdetail {

// Formats twice: the first pass only measures the text, the second writes it into a string of
// exactly that size. Each pass needs its own va_list, since the first one is used up by the
// measuring.
std::string Printf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    va_list again;
    va_copy(again, args);
    const int n = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    // vsnprintf returns a negative number on failure; that gives an empty string, as does a text
    // of length 0.
    std::string out(n > 0 ? static_cast<std::size_t>(n) : 0u, '\0');
    // The extra byte is for the terminating null, which falls on the string's own terminator: "42"
    // gives n = 2, a string of 2 characters and a limit of 3.
    if (n > 0)
        std::vsnprintf(out.data(), out.size() + 1, format, again);
    va_end(again);
    return out;
}

// "[USB] Card" gives the interface "USB" and the device " Card", with its leading space. Without a
// "]", "[USB" gives the interface "USB" and the whole field as the device; a plain "Card" gives an
// empty interface and the device "Card".
void SplitDeviceField(const std::string& field, std::string& interface, std::string& device)
{
    const std::size_t close = field.find(']');
    interface.clear();
    if (!field.empty() && field[0] == '[')
        interface = close == std::string::npos ? field.substr(1) : field.substr(1, close - 1);
    device = close == std::string::npos ? field : field.substr(close + 1);
}

}  // namespace reportdetail

ImageSize ResultGraphExporter::Graph(TestData& result, const std::string& path)
{
    return result.SaveGraphPng(path.c_str());
}

ImageSize ResultGraphExporter::Comparison(const std::vector<TestData*>& results,
                                          const std::vector<std::string>& labels, const std::string& path)
{
    // copies owns the results and list holds plain pointers to them for SaveComparisonPng. Growth
    // of copies moves only the owners, not the results, so the pointers in list stay valid until
    // the function returns.
    std::vector<std::unique_ptr<TestData>> copies;
    std::vector<TestData*> list;
    for (std::size_t i = 0; i < results.size(); ++i) {
        // One failed copy gives up the whole comparison: the size is 0 by 0 and no file is
        // written.
        std::unique_ptr<TestData> copy = CopyResult(*results[i]);
        if (!copy)
            return {};
        // Results beyond the end of labels keep the name they were copied with.
        if (i < labels.size())
            NameResult(*copy, labels[i]);
        list.push_back(copy.get());
        copies.push_back(std::move(copy));
    }
    // front() needs at least one result, as the interface demands.
    return list.front()->SaveComparisonPng(path.c_str(), static_cast<int>(list.size()), list.data());
}

ReportGraphFolder GraphFolderOf(const std::string& reportPath)
{
    // Only "/" separates folders: on Linux a backslash is an ordinary character of a file name.
    const std::size_t slash = reportPath.rfind('/');
    // nameStart lies just after the slash, so the part before it keeps its "/" and the folder name
    // can be appended directly: "/out/r.htm" has its last slash at 4, nameStart 5, and gives the
    // path "/out/r" and the name "r".
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    const std::string fileName = reportPath.substr(nameStart);
    const std::size_t dot = fileName.rfind('.');
    // A file name without a dot leaves name empty here, which the test below treats like a name
    // made only of dots.
    std::string name = dot == std::string::npos ? std::string() : fileName.substr(0, dot);
    // Without an extension, or with nothing but dots before it ("", ".", ".."), the name would
    // be no folder at all, the report's own folder or the one above it.
    if (name.find_first_not_of('.') == std::string::npos)
        name = fileName + "_files";
    return {reportPath.substr(0, nameStart) + name, name};
}

bool PrepareGraphFolder(const ReportGraphFolder& folder)
{
    // The overloads with an error code report failure without throwing. The result of
    // create_directory does not matter, because it is also false for a folder that already exists;
    // is_directory decides. Only the last level is created, so the report's own folder must exist.
    std::error_code ignored;
    if (!folder.path.empty()) {
        std::filesystem::create_directory(folder.path, ignored);
        if (std::filesystem::is_directory(folder.path, ignored))
            return true;
    }
    // An empty path comes here too, without an attempt to create anything.
    g_options.ReportError(Text(328), Text(302), MB_ICONWARNING);
    return false;
}

// Works byte by byte, so a UTF-8 letter of two bytes becomes two escapes: "my ü" gives
// "my%20%C3%BC". The "/" and the file name are appended unencoded, so fileName must need no
// encoding, as the fixed names such as "fr.png" do not.
std::string ImageSource(const std::string& folderName, const char* fileName)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char ch : folderName) {
        // char may be signed; without the cast a byte above 0x7F could be negative and index
        // outside kHex.
        const auto byte = static_cast<unsigned char>(ch);
        const bool safe = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                          (byte >= '0' && byte <= '9') || byte == '-' || byte == '_' || byte == '.' || byte == '~';
        if (safe) {
            out += ch;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out + "/" + fileName;
}

namespace {

using reporttext::kNotAvailable;

constexpr const char* kReportVersion = "6.4.1";

// The THD + noise of the summary in dB: the mean of the channels' A-weighted THD + noise in
// percent (of the input that recorded the test signal when the other did not) as a level, in
// single precision as the ratings are computed.
float ThdNoiseDb(const TestDataTHD& thd)
{
    // A mean of 0.01 percent is a ratio of 0.0001, which gives -80 dB. A mean of 0 gives minus
    // infinity, which the summary has to catch before it prints or rates the level.
    const float mean = thd.MeanOverInputs(thd.thdNoiseWeightedPercent[0], thd.thdNoiseWeightedPercent[1]);
    return 20.0f * std::log10(mean / 100.0f);
}

// Turns the level into a rating number, 5 for the highest levels down to 0 for the lowest. A level
// exactly on a limit falls into the lower number: -80.0 is not above -80 but is above -90, so it
// gives 2. NaN fails every comparison and would give 0, so the caller must pass a finite level.
int RateThdNoiseDb(float v)
{
    if (v > -45.0f)
        return 5;
    if (v > -65.0f)
        return 4;
    if (v > -80.0f)
        return 3;
    if (v > -90.0f)
        return 2;
    if (v > -95.0f)
        return 1;
    return 0;
}

// Builds one page by appending to out_ from top to bottom. It keeps references to everything it is
// given, so those objects must outlive it, and it serves for a single Write. All the tables are
// built in the one table_, whose formatting carries over from one table to the next unless it is
// cleared.
class SlotReport {
public:
    SlotReport(const ResultSlot& slot, const ReportOptions& options, const ReportGraphFolder& folder,
               ReportGraphExporter& graphs, CTransform& progress)
        : slot_(slot), options_(options), folder_(folder), graphs_(graphs), progress_(progress)
    {
    }

    std::string Write()
    {
        WriteHead();
        WriteHeaderTable();
        WriteSummaryTable();
        // Done once and before the first graph, so that an unusable folder brings one message and
        // not one for each section.
        graphsPossible_ = PrepareGraphFolder(folder_);
        progress_.SetText(Text(273));
        progress_.SetPercent(5);
        WriteGraphSections();
        // Closes the div and body that WriteHead opened.
        out_ += "</div>\r\n</body>\r\n</html>\r\n";
        // out_ is a member, so without the move the page would be copied; afterwards the object
        // holds no report.
        return std::move(out_);
    }

private:
    // Texts of the page come from here, in the language chosen for the report. Text(), used for
    // the progress window, follows the program's language instead, and the two may differ.
    const char* T(int entry) const { return ReportText(options_.language, entry); }
    const char* RatingText(int rating) const
    {
        // A rating outside the known words, such as the -1 of a missing general rating, shows as
        // not available and never reaches the text table.
        return rating >= 0 && rating < kRatingCount ? T(reporttext::kFirstRatingWord + rating) : T(kNotAvailable);
    }
    template <class R>
    R* Result(int row) const
    {
        // Null both for a missing result and for one of another type, so callers need a single
        // test.
        return dynamic_cast<R*>(slot_.Result(row));
    }
    void Heading(int level, const char* text) { out_ += Printf("<h%d>%s</h%d>\r\n", level, text, level); }
    void SetRow(int row, const std::string& label, const std::string& left, const std::string& right)
    {
        // Cells take the text as it stands; callers put user texts through EscapeHtml first.
        table_.Cell(row, 0).text = label;
        table_.Cell(row, 1).text = left;
        table_.Cell(row, 2).text = right;
    }

    // A row of a result's left and right values, the left one read on input leftInput and the
    // right one on the other (crosstalk reads each direction on the input it leaks into); a value
    // read on an input that recorded nothing of the test signal is not a figure: T[63].
    void SetValueRow(int row, const std::string& label, const TestData& result, const std::string& left,
                     const std::string& right, int leftInput = 0)
    {
        // With leftInput 1, as for crosstalk, the left figure depends on input 1 and the right one
        // on input 0. One silent input therefore blanks one column and leaves the other.
        const auto figure = [&](int input, const std::string& text) {
            return result.InputRecorded(input) ? text : std::string(T(kNotAvailable));
        };
        SetRow(row, label, figure(leftInput, left), figure(1 - leftInput, right));
    }

    void WriteHead();
    void WriteHeaderTable();
    void WriteSummaryTable();
    void SummaryRow(int row, const std::string& label, const TestData* result);
    void WriteGraphSections();
    // The heading, graph and image line of a present result; false for a missing one.
    bool GraphSection(TestData* result, int heading, const char* file);
    void ValueTable(int rows);

    const ResultSlot& slot_;
    const ReportOptions& options_;
    const ReportGraphFolder& folder_;
    ReportGraphExporter& graphs_;
    CTransform& progress_;
    // Set by Write before the sections; when false, GraphSection does not call the exporter.
    bool graphsPossible_ = true;
    ReportTable table_;
    std::string out_;
};

void SlotReport::WriteHead()
{
    // The whole field is used here, including a part in brackets; only the header table splits it.
    // It is escaped once for the title and the two META lines, where a quote or "<" would
    // otherwise break the markup.
    const std::string device = EscapeHtml(options_.deviceName);
    const char* prefix = T(reporttext::kTitlePrefix);
    out_ += "<!DOCTYPE html>\r\n<html>\r\n";
    out_ += Printf("<head><title>%s: %s</title>\r\n", prefix, device.c_str());
    out_ += "<style type=\"text/css\"> H1 { TEXT-ALIGN: center } H2 { FONT-SIZE: 14pt } H3 {FONT-FAMILY: "
            "Verdana,Arial; FONT-SIZE: 14pt; TEXT-ALIGN: center} H4 { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 12pt "
            "; TEXT-ALIGN: center } BODY { FONT-FAMILY: Verdana,Arial; FONT-SIZE: 10pt } TD { FONT-FAMILY: "
            "Verdana,Arial; FONT-SIZE: 10pt } </style>\r\n";
    out_ += Printf("<META NAME=\"Keywords\" CONTENT=\"%s: %s\">\r\n", prefix, device.c_str());
    out_ += Printf("<META NAME=\"Description\" CONTENT=\"%s: %s\">\r\n", prefix, device.c_str());
    out_ += Printf("<meta http-equiv=\"Content-Language\" content=\"%s\">\r\n", T(reporttext::kLanguageCode));
    // Must agree with the bytes written: the built-in texts are UTF-8.
    out_ += "<meta http-equiv=\"content-type\" content=\"text/html; charset=UTF-8\" />\r\n";
    out_ += "</head>\r\n<body>\r\n<div align=\"center\">\r\n";
    Heading(3, T(reporttext::kReportTitle));
}

void SlotReport::WriteHeaderTable()
{
    std::string interface, device;
    reportdetail::SplitDeviceField(options_.deviceName, interface, device);
    table_.Clear();
    table_.AlternateRowColours();
    // Rows 5 and 6 get no text and form a gap between the description of the test and its
    // settings. Their colour is set after AlternateRowColours, which would otherwise overwrite it.
    table_.Row(5).backgroundColour = 0;
    table_.Row(6).backgroundColour = 0;
    const auto onOff = [this](bool on) { return std::string(T(on ? 17 : 18)); };
    const SlotParams& p = slot_.params;
    // A level change of exactly -400 on either channel means there is no figure, and the row then
    // shows neither channel's value.
    const bool noLevel = p.levelChange[0] == -400.0f || p.levelChange[1] == -400.0f;
    const std::string level = noLevel ? std::string(T(kNotAvailable))
                                      : Printf("%1.1f %s / %1.1f %s", static_cast<double>(p.levelChange[0]), T(64),
                                               static_cast<double>(p.levelChange[1]), T(64));
    const std::string polarity = Printf("%s/%s", T(p.polarity[0] != 0 ? 15 : 14), T(p.polarity[1] != 0 ? 15 : 14));
    SetRow(0, T(3), EscapeHtml(device), "");
    SetRow(1, T(4), EscapeHtml(options_.samplingMode), "");
    SetRow(2, T(5), EscapeHtml(interface), "");
    SetRow(3, T(6), EscapeHtml(options_.conditions), "");
    SetRow(4, T(7), kReportVersion, "");
    // These switches and the calibration frequency are read from the program's current options,
    // whereas level change and polarity come from the slot itself.
    SetRow(7, T(8), onOff(g_options.Range2020), "");
    SetRow(8, T(9), onOff(g_options.Normalize), "");
    SetRow(9, T(10), level, "");
    SetRow(10, T(11), onOff(g_options.UseMono), "");
    SetRow(11, T(12), Printf("%.0f", static_cast<double>(g_options.CalFreq)), "");
    SetRow(12, T(13), polarity, "");
    // Writes 2 columns and 13 rows, so the third cell that SetRow fills is left out.
    WriteHtmlTable(out_, table_, 2, 13, 600);
    out_ += "<br><br><br>\r\n";
}

void SlotReport::SummaryRow(int row, const std::string& label, const TestData* result)
{
    if (result == nullptr) {
        SetRow(row, label, T(kNotAvailable), T(kNotAvailable));
        return;
    }
    // strnlen stops at the end of the array, so a summary that fills it without a terminating null
    // is not read beyond its end. The text is escaped like a user text.
    SetRow(row, label, EscapeHtml(std::string(result->summary, strnlen(result->summary, sizeof result->summary))),
           RatingText(result->rating));
}

void SlotReport::WriteSummaryTable()
{
    table_.Clear();
    // Set for every row, since the value tables of the graph sections use the same cells later
    // without clearing them and so are centred too.
    for (int r = 0; r < kReportRows; ++r)
        table_.Cell(r, 1).alignment = table_.Cell(r, 2).alignment = kAlignCentre;
    table_.AlternateRowColours();
    Heading(4, T(16));
    progress_.SetText(Text(272));

    // Both limits lose their fraction: an upper limit of 15500 Hz is shown as 15 kHz.
    const int lowHz = static_cast<int>(g_options.FR_LF);
    const int highKHz = static_cast<int>(g_options.FR_HF / 1000.0f);
    // Tests are numbered from 1 and result rows from 0, hence the - 1 here and below.
    SummaryRow(0, FillWholeNumbers(T(25), {lowHz, highKHz}), slot_.Result(kTestFR - 1));
    SummaryRow(1, T(26), slot_.Result(kTestNoise - 1));
    SummaryRow(2, T(27), slot_.Result(kTestDR - 1));
    SummaryRow(3, T(28), slot_.Result(kTestTHD - 1));
    // A THD + noise of 0 (or no finite level at all) has no level to show or rate.
    const auto* thd = Result<TestDataTHD>(kTestTHD - 1);
    // The 0 for a missing THD result is only a placeholder; the test for null below keeps it from
    // being shown as a level.
    const float v = thd != nullptr ? ThdNoiseDb(*thd) : 0.0f;
    // This row has no result of its own: both its level and its rating are computed here from the
    // THD result.
    if (thd != nullptr && std::isfinite(v))
        SetRow(4, T(29), Printf("%+1.1f", static_cast<double>(v)), RatingText(RateThdNoiseDb(v)));
    else
        SetRow(4, T(29), T(kNotAvailable), T(kNotAvailable));
    SummaryRow(5, T(30), slot_.Result(kTestIMD - 1));
    SummaryRow(6, T(31), slot_.Result(kTestCT - 1));
    // The swept IMD summary is the mean over both channels at the three measuring frequencies (the
    // figure results files and ratings keep); the row says so.
    const auto& hz = g_options.SIMD_FREQ;
    SummaryRow(7, FillWholeNumbers(T(32), {static_cast<int>(hz[0]), static_cast<int>(hz[1]), static_cast<int>(hz[2])}),
               slot_.Result(kTestImdSwept - 1));

    float sum = 0.0f;
    int count = 0;
    // Averages the stored ratings of the results present. The THD + noise rating of row 4 is not
    // among them, because it belongs to no result.
    for (int row = kTestFR - 1; row <= kTestThdAc - 1; ++row)
        if (const TestData* r = slot_.Result(row)) {
            sum += static_cast<float>(r->rating);
            ++count;
        }
    // Ratings read from a results file may lie outside 0..5; a mean outside that range is no rating.
    const float mean = count >= 4 ? sum / static_cast<float>(count) : -1.0f;
    // Rounds to the nearest rating, halves upward: ratings 1, 2, 2 and 1 have the mean 1.5 and
    // give 2. The limit 5.5 keeps the result at 5 or below. With fewer than four results the mean
    // is -1, which gives no general rating.
    const int general = mean >= 0.0f && mean < 5.5f ? static_cast<int>(std::floor(mean + 0.5f)) : -1;
    SetRow(8, T(33), "", RatingText(general));
    table_.Cell(8, 0).bold = 1;
    table_.Cell(8, 2).bold = 1;
    WriteHtmlTable(out_, table_, 3, 9, 600);
    out_ += "<br><br><br>\r\n";
}

// Writes everything of a section above its values and fills the heading row of the table; the
// caller adds rows from 1 on and ends with ValueTable. For a missing result it writes nothing at
// all, so the section disappears from the page.
bool SlotReport::GraphSection(TestData* result, int heading, const char* file)
{
    if (result == nullptr)
        return false;
    Heading(4, T(heading));
    // The graph is rendered before its image line because the line holds the size. The line is
    // written even when there is no graph, with 0 by 0.
    const ImageSize size = graphsPossible_ ? graphs_.Graph(*result, folder_.path + "/" + file) : ImageSize{};
    // Two encodings in this order: first percent-encoding for the URL, then HTML escaping for the
    // attribute around it.
    out_ += Printf("<img src=\"%s\" alt=\"Spectrum graph\" width=\"%d\" height=\"%d\">\r\n",
                   EscapeHtml(ImageSource(folder_.name, file)).c_str(), size.width, size.height);
    out_ += "<br><br>\r\n";
    SetRow(0, "", T(38), T(39));
    return true;
}

// rows counts the heading row too, so four rows of values need 5. It must match the rows the
// section has set: table_ is not cleared between sections, and a larger number would show rows of
// an earlier table.
void SlotReport::ValueTable(int rows)
{
    WriteHtmlTable(out_, table_, 3, rows, 400);
    out_ += "<br><br><br>\r\n";
}

// Each section stands alone, and a missing result skips just its own block. The progress calls lie
// between the blocks, so the percentage climbs from the 5 set by Write to 65 in steps of 10
// whichever results are present.
void SlotReport::WriteGraphSections()
{
    const auto f = [](const char* format, float value) { return Printf(format, static_cast<double>(value)); };
    // Distortion percentages keep two significant digits near zero, as in the results table.
    const auto percent = [](const char* format, float value) { return FigureText(format, static_cast<double>(value)); };
    const auto spread = [](const ValueSpread& s) {
        return Printf("%+1.2f, %+1.2f", static_cast<double>(s[0]), static_cast<double>(s[1]));
    };
    // Rounded to the nearest whole number, halves upward.
    const auto whole = [this](float value) {
        // -72.5 becomes floor(-72.0) = -72, and -72.6 becomes floor(-72.1) = -73. Infinite, NaN
        // and huge values are turned away before the cast, which is undefined for a value that
        // long long cannot hold.
        const float rounded = std::floor(value + 0.5f);
        return std::isfinite(rounded) && std::fabs(rounded) < 1e9f ? std::to_string(static_cast<long long>(rounded))
                                                                   : std::string(T(kNotAvailable));
    };

    // r may be null here; GraphSection tests it, and the block runs only when it returned true, so
    // r can be used inside without another test. The sections below follow the same pattern.
    if (auto* r = Result<TestDataFR>(kTestFR - 1); GraphSection(r, 34, "fr.png")) {
        SetValueRow(1, T(35), *r, spread(r->leftRange20k), spread(r->rightRange20k));
        const int lowHz = static_cast<int>(g_options.FR_LF);
        const int highKHz = static_cast<int>(g_options.FR_HF / 1000.0f);
        SetValueRow(2, FillWholeNumbers(T(36), {lowHz, highKHz}), *r, spread(r->leftRangeBand), spread(r->rightRangeBand));
        ValueTable(3);
    }
    // Announces the section that follows, before its graph is rendered.
    progress_.SetText(Text(274));
    progress_.SetPercent(15);
    if (auto* r = Result<TestDataNoise>(kTestNoise - 1); GraphSection(r, 37, "noise.png")) {
        SetValueRow(1, T(40), *r, f("%+1.1f", r->noiseDb[0]), f("%+1.1f", r->noiseDb[1]));
        SetValueRow(2, T(41), *r, f("%+1.1f", r->noiseWeightedDb[0]), f("%+1.1f", r->noiseWeightedDb[1]));
        SetValueRow(3, T(42), *r, f("%+1.1f", r->peakDb[0]), f("%+1.1f", r->peakDb[1]));
        SetValueRow(4, T(43), *r, f("%+1.1f", r->dcPercent[0]), f("%+1.1f", r->dcPercent[1]));
        ValueTable(5);
    }
    progress_.SetText(Text(275));
    progress_.SetPercent(25);
    if (auto* r = Result<TestDataDR>(kTestDR - 1); GraphSection(r, 44, "dynamics.png")) {
        SetValueRow(1, T(45), *r, f("%+1.1f", r->drDb[0]), f("%+1.1f", r->drDb[1]));
        SetValueRow(2, T(46), *r, f("%+1.1f", r->drWeightedDb[0]), f("%+1.1f", r->drWeightedDb[1]));
        // Two decimals here, where the noise section shows its DC value with one.
        SetValueRow(3, T(47), *r, f("%+1.2f", r->dcPercent[0]), f("%+1.2f", r->dcPercent[1]));
        ValueTable(4);
    }
    progress_.SetText(Text(276));
    progress_.SetPercent(35);
    if (auto* r = Result<TestDataTHD>(kTestTHD - 1); GraphSection(r, 48, "thd.png")) {
        SetValueRow(1, T(49), *r, percent("%+1.4f", r->thdPercent[0]), percent("%+1.4f", r->thdPercent[1]));
        SetValueRow(2, T(50), *r, percent("%+1.4f", r->thdNoisePercent[0]), percent("%+1.4f", r->thdNoisePercent[1]));
        SetValueRow(3, T(51), *r, percent("%+1.4f", r->thdNoiseWeightedPercent[0]), percent("%+1.4f", r->thdNoiseWeightedPercent[1]));
        ValueTable(4);
    }
    progress_.SetText(Text(277));
    progress_.SetPercent(45);
    if (auto* r = Result<TestDataIMD>(kTestIMD - 1); GraphSection(r, 52, "imd.png")) {
        SetValueRow(1, T(53), *r, percent("%+1.4f", r->imdPercent[0]), percent("%+1.4f", r->imdPercent[1]));
        SetValueRow(2, T(54), *r, percent("%+1.4f", r->imdWeightedPercent[0]), percent("%+1.4f", r->imdWeightedPercent[1]));
        ValueTable(3);
    }
    progress_.SetText(Text(278));
    progress_.SetPercent(55);
    if (auto* r = Result<TestDataCT>(kTestCT - 1); GraphSection(r, 55, "cross.png")) {
        // crosstalkDb holds pairs, left then right, for each of the three frequencies: k = 1 reads
        // elements 2 and 3 and fills row 2 with the label T(57). The last argument, 1, makes the
        // left value depend on input 1, the one it was read on.
        for (int k = 0; k < 3; ++k)
            SetValueRow(1 + k, FillWholeNumbers(T(56 + k), {static_cast<int>(g_options.CT_FREQ[k])}), *r,
                        whole(r->crosstalkDb[static_cast<std::size_t>(2 * k)]),
                        whole(r->crosstalkDb[static_cast<std::size_t>(2 * k + 1)]), 1);
        ValueTable(4);
    }
    progress_.SetText(Text(279));
    progress_.SetPercent(65);
    if (auto* r = Result<TestDataImdSwept>(kTestImdSwept - 1); GraphSection(r, 59, "imdswept.png")) {
        // The same pairs as for crosstalk: k = 2 reads elements 4 and 5 into row 3 with the label
        // T(62). Here left belongs to input 0, and the values carry no plus sign.
        for (int k = 0; k < 3; ++k)
            SetValueRow(1 + k, FillWholeNumbers(T(60 + k), {static_cast<int>(g_options.SIMD_FREQ[k])}), *r,
                        percent("%1.4f", r->imdPercent[static_cast<std::size_t>(2 * k)]),
                        percent("%1.4f", r->imdPercent[static_cast<std::size_t>(2 * k + 1)]));
        ValueTable(4);
    }
}

}  // namespace

std::string WriteSlotReport(const ResultSlot& slot, const ReportOptions& options, const ReportGraphFolder& folder,
                            ReportGraphExporter& graphs, CTransform& progress)
{
    // The writer lives only for this call, so the references it keeps stay valid throughout.
    return SlotReport(slot, options, folder, graphs, progress).Write();
}
