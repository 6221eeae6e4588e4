#pragma once
#include <cstddef>

// Whole-buffer operations on float samples, written as plain loops the compiler vectorises.
// Buffers are caller-owned; n is the element count; source and destination either coincide
// (where noted) or do not overlap. Sums are accumulated in double precision.

void VecCopy(const float* src, float* dst, std::size_t n);
void VecZero(float* dst, std::size_t n);
// dst[i] *= c (in place).
void VecMulC(float* dst, float c, std::size_t n);
// dst[i] += c (in place).
void VecAddC(float* dst, float c, std::size_t n);
// dst[i] += src[i].
void VecAdd(const float* src, float* dst, std::size_t n);
// dst[i] = src[i] * src[i] (in float); src and dst may coincide.
void VecSquare(const float* src, float* dst, std::size_t n);
// Sum of src[i]; 0 for n = 0.
double VecSum(const float* src, std::size_t n);
// Sum of src[i]^2 with each square in double; 0 for n = 0.
double VecSumOfSquares(const float* src, std::size_t n);
// Arithmetic mean; 0 for n = 0.
double VecMean(const float* src, std::size_t n);
// Largest |src[i]|; 0 for n = 0.
float VecMaxAbs(const float* src, std::size_t n);
