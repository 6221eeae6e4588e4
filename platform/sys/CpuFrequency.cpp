/*
 * Finds a processor frequency in whole MHz from text: the brand string first, then the kernel's
 * cpufreq figure in kHz, then the "cpu MHz" line of /proc/cpuinfo. File reading is kept apart from
 * parsing, so SystemFrequencyMhz works on plain strings and ReadSystemFrequencyMhz only feeds it
 * the two files. A result of 0 means unknown and makes the next source count.
 */
#include "platform/sys/CpuFrequency.h"

#include <cmath>
#include <cstdlib>
#include <fstream>

#include "platform/sys/CpuInfo.h"

namespace {

constexpr double kHighestMhz = 1e6;  // above this a figure is taken for garbage
constexpr std::size_t kMaxFileBytes = 256 * 1024;

// A positive finite number of MHz below kHighestMhz rounded to whole MHz; else 0.
int WholeMhz(double mhz)
{
    // NaN from LeadingNumber ends here as 0, and the upper limit keeps the rounded value within
    // int.
    if (!std::isfinite(mhz) || mhz <= 0.0 || mhz >= kHighestMhz)
        return 0;
    return static_cast<int>(std::lround(mhz));
}

// The number at the start of text (leading blanks skipped); NaN when there is none.
double LeadingNumber(const std::string& text)
{
    const char* begin = text.c_str();
    char* end = nullptr;
    const double value = std::strtod(begin, &end);
    return end == begin ? std::nan("") : value;
}

// Looks for the key only at the start of a line; the first such line decides, even if it holds no
// number. "cpu MHz : 3193.998" gives 3194.
int CpuinfoMhz(const std::string& cpuinfo)
{
    static const std::string kKey = "cpu MHz";
    std::size_t line = 0;
    while (line < cpuinfo.size()) {
        std::size_t next = cpuinfo.find('\n', line);
        if (next == std::string::npos)
            next = cpuinfo.size();
        if (cpuinfo.compare(line, kKey.size(), kKey) == 0) {
            const std::size_t colon = cpuinfo.find(':', line);
            // The search for ':' can run past this line, so a colon at or after next belongs to a
            // later line and doesn't count.
            if (colon == std::string::npos || colon >= next)
                return 0;
            return WholeMhz(LeadingNumber(cpuinfo.substr(colon + 1, next - colon - 1)));
        }
        line = next + 1;
    }
    return 0;
}

std::string ReadSmallFile(const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return {};
    std::string text(kMaxFileBytes, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    // Reading a file shorter than the buffer sets the stream's fail state, but gcount still tells
    // how many bytes arrived; the rest of the zero filling is cut off.
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

}  // namespace

int SystemFrequencyMhz(const std::string& cpufreqMaxKhz, const std::string& cpuinfo)
{
    // "3200000" kHz becomes 3200 MHz. Empty text gives NaN, which survives the division and turns
    // into 0.
    if (const int mhz = WholeMhz(LeadingNumber(cpufreqMaxKhz) / 1000.0); mhz > 0)
        return mhz;
    return CpuinfoMhz(cpuinfo);
}

int ReadSystemFrequencyMhz()
{
    return SystemFrequencyMhz(ReadSmallFile("/sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq"),
                              ReadSmallFile("/proc/cpuinfo"));
}

int ProcessorFrequencyMhz(const std::string& brand, int systemMhz)
{
    const int fromBrand = BrandFrequencyMhz(brand);
    if (fromBrand > 0)
        return fromBrand;
    return systemMhz > 0 ? systemMhz : 0;
}
