#include "engine/signals/Multitone.h"

#include "core/CpuClones.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>

#include "core/Level.h"
#include "core/RuntimeRandom.h"
#include "core/SineLanes.h"
#include "core/WaveformData.h"
#include "engine/signals/SignalMemo.h"

ToneTable FrToneTable{};

namespace {

constexpr int kLeadIn = 5000;  // silent samples before the tones
constexpr int kFade = 100;

// Groups of the tone grid: the first entry of each and the level of its k-th tone.
constexpr int kGroupStart[] = {0, 3, 9, 17, 41, 87, kMultitoneGridTones};

float GridLevel(int group, int k)
{
    const double kd = k;
    switch (group) {
    case 0: return static_cast<float>(-46.0 + 2.0 * kd);
    case 1: return static_cast<float>(5.0 * std::sqrt(kd) - 38.0);
    case 2: return static_cast<float>(-26.0 + 0.25 * kd);
    case 3: return static_cast<float>(-24.0 - 0.25 * kd);
    case 4: return static_cast<float>(-29.0 - kd / 5.0);
    default: return static_cast<float>(-40.0 - kd * kd / 200.0);
    }
}

MultitoneGrid BuildGrid()
{
    MultitoneGrid grid;
    int i = 0;
    // Adds a step to x (or multiplies by it) while x stays below the limit, x rounded to float
    // after each step; the groups end on x itself, never on the scaled frequency.
    const auto run = [&](float& x, double step, bool multiply, float limit) {
        while (x < limit) {
            assert(i < kMultitoneGridTones);
            grid.x[static_cast<std::size_t>(i++)] = x;
            x = static_cast<float>(multiply ? x * step : x + step);
        }
    };
    float x = 4.0f;
    run(x, 5.4027389584, false, 20.0f);
    x = 20.0f;
    run(x, 5.1025867940, false, 50.0f);
    x = 50.0f;
    run(x, 1.1005579360, true, 100.0f);
    run(x, 1.1005579360, true, 1000.0f);
    run(x, 1.0505325752, true, 10000.0f);
    run(x, 1.0158149749, true, 20000.0f);
    assert(i == kMultitoneGridTones);
    grid.top = x;
    return grid;
}

// The tones of one pass: the rotation of CWaveformData::AddSine, here in double precision
// without restarts (the drift over a few million samples stays far below float resolution),
// for kSineLanes tones side by side.

// Sets lane j of the group to a tone as CWaveformData::AddSine starts it. Unused lanes stay
// silent (amplitude 0).
void StartTone(SineLanes& group, int j, float frequency, float levelDb, float phase, float rate)
{
    const double a = DbToAmplitude(levelDb);
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    double x = a;
    double y = 0.0;
    if (phase != 0.0f) {
        y = a * std::sin(static_cast<double>(phase));
        x = a * std::cos(static_cast<double>(phase));
    }
    // AddSine's first sample is already one step past the start phase.
    const double c = std::cos(w);
    const double s = std::sin(w);
    group.Set(j, x * c - y * s, y * c + x * s, c, s);
}

// The four values of lane 0, 1, 2 and 3 of four consecutive steps q[0..3]: t[j] holds lane j
// of step 0, 1, 2, 3 (a 4 x 4 transposition).
void LanesOverSteps(const SineLanes::FloatQuad (&q)[4], SineLanes::FloatQuad (&t)[4])
{
    const SineLanes::FloatQuad a = __builtin_shufflevector(q[0], q[1], 0, 4, 1, 5);
    const SineLanes::FloatQuad b = __builtin_shufflevector(q[0], q[1], 2, 6, 3, 7);
    const SineLanes::FloatQuad c = __builtin_shufflevector(q[2], q[3], 0, 4, 1, 5);
    const SineLanes::FloatQuad d = __builtin_shufflevector(q[2], q[3], 2, 6, 3, 7);
    t[0] = __builtin_shufflevector(a, c, 0, 1, 4, 5);
    t[1] = __builtin_shufflevector(a, c, 2, 3, 6, 7);
    t[2] = __builtin_shufflevector(b, d, 0, 1, 4, 5);
    t[3] = __builtin_shufflevector(b, d, 2, 3, 6, 7);
}

// Adds the group's tones to out[start .. start+n-1]. Each sample receives the tones' float
// values one after the other in tone order, as consecutive AddSine calls would add them; four
// samples at a time, each vector addition adding the same tone to four samples. Built also for
// AVX2, chosen at run time (the same operations, so the same values).
QUON_CPU_CLONES void AddToneGroup(SineLanes g, float* out, int start, int n)
{
    const int end = start + n;
    int k = start;
    for (; k + 4 <= end; k += 4) {
        SineLanes::FloatQuad low[4];
        SineLanes::FloatQuad high[4];
        for (int t = 0; t < 4; ++t)
            g.Step(low[t], high[t]);
        SineLanes::FloatQuad lanes[4];
        SineLanes::FloatQuad acc;
        __builtin_memcpy(&acc, out + k, sizeof acc);
        LanesOverSteps(low, lanes);
        for (const SineLanes::FloatQuad& lane : lanes)
            acc += lane;
        LanesOverSteps(high, lanes);
        for (const SineLanes::FloatQuad& lane : lanes)
            acc += lane;
        __builtin_memcpy(out + k, &acc, sizeof acc);
    }
    for (; k < end; ++k) {
        SineLanes::FloatQuad low;
        SineLanes::FloatQuad high;
        g.Step(low, high);
        float acc = out[k];
        for (int j = 0; j < 4; ++j)
            acc += low[j];
        for (int j = 0; j < 4; ++j)
            acc += high[j];
        out[k] = acc;
    }
}

}  // namespace

const MultitoneGrid& MultitoneGridValues()
{
    static const MultitoneGrid grid = BuildGrid();
    return grid;
}

ToneTable MakeFrToneTable(float sampleRate)
{
    const MultitoneGrid& grid = MultitoneGridValues();
    const float a = sampleRate / 44100.0f;
    ToneTable table{};
    for (int group = 0; group + 1 < static_cast<int>(std::size(kGroupStart)); ++group) {
        for (int e = kGroupStart[group]; e < kGroupStart[group + 1]; ++e) {
            const auto idx = static_cast<std::size_t>(e);
            table[idx] = {a * grid.x[idx], GridLevel(group, e - kGroupStart[group])};
        }
    }
    // The last tones fill the space up to half the rate in equal steps.
    const float w = a * grid.top;
    const float step = (sampleRate / 2.0f - w) / 7.0f;
    float f = w;
    for (int e = kMultitoneGridTones; e < kMultitoneToneCount; ++e) {
        table[static_cast<std::size_t>(e)] = {f, -50.0f - (f - w) * 10.0f / 20000.0f};
        f += step;
    }
    return table;
}

void ResetFrToneTable()
{
    FrToneTable = ToneTable{};
}

void GenerateFrMultitone(CWaveformData& signal)
{
    const int count = static_cast<int>(signal.count);
    assert(count > kLeadIn + kFade);
    FrToneTable = MakeFrToneTable(signal.sampleRate);
    signal.SelectChannel(2);
    RuntimeSrand(1);
    float phases[kMultitoneToneCount];
    for (float& phase : phases)
        phase = static_cast<float>(RuntimeRand() / 32767.0 * 2.0 * std::numbers::pi);
    // The tones depend only on the length and the rate (the phases restart from seed 1).
    static SignalMemo<float> last;
    if (last.Holds(count, signal.sampleRate)) {
        last.CopyTo(signal.left);
    } else {
        signal.Zero(0, count);
        for (int first = 0; first < kMultitoneToneCount; first += kSineLanes) {
            SineLanes group;
            for (int j = 0; j < kSineLanes && first + j < kMultitoneToneCount; ++j) {
                const ToneEntry& tone = FrToneTable[static_cast<std::size_t>(first + j)];
                StartTone(group, j, tone.frequency, tone.level - 3.0f,
                          phases[first + j], signal.sampleRate);
            }
            AddToneGroup(group, signal.left, kLeadIn, count - kLeadIn);
        }
        signal.FadeIn(kLeadIn, kFade);
        signal.FadeOut(count - kFade, kFade);
        last.Keep(signal.left, static_cast<std::size_t>(count), count, signal.sampleRate);
    }
    // Both channels carry the same tones.
    signal.CopyLeftToRight();
}
