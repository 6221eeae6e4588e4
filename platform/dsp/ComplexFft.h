#pragma once
#include <cstddef>

// Double-precision complex FFT in place: 2^order points, each two doubles (real, imaginary) in
// turn, forward (X[k] = sum x[n] e^(-2 pi i k n / N)) and unscaled.
//
// Plans are shared through a process-wide cache, one per order, planned once (estimate mode) on
// buffers of their own. The caller's buffer is transformed directly when its alignment is that
// of the planning buffer, else through a work copy kept with the plan. The planner is not
// thread-safe: every transform runs on the analysis thread.

// data: 2^order interleaved complex values; order 0..30.
void ComplexFftForward(double* data, int order);

// For tests: drops every cached plan and work buffer.
void ResetComplexFftPlans();
