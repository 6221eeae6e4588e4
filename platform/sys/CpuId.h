#pragma once
// The processor's identification instruction (CPUID) as data: every leaf the program reads,
// taken once, so that decoding can be tested on leaves of any processor. On a processor without
// the instruction (not x86) the snapshot says so and holds no leaves.
#include <cstdint>
#include <vector>

struct CpuIdRegisters {
    std::uint32_t eax = 0;
    std::uint32_t ebx = 0;
    std::uint32_t ecx = 0;
    std::uint32_t edx = 0;
};

struct CpuIdLeaves {
    static constexpr std::uint32_t kExtendedBase = 0x80000000u;
    // Leaves kept at most: basic 0..0x1F, extended 0x80000000..0x8000001F.
    static constexpr std::uint32_t kBasicKept = 0x20;
    static constexpr std::uint32_t kExtendedKept = 0x20;

    bool available = false;                 // false: no CPUID instruction
    std::vector<CpuIdRegisters> basic;      // basic[n]: leaf n, subleaf 0
    std::vector<CpuIdRegisters> extended;   // extended[n]: leaf 0x80000000 + n
    std::uint64_t xcr0 = 0;                 // register state the system saves (XGETBV 0); 0 without OSXSAVE

    // The highest leaf the processor reports (leaf 0's or 0x80000000's EAX), 0 without it.
    std::uint32_t MaxBasic() const;
    std::uint32_t MaxExtended() const;
    // A leaf's registers; all zero for a leaf above the highest one or not kept.
    CpuIdRegisters Basic(std::uint32_t leaf) const;
    CpuIdRegisters Extended(std::uint32_t leaf) const;
};

// The leaves of the processor this runs on.
CpuIdLeaves ReadCpuIdLeaves();
