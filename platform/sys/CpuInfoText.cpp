// The detailed text of the processor-information window.
#include <cstdarg>
#include <cstdio>

#include "platform/sys/CpuInfo.h"

namespace {

// One row per code path. The table's order matters twice: Recommendation takes the first row that
// fits, and FormatCpuInfo lists the paths in this order. FftwBuildPaths recognises only the names
// given here, so a new path needs a row, and an x86 one also a case in CanRun.
struct FftwPath {
    const char* name;        // as FFTW's version text and codelet names spell it
    const char* line;        // the path's line in the window
};

// FFTW 3's vector paths, widest first among the x86 ones.
constexpr FftwPath kFftwPaths[] = {
    {"avx512", "avx512      AVX-512 code, 8 doubles per vector\n"},
    {"avx2", "avx2        AVX2 code with fused multiply-add, 4 doubles per vector\n"},
    {"avx", "avx         AVX code, 4 doubles per vector\n"},
    {"avx2_128", "avx2_128    AVX2 code with fused multiply-add, 2 doubles per vector\n"},
    {"avx-128-fma", "avx-128-fma AVX code with FMA4, 2 doubles per vector (AMD)\n"},
    {"sse2", "sse2        SSE2 code, 2 doubles per vector\n"},
    {"kcvi", "kcvi        Xeon Phi (Knights Corner) vector code\n"},
    {"neon", "neon        ARM NEON vector code\n"},
    {"altivec", "altivec     PowerPC AltiVec vector code\n"},
    {"vsx", "vsx         POWER VSX vector code\n"},
    {"generic-simd256", "generic-simd256 Compiler's generic 256-bit vector code\n"},
    {"generic-simd128", "generic-simd128 Compiler's generic 128-bit vector code\n"},
};

// The AVX flags are already 0 when the system doesn't save the registers, so no further check of
// that is needed here. The avx2 paths ask for FMA as well because their code uses fused
// multiply-add. An unknown name gives false, so it can be listed but not recommended.
bool CanRun(const CpuInfo& info, const std::string& path)
{
    if (path == "avx512")
        return info.avx512f != 0;
    if (path == "avx2" || path == "avx2_128")
        return info.avx2 && info.fma;
    if (path == "avx")
        return info.avx != 0;
    if (path == "avx-128-fma")
        return info.avx && info.fma4;
    if (path == "sse2")
        return info.sse2 != 0;
    return false;  // not an x86 path
}

// The attribute lets the compiler check the arguments against the format: the format is parameter
// 2, its values start at 3.
void Append(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string& out, const char* format, ...)
{
    // Longer output is cut at 255 characters. That is ample for the lines here, as a brand name
    // decoded from CPUID has at most 47.
    char line[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    out += line;
}

// The recommendation line: the widest path of this build the processor can run.
std::string Recommendation(const CpuInfo& info, const std::vector<std::string>& built)
{
    // Without CPUID the flags are all 0, and the search below would end at the portable code even
    // where the build has, say, NEON code that FFTW can use.
    if (!info.cpuidAvailable)
        return "No CPUID on this processor: FFTW chooses its code by itself\n";
    // The table is the outer loop, so its order decides and not that of the version text: with
    // "sse2" and "avx" built, a processor that runs both gets "avx".
    for (const FftwPath& p : kFftwPaths)
        for (const std::string& name : built)
            if (name == p.name && CanRun(info, name))
                return std::string("FFTW would use its ") + p.name + " code for this processor\n";
    return "FFTW would use its portable C code for this processor\n";
}

// Gives nullptr for a processor it doesn't know, and the caller then leaves out the whole
// "Processor" block.
const char* ProcessorName(const CpuInfo& info)
{
    if (info.itanium)
        return "Intel Itanium";
    if (info.family == 6) {
        switch (info.model) {
        case 6: return "Intel Celeron";
        case 7: case 8: case 10: case 11: return "Intel Pentium III";
        case 9: case 13: return "Intel Pentium M";
        case 14: return "Intel Core Solo/Duo";
        case 15: return "Intel Core 2 Duo";
        case 23: return "Penryn";
        case 26: return "Nehalem";
        case 28: return "Bonnell";
        default: return nullptr;
        }
    }
    if (info.family == 15) {
        if (info.model >= 0 && info.model <= 2)
            return "Intel Pentium 4";
        if (info.model == 3 || info.model == 4 || info.model == 6)
            return "Intel Pentium 4 (PNI)";
    }
    return nullptr;
}

const char* YesNo(std::int32_t flag) { return flag ? "YES" : "NO"; }

}  // namespace

// Cuts the version text at its dashes and keeps the pieces that name a path. A text without a
// digit or without a dash after it gives an empty list.
std::vector<std::string> FftwBuildPaths(const std::string& fftwVersion)
{
    std::vector<std::string> paths;
    // "fftw-3.3.10-sse2-avx": the names follow the version number, each after a '-'.
    std::size_t at = fftwVersion.find('-', fftwVersion.find_first_of("0123456789"));
    while (at != std::string::npos) {
        const std::size_t start = at + 1;
        std::size_t matched = 0;
        for (const FftwPath& p : kFftwPaths) {
            const std::string name = p.name;
            const std::size_t end = start + name.size();
            // A name counts only if a dash or the end of the text follows, so "avx2" isn't found
            // in "avx2_128". The longest match wins because a name can itself contain dashes: in
            // "-avx-128-fma" both "avx" (3 characters) and "avx-128-fma" (11) fit, and the latter
            // is kept.
            if (fftwVersion.compare(start, name.size(), name) == 0 &&
                (end == fftwVersion.size() || fftwVersion[end] == '-') && name.size() > matched)
                matched = name.size();
        }
        if (matched > 0)
            paths.push_back(fftwVersion.substr(start, matched));
        // Continues behind the matched name, so the dashes inside "avx-128-fma" don't start new
        // pieces. An unknown piece has matched 0 and is skipped up to the next dash.
        at = fftwVersion.find('-', start + matched);
    }
    return paths;
}

std::string FormatCpuInfo(const CpuInfo& info, const std::string& fftwVersion, bool scalarForced)
{
    std::string out;
    // A record with another status gets this one line only, for example "ownStatus = -9998" for a
    // processor without SSE.
    if (info.status != kCpuInfoOk) {
        Append(out, "ownStatus = %d\n", info.status);
        return out;
    }
    const std::vector<std::string> built = FftwBuildPaths(fftwVersion);
    // Only adds a line; the recommendation still follows and tells what FFTW would choose without
    // the setting.
    if (scalarForced)
        out += "The analysis uses FFTW's portable C code now, as the Optimization row asks\n";
    out += Recommendation(info, built);
    out += "\n";
    out += "scalar      Portable C code for every processor\n";
    // Lists the paths the build contains whether or not this processor can run them; only the
    // recommendation above looks at the processor.
    for (const FftwPath& p : kFftwPaths)
        for (const std::string& name : built)
            if (name == p.name)
                out += p.line;
    out += "\n";
    if (const char* name = ProcessorName(info)) {
        Append(out, "Processor: %s\n", name);
        out += "\n";
    }
    out += "BrandName\n";
    // The brand text goes in as an argument and not as the format, so a percent sign in it is
    // printed as it is.
    Append(out, "%s\n", info.brandName.c_str());
    out += "\n";
    if (info.process > 0) {
        Append(out, "Process               %d nm\n", info.process);
        out += "\n";
    }
    // Taken from the fixed place in the brand string, so the block is missing for a brand that has
    // no figure there.
    if (info.maxFrequency > 0) {
        Append(out, "Maximal frequency    %d MHz\n", info.maxFrequency);
        out += "\n";
    }
    out += "Signature  \n";
    Append(out, "Stepping      %d\n", info.stepping);
    Append(out, "Model         %d\n", info.model);
    Append(out, "Family        %d\n", info.family);
    Append(out, "Type          %d\n", info.type);
    out += "\n";
    out += "Feature Flags   \n";
    // Leaves the line open; the label appended next completes it. The two lines after it are built
    // in the same way.
    Append(out, "Cores         %d - ", info.cores);
    out += "Number of cores per physical package\n";
    Append(out, "CMP / HTT     %d - ", info.cmpHtt);
    out += "Multi-Cores and/or Multi-Threading\n";
    Append(out, "LogPerPhysCPU %d - ", info.logicalPerPackage);
    out += "Number of logical processors per physical processor package\n";
    out += "\n";
    // From here on the classic flags are shown. AES, AVX and the later sets have no line of their
    // own and show up only through the recommendation.
    Append(out, "MMX        Intel Architecture MMX - %s\n", YesNo(info.mmx));
    Append(out, "SSE        Streaming SIMD Extensions. (Pentium III) - %s\n", YesNo(info.sse));
    Append(out, "SSE2       Streaming SIMD Extensions 2.(Pentium 4) - %s\n", YesNo(info.sse2));
    Append(out, "SSE3       Streaming SIMD Extensions 3.(Prescott) - %s\n", YesNo(info.sse3));
    Append(out, "SSSE3      Supplemental Streaming SIMD Extensions 3.(Merom) - %s\n", YesNo(info.ssse3));
    Append(out, "SSE41      Streaming SIMD Extensions 4 (SSE4.1).(Penryn) - %s\n", YesNo(info.sse41));
    Append(out, "SSE42      Streaming SIMD Extensions 4 (SSE4.2).(Nehalem) - %s\n", YesNo(info.sse42));
    Append(out, "STTNI      STTNI Instructions, Nehalem first instance. - %s\n", YesNo(info.sttni));
    Append(out, "EM64T      Intel Extended Memory 64 Technology. - %s\n", YesNo(info.em64t));
    out += "\n";
    return out;
}
