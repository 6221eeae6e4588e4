/*
 * Counts transforms in a fixed table with one row per kind and one column per order.
 * CountTransform adds to a cell, TransformTallies lists the nonzero cells, and
 * ResetTransformTallies clears them.
 */
#include "platform/dsp/TransformCount.h"

#include <array>
#include <cassert>

namespace {
// Must cover the values of TransformKind, which index the rows directly.
constexpr int kKinds = 3;
constexpr int kOrders = 32;
std::array<std::array<std::uint64_t, kOrders>, kKinds> g_counts{};
}  // namespace

void CountTransform(TransformKind kind, int order)
{
    assert(order >= 0 && order < kOrders);
    ++g_counts[static_cast<std::size_t>(kind)][static_cast<std::size_t>(order)];
}

std::vector<TransformTally> TransformTallies()
{
    std::vector<TransformTally> tallies;
    for (int kind = 0; kind < kKinds; ++kind) {
        for (int order = 0; order < kOrders; ++order) {
            const std::uint64_t n = g_counts[static_cast<std::size_t>(kind)][static_cast<std::size_t>(order)];
            if (n != 0)
                tallies.push_back({static_cast<TransformKind>(kind), order, n});
        }
    }
    return tallies;
}

void ResetTransformTallies()
{
    g_counts = {};
}
