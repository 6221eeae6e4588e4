// Checks of the language files shipped with the program.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;

namespace {

const char* const kLanguages[] = {"English", "Russian"};

fs::path LanguageDir() { return testsupport::SourceDir() / "resources" / "Language"; }

std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Entries read by no window or message; every other entry must have a text.
std::set<int> UnusedEntries()
{
    std::set<int> unused = {17, 18, 20, 21, 96, 359};
    for (int n : {127, 128, 129, 130, 131, 132, 268, 269, 270, 304, 305, 306, 307, 329, 330, 331, 332})
        unused.insert(n);
    for (int n = 310; n <= 320; ++n)
        unused.insert(n);
    // Past the design's entries, the reserved blocks that no window reads yet.
    const std::string english = ReadAll(LanguageDir() / "English.lng");
    // Captures the number from each heading marked as not used. Below 373 the mark is ignored, so
    // only the fixed lists above can excuse an entry there. The matches point into english, which
    // therefore has to be a named string that outlives the loop.
    static const std::regex reserved("\n// ([0-9]+) \\(not used\\)\n");
    for (std::sregex_iterator it(english.begin(), english.end(), reserved), end; it != end; ++it)
        if (const int n = std::stoi((*it)[1].str()); n >= 373)
            unused.insert(n);
    return unused;
}

// formats.tsv: entry -> the conversions its caller passes, e.g. "%f%d".
std::map<int, std::string> FormatEntries()
{
    std::map<int, std::string> formats;
    std::istringstream lines(ReadAll(LanguageDir() / "formats.tsv"));
    std::string line;
    while (std::getline(lines, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        // Fields are split at tabs, and anything after the second column is ignored.
        std::istringstream fields(line);
        std::string number, conversions;
        std::getline(fields, number, '\t');
        std::getline(fields, conversions, '\t');
        formats[std::stoi(number)] = conversions;
    }
    return formats;
}

// The printf conversions of a text as length modifier and letter ("%.1f" gives "%f"), "%%"
// included; a '%' that starts no conversion is left out.
std::vector<std::string> Conversions(const std::string& text)
{
    // Flags, width and precision are matched but not captured, so "%-5.2lf" gives "%lf". A space
    // counts as a flag: "50 % done" would yield "%d".
    static const std::regex conversion("%[-+ #0]*[0-9]*(?:\\.[0-9]*)?(hh|h|ll|l|L|z|j|t)?([diouxXeEfFgGaAcspn%])");
    std::vector<std::string> found;
    for (std::sregex_iterator it(text.begin(), text.end(), conversion), end; it != end; ++it)
        found.push_back("%" + (*it)[1].str() + (*it)[2].str());
    return found;
}

// Checks the shape of each UTF-8 sequence: the lead byte tells how many bytes follow, and each of
// those must start with the bits 10.
bool IsValidUtf8(const std::string& s)
{
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        // For the pair D0 A4, D0 >> 5 is 6, so one byte follows, and A4 >> 6 is 2 as required. A
        // continuation byte in lead position matches no case and gives -1.
        const int extra = c < 0x80 ? 0 : (c >> 5) == 6 ? 1 : (c >> 4) == 14 ? 2 : (c >> 3) == 30 ? 3 : -1;
        // The bound is tested before the loop reads s[i + k], so a sequence cut off at the end of
        // the text is refused and nothing is read past it.
        if (extra < 0 || (extra > 0 && i + static_cast<std::size_t>(extra) >= s.size()))
            return false;
        for (int k = 1; k <= extra; ++k)
            if ((static_cast<unsigned char>(s[i + k]) >> 6) != 2)
                return false;
        i += 1 + extra;
    }
    return true;
}

class ShippedLanguageFiles : public ::testing::TestWithParam<const char*> {
protected:
    // A failed ASSERT here keeps the test body from running, so the bodies can rely on a valid
    // index and a loaded language.
    void SetUp() override
    {
        ResetLanguages();
        ASSERT_TRUE(EnumerateLanguages(LanguageDir().c_str()));
        for (int i = 0; i < LanguageCount; ++i)
            if (std::strcmp(LanguageNames[i], GetParam()) == 0)
                index = i;
        ASSERT_GE(index, 0) << GetParam() << ".lng not listed";
        ASSERT_TRUE(LoadLanguage(index));
    }
    void TearDown() override { ResetLanguages(); }
    fs::path File() const { return LanguageDir() / (std::string(GetParam()) + ".lng"); }
    int index = -1;
};

}  // namespace

TEST(ShippedLanguageList, HoldsExactlyTheTwoLanguages)
{
    ResetLanguages();
    ASSERT_TRUE(EnumerateLanguages(LanguageDir().c_str()));
    // A further .lng file in the folder breaks this count, so a new language means changing this
    // test and kLanguages together.
    ASSERT_EQ(LanguageCount, 2);
    EXPECT_STREQ(LanguageNames[0], "English");
    EXPECT_STREQ(LanguageNames[1], "Russian");
    ResetLanguages();
}

// Each text in the file follows a "// n" comment; the file is read block by block with a
// pattern of its own, so a string lost or gained by the parser shows as a mismatch.
TEST_P(ShippedLanguageFiles, EveryNumberedStringIsItsEntry)
{
    const std::string bytes = ReadAll(File());
    ASSERT_TRUE(IsValidUtf8(bytes));
    EXPECT_EQ(bytes.find('\r'), std::string::npos) << "LF line ends only";

    const std::size_t first = bytes.find("\n\n");
    ASSERT_NE(first, std::string::npos);
    // The cut keeps the second newline of the blank line, because the block pattern starts with
    // one. A block also ends with one, so neighbouring entries have a blank line between them.
    const std::string body = bytes.substr(first + 1);
    static const std::regex block("\n// ([0-9]+)( \\(not used\\))?\n\"([^\"]*)\"\n");
    int expected = 0;
    std::size_t covered = 0;
    for (std::sregex_iterator it(body.begin(), body.end(), block), end; it != end; ++it) {
        // Blocks have to follow each other without a gap: a match that starts later than the end
        // of the last one means text the pattern did not take.
        ASSERT_EQ(static_cast<std::size_t>(it->position()), covered) << "stray text before entry " << expected;
        covered += static_cast<std::size_t>(it->length());
        ASSERT_EQ(std::stoi((*it)[1].str()), expected);
        const std::string text = (*it)[3].str();
        if (text.empty())
            EXPECT_EQ(LanguageTexts[expected], nullptr) << expected;
        else
            EXPECT_STREQ(Text(expected), text.c_str()) << expected;
        ++expected;
    }
    EXPECT_EQ(expected, kLanguageTextCount);
    // Catches leftover text after the last block, which the position check inside the loop cannot
    // see.
    EXPECT_EQ(covered, body.size());
}

TEST_P(ShippedLanguageFiles, EveryEntryThatIsReadHasAText)
{
    // The marks come from English.lng for both languages, so the Russian file must leave exactly
    // the same entries empty.
    const std::set<int> unused = UnusedEntries();
    for (int n = 0; n < kLanguageTextCount; ++n) {
        if (unused.count(n))
            EXPECT_EQ(LanguageTexts[n], nullptr) << n;
        else
            EXPECT_NE(LanguageTexts[n], nullptr) << n;
    }
}

TEST_P(ShippedLanguageFiles, FormatEntriesCarryExactlyTheirConversions)
{
    const std::map<int, std::string> formats = FormatEntries();
    // A formats.tsv that cannot be read would give an empty map, and the fixed count stops the
    // test there.
    ASSERT_EQ(formats.size(), 39u);
    for (int n = 0; n < kLanguageTextCount; ++n) {
        std::string letters;
        // In an entry listed in formats.tsv "%%" is an escape and is left out of the comparison.
        // In any other entry it is kept and fails against the empty string, as a conversion would.
        for (const std::string& c : Conversions(Text(n)))
            if (c != "%%" || !formats.count(n))
                letters += c;
        const auto format = formats.find(n);
        EXPECT_EQ(letters, format == formats.end() ? "" : format->second) << "entry " << n;
    }
    // Formatted with their arguments, no conversion is left over.
    const std::string latency = FormatText(117, "%f%d", 12.5, 551);
    EXPECT_NE(latency.find("12.5"), std::string::npos);
    EXPECT_NE(latency.find("551"), std::string::npos);
    EXPECT_EQ(latency.find('%'), std::string::npos);
    const std::string clipping = FormatText(323, "%f", 1.25);
    EXPECT_NE(clipping.find("1.25%"), std::string::npos);
    EXPECT_NE(clipping.find("99%"), std::string::npos);
    EXPECT_EQ(clipping.find("%%"), std::string::npos);
    EXPECT_EQ(clipping.find("%."), std::string::npos);
    const std::string margin = FormatText(542, "%d", 30);
    EXPECT_NE(margin.find("30"), std::string::npos);
    EXPECT_EQ(margin.find('%'), std::string::npos);
    // The argument itself contains a percent sign, so the result is searched for "%." and not for
    // a bare '%'.
    const std::string stopped = FormatText(544, "%f%s", 2.5, "THD, %");
    EXPECT_NE(stopped.find("2.5"), std::string::npos);
    EXPECT_NE(stopped.find("THD, %"), std::string::npos);
    EXPECT_EQ(stopped.find("%."), std::string::npos);
    const std::string silent = FormatText(559, "%s", "[JACK] loss");
    EXPECT_NE(silent.find("[JACK] loss"), std::string::npos);
    EXPECT_EQ(silent.find('%'), std::string::npos);
    const std::string ping = FormatText(369, "%s%s%s", Text(372), Text(371), Text(372));
    EXPECT_EQ(ping.find('%'), std::string::npos);
    EXPECT_NE(ping.find(Text(371)), std::string::npos);
}

TEST_P(ShippedLanguageFiles, SplashLinesFitTheSplashWindow)
{
    // strlen counts bytes: a Cyrillic letter takes two in UTF-8, so 63 bytes hold at most 31 of
    // them.
    for (int n : {95, 97, 98, 99, 100, 101})
        EXPECT_LE(std::strlen(Text(n)), 63u) << n;
}

TEST_P(ShippedLanguageFiles, CaptionsAndSeparatorAreSet)
{
    EXPECT_GT(std::strlen(Text(302)), 0u);
    EXPECT_GT(std::strlen(Text(334)), 0u);
    // A lone line break is not an empty string, so entry 360 counts as having a text.
    EXPECT_STREQ(Text(360), "\n");
}

INSTANTIATE_TEST_SUITE_P(Languages, ShippedLanguageFiles, ::testing::ValuesIn(kLanguages));
