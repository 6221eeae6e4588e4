#pragma once
// The processor as the processor-information window describes it: a record decoded from the
// CPUID leaves, the processor-type code with its text, and the detailed text of the window.
// The code and the recommendation name what FFTW, the transform library in use, can run here.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/CpuId.h"

// Status of ReadCpuInfo.
constexpr int kCpuInfoOk = 0;
constexpr int kCpuInfoTooOld = -9998;  // x86 without SSE: older than the Pentium III
constexpr int kCpuInfoNoRecord = -8;

// Flags are 0 or 1.
struct CpuInfo {
    std::int32_t stepping = 0;
    std::int32_t model = 0;   // with the extended model for families 6 and 15
    std::int32_t family = 0;  // with the extended family for family 15
    std::int32_t type = 0;
    std::int32_t maxFrequency = 0;  // MHz from the fixed place of the brand string, 0 when none
    std::string brandName;          // "It is not supported" without the brand leaves
    std::int32_t process = 0;       // nm, 0 when the family and model are not in the table
    std::int32_t cores = 1;
    std::int32_t cmpHtt = 0;
    std::int32_t logicalPerPackage = 0;
    std::int32_t mmx = 0, sse = 0, sse2 = 0, sse3 = 0, ssse3 = 0, sse41 = 0, sse42 = 0, sttni = 0;
    std::int32_t em64t = 0;
    std::int32_t itanium = 0;
    // Beyond the classic record: what the processor-type code and FFTW's paths depend on. The
    // vector sets count only when the system saves their registers.
    std::int32_t aes = 0, avx = 0, f16c = 0, rdrand = 0, fma = 0, fma4 = 0, avx2 = 0, avx512f = 0;
    bool cpuidAvailable = false;
    std::int32_t typeCode = 0;  // KitCpuTypeCode of these leaves
    std::int32_t status = kCpuInfoOk;
};

// Fills info from the leaves and returns its status (also kept in info->status): 0, or
// kCpuInfoTooOld for an x86 processor without SSE; kCpuInfoNoRecord for a null info.
int ReadCpuInfo(CpuInfo* info, const CpuIdLeaves& leaves);
// The same from the processor this runs on.
int ReadCpuInfo(CpuInfo* info);

// The processor-type code of the window's table: the highest instruction-set entry the
// processor has, from 74 (AVX2) down to 64 (SSE); 0 without SSE or without CPUID.
int KitCpuTypeCode(const CpuInfo& info);
// The table's text of a code; "Unknown" for any code outside the table.
const char* KitCpuTypeText(int code);

// MHz from the 48-byte brand string when its bytes 40-47 read "d.ddGHz" and a zero byte (d a
// decimal digit); else 0. Reads exactly 48 bytes.
int BrandFixedFrequencyMhz(const char brand[48]);
// MHz of the last "<number>GHz" or "<number>MHz" in the brand string wherever it stands
// ("... @ 3.20GHz" gives 3200); 0 when it names none.
int BrandFrequencyMhz(const std::string& brand);

// FFTW's vector code paths named in its version text ("fftw-3.3.10-sse2-avx": "sse2", "avx"),
// in the order given.
std::vector<std::string> FftwBuildPaths(const std::string& fftwVersion);

// The window's detailed text of info; fftwVersion names the code paths of the FFTW in use. It
// opens with the code the analysis runs now: with scalarForced (a processor code chosen in the
// options holds FFTW to its scalar code) a line that says so, then the path FFTW would choose.
std::string FormatCpuInfo(const CpuInfo& info, const std::string& fftwVersion, bool scalarForced = false);
