#pragma once
#include <cstdint>
#include <vector>

// A tally of the transforms the process has run, by kind and length, so that a benchmark can
// time the transforms of a pass alone (the same lengths and counts through the same calls).
// Counting is a plain increment per transform. Single-threaded, like the transforms themselves.

enum class TransformKind : int {
    kRealForward = 0,
    kRealInverse = 1,
    kComplexForward = 2,
};

struct TransformTally {
    TransformKind kind;
    int order;            // length 2^order
    std::uint64_t count;  // transforms run since the last reset
};

// Counts one transform of length 2^order (order 0..31).
void CountTransform(TransformKind kind, int order);
// Every kind and order with a nonzero count, kinds in order, then orders ascending.
std::vector<TransformTally> TransformTallies();
// All counts back to 0.
void ResetTransformTallies();
