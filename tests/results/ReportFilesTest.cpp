// The files of one report on disk: graphs written apart and moved in with the page, earlier files
// of the same names replaced only by a committed report, and nothing left by one that is not.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <cerrno>
#include <map>
#include <signal.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/sys/FileReplace.h"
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
// the report) is removed by the next report there; what a live save holds is kept.
TEST_F(ReportFilesTest, TheNextReportRemovesWhatADeadSaveLeft)
{
    EarlierReport();
    Write(dir.path() / ".quon6-7fffffff-00000001.tmp", "half a page");
    fs::create_directory(dir.path() / "r" / ".graphs.7fffffff-00000002.tmp");
    Write(dir.path() / "r" / ".graphs.7fffffff-00000002.tmp" / "fr.png", "half a graph");
    SaveHold hold;
    const std::string live = CreateHeldStagingFolder((dir.path() / "r").string(), hold);
    ASSERT_FALSE(live.empty());
    ReportFiles files;
    ASSERT_TRUE(files.Open((dir.path() / "r.htm").string()));
    ASSERT_TRUE(files.Commit("new page"));
    EXPECT_FALSE(fs::exists(dir.path() / ".quon6-7fffffff-00000001.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() / "r" / ".graphs.7fffffff-00000002.tmp"));
    EXPECT_TRUE(fs::exists(live));
}

// A report as the report command writes one: each graph through its own replacing file into the
// hidden folder, then the page "report <id>:" and the graph names it links. The graph "<g>.png"
// holds "<id> <g>".
bool WriteReport(const fs::path& page, const std::string& id, const std::vector<std::string>& graphs)
{
    ReportFiles files;
    if (!files.Open(page.string()) || files.Graphs().path.empty())
        return false;
    std::string html = "report " + id + ":";
    for (const std::string& g : graphs) {
        ReplacingFile png;
        const std::string bytes = id + " " + g;
        if (!png.Open(files.Graphs().path + "/" + g + ".png") || !png.Write(bytes.data(), bytes.size()) || !png.Commit())
            return false;
        html += " " + g;
    }
    return files.Commit(html);
}

// Empty when the page at folder/r.htm and every graph it links belong to one report, else what
// does not.
std::string MixedReport(const fs::path& folder)
{
    std::istringstream page(reporttest::ReadFile((folder / "r.htm").string()));
    std::string word, id;
    page >> word >> id;
    if (word != "report" || id.empty() || id.back() != ':')
        return "no report page";
    id.pop_back();
    std::string mixed;
    for (std::string g; page >> g;) {
        const std::string bytes = reporttest::ReadFile((folder / "r" / (g + ".png")).string());
        if (bytes != id + " " + g)
            mixed += "page " + id + " links " + g + ".png holding \"" + bytes + "\"; ";
    }
    return mixed;
}

// Hidden entries (what a save leaves while it runs) in the report's folder and graph folder.
std::vector<std::string> Leftovers(const fs::path& folder)
{
    std::vector<std::string> hidden;
    for (const fs::path& f : {folder, folder / "r"})
        for (const auto& e : fs::directory_iterator(f))
            if (e.path().filename().string().front() == '.')
                hidden.push_back(e.path().string());
    return hidden;
}

// Runs report B over report A in a child process that is killed just before its rename number
// killAt, or just after it (0: never killed). Returns the renames it made when it was not killed,
// -1 when it was.
int ReportKilledAtRename(const fs::path& folder, int killAt, bool after)
{
    const pid_t child = ::fork();
    if (child == 0) {
        int renames = 0;
        testsupport::FileCallLog log;
        log.BeforeRename([&](const std::string&, const std::string&) {
            if (++renames == killAt && !after)
                ::kill(::getpid(), SIGKILL);
            return 0;
        });
        log.AfterRename([&](const std::string&, const std::string&) {
            if (renames == killAt && after)
                ::kill(::getpid(), SIGKILL);
        });
        const bool written = WriteReport(folder / "r.htm", "B", {"fr", "thd", "ct", "imdswept"});
        ::_exit(written ? renames : 255);
    }
    int status = 0;
    if (child < 0 || ::waitpid(child, &status, 0) != child)
        return -2;
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
}

// A report killed before or after any of its renames leaves a page and graphs that the next save
// in the graph folder brings back to one report (a report that is then cancelled, or one that is
// written); nothing of the killed report stays behind.
TEST_F(ReportFilesTest, AReportKilledAtAnyRenameLeavesOneReportAfterTheNextSave)
{
    const fs::path folder = dir.path();
    const auto earlier = [&] {
        fs::remove_all(folder / "r");
        fs::remove(folder / "r.htm");
        ASSERT_TRUE(WriteReport(folder / "r.htm", "A", {"fr", "noise", "thd"}));
    };
    earlier();
    const int renames = ReportKilledAtRename(folder, 0, false);
    // Four graphs into the hidden folder, four moved in, the page.
    ASSERT_EQ(renames, 9);
    EXPECT_EQ(MixedReport(folder), "");
    for (int killAt = 1; killAt <= renames; ++killAt)
        for (const bool after : {false, true}) {
            SCOPED_TRACE(std::string(after ? "killed after" : "killed before") + " rename " + std::to_string(killAt));
            earlier();
            ASSERT_EQ(ReportKilledAtRename(folder, killAt, after), -1);
            // The page is the last rename: report B shows only once it is made.
            const bool pageB = reporttest::ReadFile((folder / "r.htm").string()).rfind("report B:", 0) == 0;
            EXPECT_EQ(pageB, after && killAt == renames);
            if (pageB) {
                EXPECT_EQ(MixedReport(folder), "");
            }
            {
                // The next save in the graph folder: a report that is started and cancelled.
                ReportFiles cancelled;
                ASSERT_TRUE(cancelled.Open((folder / "r.htm").string()));
            }
            EXPECT_EQ(MixedReport(folder), "");
            EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
            if (!pageB) {
                for (const auto& e : fs::directory_iterator(folder / "r"))
                    EXPECT_NE(reporttest::ReadFile(e.path().string()).rfind("B ", 0), 0u) << e.path();
            }
            ASSERT_TRUE(WriteReport(folder / "r.htm", "C", {"fr", "dynamics"}));
            EXPECT_EQ(MixedReport(folder), "");
            EXPECT_EQ(Leftovers(folder), std::vector<std::string>{});
        }
}

}  // namespace
