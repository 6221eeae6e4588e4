#include "core/RuntimeRandom.h"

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

void RuntimeRandFill(float* out, int n)
{
    std::uint32_t state = g_state;
    for (int i = 0; i < n; ++i)
        out[i] = static_cast<float>(Next(state));
    g_state = state;
}

void ResetRuntimeRandom() { g_state = 1; }
