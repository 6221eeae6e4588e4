#include "platform/dsp/FftwInfo.h"

#include <fftw3.h>

std::string FftwVersionText()
{
    return fftw_version;
}

std::string FftwSimdPathOf(const std::string& planDescription)
{
    // Codelet names end in their family: "n1fv_16_avx", "hc2cfdftv_32_avx2_128". Widest first;
    // a family counts only as a whole suffix word ("_avx" is not found inside "_avx2").
    static const char* const kFamilies[] = {"avx512", "avx2",    "avx2_128", "avx",
                                            "avx_128_fma", "sse2", "kcvi", "neon", "altivec", "vsx",
                                            "generic_simd256", "generic_simd128"};
    for (const char* family : kFamilies) {
        const std::string suffix = std::string("_") + family;
        for (std::size_t at = planDescription.find(suffix); at != std::string::npos;
             at = planDescription.find(suffix, at + 1)) {
            const std::size_t end = at + suffix.size();
            const char next = end < planDescription.size() ? planDescription[end] : '"';
            if (next == '"' || next == ' ' || next == ')' || next == '\n')
                return family;
        }
    }
    return "scalar";
}
