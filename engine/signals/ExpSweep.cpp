#include "engine/signals/ExpSweep.h"

#include <algorithm>
#include <cmath>

#include "core/Level.h"
#include "engine/signals/RateScale.h"
#include "engine/signals/SignalMemo.h"
#include "platform/dsp/VectorMath.h"

namespace {

constexpr float kPi = 3.14159265f;
constexpr float kFadeScale = 6e-6f;  // fade length per sweep sample and hertz of rate
constexpr float kFadePower = 0.4f;

// The raised-cosine weight of fade sample i of n: small at i = 0, near 1 at i = n - 1.
float FadeWeight(int i, int n)
{
    const float angle = (static_cast<float>(i) + 0.5f) * kPi / static_cast<float>(n);
    const auto c = static_cast<float>(std::cos(angle));
    return 0.5f * (1.0f - c);
}

// The fade's length grows with the sweep's length and with the rate up to 48 kHz; above, the rate
// counts divided by RateBlockScale, so that the fade covers the same span of frequency as at 44.1
// and 48 kHz (the sweep being longer in the same ratio) and stays below the analysis axis.
int FadeSamples(const ExpSweepShape& shape, float rate, float frequency)
{
    const auto power = static_cast<float>(std::pow(frequency, kFadePower));
    const float designRate = rate / static_cast<float>(RateBlockScale(rate));
    return static_cast<int>(static_cast<float>(shape.sweepSamples) * kFadeScale * designRate / power);
}

}  // namespace

ExpSweepShape ExpSweepShapeFor(float rate, int count)
{
    ExpSweepShape shape;
    shape.halfRate = rate * 0.5f;
    shape.sweepSamples = count - 2 * kExpSweepSilence;
    const float ratio = shape.halfRate / kExpSweepStartHz;
    shape.logSpan = static_cast<float>(std::log(ratio));
    shape.growth = shape.logSpan / static_cast<float>(std::max(shape.sweepSamples, 1));
    shape.inverseSpanDb = static_cast<float>(AmplitudeToDb(2.0f) * shape.logSpan / std::log(2.0));
    return shape;
}

int ExpSweepFadeInSamples(const ExpSweepShape& shape, float rate)
{
    return FadeSamples(shape, rate, kExpSweepStartHz);
}

int ExpSweepFadeOutSamples(const ExpSweepShape& shape, float rate)
{
    return FadeSamples(shape, rate, shape.halfRate);
}

namespace {

// The sweep of count samples at rate into left.
void ComputeExpSweep(float* left, int count, float rate)
{
    const ExpSweepShape shape = ExpSweepShapeFor(rate, count);
    std::fill_n(left, std::max(count, 0), 0.0f);
    const int m = shape.sweepSamples;
    if (m > 0) {
        const double k = shape.growth;
        // 24 pi / (rate k): the phase that makes the instantaneous frequency 12 e^(k i) Hz.
        const double scale = 75.39822368615503 / rate / k;
        float* sweep = left + kExpSweepSilence;
        // In runs, through the vector exp and sin (within a few units in the last place of the
        // library's: the samples are the same but where the exact value lies within about 1e-9
        // of a float rounding boundary).
        constexpr int kRun = 512;
        double phase[kRun];
        double cosine[kRun];
        for (int first = 0; first < m; first += kRun) {
            const int run = std::min(kRun, m - first);
            for (int j = 0; j < run; ++j)
                phase[j] = k * (first + j);
            VecExp(phase, phase, static_cast<std::size_t>(run));
            for (int j = 0; j < run; ++j)
                phase[j] = scale * (phase[j] - 1.0);
            VecSinCos(phase, phase, cosine, static_cast<std::size_t>(run));
            for (int j = 0; j < run; ++j)
                sweep[first + j] = 0.5f * static_cast<float>(phase[j]);
        }
        const int fadeIn = std::min(ExpSweepFadeInSamples(shape, rate), m);
        for (int i = 0; i < fadeIn; ++i)
            sweep[i] *= FadeWeight(i, fadeIn);
        const int fadeOut = std::min(ExpSweepFadeOutSamples(shape, rate), m);
        for (int i = 0; i < fadeOut; ++i)
            sweep[m - 1 - i] *= FadeWeight(i, fadeOut);
    }
}

}  // namespace

void GenerateExpSweep(float* left, float* right, int count, float rate)
{
    static SignalMemo<float> last;
    if (last.Holds(count, rate)) {
        last.CopyTo(left);
    } else {
        ComputeExpSweep(left, count, rate);
        last.Keep(left, static_cast<std::size_t>(std::max(count, 0)), count, rate);
    }
    if (right != nullptr)
        std::copy_n(left, std::max(count, 0), right);
}
