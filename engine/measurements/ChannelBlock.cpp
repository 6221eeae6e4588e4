#include "engine/measurements/ChannelBlock.h"

#include <algorithm>
#include <cstdint>

void CopyChannelBlock(const float* channel, int count, int start, float* out, int n)
{
    // 64-bit bounds: start + n may exceed the int range for hostile sizes.
    const std::int64_t first = std::clamp<std::int64_t>(start, 0, count);
    const std::int64_t last = std::clamp<std::int64_t>(std::int64_t{start} + n, 0, count);
    std::fill_n(out, n, 0.0f);
    if (last > first)
        std::copy(channel + first, channel + last, out + (first - start));
}
