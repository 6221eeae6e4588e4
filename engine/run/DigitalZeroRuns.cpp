/*
 * Scans the length common to both signals once, collects each run where both recorded channels are
 * exactly zero, and keeps those during which the played signal is loud enough.
 */
#include "engine/run/DigitalZeroRuns.h"

#include <algorithm>

#include "core/WaveformData.h"

namespace {

// Compared as a mean square, which saves the root: an RMS of 0.0001 is -80 dBFS, and its square is
// 1e-8.
constexpr double kPlaysMeanSquare = 1e-8;  // -80 dBFS RMS

double MeanSquare(const float* x, int from, int to)
{
    double sum = 0.0;
    for (int i = from; i < to; ++i)
        sum += static_cast<double>(x[i]) * x[i];
    return to > from ? sum / (to - from) : 0.0;
}

bool Zero(const CWaveformData& w, int i) { return w.left[i] == 0.0f && w.right[i] == 0.0f; }

}  // namespace

std::vector<int> DropoutsInSignal(const CWaveformData& played, const CWaveformData& recorded, int shortest,
                                  std::int64_t trailingFrom)
{
    std::vector<int> starts;
    const int count = static_cast<int>(std::min(played.count, recorded.count));
    bool holdsSomething = false;
    int i = 0;
    while (i < count) {
        if (!Zero(recorded, i)) {
            holdsSomething = true;
            ++i;
            continue;
        }
        const int from = i;
        while (i < count && Zero(recorded, i))
            ++i;
        // Here i is one past the run: zeros at 100 to 131 give i = 132 and a length of 32.
        if (i - from < shortest || i >= trailingFrom)
            continue;
        const double plays = std::max(MeanSquare(played.left, from, i), MeanSquare(played.right, from, i));
        if (plays >= kPlaysMeanSquare)
            starts.push_back(from);
    }
    // Decided only after the scan, because the first nonzero sample may follow a run already
    // collected.
    if (!holdsSomething)
        starts.clear();
    return starts;
}
