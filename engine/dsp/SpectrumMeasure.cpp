#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/CpuClones.h"
#include "core/Level.h"
#include "engine/dsp/FFT.h"

const WeightingPoint WeightingBreakpoints[kWeightingPointCount] = {
    {-2.0f, -80.0f},    {-1.0f, -80.0f},    {0.0f, -80.0f},     {20.0f, -50.0f},
    {30.0f, -40.0f},    {50.0f, -30.0f},    {90.0f, -20.0f},    {200.0f, -10.0f},
    {400.0f, -4.5f},    {850.0f, 0.0f},     {2000.0f, 2.3f},    {2500.0f, 2.5f},
    {7000.0f, 0.0f},    {20000.0f, -9.0f},  {200000.0f, -80.0f}, {201000.0f, -80.0f},
    {202000.0f, -80.0f},
};

namespace {

// Bin index n * f / sampleRate (+ extra) in float, truncated toward zero and kept within
// [0, limit] so that no band reaches outside the spectrum.
int BandBin(int n, float f, float sampleRate, float extra, int limit)
{
    const float bin = n * f / sampleRate + extra;
    if (!(bin > 0.0f))
        return 0;
    return bin >= static_cast<float>(limit) ? limit : static_cast<int>(bin);
}

double SumOfSquares(const float* spectrum, int lo, int hi)
{
    double sum = 0.0;
    for (int k = lo; k < hi; ++k)
        sum += static_cast<double>(spectrum[k]) * spectrum[k];
    return sum;
}

struct Peak {
    float level;
    float frequency;
};

// The probes of SearchPeak are evaluated in runs of this many, in steps that each run as one
// loop over the run: their frequencies (each the previous times 1 + step, in float, as one
// chain), their bins and the four spectrum values around each, the cubic of
// FFT::ValueAtFrequency (the same float operations in the same order, so the same values,
// but vectorised), and last the running maximum.
constexpr int kProbeRun = 256;

struct ProbeRun {
    float f[kProbeRun];
    float x[kProbeRun];
    int c[kProbeRun];
    float s[4][kProbeRun];   // spectrum[c - 1 .. c + 2]
    float edge[kProbeRun];   // the value where the cubic is not used
    bool useEdge[kProbeRun];
    float value[kProbeRun];
};

// The values of probes f[0..m-1] of an n-point spectrum at sampleRate, as ValueAtFrequency.
// Built also for AVX2, chosen at run time (the same operations, so the same values).
QUON_CPU_CLONES void EvaluateProbes(ProbeRun& run, int m, const float* spectrum, int n, float sampleRate)
{
    const float binWidth = sampleRate / static_cast<float>(n);
    for (int i = 0; i < m; ++i)
        run.x[i] = run.f[i] / binWidth;
    for (int i = 0; i < m; ++i) {
        const float x = run.x[i];
        const bool beyond = !(x < static_cast<float>(n / 2 + 1));
        const int c = !beyond && x > 0.0f ? static_cast<int>(x) : 0;
        const bool atEdge = beyond || c <= 1 || c == n / 2 - 1 || c == n / 2;
        run.useEdge[i] = atEdge;
        run.edge[i] = beyond ? -1000.0f : atEdge ? spectrum[c] : 0.0f;
        run.c[i] = atEdge ? 2 : c;
        for (int j = 0; j < 4; ++j)
            run.s[j][i] = atEdge ? 0.0f : spectrum[c - 1 + j];
    }
    for (int i = 0; i < m; ++i) {
        const float x = run.x[i];
        const int c = run.c[i];
        const float a = x - static_cast<float>(c - 1);
        const float e = x - static_cast<float>(c);
        const float b = x - static_cast<float>(c + 1);
        const float d = x - static_cast<float>(c + 2);
        run.value[i] = a * b * d * run.s[1][i] / 2 - e * b * d * run.s[0][i] / 6 -
                       a * e * d * run.s[2][i] / 2 + a * e * b * run.s[3][i] / 6;
    }
    for (int i = 0; i < m; ++i) {
        if (run.useEdge[i])
            run.value[i] = run.edge[i];
    }
}

Peak SearchPeak(const float* spectrum, float f, float relWidth, float step)
{
    assert(relWidth >= 0.0f && relWidth < 1.0f && 1.0f + step > 1.0f);
    Peak best{SharedFft.ValueAtFrequency(spectrum, f), f};
    const float end = f * (1.0f + relWidth);
    const float factor = 1.0f + step;
    ProbeRun run;
    float g = f * (1.0f - relWidth);
    while (g < end) {
        int m = 0;
        for (; m < kProbeRun && g < end; ++m) {
            run.f[m] = g;
            g = g * factor;
        }
        EvaluateProbes(run, m, spectrum, SharedFft.size, SharedFft.sampleRate);
        for (int i = 0; i < m; ++i) {
            if (run.value[i] > best.level)
                best = {run.value[i], run.f[i]};
        }
    }
    return best;
}

// Lagrange cubic through breakpoints j-1..j+2 at f, in dB.
double WeightingCubic(int j, double f)
{
    double level = 0.0;
    for (int m = j - 1; m <= j + 2; ++m) {
        double term = WeightingBreakpoints[m].db;
        for (int l = j - 1; l <= j + 2; ++l) {
            if (l != m)
                term *= (f - WeightingBreakpoints[l].hz) /
                        (static_cast<double>(WeightingBreakpoints[m].hz) - WeightingBreakpoints[l].hz);
        }
        level += term;
    }
    return level;
}

float WeightingLevel(float f)
{
    int j = 0;
    while (j + 1 < kWeightingPointCount && WeightingBreakpoints[j + 1].hz <= f)
        ++j;
    // The cubic needs a breakpoint on each side; at 201 kHz and above (sample rates beyond
    // those supported) the table's last level holds.
    if (j > kWeightingPointCount - 3)
        return WeightingBreakpoints[kWeightingPointCount - 1].db;
    return static_cast<float>(WeightingCubic(j, f));
}

}  // namespace

float BandPower(const float* spectrum, int n, float fLo, float fHi, float sampleRate)
{
    const int nyquist = n / 2;
    int lo = BandBin(n, fLo, sampleRate, 0.0f, nyquist + 1);
    const int hi = BandBin(n, fHi, sampleRate, 1.0f, nyquist + 1);
    double sum = 0.0;
    if (lo == 0) {
        sum = 2.0 * spectrum[0] * spectrum[0];  // DC counts twice
        lo = 1;
    }
    sum += SumOfSquares(spectrum, lo, hi);
    if (hi == nyquist + 1)
        sum += static_cast<double>(spectrum[nyquist]) * spectrum[nyquist];  // so does Nyquist
    return static_cast<float>(sum / 2.0);
}

float BandLevelDb(const float* spectrum, int n, float fLo, float fHi, float sampleRate)
{
    const int lo = BandBin(n, fLo, sampleRate, 0.0f, n / 2 + 1);
    const int hi = BandBin(n, fHi, sampleRate, 1.0f, n / 2 + 1);
    return AmplitudeToDb(static_cast<float>(std::sqrt(SumOfSquares(spectrum, lo, hi))));
}

float FFT::ValueAtFrequency(const float* spectrum, float f) const
{
    assert(f >= 0.0f);
    const int n = size;
    const float binWidth = sampleRate / static_cast<float>(n);
    const float x = f / binWidth;
    if (!(x < static_cast<float>(n / 2 + 1)))
        return -1000.0f;
    const int c = x > 0.0f ? static_cast<int>(x) : 0;
    if (c <= 1 || c == n / 2 - 1 || c == n / 2)
        return spectrum[c];
    const float a = x - static_cast<float>(c - 1);
    const float e = x - static_cast<float>(c);
    const float b = x - static_cast<float>(c + 1);
    const float d = x - static_cast<float>(c + 2);
    return a * b * d * spectrum[c] / 2 - e * b * d * spectrum[c - 1] / 6 -
           a * e * d * spectrum[c + 1] / 2 + a * e * b * spectrum[c + 2] / 6;
}

float FindPeakLevel(const float* spectrum, float f, float relWidth, float step)
{
    return SearchPeak(spectrum, f, relWidth, step).level;
}

float FindPeakFrequency(const float* spectrum, float f, float relWidth, float step)
{
    return SearchPeak(spectrum, f, relWidth, step).frequency;
}

void FFT::BuildWeightingCurve(FftComplex* out, int n) const
{
    const float binWidth = sampleRate / static_cast<float>(n);
    for (int i = 0; i <= n / 2; ++i) {
        const float f = static_cast<float>(i) * binWidth;
        out[i] = {DbToAmplitude(WeightingLevel(f)), 0.0};
    }
}
