#include "platform/dsp/Aligned.h"

#include <cstdlib>

void* AlignedAllocBytes(std::size_t bytes)
{
    // aligned_alloc wants a multiple of the alignment; 0 bytes still gets a real block.
    const std::size_t rounded = bytes == 0 ? kDspAlignment
                                           : (bytes + kDspAlignment - 1) / kDspAlignment * kDspAlignment;
    if (rounded < bytes)
        return nullptr;
    return std::aligned_alloc(kDspAlignment, rounded);
}

void AlignedFree(void* p) { std::free(p); }
