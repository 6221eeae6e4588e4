#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

// Double-precision real FFT in packed form (the "CCS" layout): a spectrum of N real samples is
// N+2 doubles, the real and imaginary parts of bins 0..N/2 in turn; the imaginary parts of bin 0
// (DC) and bin N/2 (Nyquist) are exactly zero. Forward is unscaled, Inverse divides by N.
//
// The transform length is 2^order, order the smallest k >= 1 with 2^k >= N (N = 1 and 2 both use
// order 1). Callers use powers of two, where the length is N; for any other N the input is
// zero-padded to the transform length and only N+2 packed values (Forward) or N samples
// (Inverse) are written, so no buffer is ever overrun.
//
// Plans are shared through a process-wide cache, one per order. The planner is not thread-safe:
// every IppRealFft is initialised and used on the analysis thread.

struct RealFftPlan;

class IppRealFft {
public:
    IppRealFft() = default;
    ~IppRealFft();
    IppRealFft(const IppRealFft&) = delete;
    IppRealFft& operator=(const IppRealFft&) = delete;

    // Releases what it holds, then prepares the transform for n samples.
    void Init(std::uint32_t n);
    // in: N samples; out: N+2 doubles of packed spectrum. Init must have been called.
    void Forward(const double* in, double* out);
    // in: N+2 doubles of packed spectrum (imaginary parts of DC and Nyquist ignored);
    // out: N samples, scaled by 1/N. Init must have been called.
    void Inverse(const double* in, double* out);
    // Releases the plan and the work buffers; safe to call repeatedly.
    void Free();

    // The transform order after Init, 0 before.
    int Order() const;

    std::uint32_t size = 0;

private:
    bool CanRunInPlaceOfWork(const double* in, const double* out, std::size_t length) const;

    std::shared_ptr<const RealFftPlan> plan_;
    double* time_ = nullptr;  // owned work buffer of 2^order doubles
    double* freq_ = nullptr;  // owned work buffer of 2^order + 2 doubles (interleaved complex)
};

// For tests: drops every cached plan (objects already initialised keep theirs until Free).
void ResetRealFftPlans();
// Drops the cached plans of orders above order (objects already initialised keep theirs until
// Free), so that their memory goes with the last object that uses them.
void ReleaseRealFftPlansAbove(int order);
// Whether a plan of the order is cached (for tests).
bool RealFftPlanCached(int order);

// For the processor-information window: the largest transform order any Init prepared since
// the last ResetLargestRealFftOrder (0 when none), and FFTW's own description of the forward
// plan of an order (planned now when not cached; empty for an order outside 1..30).
int LargestRealFftOrder();
void ResetLargestRealFftOrder();
std::string DescribeRealFftPlan(int order);
