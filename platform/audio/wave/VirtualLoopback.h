#pragma once
// The virtual loop-back device: one play stream and one record stream at a time, joined by a
// digital line. A clock thread runs while either is open and, every period (see
// VirtualLoopbackPeriodFrames) in real time at the stream's rate, moves one period of frames from
// the play stream into the line and one period from the line, kVirtualLoopbackLatencyFrames
// older, into the record stream. Play channel c arrives on record channel c (up to 8 channels;
// others are silent). Both streams must run at one rate, as one device clock would. Samples pass
// as doubles, so play and record formats of one kind round-trip exactly.
#include "platform/audio/wave/WaveStream.h"

#include <memory>

// Opens a stream on the loop-back: Allocated when that side is open already, BadFormat for more
// than 8 channels or when the other side is open at another rate.
WaveResult OpenVirtualStream(WaveStream::Direction direction, const StreamFormat& format,
                             NotifyHandle window, std::unique_ptr<WaveStream>* stream);
