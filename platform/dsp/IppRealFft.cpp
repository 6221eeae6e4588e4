/*
 * Does real forward and inverse transforms with FFTW, using plan pairs that objects of the same
 * order share. Init allocates two work buffers and takes a plan pair from the cache; Forward and
 * Inverse need all of these. Forward can run straight on the caller's arrays, while Inverse goes
 * through the work buffers. Shared pointers keep a plan pair alive after the cache drops it, until
 * its last user lets go.
 */
#include "platform/dsp/IppRealFft.h"

#include <fftw3.h>

#include <algorithm>
#include <cassert>
#include <cstdlib>
#include <map>
#include <new>

#include "platform/dsp/CpuDispatch.h"
#include "platform/dsp/TransformCount.h"

// One pair of FFTW plans for a transform length. Plans are executed on the arrays of each
// IppRealFft (new-array execution): those arrays come from fftw_malloc, as the planning
// arrays did, so their alignment matches.
struct RealFftPlan {
    explicit RealFftPlan(int length);
    ~RealFftPlan();
    RealFftPlan(const RealFftPlan&) = delete;
    RealFftPlan& operator=(const RealFftPlan&) = delete;

    fftw_plan forward = nullptr;
    fftw_plan inverse = nullptr;
};

namespace {

template <typename T>
T* AllocateFftw(std::size_t count)
{
    void* p = fftw_malloc(sizeof(T) * count);
    if (!p)
        throw std::bad_alloc();
    return static_cast<T*>(p);
}

struct FftwDeleter {
    void operator()(void* p) const { fftw_free(p); }
};

std::map<int, std::shared_ptr<const RealFftPlan>>& PlanCache()
{
    static std::map<int, std::shared_ptr<const RealFftPlan>> cache;
    return cache;
}

std::shared_ptr<const RealFftPlan> PlanFor(int order)
{
    auto& cache = PlanCache();
    auto it = cache.find(order);
    if (it != cache.end())
        return it->second;
    // The pair is cached only once it is complete: if planning throws, the cache has no entry and
    // a later call plans again.
    auto plan = std::make_shared<const RealFftPlan>(1 << order);
    cache.emplace(order, plan);
    return plan;
}

int largestOrder = 0;

int OrderFor(std::uint32_t n)
{
    // Rounds up to a power of two: n = 1000 gives 10 (1024 points), n = 1024 also gives 10, n =
    // 1025 gives 11.
    int order = 1;
    while (order < 32 && (std::uint64_t{1} << order) < n)
        ++order;
    return order;
}

}  // namespace

RealFftPlan::RealFftPlan(int length)
{
    // These arrays serve the planner only and are freed when the constructor ends; each later run
    // passes its own arrays to the plan.
    std::unique_ptr<double, FftwDeleter> time(AllocateFftw<double>(length));
    std::unique_ptr<fftw_complex, FftwDeleter> freq(AllocateFftw<fftw_complex>(length / 2 + 1));
    forward = fftw_plan_dft_r2c_1d(length, time.get(), freq.get(), FftwPlannerFlags());
    inverse = fftw_plan_dft_c2r_1d(length, freq.get(), time.get(), FftwPlannerFlags());
    // A throwing constructor skips the destructor, so whichever plan was made must be destroyed
    // here.
    if (!forward || !inverse) {
        if (forward)
            fftw_destroy_plan(forward);
        if (inverse)
            fftw_destroy_plan(inverse);
        throw std::bad_alloc();
    }
}

RealFftPlan::~RealFftPlan()
{
    fftw_destroy_plan(forward);
    fftw_destroy_plan(inverse);
}

IppRealFft::~IppRealFft()
{
    Free();
}

void IppRealFft::Init(std::uint32_t n)
{
    Free();
    size = n;
    const int order = OrderFor(n);
    assert(order <= 30 && "transform too large");
    largestOrder = std::max(largestOrder, order);
    const std::size_t length = std::size_t{1} << order;
    time_ = AllocateFftw<double>(length);
    try {
        freq_ = AllocateFftw<double>(length + 2);
        plan_ = PlanFor(order);
    } catch (...) {
        // After a failure plan_ is null, so Order() returns 0 although size keeps n.
        Free();
        throw;
    }
}

int IppRealFft::Order() const
{
    return plan_ ? OrderFor(size) : 0;
}

void IppRealFft::Forward(const double* in, double* out)
{
    assert(plan_ && "Init first");
    const int order = Order();
    CountTransform(TransformKind::kRealForward, order);
    const std::size_t length = std::size_t{1} << order;
    if (CanRunInPlaceOfWork(in, out, length)) {
        // The real-to-complex plan leaves its input untouched.
        fftw_execute_dft_r2c(plan_->forward, const_cast<double*>(in),
                             reinterpret_cast<fftw_complex*>(out));
        // The imaginary parts of the first and last bins are set to exact zeros: for 8 samples,
        // out[1] and out[9].
        out[1] = 0.0;
        out[length + 1] = 0.0;
        return;
    }
    // For 6 samples the length is 8: two zeros are appended, and 8 of the 10 spectrum doubles
    // (bins 0 to 3) are copied out.
    const std::size_t used = std::min<std::size_t>(size, length);
    std::copy(in, in + used, time_);
    std::fill(time_ + used, time_ + length, 0.0);
    fftw_execute_dft_r2c(plan_->forward, time_, reinterpret_cast<fftw_complex*>(freq_));
    freq_[1] = 0.0;
    freq_[length + 1] = 0.0;
    std::copy(freq_, freq_ + std::min<std::size_t>(std::size_t{size} + 2, length + 2), out);
}

// The caller's arrays serve directly when they are as large and as aligned as the work
// buffers the plan was made for, and do not overlap.
bool IppRealFft::CanRunInPlaceOfWork(const double* in, const double* out,
                                     std::size_t length) const
{
    // For other sizes the plan would read past the caller's samples and write past the N + 2
    // doubles of out.
    if (size != length)
        return false;
    const auto inStart = reinterpret_cast<std::uintptr_t>(in);
    const auto outStart = reinterpret_cast<std::uintptr_t>(out);
    // With length 8, out must start at least 80 bytes below in or at least 64 bytes above it.
    const bool apart = outStart + (length + 2) * sizeof(double) <= inStart ||
                       inStart + length * sizeof(double) <= outStart;
    return apart && fftw_alignment_of(const_cast<double*>(in)) == fftw_alignment_of(time_) &&
           fftw_alignment_of(const_cast<double*>(out)) == fftw_alignment_of(freq_);
}

void IppRealFft::Inverse(const double* in, double* out)
{
    assert(plan_ && "Init first");
    const int order = Order();
    CountTransform(TransformKind::kRealInverse, order);
    const std::size_t length = std::size_t{1} << order;
    // For 6 samples, 8 doubles are read and the last two stay zero, so bin 4 counts as zero.
    const std::size_t packed = std::min<std::size_t>(std::size_t{size} + 2, length + 2);
    std::copy(in, in + packed, freq_);
    std::fill(freq_ + packed, freq_ + length + 2, 0.0);
    freq_[1] = 0.0;
    freq_[length + 1] = 0.0;
    // The complex-to-real plan overwrites freq_, our own copy.
    fftw_execute_dft_c2r(plan_->inverse, reinterpret_cast<fftw_complex*>(freq_), time_);
    // FFTW leaves the inverse unscaled, and the factor follows the transform length: 6 samples are
    // divided by 8.
    const double scale = 1.0 / static_cast<double>(length);
    const std::size_t used = std::min<std::size_t>(size, length);
    // The input was copied whole before this first write, so in and out may be the same array.
    for (std::size_t i = 0; i < used; ++i)
        out[i] = time_[i] * scale;
}

void IppRealFft::Free()
{
    plan_.reset();
    fftw_free(time_);
    fftw_free(freq_);
    time_ = nullptr;
    freq_ = nullptr;
}

void ResetRealFftPlans()
{
    PlanCache().clear();
}

void ReleaseRealFftPlansAbove(int order)
{
    auto& cache = PlanCache();
    // upper_bound finds the first order greater than the given one, so 12 keeps order 12 and drops
    // 13 and up.
    cache.erase(cache.upper_bound(order), cache.end());
}

bool RealFftPlanCached(int order)
{
    return PlanCache().count(order) != 0;
}

int LargestRealFftOrder()
{
    return largestOrder;
}

void ResetLargestRealFftOrder()
{
    largestOrder = 0;
}

std::string DescribeRealFftPlan(int order)
{
    if (order < 1 || order > 30)
        return {};
    // Planning here also fills the cache, but leaves largestOrder as it is.
    const std::shared_ptr<const RealFftPlan> plan = PlanFor(order);
    // FFTW hands over a malloc'd string that the caller must free.
    std::unique_ptr<char, decltype(&std::free)> text(fftw_sprint_plan(plan->forward), &std::free);
    return text ? std::string(text.get()) : std::string();
}
