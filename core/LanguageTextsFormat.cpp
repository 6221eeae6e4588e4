// Formatting of language entries that are used as printf formats. The entry comes from a file
// the user may edit, so the format is never handed to printf as a whole: each conversion is
// checked against the arguments the caller declared and formatted on its own.
#include "core/LanguageTexts.h"

#include <cassert>
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// Which argument type a conversion letter reads (together with the length modifier).
enum class Kind { Signed, Unsigned, Floating, Char, String, Pointer, None };

Kind KindOf(char letter)
{
    switch (letter) {
    case 'd': case 'i': return Kind::Signed;
    case 'o': case 'u': case 'x': case 'X': return Kind::Unsigned;
    case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
        return Kind::Floating;
    case 'c': return Kind::Char;
    case 's': return Kind::String;
    case 'p': return Kind::Pointer;
    default: return Kind::None;
    }
}

// The length modifiers each kind may carry here.
bool LengthAllowed(Kind kind, const std::string& length)
{
    switch (kind) {
    case Kind::Signed:
    case Kind::Unsigned:
        return length.empty() || length == "hh" || length == "h" || length == "l" || length == "ll" ||
               length == "z" || length == "j" || length == "t";
    case Kind::Floating:
        return length.empty() || length == "L";
    default:
        return length.empty();
    }
}

// Reads a length modifier at s; returns its size (0 for none).
std::size_t ReadLength(const char* s)
{
    if ((s[0] == 'h' && s[1] == 'h') || (s[0] == 'l' && s[1] == 'l'))
        return 2;
    if (s[0] && std::strchr("hlLzjt", s[0]))
        return 1;
    return 0;
}

// One argument the caller declared, read with the type its conversion names.
struct Argument {
    Kind kind = Kind::None;
    std::string length;
    std::intmax_t i = 0;
    std::uintmax_t u = 0;
    long double ld = 0;
    double d = 0;
    const char* s = nullptr;
    void* p = nullptr;
};

void ReadSigned(Argument& a, va_list& args)
{
    const std::string& l = a.length;
    if (l == "l") a.i = va_arg(args, long);
    else if (l == "ll") a.i = va_arg(args, long long);
    else if (l == "z") a.i = va_arg(args, std::make_signed_t<std::size_t>);
    else if (l == "j") a.i = va_arg(args, std::intmax_t);
    else if (l == "t") a.i = va_arg(args, std::ptrdiff_t);
    else a.i = va_arg(args, int);  // none, h and hh arrive promoted to int
}

void ReadUnsigned(Argument& a, va_list& args)
{
    const std::string& l = a.length;
    if (l == "l") a.u = va_arg(args, unsigned long);
    else if (l == "ll") a.u = va_arg(args, unsigned long long);
    else if (l == "z") a.u = va_arg(args, std::size_t);
    else if (l == "j") a.u = va_arg(args, std::uintmax_t);
    else if (l == "t") a.u = va_arg(args, std::make_unsigned_t<std::ptrdiff_t>);
    else a.u = va_arg(args, unsigned);
}

void ReadArgument(Argument& a, va_list& args)
{
    switch (a.kind) {
    case Kind::Signed: ReadSigned(a, args); break;
    case Kind::Unsigned: ReadUnsigned(a, args); break;
    case Kind::Floating:
        if (a.length == "L") a.ld = va_arg(args, long double);
        else a.d = va_arg(args, double);
        break;
    case Kind::Char: a.i = va_arg(args, int); break;
    case Kind::String: a.s = va_arg(args, const char*); break;
    case Kind::Pointer: a.p = va_arg(args, void*); break;
    case Kind::None: break;
    }
}

// Parses the caller's list ("%d%s") and reads one argument per entry. A malformed list is a
// programmer error; in a release build the list simply ends there.
std::vector<Argument> ReadArguments(const char* conversions, va_list& args)
{
    std::vector<Argument> list;
    const char* s = conversions ? conversions : "";
    while (*s) {
        assert(*s == '%' && "conversions are written as %d%s...");
        if (*s != '%')
            break;
        ++s;
        Argument a;
        const std::size_t n = ReadLength(s);
        // Character by character: assign(s, n) trips a false -Wmaybe-uninitialized of GCC 12.
        for (std::size_t i = 0; i < n; ++i)
            a.length.push_back(s[i]);
        s += n;
        a.kind = KindOf(*s);
        assert(a.kind != Kind::None && LengthAllowed(a.kind, a.length) && "unsupported conversion");
        if (a.kind == Kind::None || !LengthAllowed(a.kind, a.length))
            break;
        ++s;
        list.push_back(a);
    }
    for (Argument& a : list)
        ReadArgument(a, args);
    return list;
}

// One conversion of the entry, as written there.
struct Conversion {
    std::string text;   // the whole conversion, '%' to letter
    std::string flags;
    bool hasPrecision = false;
    std::string length;
    char letter = 0;
    Kind kind = Kind::None;
};

// Reads up to three digits; false when there are more.
bool ReadDigits(const char*& s)
{
    int count = 0;
    while (*s >= '0' && *s <= '9') {
        ++s;
        if (++count > 3)
            return false;
    }
    return true;
}

// Parses the conversion that starts at the '%' at s. False when it is not one this formatter
// accepts (including '*', "%n" and widths or precisions over three digits).
bool ParseConversion(const char* s, Conversion& c)
{
    const char* p = s + 1;
    while (*p && std::strchr("-+ #0", *p))
        c.flags += *p++;
    if (!ReadDigits(p))
        return false;
    if (*p == '.') {
        c.hasPrecision = true;
        ++p;
        if (!ReadDigits(p))
            return false;
    }
    const std::size_t n = ReadLength(p);
    c.length.assign(p, n);
    p += n;
    c.letter = *p;
    c.kind = KindOf(c.letter);
    if (c.kind == Kind::None || !LengthAllowed(c.kind, c.length))
        return false;
    c.text.assign(s, p + 1);
    return true;
}

// Flags and precision whose meaning printf defines for the letter; anything else stays text.
bool FlagsDefined(const Conversion& c)
{
    switch (c.kind) {
    case Kind::Signed:
        return c.flags.find('#') == std::string::npos;
    case Kind::Unsigned:
        return c.letter != 'u' || c.flags.find('#') == std::string::npos;
    case Kind::String:
        return c.flags.find_first_not_of('-') == std::string::npos;
    case Kind::Char:
    case Kind::Pointer:
        return c.flags.find_first_not_of('-') == std::string::npos && !c.hasPrecision;
    default:
        return true;
    }
}

template <typename T>
void Append(std::string& out, const std::string& spec, T value)
{
    const int n = std::snprintf(nullptr, 0, spec.c_str(), value);
    if (n <= 0)
        return;
    std::string piece(static_cast<std::size_t>(n) + 1, '\0');
    std::snprintf(piece.data(), piece.size(), spec.c_str(), value);
    piece.resize(static_cast<std::size_t>(n));
    out += piece;
}

void AppendSigned(std::string& out, const std::string& spec, const Argument& a)
{
    const std::string& l = a.length;
    if (l == "l") Append(out, spec, static_cast<long>(a.i));
    else if (l == "ll") Append(out, spec, static_cast<long long>(a.i));
    else if (l == "z") Append(out, spec, static_cast<std::make_signed_t<std::size_t>>(a.i));
    else if (l == "j") Append(out, spec, a.i);
    else if (l == "t") Append(out, spec, static_cast<std::ptrdiff_t>(a.i));
    else Append(out, spec, static_cast<int>(a.i));
}

void AppendUnsigned(std::string& out, const std::string& spec, const Argument& a)
{
    const std::string& l = a.length;
    if (l == "l") Append(out, spec, static_cast<unsigned long>(a.u));
    else if (l == "ll") Append(out, spec, static_cast<unsigned long long>(a.u));
    else if (l == "z") Append(out, spec, static_cast<std::size_t>(a.u));
    else if (l == "j") Append(out, spec, a.u);
    else if (l == "t") Append(out, spec, static_cast<std::make_unsigned_t<std::ptrdiff_t>>(a.u));
    else Append(out, spec, static_cast<unsigned>(a.u));
}

// Formats one conversion whose kind and length equal those of the argument.
void AppendConversion(std::string& out, const Conversion& c, const Argument& a)
{
    switch (a.kind) {
    case Kind::Signed: AppendSigned(out, c.text, a); break;
    case Kind::Unsigned: AppendUnsigned(out, c.text, a); break;
    case Kind::Floating:
        if (a.length == "L") Append(out, c.text, a.ld);
        else Append(out, c.text, a.d);
        break;
    case Kind::Char: Append(out, c.text, static_cast<int>(a.i)); break;
    case Kind::String: Append(out, c.text, a.s ? a.s : ""); break;
    case Kind::Pointer: Append(out, c.text, a.p); break;
    case Kind::None: break;
    }
}

std::string FormatWith(const char* format, const std::vector<Argument>& args)
{
    std::string out;
    std::size_t next = 0;
    const char* s = format ? format : "";
    while (*s) {
        if (*s != '%') {
            out += *s++;
            continue;
        }
        if (s[1] == '%') {
            out += '%';
            s += 2;
            continue;
        }
        Conversion c;
        if (ParseConversion(s, c) && next < args.size() && c.kind == args[next].kind &&
            c.length == args[next].length && FlagsDefined(c)) {
            AppendConversion(out, c, args[next++]);
            s += c.text.size();
            continue;
        }
        // Not formatted: the '%' stays, and the rest of the conversion follows as plain text.
        out += *s++;
    }
    return out;
}

std::string FormatList(const char* format, const char* conversions, va_list& args)
{
    const std::vector<Argument> list = ReadArguments(conversions, args);
    return FormatWith(format, list);
}

}  // namespace

std::string FormatTextFrom(const char* format, const char* conversions, ...)
{
    va_list args;
    va_start(args, conversions);
    std::string out = FormatList(format, conversions, args);
    va_end(args);
    return out;
}

std::string FormatText(int entry, const char* conversions, ...)
{
    va_list args;
    va_start(args, conversions);
    std::string out = FormatList(Text(entry), conversions, args);
    va_end(args);
    return out;
}
