#pragma once
// Processor dispatch of the signal-processing kit. The classic kit chose one of several
// processor-specific code paths at start-up and could be forced onto another by processor-type
// code. Here FFTW picks its vector code by itself (automatic, code 0); every code the options
// tree can force (1 to 5, processors from the Pentium to the Pentium III) predates SSE2, the
// least FFTW's double-precision vector code needs, so forcing one holds FFTW to its scalar code:
// the plans made from then on are planned without SIMD (FftwPlannerFlags), and the cached plans
// are dropped so that the analysis and the processor window's benchmark both run that code.
// The plain loops of the kit are scalar C++ whatever the choice. UI thread only.

// Status of the dispatch calls: 0 is success, as the kit reports it.
constexpr int kCpuDispatchOk = 0;

// The start-up dispatch: automatic choice of the code path. Returns its status.
int InitCpuDispatch();

// Forces the code path of a processor-type code (the options tree offers 0 to 5, 0 meaning
// automatic). Returns its status.
int SelectCpuCodePath(int cpuTypeCode);

// The processor-type code last forced, or -1 while the automatic choice stands.
int ActiveCpuCodePath();

// True while a forced code holds FFTW to its scalar code.
bool CpuCodePathIsScalar();

// The planner flags of every FFTW plan: estimate mode, and no SIMD while the scalar path holds.
unsigned FftwPlannerFlags();

// For tests: back to the automatic choice.
void ResetCpuDispatch();

// The status the last InitCpuDispatch returned; kCpuDispatchOk before any.
int StartupDispatchStatus();
