// The replacing writer every saved file goes through: a link saved over keeps pointing to the
// file it names, which gets the new content; a replaced file keeps its permission bits; a
// device, a folder or a pipe is refused without being opened; a write that is not committed
// leaves the target as it was and no temporary file behind.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "engine/files/FileIo.h"
#include "platform/sys/ProcessSignals.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeLimit.h"

namespace {

namespace fs = std::filesystem;

std::string Content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Put(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

bool Save(const std::string& target, const std::string& text)
{
    ReplacingFile file;
    return file.Open(target) && file.Write(text.data(), text.size()) && file.Commit();
}

unsigned Mode(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_mode & 07777;
}

TEST(ReplacingFile, SavingOverALinkReplacesTheFileItNamesAndKeepsTheLink)
{
    testsupport::TempDir dir;
    fs::create_directory(dir.path() / "data");
    Put(dir.path() / "data" / "real.sav", "old");
    fs::create_symlink("data/real.sav", dir.path() / "relative.sav");
    fs::create_symlink(dir.path() / "relative.sav", dir.path() / "chain.sav");
    fs::create_symlink(dir.path() / "data" / "new.sav", dir.path() / "dangling.sav");

    ASSERT_TRUE(Save(dir.file("chain.sav"), "new"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "chain.sav"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "relative.sav"));
    EXPECT_EQ(Content(dir.path() / "data" / "real.sav"), "new");

    ASSERT_TRUE(Save(dir.file("dangling.sav"), "made"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "dangling.sav"));
    EXPECT_EQ(Content(dir.path() / "data" / "new.sav"), "made");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path() / "data"), fs::directory_iterator()), 2)
        << "no temporary file is left";
}

TEST(ReplacingFile, ReplacedFileKeepsItsPermissions)
{
    testsupport::TempDir dir;
    for (const unsigned mode : {0600u, 0640u, 0664u, 0755u}) {
        SCOPED_TRACE(mode);
        const fs::path path = dir.path() / "results.sav";
        Put(path, "old");
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
        ASSERT_TRUE(Save(path.string(), "new"));
        EXPECT_EQ(Mode(path), mode);
        EXPECT_EQ(Content(path), "new");
    }
}

TEST(ReplacingFile, UncommittedWriteLeavesTheTargetAsItWas)
{
    testsupport::TempDir dir;
    const fs::path path = dir.path() / "graph.png";
    Put(path, "old");
    {
        ReplacingFile file;
        ASSERT_TRUE(file.Open(path.string()));
        ASSERT_TRUE(file.Write("partial", 7));
    }
    EXPECT_EQ(Content(path), "old");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Only a regular file is replaced: a device, a folder or a pipe (also behind a link) is refused
// as not a regular file without being opened, and stays as it was.
TEST(ReplacingFile, DevicesFoldersAndPipesAreRefusedWithoutBeingOpened)
{
    testsupport::TempDir dir;
    ASSERT_EQ(::mkfifo(dir.file("pipe").c_str(), 0600), 0);
    fs::create_symlink("pipe", dir.path() / "link-to-pipe");
    fs::create_directory(dir.path() / "folder");
    for (const std::string& target : {std::string("/dev/null"), dir.file("pipe"), dir.file("link-to-pipe"), dir.file("folder")}) {
        SCOPED_TRACE(target);
        if (!fs::exists(target))
            continue;
        // In a child process with a time limit: opening a pipe for writing would wait for ever.
        const auto refused = [&target] {
            ReplacingFile file;
            return !file.Open(target) && file.Failure() == OpenFailure::kNotRegularFile && !file.IsOpen();
        };
        EXPECT_EQ(testsupport::WithinSeconds(20, refused), testsupport::Finished::kTrue);
    }
    EXPECT_TRUE(fs::is_fifo(dir.path() / "pipe"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 3);

    ReplacingFile file;
    EXPECT_FALSE(file.Open(dir.file("no-such-folder/x")));
    EXPECT_EQ(file.Failure(), OpenFailure::kCannotOpen);
}

// The temporary file's name does not grow with the target's: any name the folder accepts, up to
// its 255-byte limit, can be saved.
TEST(ReplacingFile, NamesUpToTheFolderEntryLimitAreSaved)
{
    testsupport::TempDir dir;
    std::string cyrillic;
    for (int i = 0; i < 127; ++i)
        cyrillic += "я";
    for (const std::string& name : {std::string(255, 'n'), cyrillic, cyrillic + "x"}) {
        SCOPED_TRACE(name.size());
        ASSERT_TRUE(Save(dir.file(name), "new"));
        EXPECT_EQ(Content(dir.path() / name), "new");
        fs::remove(dir.path() / name);
    }
    EXPECT_TRUE(fs::is_empty(dir.path()));

    // One byte more is refused as a name too long, before anything is made.
    ReplacingFile file;
    EXPECT_FALSE(file.Open(dir.file(std::string(256, 'n'))));
    EXPECT_EQ(file.Failure(), OpenFailure::kNameTooLong);
    EXPECT_FALSE(file.Open(dir.file(cyrillic + "xx")));
    EXPECT_EQ(file.Failure(), OpenFailure::kNameTooLong);
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

// A save removes the temporary files that killed saves left in its folder (no one holds them,
// whatever process id their names carry), and keeps those a live save holds.
TEST(ReplacingFile, ASaveRemovesTheTemporaryFilesOfDeadSavesInItsFolder)
{
    testsupport::TempDir dir;
    Put(dir.path() / ".quon6-7fffffff-00000003.tmp", "half a file");
    char ours[40];
    std::snprintf(ours, sizeof ours, ".quon6-%08x-ffffffff.tmp", static_cast<unsigned>(::getpid()));
    Put(dir.path() / ours, "left by a save of this process that was never held");
    std::string live;
    SaveHold hold;
    const int fd = CreateHeldTemporaryFile(dir.path().string() + "/", 0600, live, hold);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(Save(dir.file("results.sav"), "new"));
    EXPECT_FALSE(fs::exists(dir.path() / ".quon6-7fffffff-00000003.tmp"));
    EXPECT_FALSE(fs::exists(dir.path() / ours));
    EXPECT_TRUE(fs::exists(live));
}

}  // namespace

namespace {

// In a child process under a file-size limit of 4 KiB, as the program runs (the signal ignored
// at start-up): a save of 64 KiB fails cleanly, leaving the old file and no temporary file, and
// the process lives on. Exit codes: 0 as expected, 1 the save succeeded, 2 the file changed,
// 3 a temporary file was left.
int SaveBeyondTheLimit(const std::filesystem::path& folder)
{
    IgnoreFileSizeSignal();
    const rlimit limit{4096, 4096};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 4;
    if (Save((folder / "results.sav").string(), std::string(65536, 'x')))
        return 1;
    if (Content(folder / "results.sav") != "old")
        return 2;
    return std::distance(fs::directory_iterator(folder), fs::directory_iterator()) == 1 ? 0 : 3;
}

TEST(ReplacingFile, SaveBeyondTheFileSizeLimitFailsCleanly)
{
    testsupport::TempDir dir;
    Put(dir.path() / "results.sav", "old");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(SaveBeyondTheLimit(dir.path()));
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
