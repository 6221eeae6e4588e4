#include "core/WaveformData.h"

#include "core/CpuClones.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>

#include "core/Level.h"
#include "core/RandomTable.h"
#include "core/SineLanes.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/VectorMath.h"
#include "platform/dsp/VectorOps.h"

namespace {
// Each buffer has room for this many times count samples.
constexpr std::size_t kRoom = 4;

std::size_t Sz(int n) { return static_cast<std::size_t>(n); }
} // namespace

CWaveformData::CWaveformData(int n)
{
    assert(n >= 0);
    count = static_cast<std::uint32_t>(n);
    RefillRandomTable(kRandomTableSize);
    left = AlignedAlloc<float>(kRoom * count);
    right = AlignedAlloc<float>(kRoom * count);
    scratch = AlignedAlloc<float>(kRoom * count);
    SelectChannel(0);
}

CWaveformData::CWaveformData(SamplesOnly, const CWaveformData& source)
{
    count = source.count;
    sampleRate = source.sampleRate;
    left = AlignedAlloc<float>(std::max<std::size_t>(count, 1));
    right = AlignedAlloc<float>(std::max<std::size_t>(count, 1));
    std::copy_n(source.left, count, left);
    std::copy_n(source.right, count, right);
    SelectChannel(0);
}

CWaveformData* CWaveformData::SamplesCopyOf(const CWaveformData& source)
{
    return new CWaveformData(SamplesOnly{}, source);
}

CWaveformData::~CWaveformData()
{
    AlignedFree(left);
    AlignedFree(right);
    AlignedFree(scratch);
}

void CWaveformData::SelectChannel(int mode)
{
    selectionMode = mode;
    selected = mode != 0 ? right : left;
}

void CWaveformData::Zero(int start, int n)
{
    assert(start >= 0 && n >= 0 && Sz(start) + Sz(n) <= kRoom * count);
    VecZero(left + start, Sz(n));
    VecZero(right + start, Sz(n));
}

void CWaveformData::CopyLeftToRight()
{
    if (left != nullptr && right != nullptr)
        VecCopy(left, right, count);
}

void CWaveformData::FadeIn(int start, int n)
{
    assert(start >= 0 && n >= 0 && Sz(start) + Sz(n) <= kRoom * count);
    for (int i = 0; i < n; ++i) {
        const float g = static_cast<float>(i) / static_cast<float>(n);
        left[start + i] *= g;
        right[start + i] *= g;
    }
}

void CWaveformData::FadeOut(int start, int n)
{
    assert(start >= 0 && n >= 0 && Sz(start) + Sz(n) <= kRoom * count);
    for (int i = 0; i < n; ++i) {
        const float g = 1.0f - static_cast<float>(i) / static_cast<float>(n);
        left[start + i] *= g;
        right[start + i] *= g;
    }
}

void CWaveformData::GainRamp(int start, int n, float dbFrom, float dbTo)
{
    assert(start >= 0 && n >= 0 && Sz(start) + Sz(n) <= kRoom * count);
    // Each gain is DbToAmplitude of the level rounded to float, taken in runs: the exponents
    // first (a loop the compiler vectorises), then the powers in vector registers (within a
    // few units in the last place of exp in double, so the float gains are DbToAmplitude's but
    // where its double lies that close to a float rounding boundary).
    constexpr int kRun = 512;
    double exponent[kRun];
    double power[kRun];
    for (int first = 0; first < n; first += kRun) {
        const int m = std::min(kRun, n - first);
        for (int j = 0; j < m; ++j) {
            const int i = first + j;
            const double db = (static_cast<double>(n - i) * dbFrom + static_cast<double>(i) * dbTo) / n;
            exponent[j] = static_cast<double>(static_cast<float>(db) * kNepersPerDb);
        }
        float* l = left + start + first;
        float* r = right + start + first;
        VecExp(exponent, power, static_cast<std::size_t>(m));
        for (int j = 0; j < m; ++j) {
            const auto g = static_cast<float>(power[j]);
            l[j] *= g;
            r[j] *= g;
        }
    }
}

void CWaveformData::RemoveDC(int start, int n)
{
    for (int mode : {0, 1}) {
        SelectChannel(mode);
        VecAddC(selected, -Mean(start, n), count);
    }
}

namespace {
// AddSine restarts its rotation from values computed directly every kSineSpan samples.
constexpr int kSineSpan = 1024;
static_assert(kSineSpan % kSineLanes == 0);

// Adds the lanes' values to out[0..m-1] (and to both[0..m-1] unless null): lane j gives samples
// j, j + L, j + 2L, ... Built also for AVX2, chosen at run time: the same operations, so the
// same values, on wider registers.
QUON_CPU_CLONES void AddSineSpan(SineLanes lanes, float* out, float* both, int m)
{
    SineLanes::FloatQuad low;
    SineLanes::FloatQuad high;
    int i = 0;
    for (; i + kSineLanes <= m; i += kSineLanes) {
        lanes.Step(low, high);
        AddFloatQuad(out + i, low);
        AddFloatQuad(out + i + 4, high);
        if (both != nullptr) {
            AddFloatQuad(both + i, low);
            AddFloatQuad(both + i + 4, high);
        }
    }
    if (i < m) {
        lanes.Step(low, high);
        for (int j = 0; i + j < m; ++j) {
            const float v = j < 4 ? low[j] : high[j - 4];
            out[i + j] += v;
            if (both != nullptr)
                both[i + j] += v;
        }
    }
}
} // namespace

void CWaveformData::AddSine(int start, int n, float frequency, float levelDb, float phase)
{
    assert(start >= 0 && n >= 0 && Sz(start) + Sz(n) <= kRoom * count);
    // Sample start+k is A sin(phase + (k+1) w). At the start of every span of kSineSpan samples
    // that value and its cosine partner are computed directly in extended precision, and the
    // next lanes follow by single extended-precision steps of w. Each lane then turns by
    // kSineLanes * w in double precision: a step adds at most about 4 * 2^-53 A of error, so
    // over the kSineSpan / kSineLanes = 128 steps of a span every sample stays within 1e-13 A
    // of the exact value, however long the signal: far below float resolution, so the samples
    // are the exact values rounded to float except where an exact value lies within that
    // distance of a rounding boundary.
    using Real = long double;
    const Real a = DbToAmplitude(levelDb);
    const Real w = 2 * std::acos(Real(-1)) * Real(frequency) / Real(sampleRate);
    const Real c1 = std::cos(w);
    const Real s1 = std::sin(w);
    const auto c = static_cast<double>(std::cos(kSineLanes * w));
    const auto s = static_cast<double>(std::sin(kSineLanes * w));
    const bool both = selectionMode == 2;
    float* out = both ? left : selected;
    for (int k = 0; k < n; k += kSineSpan) {
        const Real angle = Real(phase) + Real(k + 1) * w;
        Real ly = a * std::sin(angle);
        Real lx = a * std::cos(angle);
        SineLanes lanes;
        for (int j = 0; j < kSineLanes; ++j) {
            lanes.Set(j, static_cast<double>(lx), static_cast<double>(ly), c, s);
            const Real yNext = ly * c1 + lx * s1;
            lx = lx * c1 - ly * s1;
            ly = yNext;
        }
        AddSineSpan(lanes, out + start + k, both ? right + start + k : nullptr,
                    std::min(kSineSpan, n - k));
    }
}

namespace {
// Noise and dither draw the random table in runs of this many values at a time (on the stack).
constexpr int kDrawRun = 2048;
} // namespace

void CWaveformData::AddNoise(int start, int n, float levelDb)
{
    assert(start >= 0 && n >= 0 && Sz(start) + Sz(n) <= kRoom * count);
    const float a = DbToAmplitude(levelDb);
    auto value = [a](float r) { return a * ((r - 16383.5f) / 32767.0f * 2.0f); };
    SetRandomReadPosition(1);
    // One draw per sample, left then right for each sample in mode 2.
    const bool both = selectionMode == 2;
    float* out = both ? left : selected;
    const int perSample = both ? 2 : 1;
    float r[kDrawRun];
    for (int k = start; k < start + n;) {
        const int m = std::min(start + n - k, kDrawRun / perSample);
        DrawRandoms(r, m * perSample);
        for (int i = 0; i < m; ++i, ++k) {
            out[k] += value(r[perSample * i]);
            if (both)
                right[k] += value(r[perSample * i + 1]);
        }
    }
}

namespace {
// Adds e (r[0] - r[1]), e (r[2] - r[3]), ... to out[0..m-1]; with a second channel, four draws a
// sample: the first pair to out, the second to second.
void AddDitherRun(const float* __restrict r, float e, float* __restrict out,
                  float* __restrict second, std::size_t m)
{
    if (second != nullptr) {
        for (std::size_t i = 0; i < m; ++i) {
            out[i] += e * (r[4 * i] - r[4 * i + 1]);
            second[i] += e * (r[4 * i + 2] - r[4 * i + 3]);
        }
    } else {
        for (std::size_t i = 0; i < m; ++i)
            out[i] += e * (r[2 * i] - r[2 * i + 1]);
    }
}
} // namespace

void CWaveformData::AddDither(int bits)
{
    const float e = std::ldexp(1.0f, -(bits - 1)) / 32767.0f;
    SetRandomReadPosition(1);
    // Two draws per value (their difference is triangular), left then right in mode 2.
    const bool both = selectionMode == 2;
    float* out = both ? left : selected;
    const int perSample = both ? 4 : 2;
    float r[kDrawRun];
    for (std::size_t k = 0; k < count;) {
        const std::size_t m = std::min<std::size_t>(count - k, static_cast<std::size_t>(kDrawRun / perSample));
        DrawRandoms(r, static_cast<int>(m) * perSample);
        AddDitherRun(r, e, out + k, both ? right + k : nullptr, m);
        k += m;
    }
}

namespace {
// n cut so that the range ends at the end of the signal; 0 when start lies at or after it.
int ClipToSignal(int start, int n, std::uint32_t count)
{
    assert(start >= 0);
    const std::int64_t rest = std::int64_t{count} - start;
    return static_cast<int>(std::max<std::int64_t>(0, std::min<std::int64_t>(n, rest)));
}
} // namespace

float CWaveformData::Mean(int start, int n) const
{
    n = ClipToSignal(start, n, count);
    if (n == 0)
        return 0.0f;
    return static_cast<float>(VecMean(selected + start, Sz(n)));
}

float CWaveformData::RmsDb(int start, int n) const
{
    n = ClipToSignal(start, n, count);
    if (n == 0)
        return -400.0f;
    VecSquare(selected + start, scratch, Sz(n));
    const double sum = VecSum(scratch, Sz(n));
    return AmplitudeToDb(static_cast<float>(std::sqrt(sum / n)));
}

float CWaveformData::PeakDb(int start, int n) const
{
    n = ClipToSignal(start, n, count);
    float peak = 0.0f;
    if (n > 0) {
        peak = VecMaxAbs(selected + start, Sz(n));
        if (selectionMode == 2)
            peak = std::max(peak, VecMaxAbs(left + start, Sz(n)));
    }
    return AmplitudeToDb(peak);
}

int CWaveformData::FindPeaks()
{
    // The left channel needs a margin of 0.001 over the running peak, the right does not.
    float peakLeft = 0.0f;
    float peakRight = 0.0f;
    for (std::uint32_t i = 0; i < count; ++i) {
        const float l = std::fabs(left[i]);
        if (l - peakLeft > 0.001f) {
            peakLeft = l;
            peakIndexLeft = static_cast<std::int32_t>(i);
        }
        const float r = std::fabs(right[i]);
        if (r > peakRight) {
            peakRight = r;
            peakIndexRight = static_cast<std::int32_t>(i);
        }
    }
    return 0;
}

int CWaveformData::FindSignalStart(int start, int n, int thresholdDb, int window) const
{
    if (start < 0 || static_cast<std::uint32_t>(start) >= count)
        return -1;
    n = ClipToSignal(start, n, count);
    if (n <= 0 || n < window)
        return -1;
    const int limit = n - window;
    const int step = std::max(1, window / 10);
    for (int k = 0; k < limit; k += step) {
        if (RmsDb(start + k, window) > static_cast<float>(thresholdDb))
            return start + k;
    }
    return -1;
}

int CWaveformData::FindLevelBelow(int start, int n, float thresholdDb, int window) const
{
    assert(start >= 0);
    const std::int64_t total = count;
    std::int64_t p = std::min<std::int64_t>(start, total);
    std::int64_t end = std::int64_t{start} + n - window;
    if (end > total)
        end = total - window;
    // A window of 0 would never advance.
    const std::int64_t advance = std::max(window, 1);
    for (; p < end; p += advance) {
        const std::int64_t length = std::min<std::int64_t>(window, end - p);
        if (RmsDb(static_cast<int>(p), static_cast<int>(length)) < thresholdDb)
            return static_cast<int>(p);
    }
    return -1;
}
