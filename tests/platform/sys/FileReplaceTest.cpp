// What a killed save leaves behind is removed by the next save in its folder, and only that: the
// temporary files and staging folders no live save holds, whatever program or name the live
// one runs under, never anything else in the folder.
#include "platform/sys/FileReplace.h"

#include <fcntl.h>
#include <sys/prctl.h>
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

enum class Holder { kThisProgram, kRenamed, kOtherProgram };

// A child process that makes and holds a temporary file and a staging folder in folder, as a save
// does, and lives on as long as the object: as this program, under another process name, or as
// another program (through exec, which keeps the held descriptors).
class SavingChild {
public:
    SavingChild(const fs::path& folder, Holder holder)
    {
        int ready[2];
        if (::pipe(ready) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            std::string name;
            SaveHold file, staging;
            const int fd = CreateHeldTemporaryFile(folder.string() + "/", 0600, name, file);
            const bool made = fd >= 0 && !CreateHeldStagingFolder(folder.string(), staging).empty();
            if (holder == Holder::kRenamed)
                ::prctl(PR_SET_NAME, "quon6-twin", 0, 0, 0);
            if (holder == Holder::kOtherProgram)
                for (int d = 3; d < 256; ++d)
                    ::fcntl(d, F_SETFD, 0);
            const char answer = made ? '1' : '0';
            (void)!::write(ready[1], &answer, 1);
            if (holder == Holder::kOtherProgram)
                ::execl("/bin/sleep", "sleep", "600", static_cast<char*>(nullptr));
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        char answer = '0';
        made_ = pid_ > 0 && ::read(ready[0], &answer, 1) == 1 && answer == '1';
        ::close(ready[0]);
    }
    ~SavingChild() { End(); }
    SavingChild(const SavingChild&) = delete;
    SavingChild& operator=(const SavingChild&) = delete;

    bool made() const { return made_; }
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
    pid_t pid_ = -1;
    bool made_ = false;
    bool ended_ = false;
};

// The name of a temporary file (".quon6-") or staging folder (".graphs.") with process id pid.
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

// The entries of folder whose names carry process id pid.
std::set<std::string> EntriesOf(const fs::path& folder, pid_t pid)
{
    char id[16];
    std::snprintf(id, sizeof id, "%08x-", static_cast<unsigned>(pid));
    std::set<std::string> names;
    for (const std::string& name : Entries(folder))
        if (name.find(id) != std::string::npos)
            names.insert(name);
    return names;
}

std::string CommOf(pid_t pid)
{
    std::string comm;
    for (int i = 0; i < 2000; ++i) {
        std::ifstream("/proc/" + std::to_string(pid) + "/comm") >> comm;
        if (comm == "sleep" || comm == "quon6-twin")
            break;
        ::usleep(1000);
    }
    return comm;
}

TEST(FileReplace, TheNextSaveRemovesOnlyWhatNoLiveSaveHolds)
{
    testsupport::TempDir dir;
    SavingChild killed(dir.path(), Holder::kThisProgram);
    SavingChild same(dir.path(), Holder::kThisProgram);
    SavingChild renamed(dir.path(), Holder::kRenamed);
    SavingChild other(dir.path(), Holder::kOtherProgram);
    for (const SavingChild* child : {&killed, &same, &renamed, &other})
        ASSERT_TRUE(child->made());
    killed.End();
    ASSERT_EQ(CommOf(renamed.pid()), "quon6-twin");
    ASSERT_EQ(CommOf(other.pid()), "sleep");
    std::string ours;
    SaveHold ourFile, ourFolder;
    const int fd = CreateHeldTemporaryFile(dir.path().string() + "/", 0600, ours, ourFile);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const std::string ourStaging = CreateHeldStagingFolder(dir.path().string(), ourFolder);
    ASSERT_FALSE(ourStaging.empty());

    const auto made = [&](const fs::path& name, bool folder) {
        if (folder) {
            fs::create_directory(name);
            std::ofstream(name / "fr.png") << "graph";
        } else {
            std::ofstream(name) << "bytes";
        }
    };
    const struct {
        std::string name;
        bool folder;
        bool removed;
    } unheld[] = {
        // Left by saves that were never held or whose process is gone, whatever id they carry.
        {LeftoverName(".quon6-", 0x7fffffff, 7), false, true},
        {LeftoverName(".graphs.", 0x7fffffff, 8), true, true},
        {LeftoverName(".quon6-", ::getpid(), 3), false, true},
        {LeftoverName(".graphs.", ::getpid(), 4), true, true},
        // Staging folders as earlier versions named them, the numbers in decimal.
        {".graphs.2147483647-12.tmp", true, true},
        // Not a save's: names off the pattern, and a folder where only a file is made.
        {LeftoverName(".quon6-", 0x7fffffff, 9) + "x", false, false},
        {".quon6-notes.tmp", false, false},
        {".quon6-0000zz00-00000000.tmp", false, false},
        {LeftoverName(".quon6-", 0x7fffffff, 10), true, false},
        {LeftoverName(".graphs.", 0x7fffffff, 11), false, false},
        {"results.sav", false, false},
    };
    for (const auto& c : unheld)
        made(dir.path() / c.name, c.folder);
    // A link named like a leftover is not followed.
    fs::create_symlink(dir.path() / "results.sav", dir.path() / LeftoverName(".quon6-", 0x7fffffff, 12));

    RemoveDeadSaveLeftovers(dir.path().string() + "/");

    const std::set<std::string> left = Entries(dir.path());
    for (const auto& c : unheld)
        EXPECT_EQ(left.count(c.name), c.removed ? 0u : 1u) << c.name;
    EXPECT_EQ(left.count(LeftoverName(".quon6-", 0x7fffffff, 12)), 1u);
    EXPECT_TRUE(EntriesOf(dir.path(), killed.pid()).empty());
    for (const SavingChild* live : {&same, &renamed, &other})
        EXPECT_EQ(EntriesOf(dir.path(), live->pid()).size(), 2u) << "the file and folder of process " << live->pid();
    EXPECT_TRUE(fs::exists(ours));
    EXPECT_TRUE(fs::exists(ourStaging));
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
