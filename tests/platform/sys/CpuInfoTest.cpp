// Decoding of CPUID leaves into the processor record and its window text, from leaves written
// here bit by bit; the processor-type code; the brand-string frequency; the stopwatch on a fake
// clock.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/sys/CpuInfo.h"
#include "platform/sys/Timer.h"

namespace {

// Packs EAX of leaf 1: stepping from bit 0, model from 4, family from 8, type from 12, extended
// model from 16 and extended family from 20. Nothing is masked, so a value too wide for its field
// would spill into the next one. Signature(6, 7, 1, 1) gives 0x10671.
constexpr std::uint32_t Signature(unsigned family, unsigned model, unsigned stepping, unsigned extModel = 0,
                                  unsigned extFamily = 0, unsigned type = 0)
{
    return stepping | model << 4 | family << 8 | type << 12 | extModel << 16 | extFamily << 20;
}

// Leaves of a processor: leaf 1 from the arguments, the brand padded to 48 bytes.
CpuIdLeaves Leaves(std::uint32_t eax1, std::uint32_t ebx1, std::uint32_t ecx1, std::uint32_t edx1,
                   const char* brand = nullptr, std::uint32_t maxBasic = 7)
{
    CpuIdLeaves l;
    l.available = true;
    // One entry more than the highest leaf number, so that with the default of 7 a test can fill
    // basic[4] and basic[7] directly.
    l.basic.resize(maxBasic + 1);
    l.basic[0].eax = maxBasic;
    if (maxBasic >= 1)
        l.basic[1] = {eax1, ebx1, ecx1, edx1};
    // Index i stands for leaf 0x80000000 + i. EAX of the first entry names the highest leaf, so
    // without a brand the three brand entries exist but are not announced.
    l.extended.resize(5);
    l.extended[0].eax = brand ? 0x80000004u : 0x80000001u;
    l.extended[1].edx = 1u << 29;  // 64-bit
    if (brand) {
        char bytes[48] = {};
        // A text of 48 bytes or more fills the array and leaves no zero byte at its end.
        std::memcpy(bytes, brand, std::min<std::size_t>(std::strlen(brand), 48));
        // Leaves 0x80000002 to 0x80000004 carry 16 bytes of the brand each. The copy covers all
        // four registers of an entry, so it relies on their order in memory being eax, ebx, ecx,
        // edx.
        for (int i = 0; i < 3; ++i)
            std::memcpy(&l.extended[static_cast<std::size_t>(2 + i)], bytes + 16 * i, 16);
    }
    return l;
}

// Bits 23, 25 and 26 of EDX in leaf 1. Tests that are not about instruction sets pass them too,
// because a processor without SSE is reported as kCpuInfoTooOld.
constexpr std::uint32_t kEdxMmxSseSse2 = 1u << 23 | 1u << 25 | 1u << 26;

TEST(CpuInfo, FamilySixAndFifteenAddTheirExtendedFields)
{
    struct Row {
        std::uint32_t eax;
        int family, model, stepping, process;
    };
    // The process column is in nm, with 0 for a pair that is not known. In the row for family 23
    // the sums are 15 + 8 = 23 and 1 + 16 x 3 = 49.
    const Row table[] = {
        {Signature(6, 7, 1, 1), 6, 23, 1, 45},      // 6: model + 16 x extended model
        {Signature(6, 0xD, 6), 6, 13, 6, 90},
        {Signature(6, 0xE, 8, 1), 6, 30, 8, 0},     // not in the table
        {Signature(15, 4, 1, 0, 0), 15, 4, 1, 90},
        {Signature(15, 6, 2, 0, 0), 15, 6, 2, 65},
        {Signature(15, 1, 0, 3, 8), 23, 49, 0, 0},  // 15: family + extended family, model + 16 x ext
        {Signature(5, 4, 3, 2, 7), 5, 4, 3, 0},     // other families ignore both extended fields
    };
    for (const Row& r : table) {
        SCOPED_TRACE(r.eax);
        CpuInfo info;
        EXPECT_EQ(ReadCpuInfo(&info, Leaves(r.eax, 0, 0, kEdxMmxSseSse2)), kCpuInfoOk);
        EXPECT_EQ(info.family, r.family);
        EXPECT_EQ(info.model, r.model);
        EXPECT_EQ(info.stepping, r.stepping);
        EXPECT_EQ(info.process, r.process);
    }
}

TEST(CpuInfo, ProcessTableCoversEveryListedPair)
{
    struct Row {
        std::uint32_t eax;
        int nm;
    };
    // The lookup uses the combined model: Signature(6, 12, 0, 1) is model 28 with 45 nm, while
    // plain model 12 is unlisted. In the same way model 13 has 90 nm, but with extended model 1 it
    // becomes 29 and gives 0.
    const Row table[] = {
        {Signature(6, 13, 0), 90},       {Signature(6, 14, 0), 65},       {Signature(6, 15, 0), 65},
        {Signature(6, 7, 0, 1), 45},     {Signature(6, 10, 0, 1), 45},    {Signature(6, 12, 0, 1), 45},
        {Signature(15, 0, 0), 180},      {Signature(15, 1, 0), 180},      {Signature(15, 2, 0), 130},
        {Signature(15, 3, 0), 90},       {Signature(15, 4, 0), 90},       {Signature(15, 6, 0), 65},
        {Signature(15, 5, 0), 0},        {Signature(6, 12, 0), 0},        {Signature(6, 13, 0, 1), 0},
    };
    for (const Row& r : table) {
        CpuInfo info;
        ReadCpuInfo(&info, Leaves(r.eax, 0, 0, kEdxMmxSseSse2));
        EXPECT_EQ(info.process, r.nm) << info.family << "/" << info.model;
    }
}

TEST(CpuInfo, MissingLeavesGiveZerosOneCoreAndNoBrand)
{
    // The basic list holds leaf 0 alone and the extended list is emptied, so the reader must check
    // both sizes or limits before it looks at a leaf.
    CpuIdLeaves onlyLeafZero = Leaves(0, 0, 0, 0, nullptr, 0);
    onlyLeafZero.extended.clear();
    CpuInfo info;
    // Without leaf 1 there is no SSE: the status of a processor older than the Pentium III.
    EXPECT_EQ(ReadCpuInfo(&info, onlyLeafZero), kCpuInfoTooOld);
    EXPECT_EQ(info.family, 0);
    EXPECT_EQ(info.model, 0);
    EXPECT_EQ(info.sse2, 0);
    EXPECT_EQ(info.cores, 1);
    EXPECT_EQ(info.em64t, 0);
    EXPECT_EQ(info.brandName, "It is not supported");
    // A processor that is too old gets this one line in place of the whole report.
    EXPECT_EQ(FormatCpuInfo(info, "fftw-3.3.10-sse2-avx"), "ownStatus = -9998\n");

    // Leaf 4 present: cores from its EAX bits 26-31; below 4: one core even if leaf 4 is filled.
    CpuIdLeaves four = Leaves(Signature(6, 10, 0, 1), 8u << 16, 0, kEdxMmxSseSse2 | 1u << 28);
    // The field holds the number of cores less one, so 3 means 4 cores. The 8 logical processors
    // come from bits 16-23 of EBX in leaf 1.
    four.basic[4].eax = 3u << 26;
    ReadCpuInfo(&info, four);
    EXPECT_EQ(info.cores, 4);
    EXPECT_EQ(info.logicalPerPackage, 8);
    EXPECT_EQ(info.cmpHtt, 1);
    EXPECT_EQ(info.em64t, 1);
    four.basic[0].eax = 3;
    ReadCpuInfo(&info, four);
    // The record still held 4 cores from the call before, so this also shows that a new reading
    // replaces the old count.
    EXPECT_EQ(info.cores, 1);
    // Leaf 4 empty (AMD): the package's threads from leaf 0x80000008, divided by the threads per
    // core of leaf 0x8000001E where the topology extensions are present.
    four.basic[0].eax = 7;
    four.basic[4] = {};
    // Leaf 0x8000001E needs index 0x1E and so 0x1F entries. Growing the list keeps the entries
    // already set, such as the 64-bit flag.
    four.extended.resize(0x1F);
    four.extended[0].eax = 0x8000001Eu;
    // Both counts are stored less one: 15 stands for 16 threads, and a 1 from bit 8 of EBX in leaf
    // 0x8000001E for 2 threads per core.
    four.extended[8].ecx = 15;  // 16 threads
    four.extended[0x1E].ebx = 1u << 8;  // 2 threads per core
    ReadCpuInfo(&info, four);
    EXPECT_EQ(info.cores, 16);
    // Bit 22 of ECX in leaf 0x80000001 announces the topology extensions. Until it is set the
    // threads per core are ignored and all 16 threads count as cores; with it 16 / 2 = 8.
    four.extended[1].ecx = 1u << 22;
    ReadCpuInfo(&info, four);
    EXPECT_EQ(info.cores, 8);
    // Leaf 0x80000008 now lies above the announced maximum, so its filled entry no longer counts
    // and the number of cores falls back to one.
    four.extended[0].eax = 0x80000004u;
    ReadCpuInfo(&info, four);
    EXPECT_EQ(info.cores, 1);
    // HTT set but one logical processor: no CMP/HTT.
    ReadCpuInfo(&info, Leaves(Signature(6, 10, 0, 1), 1u << 16, 0, kEdxMmxSseSse2 | 1u << 28));
    EXPECT_EQ(info.cmpHtt, 0);
    // A null record is answered with a status of its own, whatever the leaves hold.
    EXPECT_EQ(ReadCpuInfo(nullptr, four), kCpuInfoNoRecord);
}

TEST(CpuInfo, NoCpuidGivesTheNotSupportedText)
{
    CpuInfo info;
    // Leaves built by default stand for a processor with no CPUID. Unlike a missing leaf 1 this is
    // not a failure, so the status is Ok and the full report follows.
    EXPECT_EQ(ReadCpuInfo(&info, CpuIdLeaves{}), kCpuInfoOk);
    EXPECT_EQ(info.typeCode, 0);
    EXPECT_STREQ(KitCpuTypeText(info.typeCode), "Unknown");
    const std::string text = FormatCpuInfo(info, "fftw-3.3.10-neon");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(text.rfind("No CPUID on this processor: FFTW chooses its code by itself\n", 0), 0u) << text;
    EXPECT_NE(text.find("neon        ARM NEON vector code\n"), std::string::npos);
    EXPECT_NE(text.find("BrandName\nIt is not supported\n"), std::string::npos);
}

TEST(CpuInfo, TypeCodeIsTheHighestInstructionSetOfTheTable)
{
    // Bit 27 is OSXSAVE and bit 28 is AVX. Bits 1 and 2 of XCR0 say that the system saves the SSE
    // and AVX registers: 0x7 has both, 0x1 has neither, and then the AVX and AVX2 flags are passed
    // over and SSE4.2 decides.
    constexpr std::uint32_t kOsxsaveAvx = 1u << 27 | 1u << 28;
    struct Row {
        std::uint32_t ecx;
        std::uint32_t edx;
        std::uint32_t ebx7;
        std::uint64_t xcr0;
        int code;
    };
    // Codes fall from row to row. The row for 68 sets the SSE4.1 bit without those of SSSE3 and
    // SSE3, so the highest set found decides and the lower ones need not be present.
    const Row table[] = {
        {kOsxsaveAvx | 1u << 12, kEdxMmxSseSse2, 1u << 5, 0x7, 74},    // AVX2 (with FMA)
        {kOsxsaveAvx | 1u << 29 | 1u << 30, kEdxMmxSseSse2, 0, 0x7, 73},
        {kOsxsaveAvx | 1u << 25, kEdxMmxSseSse2, 0, 0x7, 71},
        {kOsxsaveAvx, kEdxMmxSseSse2, 0, 0x7, 70},
        {kOsxsaveAvx | 1u << 20, kEdxMmxSseSse2, 1u << 5, 0x1, 69},     // AVX state not saved
        {1u << 19, kEdxMmxSseSse2, 0, 0, 68},
        {1u << 9, kEdxMmxSseSse2, 0, 0, 67},
        {1u << 0, kEdxMmxSseSse2, 0, 0, 66},
        {0, kEdxMmxSseSse2, 0, 0, 65},
        {0, 1u << 25, 0, 0, 64},
        {0, 1u << 23, 0, 0, 0},
    };
    for (const Row& r : table) {
        CpuIdLeaves l = Leaves(Signature(6, 10, 0, 5), 0, r.ecx, r.edx);
        // AVX2 is flagged in EBX of leaf 7, not in leaf 1, so it has a column of its own.
        l.basic[7].ebx = r.ebx7;
        l.xcr0 = r.xcr0;
        CpuInfo info;
        ReadCpuInfo(&info, l);
        EXPECT_EQ(info.typeCode, r.code) << std::hex << r.ecx;
        // SSE alone, code 64, is still enough for Ok; MMX alone is not.
        EXPECT_EQ(info.status, r.code == 0 ? kCpuInfoTooOld : kCpuInfoOk);
    }
    EXPECT_STREQ(KitCpuTypeText(74), "Processor supports Advanced Vector Extensions 2 instruction set");
    EXPECT_STREQ(KitCpuTypeText(64), "Processor supports Streaming SIMD Extensions instruction set");
    // 72 lies between codes that are in use but has no text, so a range check would not be enough
    // here.
    EXPECT_STREQ(KitCpuTypeText(72), "Unknown");
    EXPECT_STREQ(KitCpuTypeText(0), "Unknown");
    EXPECT_STREQ(KitCpuTypeText(-1), "Unknown");
}

TEST(CpuInfo, FixedPlaceFrequencyReadsOnlyDecimalDigits)
{
    struct Row {
        const char* tail;  // bytes 40-46, byte 47 zero
        int mhz;
    };
    // Each character has its place: a digit at byte 40, a point at 41, two digits at 42 and 43,
    // then GHz in exactly this case. 2.66GHz gives 2 x 1000 + 66 x 10 = 2660.
    const Row table[] = {
        {"3.00GHz", 3000}, {"2.66GHz", 2660}, {"0.80GHz", 800},
        {"3:00GHz", 0},     // ':' is not a digit (the classic rule read it as 10)
        {"3.0?GHz", 0},     {"3,00GHz", 0}, {"3.00MHz", 0}, {"3.00Ghz", 0},
    };
    for (const Row& r : table) {
        char brand[48];
        std::memset(brand, ' ', sizeof brand);
        std::memcpy(brand + 40, r.tail, 7);
        brand[47] = '\0';
        EXPECT_EQ(BrandFixedFrequencyMhz(brand), r.mhz) << r.tail;
    }
    // Only byte 47 differs from the first row of the table, so it alone turns 3000 into 0.
    char unterminated[48];
    std::memset(unterminated, ' ', sizeof unterminated);
    std::memcpy(unterminated + 40, "3.00GHz", 7);
    unterminated[47] = 'X';
    EXPECT_EQ(BrandFixedFrequencyMhz(unterminated), 0);

    // Left-justified brands name their frequency earlier: only the free parse finds it.
    EXPECT_EQ(BrandFrequencyMhz("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz"), 3200);
    // The free parse accepts MHz as well, which the fixed-place reading refuses.
    EXPECT_EQ(BrandFrequencyMhz("Intel(R) Pentium(R) III CPU 800MHz"), 800);
    EXPECT_EQ(BrandFrequencyMhz("AMD EPYC 7B13 64-Core Processor"), 0);
    // A unit with no digit before it is not a frequency, even when a point stands there.
    EXPECT_EQ(BrandFrequencyMhz("GHz"), 0);
    EXPECT_EQ(BrandFrequencyMhz(".GHz"), 0);
}

TEST(CpuInfo, BrandIsAlwaysTerminatedAndFeedsTheFrequency)
{
    // 48 bytes with no zero byte: the brand keeps 47 of them.
    const std::string full(48, 'A');
    CpuInfo info;
    ReadCpuInfo(&info, Leaves(Signature(6, 10, 0, 1), 0, 0, kEdxMmxSseSse2, full.c_str()));
    EXPECT_EQ(info.brandName, std::string(47, 'A'));
    EXPECT_EQ(info.maxFrequency, 0);
    // 18 blanks and 29 characters make 47, which puts the 3 at byte 40 and leaves byte 47 for the
    // closing zero. With another number of blanks the fixed-place reading would miss the figure.
    const std::string rightJustified = std::string(18, ' ') + "Intel(R) Xeon(TM) CPU 3.00GHz";
    ASSERT_EQ(rightJustified.size(), 47u);
    ReadCpuInfo(&info, Leaves(Signature(15, 4, 1), 0, 0, kEdxMmxSseSse2, rightJustified.c_str()));
    EXPECT_EQ(info.maxFrequency, 3000);
}

TEST(CpuInfo, FormatsOneSyntheticProcessorInFull)
{
    // A 45 nm Core 2 (family 6, model 23), SSE4.1, 64-bit, 2 cores, brand with 2.66GHz.
    const std::string brand = "Intel(R) Core(TM)2 Duo CPU     E8200  @ 2.66GHz";
    // With 47 characters the last seven, 2.66GHz, start at byte 40.
    ASSERT_EQ(brand.size(), 47u);
    // Model 7 with extended model 1 gives 23. Bits 0, 9 and 19 of ECX are SSE3, SSSE3 and SSE4.1,
    // the last of which leads to type code 68.
    CpuIdLeaves l = Leaves(Signature(6, 7, 6, 1), 2u << 16, 1u << 0 | 1u << 9 | 1u << 19,
                           kEdxMmxSseSse2 | 1u << 28, brand.c_str());
    // A 1 in the field from bit 26 means two cores, which matches the two logical processors of
    // leaf 1.
    l.basic[4].eax = 1u << 26;
    CpuInfo info;
    ASSERT_EQ(ReadCpuInfo(&info, l), kCpuInfoOk);
    EXPECT_EQ(info.typeCode, 68);
    // The whole text is compared, so column widths, blank lines and the blanks after Signature and
    // Feature Flags count. The list of code paths follows the build: avx appears although this
    // processor can run only sse2.
    const std::string expected =
        "FFTW would use its sse2 code for this processor\n"
        "\n"
        "scalar      Portable C code for every processor\n"
        "avx         AVX code, 4 doubles per vector\n"
        "sse2        SSE2 code, 2 doubles per vector\n"
        "\n"
        "Processor: Penryn\n"
        "\n"
        "BrandName\n" +
        brand +
        "\n"
        "\n"
        "Process               45 nm\n"
        "\n"
        "Maximal frequency    2660 MHz\n"
        "\n"
        "Signature  \n"
        "Stepping      6\n"
        "Model         23\n"
        "Family        6\n"
        "Type          0\n"
        "\n"
        "Feature Flags   \n"
        "Cores         2 - Number of cores per physical package\n"
        "CMP / HTT     1 - Multi-Cores and/or Multi-Threading\n"
        "LogPerPhysCPU 2 - Number of logical processors per physical processor package\n"
        "\n"
        "MMX        Intel Architecture MMX - YES\n"
        "SSE        Streaming SIMD Extensions. (Pentium III) - YES\n"
        "SSE2       Streaming SIMD Extensions 2.(Pentium 4) - YES\n"
        "SSE3       Streaming SIMD Extensions 3.(Prescott) - YES\n"
        "SSSE3      Supplemental Streaming SIMD Extensions 3.(Merom) - YES\n"
        "SSE41      Streaming SIMD Extensions 4 (SSE4.1).(Penryn) - YES\n"
        "SSE42      Streaming SIMD Extensions 4 (SSE4.2).(Nehalem) - NO\n"
        "STTNI      STTNI Instructions, Nehalem first instance. - NO\n"
        "EM64T      Intel Extended Memory 64 Technology. - YES\n"
        "\n";
    EXPECT_EQ(FormatCpuInfo(info, "fftw-3.3.10-sse2-avx"), expected);
}

TEST(CpuInfo, RecommendationIsTheWidestPathOfTheBuildTheProcessorRuns)
{
    constexpr std::uint32_t kAvxFma = 1u << 27 | 1u << 28 | 1u << 12;
    // Together with bit 5 of leaf 7 and XCR0 below, this describes a processor with AVX2 and FMA
    // whose AVX registers the system saves.
    CpuIdLeaves l = Leaves(Signature(6, 14, 0, 9), 0, kAvxFma, kEdxMmxSseSse2);
    l.basic[7].ebx = 1u << 5;
    l.xcr0 = 0x7;
    CpuInfo info;
    ReadCpuInfo(&info, l);
    // The record stays the same for each call, so only the version text can change the
    // recommendation.
    auto firstLine = [&](const char* version) {
        const std::string t = FormatCpuInfo(info, version);
        return t.substr(0, t.find('\n'));
    };
    EXPECT_EQ(firstLine("fftw-3.3.10-sse2-avx"), "FFTW would use its avx code for this processor");
    // The build and the processor both limit the choice: avx512 is in the build but not in the
    // processor, so avx2 is the widest path they share.
    EXPECT_EQ(firstLine("fftw-3.3.10-sse2-avx-avx2-avx512"), "FFTW would use its avx2 code for this processor");
    EXPECT_EQ(firstLine("fftw-3.3.10"), "FFTW would use its portable C code for this processor");
    // A forced scalar path: the text opens with the code the analysis runs now.
    const std::string forced = FormatCpuInfo(info, "fftw-3.3.10-sse2-avx", true);
    // Forcing the portable code adds a line in front and leaves the recommendation as it was.
    EXPECT_EQ(forced.rfind("The analysis uses FFTW's portable C code now, as the Optimization row asks\n"
                           "FFTW would use its avx code for this processor\n", 0),
              0u)
        << forced;
    // A split at each dash would break avx-128-fma into three, yet it must stay one path. The name
    // and version number in front are not paths.
    const std::vector<std::string> paths = FftwBuildPaths("fftw-3.3.10-sse2-avx-avx-128-fma-avx2");
    // The extra parentheses keep the macro from taking the commas of the list as separators of its
    // own arguments.
    EXPECT_EQ(paths, (std::vector<std::string>{"sse2", "avx", "avx-128-fma", "avx2"}));
}

TEST(CpuInfo, ThisMachineGivesAFullTextNamingNoOtherKit)
{
    CpuInfo info;
    // With no leaves passed in, the record describes the processor that runs the test, so just the
    // facts that hold for any machine are checked.
    ReadCpuInfo(&info);
    const std::string text = FormatCpuInfo(info, "fftw-3.3.10-sse2-avx");
    EXPECT_NE(text.find("FFTW"), std::string::npos);
    EXPECT_EQ(text.find("IPP"), std::string::npos);
#if defined(__x86_64__)
    EXPECT_EQ(info.status, kCpuInfoOk);
    EXPECT_GE(info.typeCode, 65);  // every x86-64 processor has SSE2
    EXPECT_EQ(info.sse2, 1);
    EXPECT_EQ(info.em64t, 1);
    EXPECT_NE(text.find("BrandName\n"), std::string::npos);
#endif
    std::printf("%s", text.c_str());
}

TEST(CTimer, ElapsedUsesTheCounterAndItsFrequency)
{
    std::int64_t now = 1000;
    // The clock refers to the local variable now, so the test moves time by changing it. The clock
    // must be replaced before this function returns, or later timers would read a variable that no
    // longer exists.
    SetPerformanceClock([&] { return now; }, 1000000);  // microsecond ticks
    // The timer takes over the frequency when it is built, so the clock has to be set first.
    CTimer timer;
    EXPECT_EQ(timer.frequency, 1000000);
    timer.Start();
    now += 12345;
    timer.Stop();
    // 12345 ticks at 1000000 ticks per second are 0.012345 s.
    EXPECT_DOUBLE_EQ(timer.Elapsed(CTimer::kSeconds), 0.012345);
    EXPECT_DOUBLE_EQ(timer.Elapsed(CTimer::kMilliseconds), 12.345);
    EXPECT_DOUBLE_EQ(timer.Elapsed(CTimer::kMicroseconds), 12345.0);
    // A unit that is none of the three constants is treated as seconds.
    EXPECT_DOUBLE_EQ(timer.Elapsed(7), 0.012345);
    SetPerformanceClock([&] { return now; }, 0);
    // The timer takes over the new frequency of 0, and Elapsed must then answer 0.0 instead of
    // dividing by it.
    timer.Calibrate();
    EXPECT_EQ(timer.Elapsed(CTimer::kSeconds), 0.0);
    ResetPerformanceClock();
    CTimer real;
    // The real clock counts in nanoseconds.
    EXPECT_EQ(real.frequency, 1000000000);
    real.BoostPriority();  // granted or refused, the thread goes on
    real.Start();
    real.Stop();
    real.RestorePriority();
    EXPECT_GE(real.Elapsed(CTimer::kSeconds), 0.0);
}

}  // namespace
