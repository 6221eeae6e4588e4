// The record of a save's moves and their undoing: moves made are undone, the last first, unless
// the commit file is in place; a record that is not whole, or names anything but a plain file of
// the folder, undoes nothing.
#include "platform/sys/StagedMoves.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <sstream>

#include "tests/support/TestSupport.h"

namespace {

namespace fs = std::filesystem;

void Put(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Content(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

FileIdentity Id(const fs::path& path)
{
    FileIdentity id;
    EXPECT_TRUE(IdentityOf(path.string(), id)) << path;
    return id;
}

// A folder with earlier files "a" and "b", the page "p" in place, and a staging folder ".s" whose
// save moved new "a" (over the earlier one, kept) and new "c" (none before) into the folder and
// was about to move "b" when it stopped; "p.new" is the page it would have put in place.
class StagedMovesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = dir.path() / "g";
        staging = folder / ".s";
        fs::create_directories(staging);
        Put(folder / "a", "earlier a");
        Put(folder / "b", "earlier b");
        Put(dir.path() / "p", "earlier page");
        Put(dir.path() / "p.new", "new page");
        for (const char* name : {"a", "b", "c"})
            Put(staging / name, std::string("new ") + name);
        fs::create_hard_link(folder / "a", staging / KeptName("a"));
        fs::create_hard_link(folder / "b", staging / KeptName("b"));
        moves = {{"a", Id(staging / "a"), true}, {"c", Id(staging / "c"), false}, {"b", Id(staging / "b"), true}};
        ASSERT_TRUE(WriteStagedMoves(staging.string(), (dir.path() / "p").string(), Id(dir.path() / "p.new"), moves));
        fs::rename(staging / "a", folder / "a");
        fs::rename(staging / "c", folder / "c");
    }

    testsupport::TempDir dir;
    fs::path folder, staging;
    std::vector<StagedMove> moves;
};

TEST_F(StagedMovesTest, MovesMadeAreUndoneUnlessTheCommitFileIsInPlace)
{
    EXPECT_TRUE(UndoStagedMoves(staging.string(), folder.string()));
    EXPECT_EQ(Content(folder / "a"), "earlier a");
    EXPECT_EQ(Content(folder / "b"), "earlier b");
    EXPECT_FALSE(fs::exists(folder / "c"));
    // Once more: nothing left to undo, nothing changes.
    EXPECT_TRUE(UndoStagedMoves(staging.string(), folder.string()));
    EXPECT_EQ(Content(folder / "a"), "earlier a");
    EXPECT_FALSE(fs::exists(folder / "c"));
}

// An earlier file that cannot be put back (its kept copy is gone) is told, so that the staging
// folder is not removed; the other moves are undone.
TEST_F(StagedMovesTest, AMoveThatCannotBeUndoneIsTold)
{
    fs::remove(staging / KeptName("a"));
    EXPECT_FALSE(UndoStagedMoves(staging.string(), folder.string()));
    EXPECT_EQ(Content(folder / "a"), "new a");
    EXPECT_FALSE(fs::exists(folder / "c"));
}

TEST_F(StagedMovesTest, ACommittedSaveKeepsItsFiles)
{
    fs::rename(staging / "b", folder / "b");
    fs::rename(dir.path() / "p.new", dir.path() / "p");
    EXPECT_TRUE(UndoStagedMoves(staging.string(), folder.string()));
    for (const char* name : {"a", "b", "c"})
        EXPECT_EQ(Content(folder / name), std::string("new ") + name);
}

TEST_F(StagedMovesTest, ARecordThatIsNotWholeOrNamesOtherFilesUndoesNothing)
{
    const std::string whole = Content(staging / "..moves");
    std::vector<std::string> damaged;
    for (std::size_t cut = 0; cut < whole.size(); cut += 7)
        damaged.push_back(whole.substr(0, cut));
    const auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = whole;
        const auto at = text.find(from);
        EXPECT_NE(at, std::string::npos) << from;
        return at == std::string::npos ? text : text.replace(at, from.size(), to);
    };
    damaged.push_back(replaced("move ", "mave "));
    damaged.push_back(replaced("quon6 staged moves 1", "quon6 staged moves 2"));
    damaged.push_back(replaced("end\n", "end\nmore"));
    damaged.push_back(replaced(" 1 1\na\n", " 1 4\n../a\n"));
    damaged.push_back(replaced(" 1 1\na\n", " 1 99\na\n"));
    damaged.push_back(whole + std::string(2 << 20, 'x'));
    for (const std::string& text : damaged) {
        SCOPED_TRACE(testing::Message() << text.size() << " bytes");
        Put(staging / "..moves", text);
        EXPECT_TRUE(UndoStagedMoves(staging.string(), folder.string()));
        EXPECT_EQ(Content(folder / "a"), "new a");
        EXPECT_TRUE(fs::exists(folder / "c"));
    }
}

}  // namespace
