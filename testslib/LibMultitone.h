#pragma once
// The multitone of a tone table: every tone at its table level plus levelOffset over
// [start, start + n) of the view's selected channel(s), phases from the runtime generator
// seeded with 1 (rand() / 32767 x 2 pi, in table order).

#include "testslib/LibSignal.h"
#include "testslib/LibState.h"

namespace testslib {

void AddMultitone(SignalView& s, const ToneTable& table, int start, int n, float levelOffset);

}  // namespace testslib
