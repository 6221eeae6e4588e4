/*
 * Takes a snapshot of the CPUID leaves and answers lookups in it. ReadCpuIdLeaves fills the two
 * leaf lists from index 0 upwards, so a leaf's position in its list is its number, less the base
 * for extended ones. The lookups check both the reported maximum and the kept size. On other
 * processors the snapshot stays empty.
 */
#include "platform/sys/CpuId.h"

#include <algorithm>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#define QUON_HAVE_CPUID 1
#endif

std::uint32_t CpuIdLeaves::MaxBasic() const
{
    return basic.empty() ? 0 : basic[0].eax;
}

std::uint32_t CpuIdLeaves::MaxExtended() const
{
    // A value below the base is no extended leaf number, so it counts as having no extended
    // leaves.
    return extended.empty() || extended[0].eax < kExtendedBase ? 0 : extended[0].eax;
}

CpuIdRegisters CpuIdLeaves::Basic(std::uint32_t leaf) const
{
    if (leaf > MaxBasic() || leaf >= basic.size())
        return {};
    return basic[leaf];
}

CpuIdRegisters CpuIdLeaves::Extended(std::uint32_t leaf) const
{
    // The test against the base comes first because the unsigned subtraction would wrap for a
    // smaller leaf.
    if (leaf < kExtendedBase || leaf > MaxExtended() || leaf - kExtendedBase >= extended.size())
        return {};
    return extended[leaf - kExtendedBase];
}

#ifdef QUON_HAVE_CPUID

namespace {

CpuIdRegisters Query(std::uint32_t leaf)
{
    CpuIdRegisters r;
    __cpuid_count(leaf, 0, r.eax, r.ebx, r.ecx, r.edx);
    return r;
}

// XGETBV with ECX = 0; only valid when the system enabled it (OSXSAVE).
std::uint64_t ReadXcr0()
{
    std::uint32_t low = 0;
    std::uint32_t high = 0;
    __asm__ volatile("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
    return (std::uint64_t{high} << 32) | low;
}

}  // namespace

CpuIdLeaves ReadCpuIdLeaves()
{
    CpuIdLeaves leaves;
    // Zero only where the instruction is missing (a 32-bit processor older than it).
    if (__get_cpuid_max(0, nullptr) == 0)
        return leaves;
    leaves.available = true;
    const std::uint32_t maxBasic = Query(0).eax;
    for (std::uint32_t leaf = 0; leaf <= std::min(maxBasic, CpuIdLeaves::kBasicKept - 1); ++leaf)
        leaves.basic.push_back(Query(leaf));
    const std::uint32_t maxExtended = Query(CpuIdLeaves::kExtendedBase).eax;
    if (maxExtended >= CpuIdLeaves::kExtendedBase) {
        const std::uint32_t last = std::min(maxExtended, CpuIdLeaves::kExtendedBase + CpuIdLeaves::kExtendedKept - 1);
        for (std::uint32_t leaf = CpuIdLeaves::kExtendedBase; leaf <= last; ++leaf)
            leaves.extended.push_back(Query(leaf));
    }
    // XGETBV raises an invalid-opcode fault unless the system has enabled it, which this bit of
    // leaf 1 reports.
    constexpr std::uint32_t kOsxsave = 1u << 27;
    if (leaves.Basic(1).ecx & kOsxsave)
        leaves.xcr0 = ReadXcr0();
    return leaves;
}

#else

CpuIdLeaves ReadCpuIdLeaves()
{
    return {};
}

#endif
