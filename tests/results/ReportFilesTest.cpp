// The files of one report on disk: graphs written apart and moved in with the page, earlier files
// of the same names replaced only by a committed report, and nothing left by one that is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <map>
#include <unistd.h>

#include "results/ReportFiles.h"
#include "tests/support/FileCallLog.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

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

void Write(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class ReportFilesTest : public ::testing::Test {
protected:
    // An earlier report "r.htm" with two graphs, and a file of the user's in its graph folder.
    void EarlierReport()
    {
        Write(dir.path() / "r.htm", "earlier page");
        fs::create_directory(dir.path() / "r");
        Write(dir.path() / "r" / "fr.png", "earlier fr");
        Write(dir.path() / "r" / "thd.png", "earlier thd");
        Write(dir.path() / "r" / "notes.txt", "the user's");
    }
    // What a report writer does: new graphs into the folder it is given.
    static void WriteGraphs(const ReportFiles& files)
    {
        ASSERT_FALSE(files.Graphs().path.empty());
        ASSERT_TRUE(fs::is_directory(files.Graphs().path));
        Write(fs::path(files.Graphs().path) / "fr.png", "new fr");
        Write(fs::path(files.Graphs().path) / "ct.png", "new ct");
    }

    testsupport::TempDir dir;
};

TEST_F(ReportFilesTest, ACommittedReportReplacesThePageAndTheGraphsOfTheSameNames)
{
    EarlierReport();
    {
        ReportFiles files;
        ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
        EXPECT_EQ(files.Graphs().name, "r");
        WriteGraphs(files);
        // Nothing of the new report shows before it is committed.
        EXPECT_EQ(reporttest::ReadFile((dir.path() / "r" / "fr.png").string()), "earlier fr");
        EXPECT_FALSE(fs::exists(dir.path() / "r" / "ct.png"));
        ASSERT_TRUE(files.Commit("new page"));
    }
    const std::map<std::string, std::string> expected{
        {"r.htm", "new page"},        {"r", "(folder)"},           {"r/fr.png", "new fr"},
        {"r/thd.png", "earlier thd"}, {"r/notes.txt", "the user's"}, {"r/ct.png", "new ct"}};
    EXPECT_EQ(Snapshot(dir.path()), expected);
}

TEST_F(ReportFilesTest, AReportNotCommittedLeavesNothing)
{
    EarlierReport();
    const auto before = Snapshot(dir.path());
    {
        ReportFiles files;
        ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
        WriteGraphs(files);
    }
    EXPECT_EQ(Snapshot(dir.path()), before);

    // A graph folder the report made goes with it.
    {
        ReportFiles files;
        ASSERT_TRUE(files.Open((dir.path() / "new.htm").string()));
        WriteGraphs(files);
        EXPECT_TRUE(fs::is_directory(dir.path() / "new"));
    }
    EXPECT_EQ(Snapshot(dir.path()), before);
}

TEST_F(ReportFilesTest, APageThatCannotBeRenamedPutsTheEarlierGraphsBack)
{
    EarlierReport();
    ReportFiles files;
    ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
    WriteGraphs(files);
    // A folder where the page should go: the page's rename fails after the graphs were moved in.
    fs::rename(dir.path() / "r.htm", dir.path() / "saved.htm");
    fs::create_directory(dir.path() / "r.htm");
    Write(dir.path() / "r.htm" / "x", "in the way");
    // As it is now, less the new page and graphs waiting in hidden files.
    auto before = Snapshot(dir.path());
    std::erase_if(before, [](const auto& entry) { return entry.first[0] == '.' || entry.first.rfind("r/.", 0) == 0; });
    EXPECT_FALSE(files.Commit("new page"));
    EXPECT_EQ(Snapshot(dir.path()), before);
    EXPECT_EQ(reporttest::ReadFile((dir.path() / "r" / "fr.png").string()), "earlier fr");
}

TEST_F(ReportFilesTest, WithoutARoomForTheGraphFolderThePageIsStillWritten)
{
    Write(dir.path() / "r", "a file where the graph folder would be");
    ReportFiles files;
    ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
    EXPECT_TRUE(files.Graphs().path.empty());
    EXPECT_EQ(files.Graphs().name, "r");
    ASSERT_TRUE(files.Commit("page"));
    EXPECT_EQ(reporttest::ReadFile((dir.path() / "r.htm").string()), "page");
    EXPECT_EQ(reporttest::ReadFile((dir.path() / "r").string()), "a file where the graph folder would be");

    // A page that cannot be created: nothing is made.
    ReportFiles none;
    EXPECT_FALSE(none.Open((dir.path() / "missing" / "r.htm").string()));
    EXPECT_FALSE(fs::exists(dir.path() / "missing"));
}

// A report stopped between the replacements of two graphs (killed, or by a power cut) leaves the
// earlier page with every graph it links whole, the earlier one or the new one: checked before
// every rename the report makes. A rename that fails half-way puts the earlier graphs back.
TEST_F(ReportFilesTest, EveryGraphTheEarlierPageLinksIsWholeBetweenReplacements)
{
    const auto expectLinkedGraphsWhole = [this] {
        for (const char* name : {"fr", "thd"}) {
            const std::string bytes = reporttest::ReadFile((dir.path() / "r" / (std::string(name) + ".png")).string());
            EXPECT_TRUE(bytes == std::string("earlier ") + name || bytes == std::string("new ") + name)
                << name << ".png holds \"" << bytes << "\"";
        }
    };
    for (const bool failSecondGraph : {false, true}) {
        SCOPED_TRACE(failSecondGraph ? "the second graph's rename fails" : "all renames succeed");
        EarlierReport();
        const auto before = Snapshot(dir.path());
        testsupport::FileCallLog log;
        int graphRenames = 0;
        log.BeforeRename([&](const std::string&, const std::string& to) {
            expectLinkedGraphsWhole();
            const bool intoGraphFolder = fs::path(to).parent_path() == dir.path() / "r" && to.find("/r/.") == std::string::npos;
            return intoGraphFolder && ++graphRenames == 2 && failSecondGraph ? EIO : 0;
        });
        {
            ReportFiles files;
            ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
            for (const char* name : {"fr", "thd", "ct"})
                Write(fs::path(files.Graphs().path) / (std::string(name) + ".png"), std::string("new ") + name);
            EXPECT_EQ(files.Commit("new page"), !failSecondGraph);
        }
        expectLinkedGraphsWhole();
        EXPECT_GE(graphRenames, failSecondGraph ? 2 : 3);
        if (failSecondGraph)
            EXPECT_EQ(Snapshot(dir.path()), before);
        else
            EXPECT_EQ(reporttest::ReadFile((dir.path() / "r" / "thd.png").string()), "new thd");
        fs::remove_all(dir.path() / "r");
        fs::remove(dir.path() / "r.htm");
    }
}

// What a save killed earlier left (a staging folder in the graph folder, a temporary page beside
// the report) is removed by the next report there; a live process's are kept.
TEST_F(ReportFilesTest, TheNextReportRemovesWhatADeadSaveLeft)
{
    EarlierReport();
    // Process id 0x7fffffff is above any the system hands out: that process is gone.
    Write(dir.path() / ".quon6-7fffffff-00000001.tmp", "half a page");
    fs::create_directory(dir.path() / "r" / ".graphs.7fffffff-00000002.tmp");
    Write(dir.path() / "r" / ".graphs.7fffffff-00000002.tmp" / "fr.png", "half a graph");
    char live[40];
    std::snprintf(live, sizeof live, ".graphs.%08x-7fffffff.tmp", static_cast<unsigned>(::getpid()));
    fs::create_directory(dir.path() / "r" / live);
    ReportFiles files;
    ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
    ASSERT_TRUE(files.Commit("new page"));
    EXPECT_FALSE(fs::exists(dir.path() / ".quon6-7fffffff-00000001.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "r" / ".graphs.7fffffff-00000002.tmp"));
    EXPECT_TRUE(fs::exists(dir.path() / "r" / live));
}

}  // namespace
