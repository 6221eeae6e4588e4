/*
 * Exercises the INI-file settings store against real files in a temporary folder. Tests write
 * through the API and read the bytes back, or plant raw bytes and read them through the API. Inode
 * numbers show whether a write replaced the file, a read counter shows whether it was parsed
 * again, and a set of problem flags shows what was reported. The store keeps its program name,
 * folder, cached contents and reported problems for the whole process. Each test must therefore
 * reset it and then name the program and folder again.
 */
#include "platform/profile/Profile.h"

#include "tests/support/TestSupport.h"
#include "tests/support/TimeLimit.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteRaw(const fs::path& path, const std::string& bytes)
{
    fs::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are in the file when
    // the function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// Follows symbolic links and gives 0 when there is nothing at the path. Two different numbers mean
// that a new file has taken the place of the old one.
ino_t InodeOf(const fs::path& path)
{
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

// Sets an environment variable for the lifetime of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const std::string& value) : name_(name)
    {
        // The old value is copied into a string because setenv may invalidate the pointer that
        // getenv returned.
        if (const char* old = std::getenv(name))
            old_ = old;
        setenv(name, value.c_str(), 1);
    }
    ~ScopedEnv()
    {
        // A variable that was unset before is removed again, not left empty. The two are different
        // states.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, at the end of its own life.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // Just the pointer is kept, so the name must outlive the object; the tests pass string
    // literals.
    const char* name_;
    std::optional<std::string> old_;
};

// Points the store at a file inside a temporary folder, so the user's own settings are not
// touched. The folder does not exist at first: either the first write or WriteRaw creates it.
class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetProfile();
        SetProfileProgram("Quon6");
        SetProfileFolder(folder());
    }
    // Runs before temp_ is destroyed, so the store has let go of the folder by the time it is
    // removed.
    void TearDown() override { ResetProfile(); }

    fs::path folder() const { return temp_.path() / "Corvatone"; }
    fs::path file() const { return folder() / "Quon6.ini"; }

    testsupport::TempDir temp_;
};

TEST_F(ProfileTest, IntegersRoundTripThroughTheFile)
{
    const struct {
        const char* section;
        const char* key;
        std::int32_t value;
    } cases[] = {
        {"TestOptions", "CalFreq", 100000},      {"TestOptions", "THDA", -300},
        {"TestOptions", "GraphColors0", 0xFFFFFF}, {"EnabledTests", "FR", 1},
        {"WFOut", "Samp", 4410},                 {"System", "Zero", 0},
        {"System", "Max", INT_MAX},              {"System", "Min", INT_MIN},
        {"System", "AllBits", -1},
    };
    for (const auto& c : cases)
        ASSERT_TRUE(WriteProfileInt(c.section, c.key, c.value)) << c.key;
    // Reading starts after the last write, so a write that damaged an earlier value would show.
    // The default 12345 is not among the stored values and cannot pass for one.
    for (const auto& c : cases)
        EXPECT_EQ(GetProfileInt(c.section, c.key, 12345), c.value) << c.key;
    EXPECT_EQ(GetProfileString("TestOptions", "THDA", ""), "-300");
}

TEST_F(ProfileTest, AwkwardStringsRoundTripAsNamesAndValues)
{
    // These texts hold characters with a meaning in an INI file, spaces that trimming would
    // remove, line breaks, backslashes, bytes that are not UTF-8 and a NUL. The last one is given
    // its length because construction from a plain literal would stop at the NUL.
    const std::vector<std::string> texts = {
        "",
        "a=b=c",
        "; not a comment",
        "# not a comment",
        "[Section]",
        "line1\nline2\r\nline3",
        "\ttabs\t",
        " leading and trailing ",
        "C:\\Data\\",
        "\\x41 is not an escape here",
        "Кириллица, é, ✓, \xF0\x9D\x84\x9E",
        "\xFF\xFE not UTF-8 \x80",
        std::string("nul\0inside", 10),
    };
    // Each text once as a value, and once as a key and as a section name of its own.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string key = "K" + std::to_string(i);
        ASSERT_TRUE(WriteProfileString("MRU folders", key, texts[i])) << i;
        // The empty text can be a value, but not a key or a section name.
        if (!texts[i].empty()) {
            ASSERT_TRUE(WriteProfileString("Keys", texts[i], key)) << i;
            ASSERT_TRUE(WriteProfileInt(texts[i], "V", static_cast<int>(i))) << i;
        }
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        const std::string key = "K" + std::to_string(i);
        EXPECT_EQ(GetProfileString("MRU folders", key, "default"), texts[i]) << i;
        if (!texts[i].empty()) {
            EXPECT_EQ(GetProfileString("Keys", texts[i], "default"), key) << i;
            EXPECT_EQ(GetProfileInt(texts[i], "V", -1), static_cast<int>(i)) << i;
        }
    }
    // One line per key and per header, blank lines between sections: nothing spilled over lines.
    const std::string text = ReadAll(file());
    std::size_t lines = 0;
    for (char c : text)
        lines += c == '\n';
    const std::size_t named = texts.size() - 1;  // the empty text is not a name
    const std::size_t sections = 2 + named;
    const std::size_t keys = texts.size() + named + named;
    // With 13 texts, 12 of them usable as names, there are 13 + 12 + 12 = 37 keys and 14 sections.
    // Adding the 13 blank lines between sections gives 64 lines. An unescaped line break in a name
    // or value would raise the count.
    EXPECT_EQ(lines, keys + sections + (sections - 1));
}

TEST_F(ProfileTest, WrittenFileIsPlainIni)
{
    ASSERT_TRUE(WriteProfileInt("TestOptions", "CalFreq", 100000));
    ASSERT_TRUE(WriteProfileString("MRU folders", "Dir1", "/home/u/My Data/"));
    ASSERT_TRUE(WriteProfileString("WFOut", "DevName", "[MME] Line = 1"));
    // TestOptions was written first but stands second, because the sections are stored in name
    // order. The brackets and the equals sign inside the last value need no escaping.
    EXPECT_EQ(ReadAll(file()),
              "[MRU folders]\nDir1=/home/u/My Data/\n\n"
              "[TestOptions]\nCalFreq=100000\n\n"
              "[WFOut]\nDevName=[MME] Line = 1\n");
}

TEST_F(ProfileTest, NamesAreCaseSensitive)
{
    ASSERT_TRUE(WriteProfileInt("TestOptions", "CalFreq", 5));
    EXPECT_EQ(GetProfileInt("TestOptions", "calfreq", 7), 7);
    EXPECT_EQ(GetProfileInt("testoptions", "CalFreq", 7), 7);
}

// An integer counts only if the whole value, without surrounding spaces, is a decimal number in
// range. "0x10" and "1.5" therefore give the default and not 0 or 1, and 4294967296 is 2^32, too
// large for 32 bits. Of two equal keys the first wins. A line before the first header or after a
// broken one belongs to no section, so "Lost" is found neither in TestOptions nor in Broken.
TEST_F(ProfileTest, MissingAndMalformedValuesGiveTheDefault)
{
    WriteRaw(file(),
             "Orphan=3\n"
             "[TestOptions]\n"
             "CalFreq=100050\n"
             "Spaced =  42  \n"
             "Hex=0x10\n"
             "Float=1.5\n"
             "Empty=\n"
             "TooBig=4294967296\n"
             "Text=abc\n"
             "BadEscape=ab\\q\n"
             "Dup=1\n"
             "Dup=2\n"
             "[Broken\n"
             "Lost=9\n");
    const struct {
        const char* section;
        const char* key;
        std::int32_t expected;
    } ints[] = {
        {"TestOptions", "CalFreq", 100050}, {"TestOptions", "Spaced", 42},
        {"TestOptions", "Hex", -7},         {"TestOptions", "Float", -7},
        {"TestOptions", "Empty", -7},       {"TestOptions", "TooBig", -7},
        {"TestOptions", "Text", -7},        {"TestOptions", "BadEscape", -7},
        {"TestOptions", "Dup", 1},          {"TestOptions", "Missing", -7},
        {"TestOptions", "Lost", -7},        {"Broken", "Lost", -7},
        {"Nowhere", "CalFreq", -7},         {"", "Orphan", -7},
    };
    for (const auto& c : ints)
        EXPECT_EQ(GetProfileInt(c.section, c.key, -7), c.expected) << c.section << "/" << c.key;
    // A key with nothing after the equals sign exists and holds an empty string. It gives the
    // default only when read as an integer.
    EXPECT_EQ(GetProfileString("TestOptions", "Empty", "dflt"), "");
    // An unknown escape makes the value unusable as a string too; it is not passed through half
    // decoded.
    EXPECT_EQ(GetProfileString("TestOptions", "BadEscape", "dflt"), "dflt");
    EXPECT_EQ(GetProfileString("TestOptions", "Missing", "dflt"), "dflt");
}

// An unreadable file is rejected as a whole, even though its first two lines are well formed. The
// next write then starts from nothing and replaces it.
TEST_F(ProfileTest, UnreadableFilesGiveDefaultsAndAreReplacedByTheNextWrite)
{
    std::string binary = "[TestOptions]\nCalFreq=5\n";
    // The multiplier is odd, so each run of 256 steps goes through all 256 byte values, NUL among
    // them.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>((i * 7919) & 0xFF);
    std::string oversized = "[TestOptions]\nCalFreq=5\n";
    // The two sizes lie on either side of the limit. The padding is line feeds, so the text stays
    // valid and size alone decides.
    oversized.resize(kMaxProfileBytes + 1, '\n');
    std::string largest = "[TestOptions]\nCalFreq=5\n";
    largest.resize(kMaxProfileBytes, '\n');

    const struct {
        const char* name;
        std::string bytes;
        std::int32_t expected;
    } cases[] = {
        {"binary", binary, 99},
        {"one byte too large", oversized, 99},
        {"largest accepted", largest, 5},
        {"empty", "", 99},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteRaw(file(), c.bytes);
        EXPECT_EQ(GetProfileInt("TestOptions", "CalFreq", 99), c.expected);
        ASSERT_TRUE(WriteProfileInt("TestOptions", "SaveWAV", 1));
        EXPECT_EQ(GetProfileInt("TestOptions", "SaveWAV", 0), 1);
        // After the write, the rejected files have lost CalFreq for good, while the largest
        // accepted one must still have it.
        EXPECT_EQ(GetProfileInt("TestOptions", "CalFreq", 99), c.expected);
    }
}

TEST_F(ProfileTest, SomethingOtherThanAFileInItsPlaceIsHarmless)
{
    // The subfolder keeps the folder in the file's place from being empty, so a plain remove could
    // not clear it out of the way.
    fs::create_directories(file() / "inner");
    EXPECT_EQ(GetProfileInt("TestOptions", "CalFreq", 99), 99);
    EXPECT_FALSE(WriteProfileInt("TestOptions", "CalFreq", 1));
    EXPECT_EQ(FolderEntries(folder()), std::vector<std::string>{"Quon6.ini"});
    // One problem, told once: the write is refused for what is in the file's place.
    EXPECT_EQ(TakeProfileProblems(), kProfileNotRegularFile);

    // A pipe: reading must not wait for a writer, and says what is in the file's place.
    fs::remove_all(file());
    ResetProfile();  // the problem is told once a process: hear it again for the pipe
    SetProfileProgram("Quon6");
    SetProfileFolder(folder());
    ASSERT_EQ(mkfifo(file().c_str(), 0600), 0);
    // Opening a pipe for reading normally blocks until someone opens it for writing. The time
    // limit turns such a hang into a failed test.
    const auto readPipe = [] {
        return GetProfileString("TestOptions", "Dir", "none") == "none" &&
               TakeProfileProblems() == kProfileNotRegularFile;
    };
    EXPECT_EQ(testsupport::WithinSeconds(20, readPipe), testsupport::Finished::kTrue);
}

TEST_F(ProfileTest, WritesKeepOtherValuesAndLeaveNoTemporaryFiles)
{
    ASSERT_TRUE(WriteProfileInt("TestOptions", "A", 1));
    // Another writer (or the user) adds a value between two writes of ours.
    WriteRaw(file(), ReadAll(file()) + "[ASIO]\nInputChannel1=3\n");
    // Each write must build on what is in the file and not on an older copy in memory, or the ASIO
    // section added from outside would be lost.
    for (int i = 0; i < 50; ++i)
        ASSERT_TRUE(WriteProfileInt("TestOptions", "B", i));
    EXPECT_EQ(GetProfileInt("TestOptions", "A", 0), 1);
    EXPECT_EQ(GetProfileInt("TestOptions", "B", 0), 49);
    EXPECT_EQ(GetProfileInt("ASIO", "InputChannel1", 0), 3);
    EXPECT_EQ(FolderEntries(folder()), std::vector<std::string>{"Quon6.ini"});
}

// A profile kept as a symbolic link (to a file under version control, say) is written where the
// link points, relative or absolute, and stays a link.
TEST_F(ProfileTest, ProfileKeptAsALinkIsWrittenThroughTheLink)
{
    const fs::path kept = temp_.path() / "settings" / "quon6.ini";
    WriteRaw(kept, "[TestOptions]\nCalFreq=5\n");
    // A relative link is resolved from the folder that holds the link, so "../settings" leads from
    // the profile's folder to its sibling. On the first pass there is nothing to remove yet, which
    // fs::remove accepts without an error.
    for (const fs::path& link : {fs::path("../settings/quon6.ini"), kept}) {
        SCOPED_TRACE(link.string());
        fs::create_directories(folder());
        fs::remove(file());
        fs::create_symlink(link, file());
        EXPECT_EQ(GetProfileInt("TestOptions", "CalFreq", 99), 5);
        ASSERT_TRUE(WriteProfileInt("TestOptions", "SaveWAV", 1));
        // Renaming a new file over the link itself would leave a regular file here and the linked
        // file unchanged.
        EXPECT_TRUE(fs::is_symlink(file()));
        EXPECT_NE(ReadAll(kept).find("SaveWAV=1"), std::string::npos);
        EXPECT_NE(ReadAll(kept).find("CalFreq=5"), std::string::npos);
        // The temporary file for the write must not stay behind in the target's folder either.
        EXPECT_EQ(FolderEntries(kept.parent_path()), std::vector<std::string>{"quon6.ini"});
        // Leaves 0 stored, so that writing 1 on the second pass is a real change and not skipped
        // as the value already there.
        ASSERT_TRUE(WriteProfileInt("TestOptions", "SaveWAV", 0));
        EXPECT_EQ(GetProfileInt("TestOptions", "SaveWAV", 9), 0);
    }
    EXPECT_EQ(TakeProfileProblems(), 0u);
}

// The file behind a link keeps its permissions and owner when the profile is written; a link to
// a pipe is refused without touching the pipe, and told once.
TEST_F(ProfileTest, ProfileKeptAsALinkKeepsItsTargetsModeAndOwnerAndRefusesAPipe)
{
    const fs::path kept = temp_.path() / "settings" / "quon6.ini";
    fs::create_directories(folder());
    fs::create_directories(kept.parent_path());
    fs::create_symlink(kept, file());
    struct stat st {};
    for (const mode_t mode : {0640, 0604, 0644, 0600}) {
        SCOPED_TRACE(mode);
        WriteRaw(kept, "[TestOptions]\nCalFreq=5\n");
        // Set explicitly because the mode of a newly created file depends on the umask.
        ASSERT_EQ(::chmod(kept.c_str(), mode), 0);
        // Storing the mode as the value makes each pass write something different: 0640 is stored
        // as 416. An unchanged value would leave the file alone and prove nothing about its
        // permissions.
        ASSERT_TRUE(WriteProfileInt("TestOptions", "SaveWAV", static_cast<int>(mode)));
        ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, mode);
        EXPECT_NE(ReadAll(kept).find("SaveWAV=" + std::to_string(mode)), std::string::npos);
    }
    // Another owner: kept where we may set it (as root any; else the group when we are in it).
    const uid_t owner = ::geteuid() == 0 ? 4321 : ::geteuid();
    const gid_t group = ::geteuid() == 0 ? 8765 : ::getegid();
    ASSERT_EQ(::chown(kept.c_str(), owner, group), 0);
    // The last value stored was 384, from mode 0600, so this write really replaces the file.
    ASSERT_TRUE(WriteProfileInt("TestOptions", "SaveWAV", 1));
    ASSERT_EQ(::lstat(kept.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, owner);
    EXPECT_EQ(st.st_gid, group);
    EXPECT_EQ(TakeProfileProblems(), 0u);

    fs::remove(kept);
    ASSERT_EQ(::mkfifo(kept.c_str(), 0600), 0);
    // Neither the read before the write nor the write opens the pipe, so neither can wait on it.
    EXPECT_FALSE(WriteProfileInt("TestOptions", "SaveWAV", 2));
    EXPECT_TRUE(fs::is_fifo(kept));
    EXPECT_TRUE(fs::is_symlink(file()));
    EXPECT_EQ(TakeProfileProblems(), kProfileNotRegularFile);
    EXPECT_FALSE(WriteProfileInt("TestOptions", "SaveWAV", 3));
    EXPECT_EQ(TakeProfileProblems(), 0u) << "told once";
    EXPECT_EQ(FolderEntries(kept.parent_path()), std::vector<std::string>{"quon6.ini"});
}

TEST_F(ProfileTest, WritingTheStoredValueAgainLeavesTheFileAlone)
{
    ASSERT_TRUE(WriteProfileString("LastDir", "Dir", "/data/"));
    const ino_t before = InodeOf(file());
    ASSERT_TRUE(WriteProfileString("LastDir", "Dir", "/data/"));
    EXPECT_EQ(InodeOf(file()), before);  // a rewrite would have renamed a new file in

    ASSERT_TRUE(WriteProfileString("LastDir", "Dir", "/other/"));
    // The new file exists beside the old one before the rename, so it cannot have been given the
    // same inode number.
    EXPECT_NE(InodeOf(file()), before);
}

// Batches nest, and the file is touched just once, when the outermost one commits. Until then the
// changes are held in memory, where reads already see them.
TEST_F(ProfileTest, BatchWritesTheFileOnceWhenTheOutermostBatchEnds)
{
    ASSERT_TRUE(WriteProfileInt("System", "Width", 800));
    const ino_t before = InodeOf(file());
    {
        ProfileWriteBatch outer;
        {
            ProfileWriteBatch inner;
            for (int i = 0; i < 90; ++i)
                ASSERT_TRUE(WriteProfileInt("TestOptions", "K" + std::to_string(i), i * 100));
            ASSERT_TRUE(WriteProfileString("System", "Width", "1024"));
            // Committing the inner batch succeeds without writing, since the outer one is still
            // open.
            EXPECT_TRUE(inner.Commit());
        }
        EXPECT_EQ(InodeOf(file()), before);  // nothing written yet
        EXPECT_EQ(GetProfileInt("TestOptions", "K89", -1), 8900);  // reads see the batch
        EXPECT_EQ(GetProfileInt("System", "Width", -1), 1024);
        EXPECT_TRUE(outer.Commit());
    }
    EXPECT_NE(InodeOf(file()), before);
    // Drops what is held in memory. Otherwise the checks below could pass on cached values that
    // had not reached the file.
    ResetProfile();  // reads from the file alone
    SetProfileProgram("Quon6");
    SetProfileFolder(folder());
    for (int i = 0; i < 90; ++i)
        EXPECT_EQ(GetProfileInt("TestOptions", "K" + std::to_string(i), -1), i * 100);
    EXPECT_EQ(GetProfileInt("System", "Width", -1), 1024);
    EXPECT_EQ(FolderEntries(folder()), std::vector<std::string>{"Quon6.ini"});
}

TEST_F(ProfileTest, BatchWithoutChangesLeavesTheFileAlone)
{
    ASSERT_TRUE(WriteProfileInt("System", "Width", 800));
    const ino_t before = InodeOf(file());
    ProfileWriteBatch batch;
    ASSERT_TRUE(WriteProfileInt("System", "Width", 800));
    EXPECT_TRUE(batch.Commit());
    EXPECT_EQ(InodeOf(file()), before);
}

TEST_F(ProfileTest, BatchReportsAFileThatCannotBeWritten)
{
    fs::create_directories(file() / "inner");
    ProfileWriteBatch batch;
    // Inside a batch a write merely records the value, so it succeeds even though the file cannot
    // be written. The failure comes out at Commit.
    EXPECT_TRUE(WriteProfileInt("System", "Width", 800));
    EXPECT_FALSE(batch.Commit());
    // Values from a failed commit are dropped, so reads do not show settings that are not stored.
    EXPECT_EQ(GetProfileInt("System", "Width", -1), -1);
}

TEST_F(ProfileTest, EmptyNamesAreRefused)
{
    EXPECT_FALSE(WriteProfileInt("", "Key", 1));
    EXPECT_FALSE(WriteProfileString("Section", "", "v"));
    // The refusal comes before any file is created.
    EXPECT_FALSE(fs::exists(file()));
}

// This does not use the fixture, which sets the folder explicitly and so would hide the lookup
// through the environment. The order checked is a folder set by the program, then an absolute
// XDG_CONFIG_HOME, then .config under HOME.
TEST(ProfileLocation, FollowsXdgConfigHomeThenHome)
{
    testsupport::TempDir xdg, home;
    ResetProfile();
    ScopedEnv homeEnv("HOME", home.path().string());
    {
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", xdg.path().string());
        EXPECT_TRUE(ProfilePath().empty());
        EXPECT_FALSE(WriteProfileInt("S", "K", 1));  // no program named yet
        EXPECT_EQ(GetProfileInt("S", "K", 4), 4);

        SetProfileProgram("Quon6");
        EXPECT_EQ(ProfilePath(), xdg.path() / "Corvatone" / "Quon6.ini");
        ASSERT_TRUE(WriteProfileInt("S", "K", 1));
        EXPECT_TRUE(fs::is_regular_file(xdg.path() / "Corvatone" / "Quon6.ini"));
    }
    {
        // A relative XDG_CONFIG_HOME is ignored, as if it were not set.
        ScopedEnv xdgEnv("XDG_CONFIG_HOME", "relative/path");
        EXPECT_EQ(ProfilePath(), home.path() / ".config" / "Corvatone" / "Quon6.ini");
    }
    // This object is here for its destructor, which puts the variable back at the end. The next
    // line then removes the variable, so that the unset case is tested and not the empty one.
    ScopedEnv xdgRestore("XDG_CONFIG_HOME", "");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(ProfilePath(), home.path() / ".config" / "Corvatone" / "Quon6.ini");
    SetProfileFolder(xdg.path() / "elsewhere");
    EXPECT_EQ(ProfilePath(), xdg.path() / "elsewhere" / "Quon6.ini");
    ResetProfile();
    EXPECT_TRUE(ProfilePath().empty());
}

}  // namespace

namespace {

// A profile is parsed once, however many values are read, until the file changes on disk.
TEST_F(ProfileTest, ReadsParseTheFileOnceUntilItChanges)
{
    std::string text = "[Big]\n";
    for (int i = 0; i < 20000; ++i)
        text += "Key" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    WriteRaw(file(), text);
    // File times move in ticks: an old file is one no tick can hide a change of.
    const auto old = fs::last_write_time(file()) - std::chrono::seconds(10);
    fs::last_write_time(file(), old);
    // The 200 keys are spread over the file, up to Key19303 of 20000. Parsing it again for every
    // lookup would show in the read counter.
    for (int i = 0; i < 200; ++i)
        ASSERT_EQ(GetProfileInt("Big", "Key" + std::to_string(i * 97), -1), i * 97);
    EXPECT_EQ(ProfileFileReads(), 1u);

    WriteRaw(file(), "[Big]\nKey5=55\n");
    fs::last_write_time(file(), old + std::chrono::seconds(1));
    EXPECT_EQ(GetProfileInt("Big", "Key5", -1), 55);
    EXPECT_EQ(GetProfileInt("Big", "Key6", -1), -1);
    // The lookup of the missing Key6 must be answered from memory as well; it does not cause a
    // third read.
    EXPECT_EQ(ProfileFileReads(), 2u);
    ASSERT_TRUE(WriteProfileInt("Big", "Key7", 7));
    EXPECT_EQ(GetProfileInt("Big", "Key7", -1), 7);
    // The store's own write must keep what the outside change brought in.
    EXPECT_EQ(GetProfileInt("Big", "Key5", -1), 55);
}

// A file that is there but cannot be read, and a write that fails, are each reported once.
TEST_F(ProfileTest, UnreadableAndUnwritableFilesAreReportedOnce)
{
    EXPECT_EQ(GetProfileInt("TestOptions", "CalFreq", 99), 99);
    EXPECT_EQ(TakeProfileProblems(), 0u) << "a missing file is no problem";

    std::string oversized = "[TestOptions]\nCalFreq=5\n";
    oversized.resize(kMaxProfileBytes + 1, '\n');
    WriteRaw(file(), oversized);
    EXPECT_EQ(GetProfileInt("TestOptions", "CalFreq", 99), 99);
    // A second failed read of the same file adds no second report.
    EXPECT_EQ(GetProfileInt("TestOptions", "SaveWAV", 98), 98);
    EXPECT_EQ(TakeProfileProblems(), kProfileUnreadable);
    // The length is given because the text contains a NUL, which makes the whole file unreadable.
    WriteRaw(file(), std::string("[A]\nB=\0\n", 8));
    EXPECT_EQ(GetProfileInt("A", "B", 97), 97);
    // The contents are different but the kind of problem is the same, and each kind is told once
    // until the store is reset.
    EXPECT_EQ(TakeProfileProblems(), 0u) << "told already";

    // A folder that cannot be made (a file where a parent folder should be).
    WriteRaw(temp_.path() / "plain", "a file");
    SetProfileFolder(temp_.path() / "plain" / "Corvatone");
    EXPECT_FALSE(WriteProfileInt("TestOptions", "CalFreq", 1));
    {
        ProfileWriteBatch batch;
        WriteProfileInt("TestOptions", "SaveWAV", 1);
        EXPECT_FALSE(batch.Commit());
    }
    // The direct write and the batch both failed, yet one flag comes back. The earlier report of
    // an unreadable file does not suppress it, because the two kinds are tracked separately.
    EXPECT_EQ(TakeProfileProblems(), kProfileUnwritable);
    EXPECT_FALSE(WriteProfileInt("TestOptions", "CalFreq", 2));
    EXPECT_EQ(TakeProfileProblems(), 0u);
}

}  // namespace
