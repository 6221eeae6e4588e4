#pragma once
// The library's own double-precision radix-2 transforms over complex buffers.

namespace testslib {

// One element of a complex buffer: the layout of the exports' complex work arrays.
struct Complex {
    double re;
    double im;
};
static_assert(sizeof(Complex) == 2 * sizeof(double));

// Forward DFT of n points in place, X[k] = sum x[j] e^(-2 pi i k j / n), unscaled. n is a power
// of two.
void DspComplexFft(Complex* buf, int n);

// The real parts of n elements are the input; on return the buffer holds the full spectrum
// X[0..n-1] with X[n-k] = conj X[k], unscaled. n is a power of two, at least 2.
void DspRealFft(Complex* buf, int n);

// Bins 0..n/2 of the spectrum of a real signal in, the signal out in the real parts, scaled by
// 1/n (imaginary parts are left as scratch). Overwrites bins n/2+1..n-1.
void DspInverseRealFft(Complex* buf, int n);

}  // namespace testslib
