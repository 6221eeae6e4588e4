// Two copies of the program started under different names save side by side into one folder
// (results files, and reports whose graphs share one graph folder) after a third was killed in
// the middle of its saves there: every save of the live ones lands whole, and what the killed one
// left is removed by their saves.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/FileIo.h"
#include "results/ReportFiles.h"
#include "tests/results/ReportTestSupport.h"
#include "tests/support/TestSupport.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// Hidden entries of the folders: what saves leave while they run.
std::vector<std::string> HiddenEntries(const std::vector<fs::path>& folders)
{
    std::vector<std::string> hidden;
    for (const fs::path& folder : folders)
        for (const auto& e : fs::directory_iterator(folder))
            if (e.path().filename().string().front() == '.')
                hidden.push_back(e.path().string());
    return hidden;
}

// A save killed half-way in a child process: a results file being written and a report whose
// graph is written but not moved in.
void KilledSave(const fs::path& folder)
{
    const pid_t child = ::fork();
    if (child == 0) {
        ReplacingFile file;
        ReportFiles report;
        const bool started = file.Open((folder / "killed.sav").string()) && file.Write("half", 4) &&
                             report.Open((folder / "twin.shtml").string()) && !report.Graphs().path.empty();
        if (started) {
            ReplacingFile graph;
            if (graph.Open(report.Graphs().path + "/fr.png") && graph.Write("graph", 5) && graph.Commit())
                ::kill(::getpid(), SIGKILL);
        }
        ::_exit(1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "the save was not killed half-way";
}

// A running save_twin started through the link at `as`; Finish gives what it printed.
class Twin {
public:
    Twin(const fs::path& as, const std::vector<std::string>& args)
    {
        int out[2];
        if (::pipe(out) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        std::vector<std::string> all{as.string()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (std::string& a : all)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, all[0].c_str(), &actions, nullptr, argv.data(), environ) != 0)
            pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        out_ = out[0];
    }
    ~Twin()
    {
        if (out_ >= 0)
            ::close(out_);
    }
    Twin(const Twin&) = delete;
    Twin& operator=(const Twin&) = delete;

    // What it printed, once it has ended with 0; empty otherwise.
    std::string Finish()
    {
        std::string text;
        char buffer[256];
        for (ssize_t n; out_ >= 0 && (n = ::read(out_, buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(n));
        int status = 0;
        if (pid_ <= 0 || ::waitpid(pid_, &status, 0) != pid_ || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
            return {};
        return text;
    }

private:
    pid_t pid_ = -1;
    int out_ = -1;
};

// The comm name /proc gives a process started through path: its last part, cut to 15 bytes.
std::string CommOf(const fs::path& path) { return path.filename().string().substr(0, 15); }

TEST(SaveTwins, LiveSavesUnderOtherNamesAllLandAndAKilledSavesLeftoversGo)
{
    testsupport::TempDir dir;
    const fs::path folder = dir.path() / "saves";
    fs::create_directory(folder);
    KilledSave(folder);
    ASSERT_EQ(HiddenEntries({folder}).size(), 2u) << "the killed save's temporary page and results file";
    ASSERT_EQ(HiddenEntries({folder / "twin"}).size(), 1u) << "the killed report's hidden graph folder";

    // The same program under two names, as a link and its copy give.
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path() / "save_twin";
    ASSERT_TRUE(fs::exists(program)) << program;
    const fs::path first = dir.path() / "Quon6";
    const fs::path second = dir.path() / "Quon6-copy";
    fs::create_symlink(program, first);
    fs::create_symlink(program, second);
    ASSERT_NE(CommOf(first), CommOf(second));

    // Each saves until both have made kSaves saves: they save side by side throughout.
    constexpr int kSaves = 40;
    const struct {
        const char* tag;
        const char* page;
        const char* other;
        const fs::path& link;
    } twins[] = {{"a", "twin.htm", "b", first}, {"b", "twin.html", "a", second}};
    std::vector<std::unique_ptr<Twin>> running;
    for (const auto& t : twins)
        running.push_back(std::make_unique<Twin>(
            t.link, std::vector<std::string>{folder.string(), t.tag, t.page, t.other, std::to_string(kSaves)}));
    for (std::size_t i = 0; i < running.size(); ++i) {
        SCOPED_TRACE(std::string("twin ") + twins[i].tag);
        std::istringstream printed(running[i]->Finish());
        int saves = -1, failed = -1;
        printed >> saves >> failed;
        std::printf("twin %s: %d saves, %d failed\n", twins[i].tag, saves, failed);
        EXPECT_GE(saves, kSaves);
        EXPECT_EQ(failed, 0);

        // Its last page and both graphs it links are of one save; each results file is whole.
        std::istringstream page(reporttest::ReadFile((folder / twins[i].page).string()));
        std::string word, tag, number;
        page >> word >> tag >> number;
        EXPECT_EQ(word + " " + tag, std::string("report ") + twins[i].tag);
        for (std::string graph; page >> graph;)
            EXPECT_EQ(reporttest::ReadFile((folder / "twin" / (graph + ".png")).string()),
                      tag + " " + number.substr(0, number.size() - 1) + " " + graph);
        for (int n = 0; n < 4; ++n) {
            const std::string bytes =
                reporttest::ReadFile((folder / (std::string(twins[i].tag) + "-" + std::to_string(n) + ".sav")).string());
            // One save's mark, "<tag> <save>\n", repeated to 64 KiB or just beyond.
            const std::string mark = bytes.substr(0, bytes.find('\n') + 1);
            std::string whole;
            while (!mark.empty() && whole.size() < 65536)
                whole += mark;
            EXPECT_EQ(mark.rfind(std::string(twins[i].tag) + " ", 0), 0u) << n;
            EXPECT_TRUE(bytes == whole) << twins[i].tag << "-" << n << ".sav is not one save's";
        }
    }
    EXPECT_EQ(HiddenEntries({folder, folder / "twin"}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder / "killed.sav"));
}

}  // namespace
