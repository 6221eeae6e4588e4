/*
 * Finds where a channel pair sits in a frame and which integer sample kind a format code means.
 */
#include "plugins/wasapi/WaSamples.h"

std::pair<int, int> ExclusiveChannelOffsets(int channelPair, int width)
{
    // Pair 2 needs 6 channels: 2 * 2 + 1 = 5 is below 6.
    if (channelPair < 1 || channelPair > 3 || 2 * channelPair + 1 >= width)
        return {0, 1};
    return {2 * channelPair, 2 * channelPair + 1};
}

bool ExclusiveSampleKind(int formatCode, SampleKind* kind)
{
    switch (formatCode) {
    case 8: *kind = SampleKind::U8; return true;
    case 16: *kind = SampleKind::S16; return true;
    case 24: *kind = SampleKind::S24; return true;
    case 32: *kind = SampleKind::S32; return true;
    default: return false;
    }
}
