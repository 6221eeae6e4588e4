/*
 * Sums the tones one at a time; reseeding on entry makes calls with the same table repeat the same
 * phases, while reordering the table changes them.
 */
#include "testslib/LibMultitone.h"

#include <numbers>

#include "testslib/LibLevel.h"

namespace testslib {

void AddMultitone(SignalView& s, const ToneTable& table, int start, int n, float levelOffset)
{
    LibSrand(1);
    for (const ToneEntry& tone : table) {
        const auto phase = static_cast<float>(LibRand() / static_cast<double>(kRandMax) * 2.0 *
                                              std::numbers::pi);
        SigAddSine(s, start, n, tone.frequency, tone.level + levelOffset, phase);
    }
}

}  // namespace testslib
