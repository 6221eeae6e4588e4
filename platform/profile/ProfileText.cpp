/*
 * Converts between sections of keys and the INI text that holds them, and reads a stored value as
 * a 32-bit integer. Writing escapes whatever the line format would lose or misread; reading cuts a
 * line at its structure first and undoes the escapes afterwards, so the two sides must change
 * together. A malformed line is skipped and the rest still read, while a raw NUL byte rejects the
 * whole text.
 */
#include "platform/profile/ProfileText.h"

#include <charconv>
#include <limits>

namespace profile {

namespace {

constexpr char kHexDigits[] = "0123456789ABCDEF";

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Length of the well-formed UTF-8 sequence starting at text[i] (2 to 4), or 0 when the bytes there
// are not one (overlong forms, surrogates and code points above U+10FFFF included).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t i)
{
    const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    const unsigned char lead = at(0);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrowing the second byte is enough: after E0 a byte below A0 would be overlong, and
        // after ED one above 9F a surrogate, so ED A0 80 gives 0.
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        return 0;
    }
    // The length test comes first, since at(1) would read past the end when the lead byte is the
    // last one.
    if (i + length > text.size() || at(1) < low || at(1) > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k)
        if (!IsContinuation(at(k)))
            return 0;
    return length;
}

void AppendHexEscape(std::string& out, unsigned char c)
{
    out += "\\x";
    out += kHexDigits[c >> 4];
    out += kHexDigits[c & 15];
}

// In a name these could end the key early or make its line look like a header or a comment. A
// value needs none of them escaped, as it starts after the first unescaped '='.
bool IsNameSpecial(char c) { return c == '=' || c == '[' || c == ']' || c == ';' || c == '#'; }

std::string Escape(std::string_view text, bool isName)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        const auto u = static_cast<unsigned char>(c);
        // Trim would strip a plain space at either end on reading, so those are written as \x20,
        // while inner spaces stay: " a b" becomes \x20a b.
        const bool edge = i == 0 || i + 1 == text.size();
        if (u >= 0x80) {
            const std::size_t length = Utf8SequenceLength(text, i);
            if (length == 0) {
                // Only this byte is escaped and the scan resumes at the next, so a stray 0xE9
                // before "t" becomes \xE9t.
                AppendHexEscape(out, u);
                ++i;
            } else {
                out.append(text.substr(i, length));
                i += length;
            }
            continue;
        }
        if (c == '\\')
            out += "\\\\";
        else if (c == '\n')
            out += "\\n";
        else if (c == '\r')
            out += "\\r";
        else if (c == '\t')
            out += "\\t";
        else if (u < 0x20 || u == 0x7F || (c == ' ' && edge))
            AppendHexEscape(out, u);
        else if (isName && IsNameSpecial(c))
            (out += '\\') += c;
        else
            out += c;
        ++i;
    }
    return out;
}

int HexValue(char c)
{
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Letters and digits are left out so that an unknown escape such as \q is refused instead of read
// as a plain q.
bool IsAsciiPunctuationOrSpace(char c)
{
    const auto u = static_cast<unsigned char>(c);
    return u >= 0x20 && u < 0x7F && !(c >= '0' && c <= '9') && !(c >= 'a' && c <= 'z') &&
           !(c >= 'A' && c <= 'Z');
}

std::string_view Trim(std::string_view text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && blank(text.back()))
        text.remove_suffix(1);
    return text;
}

// Position of the first '=' that is not escaped, or npos.
std::size_t FindSeparator(std::string_view line)
{
    for (std::size_t i = 0; i < line.size(); ++i) {
        // Steps over the escaped character, whatever it is: in a\=b=c the '=' at 2 is passed and 4
        // is returned.
        if (line[i] == '\\')
            ++i;
        else if (line[i] == '=')
            return i;
    }
    return std::string_view::npos;
}

// The line-by-line reader; `current` is empty while no valid header has been seen. A section is
// added with its first key, so sections without keys are not kept.
struct Reader {
    Sections sections;
    std::optional<std::string> current;

    void Line(std::string_view line)
    {
        line = Trim(line);
        if (line.empty() || line.front() == ';' || line.front() == '#')
            return;
        if (line.front() == '[') {
            Header(line);
            return;
        }
        const std::size_t eq = FindSeparator(line);
        if (!current || eq == std::string_view::npos)
            return;
        // Trimmed before unescaping, so that edge spaces written as \x20 survive.
        auto key = Unescape(Trim(line.substr(0, eq)));
        auto value = Unescape(Trim(line.substr(eq + 1)));
        // A bad escape on either side drops the line. try_emplace keeps the first value when a key
        // is repeated, also under a second header of the same name.
        if (key && value && !key->empty())
            sections[*current].try_emplace(std::move(*key), std::move(*value));
    }

    void Header(std::string_view line)
    {
        // Cleared before the checks, so keys under a malformed header are dropped rather than
        // added to the section before it.
        current.reset();
        if (line.size() < 2 || line.back() != ']')
            return;
        auto name = Unescape(Trim(line.substr(1, line.size() - 2)));
        if (name && !name->empty())
            current = std::move(name);
    }
};

}  // namespace

std::string EscapeName(std::string_view name) { return Escape(name, true); }

std::string EscapeValue(std::string_view value) { return Escape(value, false); }

std::optional<std::string> Unescape(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\') {
            out += text[i];
            continue;
        }
        if (++i == text.size())
            return std::nullopt;
        const char c = text[i];
        if (c == 'n') {
            out += '\n';
        } else if (c == 'r') {
            out += '\r';
        } else if (c == 't') {
            out += '\t';
        } else if (c == 'x') {
            // i stands on the 'x', so both digits must exist at i + 1 and i + 2; \x4 at the end is
            // refused.
            if (i + 2 >= text.size())
                return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0)
                return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (IsAsciiPunctuationOrSpace(c)) {
            out += c;
        } else {
            return std::nullopt;
        }
    }
    return out;
}

std::optional<Sections> ParseProfileText(std::string_view text)
{
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    if (text.substr(0, 3) == "\xEF\xBB\xBF")
        text.remove_prefix(3);
    Reader reader;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Accepts CRLF line ends; a carriage return that belongs to a value is written as \r and
        // is not lost here.
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        reader.Line(line);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    }
    // A member is not moved implicitly on return; without std::move all sections would be copied.
    return std::move(reader.sections);
}

std::string FormatProfileText(const Sections& sections)
{
    std::string out;
    for (const auto& [name, keys] : sections) {
        if (keys.empty())
            continue;
        if (!out.empty())
            out += '\n';
        out += '[' + EscapeName(name) + "]\n";
        for (const auto& [key, value] : keys)
            out += EscapeName(key) + '=' + EscapeValue(value) + '\n';
    }
    return out;
}

std::optional<std::int32_t> ParseProfileInt(std::string_view text)
{
    std::size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
        start = 1;
    // Also refuses empty text, which the read of text[0] below relies on.
    if (start == text.size() || text.size() > 24)
        return std::nullopt;
    for (std::size_t i = start; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
    std::int64_t value = 0;
    // from_chars takes a leading '-' but not a '+', so a plus is stepped over; "+-5" has already
    // failed the digit check.
    const char* first = text.data() + (text[0] == '+' ? 1 : 0);
    const auto [end, error] = std::from_chars(first, text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    if (value < std::numeric_limits<std::int32_t>::min() ||
        value > std::numeric_limits<std::uint32_t>::max())
        return std::nullopt;
    // Going through the unsigned type keeps the low 32 bits: 4294967295 becomes -1, and -5 stays
    // -5.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(value));
}

}  // namespace profile
