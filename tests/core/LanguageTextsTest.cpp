/*
 * Checks the language texts from the bytes of a file up to formatted messages. ParseLanguageBuffer
 * fills a table of pointers from a buffer, while the fixture tests go through the file system:
 * EnumerateLanguages lists a folder, LoadLanguage reads one of the listed files by index, and
 * Text, FormatText and TextLine read the loaded entries. The order matters, since an index means
 * nothing until a folder has been listed. The list, the folder and the table are global, so the
 * fixture resets them before and after each test.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

using Entry = std::optional<std::string>;

// Parses the bytes and returns every entry, checking that each text lies inside the buffer.
std::vector<Entry> Parse(const std::string& bytes)
{
    // A writable copy, because the parser ends each string inside the buffer: entries are read
    // back as C strings although the file has a quote in that place.
    std::vector<char> buffer(bytes.begin(), bytes.end());
    const char* table[kLanguageTextCount];
    // The slots start out pointing outside the buffer, so one that the parser leaves untouched
    // fails the range check below instead of passing for null.
    for (auto& p : table)
        p = "sentinel";
    ParseLanguageBuffer(buffer.data(), static_cast<long>(buffer.size()), table);
    std::vector<Entry> entries;
    for (const char* p : table) {
        if (!p) {
            entries.emplace_back();
            continue;
        }
        EXPECT_TRUE(p >= buffer.data() && p < buffer.data() + buffer.size());
        entries.emplace_back(std::string(p));
    }
    return entries;
}

void WriteFile(const fs::path& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary) << bytes;
}

class LanguageTextsTest : public ::testing::Test {
protected:
    void SetUp() override { ResetLanguages(); }
    void TearDown() override { ResetLanguages(); }
    testsupport::TempDir dir;
};

}  // namespace

TEST(LanguageParser, EdgeCasesOfTheFileGrammar)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<Entry> leading;  // the first entries; all later ones must be null
    } cases[] = {
        {"fewer strings than entries", "\"a\" \"b\"", {"a", "b"}},
        {"empty string is null", "\"\" \"x\"", {std::nullopt, "x"}},
        {"text outside strings is ignored", "0, \"a\",\r\n1 \"b\" 2", {"a", "b"}},
        {"slash star slash is a whole comment", "/*/ \"a\" */ \"b\"", {"a", "b"}},
        {"ordinary block comment", "/**/\"a\" /* \"x\" \n \"y\" */ \"b\"", {"a", "b"}},
        {"line comment ends at LF", "// 0\n\"a\"\n// 1 \"x\"\n\"b\"\n", {"a", "b"}},
        {"line comment ends at CR LF", "// 0\r\n\"a\"\r\n// 1\r\n\"b\"\r\n", {"a", "b"}},
        {"lone CR does not end a line comment", "// 0\r\"x\"\r\n\"a\"", {"a"}},
        {"quotes in comments start no string", "// \"x\"\n/* \"y\" */\"z\"", {"z"}},
        {"comment markers inside strings are text", "\"a//b\" \"c/*d\" \"e*/f\"", {"a//b", "c/*d", "e*/f"}},
        {"no escape character", "\"a\\\" \"b\"", {"a\\", "b"}},
        {"multi-line strings keep their bytes", "\"one\r\ntwo\nthree\" \"x\"", {"one\r\ntwo\nthree", "x"}},
        {"unterminated last string is dropped", "\"a\" \"b", {"a", std::nullopt}},
        {"unterminated block comment swallows the rest", "\"a\" /* \"b\"", {"a"}},
        {"slash at the very end", "\"a\" /", {"a"}},
        {"nothing at all", "", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<Entry> entries = Parse(c.bytes);
        for (std::size_t i = 0; i < entries.size(); ++i) {
            // Entries beyond the listed ones are expected to be null, so a string that slips
            // through anywhere in the table is caught.
            const Entry expected = i < c.leading.size() ? c.leading[i] : std::nullopt;
            EXPECT_EQ(entries[i], expected) << "entry " << i;
        }
    }
}

TEST(LanguageParser, StringsAfterTheLastEntryAreIgnored)
{
    std::string bytes;
    for (int i = 0; i < 400; ++i)
        bytes += "// " + std::to_string(i) + "\n\"s" + std::to_string(i) + "\"\n";
    const std::vector<Entry> entries = Parse(bytes);
    ASSERT_EQ(entries.size(), static_cast<std::size_t>(kLanguageTextCount));
    EXPECT_EQ(entries[0], "s0");
    EXPECT_EQ(entries[200], "s200");
    EXPECT_EQ(entries[372], "s372");
}

TEST_F(LanguageTextsTest, ListsLngFilesByNameUpToTheLastDot)
{
    for (const char* name : {"Russian.lng", "my.lang.v2.lng", "English.lng", "notes.txt", "Upper.LNG", "lng"})
        WriteFile(dir.path() / name, "\"x\"");
    // Neither this folder nor Upper.LNG, lng or notes.txt may be listed: the ending has to be a
    // lower-case .lng, and on a file.
    fs::create_directory(dir.path() / "folder.lng");

    // A relative folder is taken from the current directory; the absolute one is remembered.
    const fs::path relative = fs::relative(dir.path(), fs::current_path());
    ASSERT_TRUE(relative.is_relative());
    ASSERT_TRUE(EnumerateLanguages(relative.c_str()));

    ASSERT_EQ(LanguageCount, 3);
    // Capitals sort before small letters, so my.lang.v2 comes after Russian.
    EXPECT_STREQ(LanguageNames[0], "English");
    EXPECT_STREQ(LanguageNames[1], "Russian");
    EXPECT_STREQ(LanguageNames[2], "my.lang.v2");
    EXPECT_EQ(fs::path(LanguageFolder), fs::canonical(dir.path()));
}

TEST_F(LanguageTextsTest, AFolderWithoutLngFilesGivesFalse)
{
    WriteFile(dir.path() / "English.txt", "\"x\"");
    EXPECT_FALSE(EnumerateLanguages(dir.path().c_str()));
    EXPECT_EQ(LanguageCount, 0);
    EXPECT_EQ(LanguageNames, nullptr);
}

TEST_F(LanguageTextsTest, LoadReplacesTheTextsAndAFailedLoadKeepsThem)
{
    WriteFile(dir.path() / "A.lng", "// 0\n\"first\"\n// 1\n\"second\"\n// 2\n\"third\"\n");
    WriteFile(dir.path() / "B.lng", "\"eins\"\n\"\"\n");
    WriteFile(dir.path() / "C.lng", "\"gone\"");
    ASSERT_TRUE(EnumerateLanguages(dir.path().c_str()));
    ASSERT_EQ(LanguageCount, 3);

    for (int n : {0, 1, 372})
        EXPECT_EQ(LanguageTexts[n], nullptr);
    // Text turns a null entry into an empty string, so its callers need no null check, unlike
    // readers of the raw table.
    EXPECT_STREQ(Text(0), "");

    ASSERT_TRUE(LoadLanguage(0));
    EXPECT_STREQ(Text(0), "first");
    EXPECT_STREQ(Text(2), "third");

    // B.lng has only two strings. Entry 2 must not keep "third" from A.lng, so a load has to clear
    // the whole table and not just the entries it fills.
    ASSERT_TRUE(LoadLanguage(1));
    EXPECT_STREQ(Text(0), "eins");
    EXPECT_EQ(LanguageTexts[1], nullptr);  // "" in the file
    EXPECT_EQ(LanguageTexts[2], nullptr);  // not reached by the file

    // C vanished after the listing: nothing changes, not even the pointers.
    fs::remove(dir.path() / "C.lng");
    const char* before = LanguageTexts[0];
    // The three refusals differ: index 2 is listed but its file is gone, 3 equals LanguageCount,
    // and -1 lies below the range.
    EXPECT_FALSE(LoadLanguage(2));
    EXPECT_FALSE(LoadLanguage(3));
    EXPECT_FALSE(LoadLanguage(-1));
    EXPECT_EQ(LanguageTexts[0], before);
    EXPECT_STREQ(Text(0), "eins");

    EXPECT_STREQ(Text(-1), "");
    EXPECT_STREQ(Text(kLanguageTextCount), "");
}

TEST_F(LanguageTextsTest, FreeLanguagesClearsTextsAndNames)
{
    WriteFile(dir.path() / "A.lng", "\"first\"");
    ASSERT_TRUE(EnumerateLanguages(dir.path().c_str()));
    ASSERT_TRUE(LoadLanguage(0));
    FreeLanguages();
    EXPECT_EQ(LanguageCount, 0);
    EXPECT_EQ(LanguageNames, nullptr);
    EXPECT_EQ(LanguageTexts[0], nullptr);
    // With the list freed there is no index 0 left, though A.lng is still on disk.
    EXPECT_FALSE(LoadLanguage(0));
}

// FormatTextFrom takes a text, the conversions the caller promises and the matching arguments.
// Conversions are paired in order: one that does not fit the next promised kind stays as text and
// uses up no argument, so "%s then %d" with "%d" and 42 gives "%s then 42". Letters of one kind
// may differ: "%x" accepts an argument promised as "%u".
TEST(FormatText, FormatsOnlyTheExpectedConversions)
{
    // A width of 999 pads the digit 1 with 998 spaces; a fourth digit in the width leaves the
    // conversion as text.
    const std::string wide999 = std::string(998, ' ') + "1";
    struct Case {
        const char* name;
        std::string got;
        std::string expected;
    } cases[] = {
        {"expected conversions with precision", FormatTextFrom("Latency: %.1f ms (%d samples)", "%f%d", 12.5, 551),
         "Latency: 12.5 ms (551 samples)"},
        {"percent escape", FormatTextFrom("%.2f%% above 99%%", "%f", 1.25), "1.25% above 99%"},
        {"three texts", FormatTextFrom("P: %s\nR: %s\nB: %s", "%s%s%s", "OK", "failed", "OK"),
         "P: OK\nR: failed\nB: OK"},
        {"extra conversions stay text", FormatTextFrom("%d items %s %d", "%d", 5), "5 items %s %d"},
        {"missing arguments are never read", FormatTextFrom("%s %s %s %s", "%s", "a"), "a %s %s %s"},
        {"%n is never formatted", FormatTextFrom("%n%d", "%d", 7), "%n7"},
        {"mismatching kind stays text", FormatTextFrom("%s then %d", "%d", 42), "%s then 42"},
        {"mismatching length stays text", FormatTextFrom("%ld", "%d", 5), "%ld"},
        {"star width stays text", FormatTextFrom("%*d|%d", "%d%d", 5, 6), "%*d|5"},
        {"positional argument stays text", FormatTextFrom("%1$d", "%d", 3), "%1$d"},
        {"same kind, other letter", FormatTextFrom("%x %g %i", "%u%f%d", 255u, 0.5, -3), "ff 0.5 -3"},
        {"length modifiers", FormatTextFrom("%ld/%zu/%lld", "%ld%zu%lld", 123456789012L, std::size_t{7}, -1LL),
         "123456789012/7/-1"},
        {"long double", FormatTextFrom("%.3Lf", "%Lf", 2.5L), "2.500"},
        {"string flags", FormatTextFrom("[%-4s][%.2s]", "%s%s", "ab", "xyz"), "[ab  ][xy]"},
        {"undefined string flag stays text", FormatTextFrom("%05s", "%s", "ab"), "%05s"},
        {"hash with d stays text", FormatTextFrom("%#d", "%d", 5), "%#d"},
        {"precision with c stays text", FormatTextFrom("%.2c%c", "%c", 'a'), "%.2ca"},
        {"null text argument", FormatTextFrom("[%s]", "%s", static_cast<const char*>(nullptr)), "[]"},
        {"width of three digits", FormatTextFrom("%999d", "%d", 1), wide999},
        {"width of four digits stays text", FormatTextFrom("%1000d", "%d", 1), "%1000d"},
        {"lone percent signs", FormatTextFrom("50 % and %", ""), "50 % and %"},
        {"no format", FormatTextFrom(nullptr, "%d", 1), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, c.expected) << c.name;
}

TEST_F(LanguageTextsTest, FormatTextReadsTheEntry)
{
    WriteFile(dir.path() / "A.lng", "\"%d of %d\"");
    ASSERT_TRUE(EnumerateLanguages(dir.path().c_str()));
    ASSERT_TRUE(LoadLanguage(0));
    EXPECT_EQ(FormatText(0, "%d%d", 3, 4), "3 of 4");
    // The file does not reach entry 1, so there is no format and the result is empty, not the bare
    // argument.
    EXPECT_EQ(FormatText(1, "%d", 3), "");
}

// An entry that lists short texts one a line: each line by its number, LF or CR LF alike; a line
// the entry lacks, or leaves empty, gives the fallback.
TEST_F(LanguageTextsTest, TextLineTakesOneLineOfAListingEntry)
{
    WriteFile(dir.path() / "A.lng", "\"Linear\nLog\r\nMel\"\n\"\"\n\"one\n\nthree\n\"");
    ASSERT_TRUE(EnumerateLanguages(dir.path().c_str()));
    ASSERT_TRUE(LoadLanguage(0));
    EXPECT_EQ(TextLine(0, 0, "x"), "Linear");
    EXPECT_EQ(TextLine(0, 1, "x"), "Log");
    EXPECT_EQ(TextLine(0, 2, "x"), "Mel");
    EXPECT_EQ(TextLine(0, 3, "x"), "x");
    EXPECT_EQ(TextLine(1, 0, "empty entry"), "empty entry");
    EXPECT_EQ(TextLine(2, 1, "empty line"), "empty line");
    EXPECT_EQ(TextLine(2, 2, "x"), "three");
    EXPECT_EQ(TextLine(2, 3, "after the last break"), "after the last break");
    EXPECT_EQ(TextLine(-1, 0, "out of range"), "out of range");
}
