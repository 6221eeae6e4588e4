/*
 * Keeps the forced processor code, from which FftwPlannerFlags works out the flags for new plans.
 * A plan holds on to the flags it was made with, so a change of path also empties both plan
 * caches.
 */
#include "platform/dsp/CpuDispatch.h"

#include <fftw3.h>

#include "platform/dsp/ComplexFft.h"
#include "platform/dsp/IppRealFft.h"

namespace {
int forcedCode = -1;
int startupStatus = kCpuDispatchOk;

// Plans made under another choice would keep running its code.
void DropPlans()
{
    ResetRealFftPlans();
    ResetComplexFftPlans();
}
}  // namespace

int InitCpuDispatch()
{
    forcedCode = -1;
    startupStatus = kCpuDispatchOk;
    DropPlans();
    return startupStatus;
}

int StartupDispatchStatus() { return startupStatus; }

int SelectCpuCodePath(int cpuTypeCode)
{
    const bool wasScalar = CpuCodePathIsScalar();
    forcedCode = cpuTypeCode;
    // Only a change of path matters: going from code 2 to 3 keeps the plans, from 0 to 2 drops
    // them.
    if (CpuCodePathIsScalar() != wasScalar)
        DropPlans();
    return kCpuDispatchOk;
}

int ActiveCpuCodePath() { return forcedCode; }

bool CpuCodePathIsScalar() { return forcedCode > 0; }

unsigned FftwPlannerFlags() { return FFTW_ESTIMATE | (CpuCodePathIsScalar() ? FFTW_NO_SIMD : 0u); }

void ResetCpuDispatch()
{
    forcedCode = -1;
    startupStatus = kCpuDispatchOk;
    DropPlans();
}
