// What a killed save leaves behind is removed by the next save in its folder, and only that: the
// temporary files and staging folders of processes that are gone or run another program, never
// those of a live process of this program nor anything else in the folder.
#include "platform/sys/FileReplace.h"

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

// A child process for as long as the object lives: this program (a fork) or another one.
class ChildProcess {
public:
    explicit ChildProcess(bool otherProgram) : pid_(::fork())
    {
        if (pid_ == 0) {
            if (otherProgram)
                ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            for (;;)
                ::pause();
        }
    }
    ~ChildProcess() { End(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    void End()
    {
        if (pid_ <= 0 || ended_)
            return;
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        ended_ = true;
    }

private:
    pid_t pid_;
    bool ended_ = false;
};

// The name of a temporary file (".quon6-") or staging folder (".graphs.") of process pid.
std::string LeftoverName(const char* prefix, pid_t pid, unsigned serial)
{
    char name[64];
    std::snprintf(name, sizeof name, "%s%08x-%08x.tmp", prefix, static_cast<unsigned>(pid), serial);
    return name;
}

std::set<std::string> Entries(const fs::path& folder)
{
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

TEST(FileReplace, TheNextSaveRemovesOnlyWhatDeadSavesLeft)
{
    testsupport::TempDir dir;
    ChildProcess dead(false);
    dead.End();
    ChildProcess same(false);
    ChildProcess other(true);
    // The other program has replaced the fork's image once /proc names it so.
    std::string comm;
    for (int i = 0; i < 2000 && comm.rfind("sleep", 0) != 0; ++i) {
        std::ifstream("/proc/" + std::to_string(other.pid()) + "/comm") >> comm;
        ::usleep(1000);
    }
    ASSERT_EQ(comm, "sleep");

    const struct {
        std::string name;
        bool folder;
        bool removed;
    } cases[] = {
        {LeftoverName(".quon6-", dead.pid(), 7), false, true},
        {LeftoverName(".graphs.", dead.pid(), 8), true, true},
        {LeftoverName(".quon6-", other.pid(), 1), false, true},
        {LeftoverName(".graphs.", other.pid(), 2), true, true},
        {LeftoverName(".quon6-", ::getpid(), 3), false, false},
        {LeftoverName(".graphs.", ::getpid(), 4), true, false},
        {LeftoverName(".quon6-", same.pid(), 5), false, false},
        {LeftoverName(".graphs.", same.pid(), 6), true, false},
        // Staging folders as earlier versions named them, the numbers in decimal.
        {".graphs." + std::to_string(dead.pid()) + "-12.tmp", true, true},
        {".graphs." + std::to_string(::getpid()) + "-13.tmp", true, false},
        // Not ours: names off the pattern, and a folder where only a file is made.
        {LeftoverName(".quon6-", dead.pid(), 9) + "x", false, false},
        {".quon6-notes.tmp", false, false},
        {".quon6-0000zz00-00000000.tmp", false, false},
        {LeftoverName(".quon6-", dead.pid(), 10), true, false},
        {LeftoverName(".graphs.", dead.pid(), 11), false, false},
        {"results.sav", false, false},
    };
    for (const auto& c : cases) {
        const fs::path path = dir.path() / c.name;
        if (c.folder) {
            fs::create_directory(path);
            std::ofstream(path / "fr.png") << "graph";
        } else {
            std::ofstream(path) << "bytes";
        }
    }
    RemoveDeadSaveLeftovers(dir.path().string() + "/");
    const std::set<std::string> left = Entries(dir.path());
    for (const auto& c : cases)
        EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
}

TEST(FileReplace, NamesHoldTheProcessIdAndDifferEachTime)
{
    char pid[16];
    std::snprintf(pid, sizeof pid, "%08x", static_cast<unsigned>(::getpid()));
    const std::string first = TemporaryFileName("/f/");
    EXPECT_EQ(first.size(), 3u + 28u);
    EXPECT_EQ(first.rfind(std::string("/f/.quon6-") + pid + "-", 0), 0u) << first;
    EXPECT_NE(TemporaryFileName("/f/"), first);
    const std::string staging = StagingFolderName("/g");
    EXPECT_EQ(staging.rfind(std::string("/g/.graphs.") + pid + "-", 0), 0u) << staging;
    EXPECT_EQ(staging.size(), 3u + 29u);
}

}  // namespace
