// UTF-8 checks and the Windows-1251 conversion of text read from files written elsewhere.
#include <gtest/gtest.h>

#include <iconv.h>

#include <string>

#include "core/TextEncoding.h"

namespace {

// The cases sit on both sides of the limits: F4 8F BF BF is the last code point accepted, F4 90 80
// 80 the first one past it. The Windows-1251 word fails because D2 opens a two-byte sequence and
// E5 is no continuation byte.
TEST(TextEncoding, Utf8IsRecognisedByItsWellFormedSequencesOnly)
{
    const struct {
        const char* text;
        bool valid;
    } cases[] = {
        {"", true},
        {"Line-Out - Line-In", true},
        {"\xD0\x96\xD0\xB6", true},          // Жж
        {"\xE2\x82\xAC", true},              // euro sign
        {"\xF0\x9F\x8E\xB5", true},          // U+1F3B5
        {"\xF4\x8F\xBF\xBF", true},          // U+10FFFF
        {"\xC0\x80", false},                 // overlong
        {"\xC1\xBF", false},                 // overlong
        {"\xE0\x80\x80", false},             // overlong
        {"\xF0\x80\x80\x80", false},         // overlong
        {"\xED\xA0\x80", false},             // surrogate
        {"\xF4\x90\x80\x80", false},         // above U+10FFFF
        {"\xF5\x80\x80\x80", false},
        {"\x80", false},                     // lone continuation
        {"\xD0", false},                     // cut short
        {"\xE2\x82", false},
        {"\xD2\xE5\xF1\xF2", false},         // Windows-1251 "Тест"
        {"ok\xFF", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << c.text;
}

// The system's own converter as the reference.
std::string ThroughIconv(const std::string& in)
{
    iconv_t cd = iconv_open("UTF-8", "CP1251");
    EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1));
    // A UTF-8 character takes at most four bytes, so this room is enough for one character per
    // input byte.
    std::string out(in.size() * 4, '\0');
    char* src = const_cast<char*>(in.data());
    char* dst = out.data();
    std::size_t srcLeft = in.size();
    std::size_t dstLeft = out.size();
    // iconv moves both pointers and counts down both sizes, so dstLeft ends as the unused part of
    // out: a two-byte letter from one input byte leaves 2 of 4.
    EXPECT_NE(iconv(cd, &src, &srcLeft, &dst, &dstLeft), static_cast<std::size_t>(-1));
    iconv_close(cd);
    out.resize(out.size() - dstLeft);
    return out;
}

TEST(TextEncoding, EveryWindows1251ByteConvertsAsTheSystemConverterDoes)
{
    for (int b = 1; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        // The reference has no character to offer for this byte, so the expected replacement is
        // written out.
        if (b == 0x98) {
            EXPECT_EQ(Cp1251ToUtf8(one), "\xEF\xBF\xBD");  // unassigned: U+FFFD
            continue;
        }
        EXPECT_EQ(Cp1251ToUtf8(one), ThroughIconv(one)) << b;
    }
    EXPECT_EQ(Cp1251ToUtf8("\xD2\xE5\xF1\xF2 1"), "Тест 1");
}

TEST(TextEncoding, OutsideTextIsKeptWhenUtf8AndConvertedOtherwise)
{
    EXPECT_EQ(TextFromOutside("Карта"), "Карта");
    // CA would open a two-byte sequence, but E0 cannot continue it, so the text is not UTF-8 and
    // gets converted.
    EXPECT_EQ(TextFromOutside("\xCA\xE0\xF0\xF2\xE0"), "Карта");
    EXPECT_EQ(TextFromOutside("plain"), "plain");
}

// The limit counts bytes, and the text has 2 + 2 + 3 = 7. A limit of 6 would split the euro sign,
// so the cut falls back to 4; a limit of 3 would split Ж and falls back to 2.
TEST(TextEncoding, CutKeepsWholeCharacters)
{
    const std::string text = "ab\xD0\x96\xE2\x82\xAC";  // a b Ж €
    EXPECT_EQ(CutUtf8(text, 10), text);
    EXPECT_EQ(CutUtf8(text, 7), text);
    EXPECT_EQ(CutUtf8(text, 6), "ab\xD0\x96");
    EXPECT_EQ(CutUtf8(text, 5), "ab\xD0\x96");
    EXPECT_EQ(CutUtf8(text, 4), "ab\xD0\x96");
    EXPECT_EQ(CutUtf8(text, 3), "ab");
    EXPECT_EQ(CutUtf8(text, 0), "");
}

}  // namespace
