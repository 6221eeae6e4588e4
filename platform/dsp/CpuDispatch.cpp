#include "platform/dsp/CpuDispatch.h"

namespace {
int forcedCode = -1;
int startupStatus = kCpuDispatchOk;
}  // namespace

int InitCpuDispatch()
{
    forcedCode = -1;
    startupStatus = kCpuDispatchOk;
    return startupStatus;
}

int StartupDispatchStatus() { return startupStatus; }

int SelectCpuCodePath(int cpuTypeCode)
{
    forcedCode = cpuTypeCode;
    return kCpuDispatchOk;
}

int ActiveCpuCodePath() { return forcedCode; }

void ResetCpuDispatch()
{
    forcedCode = -1;
    startupStatus = kCpuDispatchOk;
}
