#pragma once
// What the processor-information window says about FFTW, the transform library in use.
#include <string>

// FFTW's own version text, such as "fftw-3.3.10-sse2-avx" (the vector paths it was built with
// follow the number).
std::string FftwVersionText();

// The vector path a plan description (DescribeRealFftPlan) runs: the widest codelet family it
// names ("avx512", "avx2", "avx", "sse2", ...), or "scalar" when it names none.
std::string FftwSimdPathOf(const std::string& planDescription);
