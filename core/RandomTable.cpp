#include "core/RandomTable.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/RuntimeRandom.h"

namespace {
// One table per module (the plug-ins are built with hidden visibility and keep their own).
// Kept until the module is unloaded: releasing it whenever any waveform was destroyed would
// make noise silently depend on the order in which unrelated waveforms come and go.
std::vector<float> g_table;
int g_readPosition = 0;
} // namespace

void RefillRandomTable(int size)
{
    assert(size > 0);
    if (g_table.empty() || static_cast<int>(g_table.size()) < size) {
        g_table.assign(static_cast<std::size_t>(size), 0.0f);
        g_readPosition = 0;
    }
    RuntimeRandFill(g_table.data(), static_cast<int>(g_table.size()));
}

float DrawRandom()
{
    if (g_table.empty())
        return 0.0f;
    const float value = g_table[static_cast<std::size_t>(g_readPosition)];
    if (++g_readPosition >= static_cast<int>(g_table.size()))
        g_readPosition = 0;
    return value;
}

void DrawRandoms(float* out, int n)
{
    assert(n >= 0);
    if (g_table.empty()) {
        std::fill_n(out, n, 0.0f);
        return;
    }
    const int size = static_cast<int>(g_table.size());
    while (n > 0) {
        const int run = std::min(n, size - g_readPosition);
        std::copy_n(g_table.data() + g_readPosition, run, out);
        out += run;
        n -= run;
        g_readPosition += run;
        if (g_readPosition >= size)
            g_readPosition = 0;
    }
}

void SetRandomReadPosition(int position)
{
    assert(position >= 0);
    g_readPosition = position;
    if (!g_table.empty() && g_readPosition >= static_cast<int>(g_table.size()))
        g_readPosition = 0;
}

int RandomTableSize() { return static_cast<int>(g_table.size()); }

void ResetRandomTable()
{
    std::vector<float>().swap(g_table);
    g_readPosition = 0;
}
