#pragma once
// Processor dispatch of the signal-processing kit. The classic kit chose one of several
// processor-specific code paths at start-up and could be forced onto another by processor-type
// code. FFTW and the plain loops here pick their code at run time by themselves, so dispatch
// only records what was asked and always succeeds; the recorded code is what the processor
// information window reports. UI thread only.

// Status of the dispatch calls: 0 is success, as the kit reports it.
constexpr int kCpuDispatchOk = 0;

// The start-up dispatch: automatic choice of the code path. Returns its status.
int InitCpuDispatch();

// Forces the code path of a processor-type code (the options tree offers 0 to 5, 0 meaning
// automatic). Returns its status.
int SelectCpuCodePath(int cpuTypeCode);

// The processor-type code last forced, or -1 while the automatic choice stands.
int ActiveCpuCodePath();

// For tests: back to the automatic choice.
void ResetCpuDispatch();

// The status the last InitCpuDispatch returned; kCpuDispatchOk before any.
int StartupDispatchStatus();
