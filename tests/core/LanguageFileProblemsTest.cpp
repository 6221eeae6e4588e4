// Language files that are empty, binary, incomplete or not files at all: each is told once, a
// refused file leaves the language in use, and no entry the English file has ever reads empty.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "tests/support/TestSupport.h"
#include "tests/support/TimeLimit.h"

namespace fs = std::filesystem;

namespace {

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

// Every entry "en<n>", with the two messages as formats and entry 400 left empty.
std::string EnglishFile()
{
    std::string bytes;
    for (int n = 0; n < kLanguageTextCount; ++n) {
        std::string text = "en" + std::to_string(n);
        // The problem messages are built from entries 524 and 525: an incomplete file is told with
        // its path and the number of missing entries, a refused one with its path.
        if (n == 524)
            text = "incomplete %s %d";
        else if (n == 525)
            text = "no texts %s";
        else if (n == 400)
            text.clear();
        // The parser numbers strings by position and skips the "// n" line as a comment, so the
        // empty entry 400 has to be written too, or all later ones would shift.
        bytes += "// " + std::to_string(n) + "\n\"" + text + "\"\n";
    }
    return bytes;
}

class LanguageFileProblemsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Language state is global, so a language left by an earlier test would change the loaded
        // index and the texts seen here.
        ResetLanguages();
        WriteFile(dir.path() / "English.lng", EnglishFile());
        WriteFile(dir.path() / "Empty.lng", "");
        WriteFile(dir.path() / "Blank.lng", "// only comments\n/* and \"nothing\" else */\n");
        // The length is passed because the literal holds NUL bytes, at the first of which a plain
        // C string would end. A quoted "ab" is among the bytes, yet the file is expected to be
        // refused as having no texts.
        WriteFile(dir.path() / "Binary.lng", std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR\"ab\"\0\x01", 22));
        WriteFile(dir.path() / "Partial.lng", "\"p0\" \"p1\" \"\" \"p3\"");
        WriteFile(dir.path() / "Pipe.lng", "\"x\"");
        WriteFile(dir.path() / "Folder.lng", "\"x\"");
        // The names have to be ordinary files at this point: a folder ending in .lng is not
        // listed, and Index would find nothing for it.
        ASSERT_TRUE(EnumerateLanguages(dir.path().c_str()));
        // Replaced after the listing, as another program might.
        fs::remove(dir.path() / "Pipe.lng");
        // Opening a pipe for reading normally waits until a writer appears, and none does here.
        ASSERT_EQ(::mkfifo((dir.path() / "Pipe.lng").c_str(), 0600), 0);
        fs::remove(dir.path() / "Folder.lng");
        fs::create_directory(dir.path() / "Folder.lng");
    }
    void TearDown() override { ResetLanguages(); }

    static int Index(const std::string& name)
    {
        for (int i = 0; i < LanguageCount; ++i)
            if (name == LanguageNames[i])
                return i;
        ADD_FAILURE() << name;
        return -1;
    }
    // The messages name the file by its resolved folder, so the expected path still matches if the
    // temporary folder is reached through a symbolic link.
    std::string PathOf(const std::string& name) const { return (fs::canonical(dir.path()) / (name + ".lng")).string(); }

    testsupport::TempDir dir;
};

TEST_F(LanguageFileProblemsTest, FilesWithoutTextsAreRefusedAndTheLanguageStays)
{
    ASSERT_TRUE(LoadLanguage(Index("English")));
    EXPECT_TRUE(TakeLanguageProblems().empty());
    const char* before = LanguageTexts[7];
    for (const char* name : {"Empty", "Blank", "Binary"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LoadLanguage(Index(name)));
        EXPECT_EQ(TakeLanguageProblems(), std::vector<std::string>{"no texts " + PathOf(name)});
        // Comparing the pointer, not just the text, shows that the refused file did not replace
        // the current buffer.
        EXPECT_EQ(LanguageTexts[7], before);
        EXPECT_STREQ(Text(7), "en7");
        EXPECT_EQ(LoadedLanguage(), Index("English"));
    }
    EXPECT_TRUE(TakeLanguageProblems().empty()) << "each told once";
}

TEST_F(LanguageFileProblemsTest, RefusalBeforeAnyLanguageIsToldInEnglish)
{
    EXPECT_FALSE(LoadLanguage(Index("Empty")));
    // No language is loaded, yet the message has the wording of entry 525 in English.lng, and
    // fetching it does not make English the loaded language.
    EXPECT_EQ(TakeLanguageProblems(), std::vector<std::string>{"no texts " + PathOf("Empty")});
    EXPECT_EQ(LanguageTexts[0], nullptr);
    EXPECT_EQ(LoadedLanguage(), -1);
}

TEST_F(LanguageFileProblemsTest, MissingEntriesShowTheEnglishTextAndTheUserIsToldOnce)
{
    ASSERT_TRUE(LoadLanguage(Index("Partial")));
    // Four strings reach entries 0-3: all the others are missing.
    EXPECT_EQ(TakeLanguageProblems(),
              std::vector<std::string>{"incomplete " + PathOf("Partial") + " " + std::to_string(kLanguageTextCount - 4)});
    EXPECT_STREQ(Text(0), "p0");
    EXPECT_STREQ(Text(1), "p1");
    EXPECT_STREQ(Text(2), "en2");  // empty in the file
    EXPECT_STREQ(Text(3), "p3");
    for (int n = 4; n < kLanguageTextCount; ++n) {
        // 400 is empty in English as well, and 524 and 525 hold the message formats instead of
        // "en<n>".
        if (n == 400 || n == 524 || n == 525)
            continue;
        EXPECT_EQ(std::string(Text(n)), "en" + std::to_string(n)) << n;
    }
    EXPECT_EQ(LanguageTexts[400], nullptr);  // empty in English too
    EXPECT_EQ(LoadedLanguage(), Index("Partial"));

    // A complete file loads without a word; loading the partial one again tells again.
    ASSERT_TRUE(LoadLanguage(Index("English")));
    EXPECT_TRUE(TakeLanguageProblems().empty());
    ASSERT_TRUE(LoadLanguage(Index("Partial")));
    EXPECT_EQ(TakeLanguageProblems().size(), 1u);
}

TEST_F(LanguageFileProblemsTest, PipesAndFoldersAreRefusedWithoutWaiting)
{
    ASSERT_TRUE(LoadLanguage(Index("English")));
    for (const char* name : {"Pipe", "Folder"}) {
        SCOPED_TRACE(name);
        const std::string path = PathOf(name);
        const int index = Index(name);
        // The checks form one bool because they run inside the time-limited helper; a load that
        // waited on the pipe would not give kTrue within 20 seconds. The message here is entry 523
        // with the path on the line below.
        const auto refused = [&] {
            return !LoadLanguage(index) && TakeLanguageProblems() == std::vector<std::string>{"en523\n" + path} &&
                   std::string(Text(7)) == "en7" && LoadedLanguage() == Index("English");
        };
        EXPECT_EQ(testsupport::WithinSeconds(20, refused), testsupport::Finished::kTrue);
    }
}

}  // namespace
