/*
 * Runs forward complex transforms on the caller's array through FFTW plans kept in one map, keyed
 * by order. ComplexFftForward tallies the call, finds or makes the plan, then hands it the data.
 * Each entry owns its plan and work buffer, which live until ResetComplexFftPlans empties the map
 * or the process ends.
 */
#include "platform/dsp/ComplexFft.h"

#include <fftw3.h>

#include <cassert>
#include <cstring>
#include <map>
#include <memory>
#include <new>

#include "platform/dsp/CpuDispatch.h"
#include "platform/dsp/TransformCount.h"

namespace {

// An in-place forward plan of one length and a work buffer of that length, both made on the
// first transform of the length.
class ComplexPlan {
public:
    explicit ComplexPlan(int order) : length_(std::size_t{1} << order)
    {
        work_ = static_cast<fftw_complex*>(fftw_malloc(sizeof(fftw_complex) * length_));
        if (!work_)
            throw std::bad_alloc();
        plan_ = fftw_plan_dft_1d(static_cast<int>(length_), work_, work_, FFTW_FORWARD, FftwPlannerFlags());
        // The destructor does not run when the constructor throws, so the buffer must be freed
        // here.
        if (!plan_) {
            fftw_free(work_);
            throw std::bad_alloc();
        }
    }
    ~ComplexPlan()
    {
        fftw_destroy_plan(plan_);
        fftw_free(work_);
    }
    ComplexPlan(const ComplexPlan&) = delete;
    ComplexPlan& operator=(const ComplexPlan&) = delete;

    void Run(double* data)
    {
        auto* values = reinterpret_cast<fftw_complex*>(data);
        if (fftw_alignment_of(data) == fftw_alignment_of(reinterpret_cast<double*>(work_))) {
            // The plan was made in place, so input and output must be the same array here too.
            fftw_execute_dft(plan_, values, values);
            return;
        }
        std::memcpy(work_, values, sizeof(fftw_complex) * length_);
        fftw_execute(plan_);
        std::memcpy(values, work_, sizeof(fftw_complex) * length_);
    }

private:
    std::size_t length_;
    fftw_complex* work_ = nullptr;
    fftw_plan plan_ = nullptr;
};

std::map<int, std::unique_ptr<ComplexPlan>>& Plans()
{
    static std::map<int, std::unique_ptr<ComplexPlan>> plans;
    return plans;
}

}  // namespace

void ComplexFftForward(double* data, int order)
{
    assert(order >= 0 && order <= 30);
    CountTransform(TransformKind::kComplexForward, order);
    // A new order enters the map as a null pointer; if making the plan throws, the null stays and
    // the next call tries again.
    std::unique_ptr<ComplexPlan>& plan = Plans()[order];
    if (!plan)
        plan = std::make_unique<ComplexPlan>(order);
    plan->Run(data);
}

void ResetComplexFftPlans()
{
    Plans().clear();
}
