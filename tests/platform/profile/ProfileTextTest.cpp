/*
 * Pins down the text form of a profile, which holds named sections of keys and values. The same
 * table of strings is escaped as a value and as a name, and both results must come back unchanged
 * through Unescape. Reading is lenient towards single bad lines but refuses a whole text that
 * contains a NUL. The closing test joins both directions: random text is parsed, formatted and
 * parsed again, and the two parses must be equal.
 */
#include "platform/profile/ProfileText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using profile::EscapeName;
using profile::EscapeValue;
using profile::FormatProfileText;
using profile::ParseProfileInt;
using profile::ParseProfileText;
using profile::Sections;
using profile::Unescape;

namespace {

struct EscapeCase {
    // A name needs more escapes than a value, because =, brackets, ; and # carry meaning where a
    // name stands on its line.
    std::string text;
    std::string asValue;
    std::string asName;
};

TEST(ProfileText, EscapesExactlyWhatTheLineFormatCannotHold)
{
    // Only the outer blanks become \x20, since the reader trims blanks around names and values.
    // The row of control bytes gives its length of 3 because a string built from the bare literal
    // would stop at the NUL.
    const EscapeCase cases[] = {
        {"plain", "plain", "plain"},
        {"a=b", "a=b", "a\\=b"},
        {"[x];#", "[x];#", "\\[x\\]\\;\\#"},
        {"back\\slash", "back\\\\slash", "back\\\\slash"},
        {"l1\nl2\r\t", "l1\\nl2\\r\\t", "l1\\nl2\\r\\t"},
        {" mid dle ", "\\x20mid dle\\x20", "\\x20mid dle\\x20"},
        {" ", "\\x20", "\\x20"},
        {std::string("\x01\x7F\0", 3), "\\x01\\x7F\\x00", "\\x01\\x7F\\x00"},
        {"Ключ é ✓ \xF0\x9D\x84\x9E", "Ключ é ✓ \xF0\x9D\x84\x9E", "Ключ é ✓ \xF0\x9D\x84\x9E"},
        // Bytes that are not UTF-8: a lone lead, a stray continuation, an overlong '/', a
        // surrogate half and a code point above U+10FFFF.
        {"\xC3", "\\xC3", "\\xC3"},
        {"a\x80z", "a\\x80z", "a\\x80z"},
        {"\xC0\xAF", "\\xC0\\xAF", "\\xC0\\xAF"},
        {"\xED\xA0\x80", "\\xED\\xA0\\x80", "\\xED\\xA0\\x80"},
        {"\xF4\x90\x80\x80", "\\xF4\\x90\\x80\\x80", "\\xF4\\x90\\x80\\x80"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.asValue);
        EXPECT_EQ(EscapeValue(c.text), c.asValue);
        EXPECT_EQ(EscapeName(c.text), c.asName);
        EXPECT_EQ(Unescape(c.asValue), c.text);
        EXPECT_EQ(Unescape(c.asName), c.text);
    }
}

TEST(ProfileText, UnescapeRefusesBrokenEscapes)
{
    // After \x two hex digits must follow, so one or none fails. A backslash at the end or before
    // an unknown character gives no result at all, not a partly decoded text.
    for (const char* text : {"abc\\", "\\x4", "\\x", "\\xZ1", "\\q", "\\0", "\\\xC3\xA9"})
        EXPECT_FALSE(Unescape(text).has_value()) << text;
    EXPECT_EQ(Unescape("\\x41\\x6a\\ \\\"\\="), "Aj \"=");
}

TEST(ProfileText, IntegersAcceptOnlyPlainDecimalsWithinThirtyTwoBits)
{
    // Unsigned values wrap to the same 32 bits, so 2147483648 becomes INT32_MIN. Negative numbers
    // get no such extra room, and -2147483649 is refused.
    const struct {
        const char* text;
        std::optional<std::int32_t> value;
    } cases[] = {
        {"0", 0},
        {"100000", 100000},
        {"-300", -300},
        {"+7", 7},
        {"007", 7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"4294967295", -1},  // stored as a 32-bit pattern
        {"2147483648", INT32_MIN},
        {"4294967296", std::nullopt},
        {"-2147483649", std::nullopt},
        {"99999999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"-", std::nullopt},
        {"+-5", std::nullopt},
        {"0x10", std::nullopt},
        {"1.5", std::nullopt},
        {"12abc", std::nullopt},
        {" 12", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ParseProfileInt(c.text), c.value) << c.text;
}

TEST(ProfileText, FormatsSortedSectionsAndSkipsEmptyOnes)
{
    Sections sections;
    sections["TestOptions"]["CalFreq"] = "100000";
    sections["TestOptions"]["AdjustLevels"] = "1";
    // Access by name alone creates a section with no keys, and no header is written for it.
    sections["Empty"];
    sections["MRU folders"]["Dir1"] = "/home/u/My Data/";
    EXPECT_EQ(FormatProfileText(sections),
              "[MRU folders]\nDir1=/home/u/My Data/\n\n[TestOptions]\nAdjustLevels=1\nCalFreq=100000\n");
}

TEST(ProfileText, ReadsLeniently)
{
    // Orphan precedes any section and Lost follows a header that never closes, so both are dropped
    // instead of joining a neighbouring section.
    const char* text =
        "\xEF\xBB\xBF"
        "Orphan=1\r\n"
        "; comment\n"
        "# comment\n"
        "  [ Sec ]  \n"
        "  Key  =  spaced value  \n"
        "Dup=first\n"
        "Dup=second\n"
        "NoEquals\n"
        "=no key\n"
        "Bad=\\q\n"
        "Esc\\=Key=v=w\n"
        "[Broken\n"
        "Lost=1\n"
        "[Sec]\n"
        "Later=2";
    const auto parsed = ParseProfileText(text);
    ASSERT_TRUE(parsed.has_value());
    Sections expected;
    // The first Dup wins, the escaped = belongs to the name, and the second [Sec] adds to the
    // first.
    expected["Sec"] = {{"Key", "spaced value"}, {"Dup", "first"}, {"Esc=Key", "v=w"}, {"Later", "2"}};
    EXPECT_EQ(*parsed, expected);
}

TEST(ProfileText, TextWithNulIsNotAProfile)
{
    // Length 9 counts two lines of 4 bytes and the NUL, which the literal alone would lose.
    EXPECT_FALSE(ParseProfileText(std::string("[S]\nK=1\n\0", 9)).has_value());
    EXPECT_EQ(ParseProfileText(""), Sections{});
}

// A small deterministic generator for the random-text test (not the signal generator).
std::uint32_t NextState(std::uint32_t& state)
{
    state = state * 1664525u + 1013904223u;
    // The low bits of a generator with a power-of-two modulus repeat quickly, so eight are dropped
    // before callers take remainders.
    return state >> 8;
}

TEST(ProfileText, AnyParsedTextSurvivesFormattingAndParsingAgain)
{
    // The "0" has its own literal because \xFF0 would be read as one hex escape. The two bytes of
    // é are drawn separately, which also yields broken UTF-8.
    const std::string alphabet = "ab=[];#\\ \t\r\nx\xC3\xA9\xFF" "0";
    std::uint32_t state = 12345;
    for (int round = 0; round < 500; ++round) {
        std::string text;
        const std::size_t length = NextState(state) % 200;
        for (std::size_t i = 0; i < length; ++i)
            text += alphabet[NextState(state) % alphabet.size()];
        // The comparison starts from the first parse, not from the raw text, whose skipped lines
        // and duplicates cannot return.
        const auto first = ParseProfileText(text);
        ASSERT_TRUE(first.has_value());
        const auto second = ParseProfileText(FormatProfileText(*first));
        ASSERT_TRUE(second.has_value());
        EXPECT_EQ(*second, *first) << text;
    }
}

}  // namespace
