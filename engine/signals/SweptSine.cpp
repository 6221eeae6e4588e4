#include "engine/signals/SweptSine.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/signals/RateScale.h"
#include "engine/signals/SignalMemo.h"
#include "platform/dsp/VectorMath.h"

namespace {
constexpr int kFadeOutSamples = 100;
}  // namespace

int SweepEndIndex(float rate)
{
    return static_cast<int>(rate * 0.5 - 50.0) / 16;
}

float SweepLevelCurve(float f)
{
    if (f > 1000.0f) {
        const float ratio = f / 1000.0f;
        const auto ln = static_cast<float>(std::log(ratio));
        return -6.0f - 4.0f * ln;
    }
    if (f > 100.0f)
        return static_cast<float>(-3.0 - 3.0 * std::log(f / 100.0) / std::numbers::ln10);
    return -3.0f;
}

namespace {

void ComputeSineSweep(CWaveformData& signal)
{
    const int count = static_cast<int>(signal.count);
    const double rate = signal.sampleRate;
    assert(count > 0 && rate > 0.0);
    const auto logEnd = static_cast<float>(std::log(static_cast<double>(SweepEndIndex(signal.sampleRate))));

    // A rotating phasor keeps the phase continuous while the frequency changes every sample.
    // The steps' cosines and sines and the levels are taken in runs (vector sin/cos and exp
    // within a few units in the last place of the library's, so the float gains are the same
    // but where the exact value lies that close to a float rounding boundary, and the phase
    // drifts by less than 1e-9 radians over the sweep); the frequencies themselves stay those of
    // the float exp, whose every rounding the phase would keep.
    // Loops without calls run in vector registers.
    constexpr int kRun = 512;
    float f[kRun];
    double ct[kRun];
    double st[kRun];
    double gain[kRun];
    double c = 1.0;
    double s = 0.0;
    for (int first = 0; first < count; first += kRun) {
        const int m = std::min(kRun, count - first);
        for (int j = 0; j < m; ++j)
            f[j] = static_cast<float>(static_cast<double>(first + j) * logEnd / count);
        for (int j = 0; j < m; ++j)
            f[j] = kSweepStartHz * static_cast<float>(std::exp(f[j]));
        for (int j = 0; j < m; ++j)
            ct[j] = 2.0 * std::numbers::pi * f[j] / rate;
        for (int j = 0; j < m; ++j)
            gain[j] = static_cast<double>(SweepLevelCurve(f[j]) * kNepersPerDb);
        VecSinCos(ct, st, ct, static_cast<std::size_t>(m));
        VecExp(gain, gain, static_cast<std::size_t>(m));
        float* left = signal.left + first;
        for (int j = 0; j < m; ++j) {
            const double cNext = c * ct[j] - s * st[j];
            s = s * ct[j] + c * st[j];
            c = cNext;
            left[j] = static_cast<float>(static_cast<float>(gain[j]) * s);
        }
    }
    std::fill_n(signal.right, count, 0.0f);
    const int fade = std::min(kFadeOutSamples * RateBlockScale(signal.sampleRate), count);
    signal.FadeOut(count - fade, fade);
}

}  // namespace

void GenerateSineSweep(CWaveformData& signal)
{
    static SignalMemo<float> last;
    const int count = static_cast<int>(signal.count);
    if (last.Holds(count, signal.sampleRate)) {
        last.CopyTo(signal.left);
        std::fill_n(signal.right, count, 0.0f);
    } else {
        ComputeSineSweep(signal);
        last.Keep(signal.left, static_cast<std::size_t>(count), count, signal.sampleRate);
    }
    signal.SelectChannel(2);
}

std::array<float, kSweepAxisPoints> SweepAxis(float rate)
{
    std::array<float, kSweepAxisPoints> axis{};
    const double span = std::log((rate * 0.5 - 2000.0) / 20.0);
    for (int j = 0; j < kSweepAxisPoints; ++j) {
        // t runs on a circle through (0, 0) and (600, 600): 0 at j = 0, 600 at j = 600.
        const double d = j - 720.0;
        const auto t = static_cast<float>(std::sqrt(532800.0 - d * d) - 120.0);
        axis[static_cast<std::size_t>(j)] = static_cast<float>(20.0 * std::exp(span * t / 600.0));
    }
    return axis;
}
