#pragma once
// Dropouts a recording shows by itself: runs of digital zero on both channels where the test
// signal plays. A sound stream that lost audio (an xrun it recovered from by filling silence)
// leaves such a run; a converter's or a cable's silence never is exact zero on both inputs while
// a signal plays, and a digital loop returns the signal's own samples.
#include <cstdint>
#include <vector>

class CWaveformData;

// The first sample of each run of at least `shortest` samples over which both channels of
// `recorded` are exactly zero while `played` (the same test's signal as played, aligned with it)
// plays: its louder channel's RMS over the run is at least -80 dBFS. A run that reaches
// `trailingFrom` (where the recording's trailing digital zero begins, counted from the segment's
// first sample; it stopped there) is no dropout, nor is a run in a segment that holds nothing else.
std::vector<int> DropoutsInSignal(const CWaveformData& played, const CWaveformData& recorded, int shortest,
                                  std::int64_t trailingFrom);
