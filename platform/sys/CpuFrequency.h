#pragma once
// The processor's frequency as the processor-information window shows it: the figure of the
// brand string where it names one ("... @ 3.20GHz"), else the system's own figure. Many brand
// strings (AMD's, most virtual machines') name none.
#include <string>

// MHz from the system's texts: cpufreqMaxKhz is the content of
// /sys/devices/system/cpu/cpu0/cpufreq/cpuinfo_max_freq (kHz, one decimal number), cpuinfo that
// of /proc/cpuinfo, whose first "cpu MHz" line is used when the first gives no positive value.
// 0 when neither does. Either text may be empty (file missing or unreadable).
int SystemFrequencyMhz(const std::string& cpufreqMaxKhz, const std::string& cpuinfo);
// The same from this machine's files; each is read up to 256 KiB and a missing one counts as empty.
int ReadSystemFrequencyMhz();
// The brand string's frequency, else systemMhz; 0 when neither is known.
int ProcessorFrequencyMhz(const std::string& brand, int systemMhz);
