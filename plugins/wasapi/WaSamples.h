#pragma once
// The byte layout of exclusive playback: where the signal sits in a frame and how a format code
// becomes a sample kind.
#include "platform/audio/wave/WaveFormat.h"

#include <utility>

// Frame channels (left, right) of output pair channelPair: 1 -> (2, 3), 2 -> (4, 5), 3 -> (6, 7),
// anything else (0, 1); a pair that does not fit in frames of `width` channels plays on (0, 1).
std::pair<int, int> ExclusiveChannelOffsets(int channelPair, int width);

// The integer kinds exclusive playback offers: 8 (offset binary), 16, 24 (3 bytes), 32. False
// for any other code, the float code included.
bool ExclusiveSampleKind(int formatCode, SampleKind* kind);

// The silence byte of a kind: 128 for 8-bit offset binary, else 0.
inline unsigned char SilenceByte(SampleKind kind) { return kind == SampleKind::U8 ? 128 : 0; }
