#include "core/RuntimeRandom.h"

#include "core/CpuClones.h"

#include <cstdint>

namespace {
std::uint32_t g_state = 1;

int Next(std::uint32_t& state)
{
    state = state * 214013u + 2531011u;
    return static_cast<int>((state >> 16) & 0x7FFFu);
}
}

void RuntimeSrand(unsigned seed) { g_state = seed; }

int RuntimeRand()
{
    return Next(g_state);
}

namespace {
// Eight generators side by side, lane j at j + 1 steps past the state: each then jumps eight
// steps at once, state * kA8 + kC8 (mod 2^32), which is eight single steps exactly.
constexpr int kLanes = 8;
constexpr std::uint32_t kA8 = [] {
    std::uint32_t a = 1;
    for (int k = 0; k < kLanes; ++k)
        a *= 214013u;
    return a;
}();
constexpr std::uint32_t kC8 = [] {
    std::uint32_t c = 0;
    for (int k = 0; k < kLanes; ++k)
        c = c * 214013u + 2531011u;
    return c;
}();

// Built also for AVX2, chosen at run time (integer steps: the same values).
// Fills out[0..n-1], n a multiple of kLanes, from state; returns the state after the last.
QUON_CPU_CLONES
std::uint32_t FillInLanes(std::uint32_t state, float* out, int n)
{
    std::uint32_t lane[kLanes];
    std::uint32_t s = state;
    for (int j = 0; j < kLanes; ++j) {
        s = s * 214013u + 2531011u;
        lane[j] = s;
    }
    for (int i = 0; i + kLanes <= n; i += kLanes) {
        for (int j = 0; j < kLanes; ++j)
            out[i + j] = static_cast<float>((lane[j] >> 16) & 0x7FFFu);
        state = lane[kLanes - 1];
        for (int j = 0; j < kLanes; ++j)
            lane[j] = lane[j] * kA8 + kC8;
    }
    return state;
}
}  // namespace

void RuntimeRandFill(float* out, int n)
{
    const int inLanes = n > 0 ? n - n % kLanes : 0;
    std::uint32_t state = FillInLanes(g_state, out, inLanes);
    for (int i = inLanes; i < n; ++i)
        out[i] = static_cast<float>(Next(state));
    g_state = state;
}

void ResetRuntimeRandom() { g_state = 1; }
