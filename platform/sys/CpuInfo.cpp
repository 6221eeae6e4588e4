/*
 * Decodes a snapshot of CPUID leaves into a CpuInfo record and reads frequencies out of brand
 * strings. ReadCpuInfo resets the record, then fills signature, features and brand, and last
 * derives the type code and the status, which depend on the flags set before. Leaves that the
 * snapshot lacks read as zero, so most decoding needs no check of its own. The two brand parsers
 * differ: one reads fixed byte positions, the other searches the whole string.
 */
#include "platform/sys/CpuInfo.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The count has to stay below 32, since the mask is made by shifting a 32-bit one. Bits(0x306C3,
// 4, 4) gives 0xC.
constexpr std::uint32_t Bits(std::uint32_t value, int first, int count)
{
    return (value >> first) & ((1u << count) - 1u);
}

constexpr std::int32_t Flag(std::uint32_t value, int bit)
{
    return static_cast<std::int32_t>((value >> bit) & 1u);
}

// Takes the family and model after the extended parts have been added, so model 23 of family 6 is
// base model 7 with extended model 1.
int ProcessNm(int family, int model)
{
    if (family == 6) {
        switch (model) {
        case 13: return 90;
        case 14: case 15: return 65;
        case 23: case 26: case 28: return 45;
        default: return 0;
        }
    }
    if (family == 15) {
        switch (model) {
        case 0: case 1: return 180;
        case 2: return 130;
        case 3: case 4: return 90;
        case 6: return 65;
        default: return 0;
        }
    }
    return 0;
}

void ReadSignature(CpuInfo& info, const CpuIdLeaves& leaves)
{
    const CpuIdRegisters one = leaves.Basic(1);
    const int baseFamily = static_cast<int>(Bits(one.eax, 8, 4));
    info.stepping = static_cast<std::int32_t>(Bits(one.eax, 0, 4));
    info.model = static_cast<std::int32_t>(Bits(one.eax, 4, 4));
    // The extended model forms the upper four bits. For EAX 0x306C3 the family is 6, the base
    // model 12 and the extended model 3, which gives 12 + 48 = 60.
    if (baseFamily == 6 || baseFamily == 15)
        info.model += static_cast<std::int32_t>(Bits(one.eax, 16, 4) << 4);
    info.family = baseFamily;
    // The extended family is added, not shifted in: EAX 0x800F11 has base family 15 and extended
    // family 8, so the family is 23.
    if (baseFamily == 15)
        info.family += static_cast<std::int32_t>(Bits(one.eax, 20, 8));
    info.type = static_cast<std::int32_t>(Bits(one.eax, 12, 2));
    info.process = ProcessNm(info.family, info.model);
}

// Cores per package: from leaf 4 where the processor fills it. AMD processors leave it empty;
// they give the package's threads in leaf 0x80000008 (ECX bits 0-7, plus one) and, with the
// topology extensions (leaf 0x80000001 ECX bit 22), the threads per core in leaf 0x8000001E
// (EBX bits 8-15, plus one).
std::int32_t CoresPerPackage(const CpuIdLeaves& leaves)
{
    if (leaves.MaxBasic() < 4)
        return 1;
    // The field holds the count less one, so six bits can give 1 to 64. A zero EAX means the leaf
    // describes no cache, and the other leaves are tried.
    if (const CpuIdRegisters four = leaves.Basic(4); four.eax != 0)
        return static_cast<std::int32_t>(Bits(four.eax, 26, 6)) + 1;
    if (leaves.MaxExtended() < 0x80000008u)
        return 1;
    const auto threads = static_cast<std::int32_t>(Bits(leaves.Extended(0x80000008u).ecx, 0, 8)) + 1;
    std::int32_t perCore = 1;
    if (Flag(leaves.Extended(0x80000001u).ecx, 22) && leaves.MaxExtended() >= 0x8000001Eu)
        perCore = static_cast<std::int32_t>(Bits(leaves.Extended(0x8000001Eu).ebx, 8, 8)) + 1;
    // With 15 in the thread field and 1 in the per-core field this is 16 / 2 = 8 cores. The lower
    // limit of 1 covers a per-core count larger than the thread count, where the division gives 0.
    return std::max<std::int32_t>(1, threads / perCore);
}

void ReadFeatures(CpuInfo& info, const CpuIdLeaves& leaves)
{
    const CpuIdRegisters one = leaves.Basic(1);
    info.logicalPerPackage = static_cast<std::int32_t>(Bits(one.ebx, 16, 8));
    // The feature bit alone isn't enough: the package must also report at least two logical
    // processors.
    info.cmpHtt = Flag(one.edx, 28) && info.logicalPerPackage >= 2 ? 1 : 0;
    info.cores = CoresPerPackage(leaves);
    info.mmx = Flag(one.edx, 23);
    info.sse = Flag(one.edx, 25);
    info.sse2 = Flag(one.edx, 26);
    info.itanium = Flag(one.edx, 30);
    info.sse3 = Flag(one.ecx, 0);
    info.ssse3 = Flag(one.ecx, 9);
    info.sse41 = Flag(one.ecx, 19);
    info.sse42 = Flag(one.ecx, 20);
    info.sttni = info.sse42;
    info.aes = Flag(one.ecx, 25);
    info.f16c = Flag(one.ecx, 29);
    info.rdrand = Flag(one.ecx, 30);
    info.em64t = Flag(leaves.Extended(0x80000001u).edx, 29);
    // The vector registers count only when the system saves them: XMM and YMM state for AVX,
    // and the three AVX-512 states besides.
    const bool ymmSaved = Flag(one.ecx, 27) && (leaves.xcr0 & 0x6u) == 0x6u;
    // Mask 0xE0 covers bits 5 to 7 of XCR0, and all three must be set. The YMM condition is
    // included because AVX-512 registers extend the YMM ones.
    const bool zmmSaved = ymmSaved && (leaves.xcr0 & 0xE0u) == 0xE0u;
    const CpuIdRegisters seven = leaves.Basic(7);
    info.avx = ymmSaved ? Flag(one.ecx, 28) : 0;
    info.fma = ymmSaved ? Flag(one.ecx, 12) : 0;
    info.fma4 = ymmSaved ? Flag(leaves.Extended(0x80000001u).ecx, 16) : 0;
    // Uses info.avx, so it has to follow the line that sets it. That also carries over the
    // condition that the system saves the YMM registers.
    info.avx2 = info.avx ? Flag(seven.ebx, 5) : 0;
    info.avx512f = zmmSaved ? Flag(seven.ebx, 16) : 0;
}

void ReadBrand(CpuInfo& info, const CpuIdLeaves& leaves)
{
    // The brand string takes up leaves 0x80000002 to 0x80000004, so the highest of them must exist
    // before any is read.
    if (leaves.MaxExtended() < 0x80000004u) {
        info.brandName = "It is not supported";
        info.maxFrequency = 0;
        return;
    }
    char brand[48];
    for (std::uint32_t i = 0; i < 3; ++i) {
        const CpuIdRegisters r = leaves.Extended(0x80000002u + i);
        const std::uint32_t words[4] = {r.eax, r.ebx, r.ecx, r.edx};
        // Each leaf gives 16 bytes of text in the order EAX, EBX, ECX, EDX; three leaves fill the
        // 48 bytes exactly.
        std::memcpy(brand + 16 * i, words, sizeof words);
    }
    brand[47] = '\0';  // always terminated, whatever the processor wrote
    info.brandName = brand;
    // Works on the raw 48 bytes, not on brandName, because the positions count from the start of
    // the buffer.
    info.maxFrequency = BrandFixedFrequencyMhz(brand);
}

}  // namespace

int ReadCpuInfo(CpuInfo* info, const CpuIdLeaves& leaves)
{
    if (info == nullptr)
        return kCpuInfoNoRecord;
    *info = CpuInfo{};
    info->cpuidAvailable = leaves.available;
    ReadSignature(*info, leaves);
    ReadFeatures(*info, leaves);
    ReadBrand(*info, leaves);
    info->typeCode = KitCpuTypeCode(*info);
    // KitCpuTypeCode returns 0 or a value from 64 up, so below 5 means that no SSE level was
    // found. Without CPUID the code is 0 too, but the status stays OK because nothing is known
    // against the processor.
    info->status = leaves.available && info->typeCode < 5 ? kCpuInfoTooOld : kCpuInfoOk;
    return info->status;
}

int ReadCpuInfo(CpuInfo* info)
{
    return ReadCpuInfo(info, ReadCpuIdLeaves());
}

// The first match wins, so the order of the tests is the ranking. A processor with AES and AVX but
// no AVX2 gives 71, or 73 if it also has RDRAND and F16C. Where the system doesn't save the YMM
// registers, avx2 is 0 and the code falls to a lower entry.
int KitCpuTypeCode(const CpuInfo& info)
{
    if (!info.cpuidAvailable)
        return 0;
    // The table's instruction-set entries from the newest down.
    if (info.avx2) return 74;
    if (info.rdrand && info.f16c) return 73;
    if (info.aes) return 71;
    if (info.avx) return 70;
    if (info.sse42) return 69;
    if (info.sse41) return 68;
    if (info.ssse3) return 67;
    if (info.sse3) return 66;
    if (info.sse2) return 65;
    if (info.sse) return 64;
    return 0;
}

// Knows more codes than KitCpuTypeCode returns. The texts are string literals, so the caller must
// not free them.
const char* KitCpuTypeText(int code)
{
    switch (code) {
    case 1: return "Intel(R) Pentium(R) processor";
    case 2: return "Pentium(R) processor with MMX(TM) technology";
    case 3: return "Pentium(R) Pro processor";
    case 4: return "Pentium(R) II processor";
    case 5: return "Pentium(R) III processor and Pentium(R) III Xeon(R) processor";
    case 6: return "Pentium(R) 4 processor and Intel(R) Xeon(R) processor";
    case 7: return "Pentium(R) 4 Processor with HT Technology";
    case 8: return "Pentium(R) 4 processor with Streaming SIMD Extensions 3";
    case 9: return "Intel(R) Centrino(TM) mobile technology";
    case 10: return "Intel(R) Core(TM) Solo processor";
    case 11: return "Intel(R) Core(TM) Duo processor";
    case 16: return "Intel(R) Itanium(R) processor";
    case 17: return "Intel(R) Itanium(R) 2 processor";
    case 32: return "Intel(R) 64 Instruction Set Architecture (ISA)";
    case 33: return "Intel(R) Core(TM) 2 Duo processor";
    case 34: return "Intel(R) Core(TM) 2 Quad processor";
    case 35: return "Intel(R) Core(TM) 2 processor with Intel(R) SSE4.1";
    case 36: return "Intel(R) Atom(TM) processor";
    case 37: return "Intel(R) Core(TM) i7 processor";
    case 38: return "Next";
    case 64: return "Processor supports Streaming SIMD Extensions instruction set";
    case 65: return "Processor supports Streaming SIMD Extensions 2 instruction set";
    case 66: return "Processor supports Streaming SIMD Extensions 3 instruction set";
    case 67: return "Processor supports Supplemental Streaming SIMD Extension 3 instruction set";
    case 68: return "Processor supports Streaming SIMD Extensions 4.1 instruction set";
    case 69: return "Processor supports Streaming SIMD Extensions 4.2 instruction set";
    case 70: return "Processor supports Advanced Vector Extensions instruction set";
    case 71: return "Processor supports AES New Instructions";
    case 73: return "Processor supports RDRRAND & Float16 instructions";
    case 74: return "Processor supports Advanced Vector Extensions 2 instruction set";
    case 96: return "Processor supports 64 bit extension";
    default: return "Unknown";
    }
}

int BrandFixedFrequencyMhz(const char brand[48])
{
    // Byte 47 must be the terminator, so the figure has to end exactly at the end of the 48 bytes;
    // a shorter brand string gives 0 here even if it names a frequency.
    if (brand[44] != 'G' || brand[45] != 'H' || brand[46] != 'z' || brand[47] != '\0' || brand[41] != '.')
        return 0;
    const auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (!digit(brand[40]) || !digit(brand[42]) || !digit(brand[43]))
        return 0;
    // "3.20GHz" gives 3 * 1000 + 2 * 100 + 0 * 10 = 3200, in integers and so without rounding.
    return (brand[40] - '0') * 1000 + (brand[42] - '0') * 100 + (brand[43] - '0') * 10;
}

int BrandFrequencyMhz(const std::string& brand)
{
    // Goes from the end to the front, so the last usable figure wins. The decrement inside the
    // condition makes an empty string end the loop at once.
    for (std::size_t unit = brand.size(); unit-- > 0;) {
        const bool giga = brand.compare(unit, 3, "GHz") == 0;
        if (!giga && brand.compare(unit, 3, "MHz") != 0)
            continue;
        std::size_t start = unit;
        // Walks back from the unit over digits and dots to the start of the number. A blank
        // between number and unit stops it at once, and that unit is passed over.
        while (start > 0 && (std::isdigit(static_cast<unsigned char>(brand[start - 1])) || brand[start - 1] == '.'))
            --start;
        if (start == unit || !std::isdigit(static_cast<unsigned char>(brand[start])))
            continue;
        const double value = std::strtod(brand.substr(start, unit - start).c_str(), nullptr);
        const double mhz = giga ? value * 1000.0 : value;
        // An implausible figure doesn't end the search; an earlier one in the string may still
        // serve.
        if (mhz > 0.0 && mhz < 1e6)
            return static_cast<int>(mhz + 0.5);
    }
    return 0;
}
