/*
 * Checks how a processor frequency in MHz is chosen, with 0 for unknown. SystemFrequencyMhz
 * receives the contents of both system files as arguments, so its order of preference is tested
 * without the machine. ProcessorFrequencyMhz then lets a figure in the brand string win over that
 * result. Only the last test reads the real system, so it can check no more than a range.
 */
#include "platform/sys/CpuFrequency.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The two processors differ in MHz, so a result of 2096 proves that the first line was used.
const char kCpuinfo[] =
    "processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC\ncpu MHz\t\t: 2096.020\n"
    "cache size\t: 512 KB\n\nprocessor\t: 1\ncpu MHz\t\t: 3500.000\n";

struct FrequencyCase {
    const char* what;
    std::string cpufreqMaxKhz;
    std::string cpuinfo;
    int systemMhz;
};

TEST(CpuFrequencyTest, SystemFiguresPreferTheMaximumAndFallBackToTheFirstCpuMhzLine)
{
    // 2899999 kHz is 2899.999 MHz and rounds to 2900, where cutting off would give 2899.
    const FrequencyCase cases[] = {
        {"both files: the maximum wins", "4700000\n", kCpuinfo, 4700},
        {"maximum rounded to MHz", "2899999\n", kCpuinfo, 2900},
        {"no cpufreq: first cpu MHz line, rounded", "", kCpuinfo, 2096},
        {"unreadable maximum", "n/a\n", kCpuinfo, 2096},
        {"zero maximum", "0\n", kCpuinfo, 2096},
        {"neither file", "", "", 0},
        {"cpuinfo without the line", "", "processor\t: 0\nmodel name\t: AMD EPYC\n", 0},
        {"line without a colon", "", "cpu MHz 2000\n", 0},
        {"line with no number", "", "cpu MHz\t\t: unknown\n", 0},
        {"negative", "-1000\n", "cpu MHz\t\t: -5\n", 0},
        {"absurd", "99999999999999\n", "cpu MHz\t\t: 1e300\n", 0},
        {"last line without a newline", "", "cpu MHz\t: 800", 800},
    };
    for (const FrequencyCase& c : cases)
        EXPECT_EQ(SystemFrequencyMhz(c.cpufreqMaxKhz, c.cpuinfo), c.systemMhz) << c.what;
}

TEST(CpuFrequencyTest, TheBrandStringsFigureWinsOverTheSystems)
{
    EXPECT_EQ(ProcessorFrequencyMhz("Intel(R) Core(TM) i7-8700 CPU @ 3.20GHz", 4600), 3200);
    EXPECT_EQ(ProcessorFrequencyMhz("AMD EPYC 7B13 64-Core Processor", 2450), 2450);
    EXPECT_EQ(ProcessorFrequencyMhz("AMD EPYC 7B13 64-Core Processor", 0), 0);
    // A negative system figure is unknown too and comes out as 0.
    EXPECT_EQ(ProcessorFrequencyMhz("", -3), 0);
}

TEST(CpuFrequencyTest, ThisMachinesFigureIsPlausibleOrUnknown)
{
    const int mhz = ReadSystemFrequencyMhz();
    EXPECT_GE(mhz, 0);
    EXPECT_LT(mhz, 20000);
}

}  // namespace
