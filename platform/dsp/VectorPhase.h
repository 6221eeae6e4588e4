#pragma once
#include <cstddef>

// out[i] = atan2(im[i], re[i]) in radians, -pi .. pi, for n complex values given as separate
// real and imaginary arrays; out may coincide with re or im. Written as one branch-free loop
// the compiler vectorises; the result is within 4 units in the last place of atan2 (so far
// below float resolution) and follows atan2 at signed zeros: (+-0, x < 0) gives +-pi and
// (+-0, x > 0) gives +-0. (0, 0) gives 0.
void VecPhase(const double* re, const double* im, double* out, std::size_t n);
