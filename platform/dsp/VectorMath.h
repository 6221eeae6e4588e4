#pragma once
#include <cstddef>

// Elementary functions over arrays of doubles, written as branch-free loops in the compiler's
// vector types: four lanes where the processor has AVX2, else two, with the same results. Each
// stays within a few units in the last place of the C library's function, so values rounded to
// float from them are those of the library's except where the exact value lies within that
// distance of a float rounding boundary.

// out[i] = atan2(im[i], re[i]) in radians, -pi .. pi, for n complex values given as separate
// real and imaginary arrays; out may coincide with re or im. Within 4 units in the last place
// of atan2, and like atan2 at signed zeros: (+-0, x < 0) gives +-pi, (+-0, x > 0) +-0, and
// (+-0, +-0) gives +-0.
void VecPhase(const double* re, const double* im, double* out, std::size_t n);


// out[i] = e^x[i]; out may coincide with x. Within 3 units in the last place of exp for
// |x| <= 700; any other x (NaN too) goes to the library's exp.
void VecExp(const double* x, double* out, std::size_t n);

// s[i] = sin(x[i]) and c[i] = cos(x[i]); s or c may coincide with x. Within 2 units in the last place
// of sin and cos for |x| <= 800000 (x reduced by pi/2 in three parts, then Taylor polynomials
// over -pi/4 .. pi/4); any other x (NaN too) goes to the library's sin and cos.
void VecSinCos(const double* x, double* s, double* c, std::size_t n);

// out[i] = sqrt(re[i]^2 + im[i]^2), the same bits as std::sqrt of that sum; out may coincide
// with re or im.
void VecMagnitude(const double* re, const double* im, double* out, std::size_t n);

// For tests: true runs every function on two lanes even where four are available.
void UseTwoLanesOnly(bool only);
