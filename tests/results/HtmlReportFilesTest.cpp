// The files of the HTML reports on disk: whatever the report's name, its graphs go into a folder
// inside the report's folder and the page's image lines point at them; a report that fails
// part-way leaves an earlier report and its graphs as they were, nothing of its own, and tells the
// user once.
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <sys/resource.h>

#include "tests/results/HtmlReportWindowFixture.h"
#include "tests/results/ReportTestSupport.h"

namespace {

using namespace reportwindowtest;
namespace fs = std::filesystem;

// Every file and folder under root (hidden ones too), with the bytes of each file.
std::map<std::string, std::string> Snapshot(const fs::path& root)
{
    std::map<std::string, std::string> entries;
    for (const auto& e : fs::recursive_directory_iterator(root))
        entries[fs::relative(e.path(), root).string()] =
            e.is_regular_file() ? reporttest::ReadFile(e.path().string()) : std::string("(folder)");
    return entries;
}

// While it lives, no file of this process can grow beyond `bytes`: a write past that fails as on
// a full disk (with EFBIG instead of ENOSPC).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        getrlimit(RLIMIT_FSIZE, &previous_);
        const rlimit limit{bytes, previous_.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit()
    {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = SIG_DFL;
};

constexpr const char* kSentinel = "not a graph of this report";

class HtmlReportFilesTest : public HtmlReportWindowFixture {
protected:
    // Two pairs of slots with different results: 0 and 1 (ticked for the first report of a
    // case), 2 and 3 (for the second).
    void FillSlots()
    {
        Fill({{kFrRow, g_measured->fr48.get()}, {kThdRow, g_measured->thd48.get()}}, "Alpha");
        Fill({{kFrRow, g_measured->fr48b.get()}, {kThdRow, g_measured->thd48b.get()}}, "Beta");
        Fill({{kFrRow, g_measured->fr48b.get()}, {kThdRow, g_measured->thd48b.get()}}, "Gamma");
        Fill({{kFrRow, g_measured->fr48.get()}}, "Delta");
    }
    // The single report of slot `first`, or the comparison of it and the next slot, into path.
    void WriteReport(const std::string& path, bool comparison, int first,
                     std::function<void(CHTMLOptionsDlg&)> options = nullptr)
    {
        if (comparison)
            TickOnly({first, first + 1});
        else
            TickOnly({first});
        ChooseFile(path);
        Report(std::move(options));
    }
    std::size_t Boxes() const { return boxes.Calls().size(); }
};

// Every image line of the page names, relative to the page's folder, an existing PNG of the
// stated size.
void ExpectImagesResolve(const fs::path& page, std::size_t count)
{
    const auto images = reporttest::Images(reporttest::ReadFile(page.string()));
    ASSERT_EQ(images.size(), count);
    for (const auto& image : images) {
        const fs::path file = page.parent_path() / reporttest::DecodePercent(image.source);
        EXPECT_GT(image.width, 0) << image.source;
        EXPECT_EQ(reporttest::PngSize(file.string()), std::make_pair(image.width, image.height)) << image.source;
    }
}

TEST_F(HtmlReportFilesTest, GraphsStayInsideTheReportsFolderWhateverItsName)
{
    FillSlots();
    const char* const names[] = {"r.htm", "...htm", "..htm", ".htm", "a\\b.htm", "r", "r.tar.htm",
                                 "Отчёт о карте 2.htm", "50% #1?.htm"};
    int n = 0;
    for (const bool comparison : {false, true})
        for (const char* name : names) {
            SCOPED_TRACE(testing::Message() << (comparison ? "comparison " : "single ") << name);
            // root/chosen is the chosen folder; PNGs beside it and loose in it are not the report's.
            const fs::path root = files.path() / ("case" + std::to_string(n++));
            const fs::path chosen = root / "chosen";
            fs::create_directories(chosen);
            for (const fs::path& folder : {root, chosen})
                for (const char* png : {"fr.png", "thd.png"})
                    std::ofstream(folder / png) << kSentinel;
            const std::size_t before = Boxes();
            WriteReport((chosen / name).string(), comparison, 0);
            EXPECT_EQ(Boxes(), before);
            ExpectImagesResolve(chosen / name, 2);
            for (const auto& e : fs::recursive_directory_iterator(root)) {
                if (e.path().extension() != ".png")
                    continue;
                const fs::path inChosen = fs::relative(e.path(), chosen);
                if (reporttest::ReadFile(e.path().string()) == kSentinel)
                    continue;
                EXPECT_EQ(std::distance(inChosen.begin(), inChosen.end()), 2)
                    << e.path() << " is not in a folder of the chosen folder";
                EXPECT_NE(inChosen.begin()->string(), "..") << e.path();
            }
            for (const fs::path& folder : {root, chosen})
                for (const char* png : {"fr.png", "thd.png"})
                    EXPECT_TRUE(reporttest::ReadFile((folder / png).string()) == kSentinel)
                        << folder / png << " was replaced";
        }
}

// A page too long for the file-size limit below (the device field is written four times, each
// "&" as five bytes; comments are written once).
void LongPage(CHTMLOptionsDlg& d, bool comparison)
{
    if (comparison)
        d.SetDlgItemText(htmloptions::kCommentsEdit, std::string(40000, '&').c_str());
    else
        d.SetDlgItemText(htmloptions::kDeviceEdit, std::string(8000, '&').c_str());
    d.SendCommand(ui::IDOK, ui::Notify::Clicked);
}

TEST_F(HtmlReportFilesTest, AReportThatFailsLeavesTheEarlierOneAsItWasAndSaysSoOnce)
{
    FillSlots();
    constexpr rlim_t kPageFails = 64 * 1024;  // above every graph, below the long pages
    constexpr rlim_t kNothingFits = 2000;      // below every graph and page
    struct Case {
        bool comparison;
        bool earlier;  // an earlier report of that name exists
        rlim_t limit;
    };
    const Case cases[] = {{false, true, kPageFails},   {true, true, kPageFails},  {false, true, kNothingFits},
                          {true, true, kNothingFits},  {false, false, kPageFails}, {true, false, kNothingFits}};
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << n << (c.comparison ? ", comparison" : ", single"));
        const fs::path folder = files.path() / ("case" + std::to_string(n++));
        fs::create_directories(folder);
        std::ofstream(folder / "other.txt") << "a file of the user's";
        const fs::path page = folder / "report.htm";
        const std::size_t told = Boxes();
        if (c.earlier) {
            WriteReport(page.string(), c.comparison, 0);
            ASSERT_EQ(Boxes(), told);
            for (const auto& e : fs::directory_iterator(folder / "report"))
                ASSERT_LT(fs::file_size(e.path()), kPageFails) << e.path();
        }
        const auto before = Snapshot(folder);
        {
            const FileSizeLimit full(c.limit);
            WriteReport(page.string(), c.comparison, 2, [&c](CHTMLOptionsDlg& d) { LongPage(d, c.comparison); });
        }
        ASSERT_EQ(Boxes(), told + 1);
        EXPECT_EQ(boxes.Calls()[told].text, Text(515));
        EXPECT_EQ(boxes.Calls()[told].caption, Text(302));
        EXPECT_TRUE(Snapshot(folder) == before) << "the folder changed";
        EXPECT_TRUE(window->isEnabled());
    }
}

TEST_F(HtmlReportFilesTest, WithoutAGraphFolderThePageIsStillWrittenAndThatIsToldOnce)
{
    FillSlots();
    for (const bool comparison : {false, true}) {
        SCOPED_TRACE(comparison ? "comparison" : "single");
        const fs::path page = files.path() / (comparison ? "c.htm" : "s.htm");
        // A file where the graph folder should be.
        std::ofstream(files.path() / page.stem()) << kSentinel;
        const std::size_t told = Boxes();
        WriteReport(page.string(), comparison, 0);
        ASSERT_EQ(Boxes(), told + 1);
        EXPECT_EQ(boxes.Calls()[told].text, Text(328));
        const auto images = reporttest::Images(reporttest::ReadFile(page.string()));
        EXPECT_EQ(images.size(), 2u);
        for (const auto& image : images)
            EXPECT_EQ(std::make_pair(image.width, image.height), std::make_pair(0, 0));
        EXPECT_EQ(reporttest::ReadFile((files.path() / page.stem()).string()), kSentinel);
    }
    EXPECT_EQ(std::distance(fs::directory_iterator(files.path()), fs::directory_iterator()), 4)
        << "the two pages and the two files only";
}

}  // namespace
