#include "plugins/asio/AsioSampleConverters.h"

#include "core/PcmCoder.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using u8 = std::uint8_t;

// x * 2^k toward zero (truncating) or to the nearest integer (rounding), limited to a signed
// field of k + 1 bits. The factor 2^k is worked out once per block.
struct Field {
    explicit Field(int k) : limit(std::ldexp(1.0, k)), step(std::ldexp(1.0, -k)) {}
    std::int64_t Truncated(float x) const
    {
        return static_cast<std::int64_t>(std::clamp(std::trunc(static_cast<double>(x) * limit), -limit, limit - 1.0));
    }
    std::int64_t Rounded(float x) const
    {
        return static_cast<std::int64_t>(std::clamp(std::nearbyint(static_cast<double>(x) * limit), -limit, limit - 1.0));
    }
    float Scaled(std::int64_t v) const { return static_cast<float>(static_cast<double>(v) * step); }

    double limit;  // 2^k
    double step;   // 2^-k
};

// The low `bits` bits of v, sign-extended.
std::int64_t SignExtend(std::uint64_t v, int bits)
{
    const std::uint64_t mask = (std::uint64_t{1} << bits) - 1;
    const std::uint64_t sign = std::uint64_t{1} << (bits - 1);
    v &= mask;
    return static_cast<std::int64_t>(v ^ sign) - static_cast<std::int64_t>(sign);
}

// Stores the low `bytes` bytes of v, most or least significant first.
void PutBig(u8* p, std::uint64_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        p[b] = static_cast<u8>(v >> (8 * (bytes - 1 - b)));
}

void PutLittle(u8* p, std::uint64_t v, int bytes)
{
    for (int b = 0; b < bytes; ++b)
        p[b] = static_cast<u8>(v >> (8 * b));
}

std::uint64_t GetBig(const u8* p, int bytes)
{
    std::uint64_t v = 0;
    for (int b = 0; b < bytes; ++b)
        v = (v << 8) | p[b];
    return v;
}

std::uint64_t GetLittle(const u8* p, int bytes)
{
    std::uint64_t v = 0;
    for (int b = bytes - 1; b >= 0; --b)
        v = (v << 8) | p[b];
    return v;
}

// An integer layout without format dependence: `stride` bytes a sample, of which `bytes` are
// written (most significant first for big), holding a (k + 1)-bit truncated value shifted left
// by `shift`. On input the `bytes` bytes are read, sign-extended from 8 * bytes bits (or from
// k + 1 + shift bits for the low-bit containers) and shifted right by `shift`.
struct IntLayout {
    int stride;
    int bytes;
    bool big;
    int k;
    int shift;
    int fieldBits;  // bits read back and sign-extended
};

void OutputInt(const IntLayout& l, int n, u8* d, const float* s)
{
    const Field field(l.k);
    for (int i = 0; i < n; ++i, d += l.stride) {
        const auto v = static_cast<std::uint64_t>(field.Truncated(s[i]) * (std::int64_t{1} << l.shift));
        const std::uint64_t bits = l.fieldBits < 64 ? v & ((std::uint64_t{1} << l.fieldBits) - 1) : v;
        if (l.big)
            PutBig(d, bits, l.bytes);
        else
            PutLittle(d, bits, l.bytes);
    }
}

void InputInt(const IntLayout& l, int n, const u8* d, float* s)
{
    const Field field(l.k);
    for (int i = 0; i < n; ++i, d += l.stride) {
        const std::uint64_t raw = l.big ? GetBig(d, l.bytes) : GetLittle(d, l.bytes);
        s[i] = field.Scaled(SignExtend(raw, l.fieldBits) >> l.shift);
    }
}

// The layouts of the types whose conversion does not depend on the stream format.
bool FixedLayout(std::int32_t type, IntLayout* l)
{
    switch (type) {
    case kAsioInt16MSB: *l = {2, 2, true, 15, 0, 16}; return true;
    case kAsioInt24MSB: *l = {3, 3, true, 23, 0, 24}; return true;
    case kAsioInt32MSB: *l = {4, 4, true, 31, 0, 32}; return true;
    case kAsioInt32MSB16: *l = {4, 2, true, 15, 0, 16}; return true;
    case kAsioInt32MSB18: *l = {4, 3, true, 17, 6, 24}; return true;
    case kAsioInt32MSB20: *l = {4, 3, true, 19, 4, 24}; return true;
    case kAsioInt32MSB24: *l = {4, 3, true, 23, 0, 24}; return true;
    case kAsioInt32LSB16: *l = {4, 4, false, 15, 0, 16}; return true;
    case kAsioInt32LSB18: *l = {4, 4, false, 17, 0, 18}; return true;
    case kAsioInt32LSB20: *l = {4, 4, false, 19, 0, 20}; return true;
    case kAsioInt32LSB24: *l = {4, 4, false, 23, 0, 24}; return true;
    default: return false;
    }
}

// Bits of precision the format code asks for, placed at the top of a container of `width` bits.
int FormatBits(std::int32_t formatCode, int width)
{
    switch (formatCode) {
    case 8: return 8;
    case 16: return 16;
    case 24: return std::min(24, width);
    default: return width;  // 32 and 33
    }
}

// Int16LSB, Int24LSB and Int32LSB output: rounded to the format's width, shifted to the top of the
// container; the word's bits above the container are dropped.
void OutputFormatInt(int width, int n, u8* d, const float* s, std::int32_t formatCode)
{
    const int bits = FormatBits(formatCode, width);
    const int bytes = width / 8;
    const Field field(bits - 1);
    for (int i = 0; i < n; ++i, d += bytes) {
        const auto v = static_cast<std::uint64_t>(field.Rounded(s[i])) << (width - bits);
        PutLittle(d, v, bytes);
    }
}

void InputFormatInt(int width, int n, const u8* d, float* s, int bits)
{
    const int bytes = width / 8;
    const Field field(bits - 1);
    for (int i = 0; i < n; ++i, d += bytes)
        s[i] = field.Scaled(SignExtend(GetLittle(d, bytes), width) >> (width - bits));
}

// Float containers carry any precision, so the stream's width is applied to the value itself:
// played samples are rounded to the nearest step of the width (8, 16, 24 or 32 bits, saturated)
// as a device of that width plays them; recorded samples are read as the recording's WAV file of
// that width stores and reads them back (8-bit codes offset as PcmCoder keeps them). Float
// streams (33) pass unchanged, NaN included.
constexpr bool IsIntegerCode(std::int32_t formatCode)
{
    return formatCode == 8 || formatCode == 16 || formatCode == 24 || formatCode == 32;
}

float PlayedAtWidth(float x, std::int32_t formatCode)
{
    if (!IsIntegerCode(formatCode))
        return x;
    if (std::isnan(x))
        return 0.0f;
    const Field field(formatCode - 1);
    return field.Scaled(field.Rounded(x));
}

float RecordedAtWidth(float x, std::int32_t formatCode)
{
    if (!IsIntegerCode(formatCode))
        return x;
    if (std::isnan(x))
        x = 0.0f;  // silence at the width
    if (formatCode == 8) {
        PcmCoder coder;
        coder.Init(8);
        return coder.Decode(coder.Encode(x));
    }
    const Field field(formatCode - 1);
    return field.Scaled(field.Rounded(x));
}

template <typename T>
T Reversed(T v)
{
    u8 b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    std::reverse(b, b + sizeof(T));
    std::memcpy(&v, b, sizeof(T));
    return v;
}

}  // namespace

void AsioConvertOutput(std::int32_t type, int n, void* driver, const float* samples, std::int32_t formatCode)
{
    if (n <= 0)
        return;
    auto* d = static_cast<u8*>(driver);
    IntLayout layout{};
    if (FixedLayout(type, &layout)) {
        OutputInt(layout, n, d, samples);
        return;
    }
    switch (type) {
    case kAsioInt16LSB: OutputFormatInt(16, n, d, samples, formatCode); return;
    case kAsioInt24LSB: OutputFormatInt(24, n, d, samples, formatCode); return;
    case kAsioInt32LSB: OutputFormatInt(32, n, d, samples, formatCode); return;
    case kAsioFloat32LSB:
    case kAsioFloat32MSB:
        for (int i = 0; i < n; ++i) {
            float v = PlayedAtWidth(samples[i], formatCode);
            if (type == kAsioFloat32MSB)
                v = Reversed(v);
            std::memcpy(d + 4 * i, &v, 4);
        }
        return;
    case kAsioFloat64LSB:
    case kAsioFloat64MSB:
        for (int i = 0; i < n; ++i) {
            double v = PlayedAtWidth(samples[i], formatCode);
            if (type == kAsioFloat64MSB)
                v = Reversed(v);
            std::memcpy(d + 8 * i, &v, 8);
        }
        return;
    default: return;
    }
}

void AsioConvertInput(std::int32_t type, int n, const void* driver, float* samples, std::int32_t formatCode)
{
    if (n <= 0)
        return;
    const auto* d = static_cast<const u8*>(driver);
    IntLayout layout{};
    if (FixedLayout(type, &layout)) {
        InputInt(layout, n, d, samples);
        return;
    }
    switch (type) {
    case kAsioInt16LSB: InputFormatInt(16, n, d, samples, formatCode == 8 ? 8 : 16); return;
    case kAsioInt24LSB: InputFormatInt(24, n, d, samples, 24); return;
    case kAsioInt32LSB: InputFormatInt(32, n, d, samples, FormatBits(formatCode, 32)); return;
    case kAsioFloat32LSB:
    case kAsioFloat32MSB:
        for (int i = 0; i < n; ++i) {
            float v;
            std::memcpy(&v, d + 4 * i, 4);
            samples[i] = RecordedAtWidth(type == kAsioFloat32MSB ? Reversed(v) : v, formatCode);
        }
        return;
    case kAsioFloat64LSB:
    case kAsioFloat64MSB:
        for (int i = 0; i < n; ++i) {
            double v;
            std::memcpy(&v, d + 8 * i, 8);
            samples[i] = RecordedAtWidth(static_cast<float>(type == kAsioFloat64MSB ? Reversed(v) : v), formatCode);
        }
        return;
    default: return;
    }
}

int AsioSampleBytes(std::int32_t type)
{
    switch (type) {
    case kAsioInt16MSB:
    case kAsioInt16LSB: return 2;
    case kAsioInt24MSB:
    case kAsioInt24LSB: return 3;
    case kAsioFloat64MSB:
    case kAsioFloat64LSB: return 8;
    case kAsioInt32MSB:
    case kAsioFloat32MSB:
    case kAsioInt32MSB16:
    case kAsioInt32MSB18:
    case kAsioInt32MSB20:
    case kAsioInt32MSB24:
    case kAsioInt32LSB:
    case kAsioFloat32LSB:
    case kAsioInt32LSB16:
    case kAsioInt32LSB18:
    case kAsioInt32LSB20:
    case kAsioInt32LSB24: return 4;
    default: return 0;
    }
}

const char* AsioSampleTypeName(std::int32_t type)
{
    switch (type) {
    case kAsioInt16MSB: return "Int16MSB";
    case kAsioInt24MSB: return "Int24MSB";
    case kAsioInt32MSB: return "Int32MSB";
    case kAsioFloat32MSB: return "Float32MSB";
    case kAsioFloat64MSB: return "Float64MSB";
    case kAsioInt32MSB16: return "Int32MSB16";
    case kAsioInt32MSB18: return "Int32MSB18";
    case kAsioInt32MSB20: return "Int32MSB20";
    case kAsioInt32MSB24: return "Int32MSB24";
    case kAsioInt16LSB: return "Int16LSB";
    case kAsioInt24LSB: return "Int24LSB";
    case kAsioInt32LSB: return "Int32LSB";
    case kAsioFloat32LSB: return "Float32LSB";
    case kAsioFloat64LSB: return "Float64LSB";
    case kAsioInt32LSB16: return "Int32LSB16";
    case kAsioInt32LSB18: return "Int32LSB18";
    case kAsioInt32LSB20: return "Int32LSB20";
    case kAsioInt32LSB24: return "Int32LSB24";
    case kAsioDSDInt8LSB1: return "DSDInt8LSB1";
    case kAsioDSDInt8MSB1: return "DSDInt8MSB1";
    case kAsioDSDInt8NER8: return "DSDInt8NER8";
    default: return "Unknown";
    }
}
