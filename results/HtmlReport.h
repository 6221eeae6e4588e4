#pragma once
// The HTML reports, without any window: the report of one results-window slot and the comparison
// of several. Each writer takes the options entered in CHTMLOptionsDlg, the slots and a graph
// exporter, writes the graph PNGs into the folder it is given (created when missing) and returns
// the bytes of the HTML file; the caller writes those bytes and puts the graphs in place
// (ReportFiles.h). UI thread (the graphs are rendered by the result classes' graph windows).
//
// User texts (names, device, sampling mode, conditions, comments) are HTML-escaped; the built-in
// texts are UTF-8 and written as they stand.
#include <array>
#include <string>
#include <vector>

#include "engine/results/TestData.h"
#include "results/ResultSlot.h"

class CTransform;

// What the options dialog gives the writers.
struct ReportOptions {
    int language = 0;  // 0 English, 1 Russian
    int style = 1;     // comparison only: 0 coloured, 1 white background
    std::string deviceName;
    std::string samplingMode;
    std::string conditions;
    std::string comments;  // comparison only
};

// Renders result graphs into PNG files; the size of the written image, 0 by 0 when nothing was
// written (after the exporter has told the user).
class ReportGraphExporter {
public:
    virtual ~ReportGraphExporter() = default;
    virtual ImageSize Graph(TestData& result, const std::string& path) = 0;
    // results: at least one, all of the same test; results[0] draws the graph. labels: the legend
    // text of each result's curve, in the same order.
    virtual ImageSize Comparison(const std::vector<TestData*>& results, const std::vector<std::string>& labels,
                                 const std::string& path) = 0;
};

// The program's exporter: the results' own SaveGraphPng and SaveComparisonPng.
class ResultGraphExporter final : public ReportGraphExporter {
public:
    ImageSize Graph(TestData& result, const std::string& path) override;
    // Draws copies of the results named by their labels: the slots' own results stay as they are.
    ImageSize Comparison(const std::vector<TestData*>& results, const std::vector<std::string>& labels,
                         const std::string& path) override;
};

// The folder of a report's graphs, always inside the report's folder: named after the report's
// file name without its extension ("r.tar.htm" gives "r.tar"); a file name without an extension,
// or with only dots before it, gets "_files" appended instead ("r" gives "r_files", "..htm" gives
// "..htm_files"). Only "/" separates folders. name is what the image sources use.
struct ReportGraphFolder {
    std::string path;  // where the PNG files go; empty: nowhere
    std::string name;  // the graph folder's own name, as the page refers to it
};
ReportGraphFolder GraphFolderOf(const std::string& reportPath);

// Creates the graph folder when missing. When there is no folder to write into (a file of that
// name, no permission), tells the user once that the PNG files cannot be written and returns
// false: the report then holds its image lines with the size 0 by 0 and no graph is rendered.
bool PrepareGraphFolder(const ReportGraphFolder& folder);

// The image source of a graph file in the folder: the folder name, "/", the file name, with
// every byte that is not safe in a relative URL percent-encoded.
std::string ImageSource(const std::string& folderName, const char* fileName);

// The report of one slot. progress gets the texts and percentages of the sections (it may have
// no window); the caller opens and closes it.
std::string WriteSlotReport(const ResultSlot& slot, const ReportOptions& options,
                            const ReportGraphFolder& folder, ReportGraphExporter& graphs,
                            CTransform& progress);

// The comparison of slots (in the order given, at least one; slotNumbers 0-7 in the same order);
// the options' device name is not used. Slots of the same name are called by SlotLabels in the
// title, the table and the graph legends.
std::string WriteComparisonReportHtml(const std::vector<const ResultSlot*>& compared,
                                      const std::vector<int>& slotNumbers, const ReportOptions& options,
                                      const ReportGraphFolder& folder, ReportGraphExporter& graphs,
                                      CTransform& progress);

// The tests a comparison report shows (frequency response, noise, dynamic range, THD,
// intermodulation, crosstalk), as result rows.
constexpr std::array<int, 6> kComparisonRows{0, 1, 2, 3, 4, 5};

// True when, for every test of kComparisonRows, the slots' results of that test share one
// sample rate.
bool ComparableSampleRates(const std::vector<const ResultSlot*>& compared);

// Helpers shared by the two writers.
namespace reportdetail {
// The first "[" ... "]" part of a device field and the rest after the first "]".
void SplitDeviceField(const std::string& field, std::string& interface, std::string& device);
// printf into a string.
std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
}  // namespace reportdetail
