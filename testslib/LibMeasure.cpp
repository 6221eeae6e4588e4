/*
 * Reads figures out of an amplitude spectrum whose bins run from 0 to N/2: the power in a band,
 * the interpolated value at a frequency and the strongest point near an expected one. The peak
 * searches probe through DspSpectrumAt, so they can find maxima between bins. Weighting gains come
 * from interpolating a breakpoint table in dB and converting each bin's level to a linear factor.
 * Nothing is kept between calls, so the size and rate passed in must match the spectrum.
 */
#include "testslib/LibMeasure.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "testslib/LibLevel.h"

namespace testslib {

namespace {

struct Breakpoint {
    float frequency;
    float level;
};

constexpr std::array<Breakpoint, 17> kWeightingBreakpoints{{
    {-2.0f, -80.0f}, {-1.0f, -80.0f}, {0.0f, -80.0f}, {20.0f, -50.0f}, {30.0f, -40.0f},
    {50.0f, -30.0f}, {90.0f, -20.0f}, {200.0f, -10.0f}, {400.0f, -4.5f}, {850.0f, 0.0f},
    {2000.0f, 2.3f}, {2500.0f, 2.5f}, {7000.0f, 0.0f}, {20000.0f, -9.0f},
    {200000.0f, -80.0f}, {201000.0f, -80.0f}, {202000.0f, -80.0f},
}};

// A bin index from a bin position, limited to [0, limit] before the conversion (NaN gives 0).
int ClampedBin(double position, int limit)
{
    if (!(position > 0.0))
        return 0;
    if (position >= limit)
        return limit;
    return static_cast<int>(position);
}

template <bool ReturnFrequency>
float PeakSearch(const LibSpectrum& spec, const float* spectrum, float f, float relWidth,
                 float step)
{
    float best = DspSpectrumAt(spec, spectrum, f);
    float bestFrequency = f;
    const float end = f * (1.0f + relWidth);
    const float factor = 1.0f + step;
    for (float g = f * (1.0f - relWidth); g < end; g *= factor) {
        const float v = DspSpectrumAt(spec, spectrum, g);
        if (v > best) {
            best = v;
            bestFrequency = g;
        }
        // Stops after one probe when g cannot grow: a step too small to change 1.0f, or a
        // frequency of zero or below.
        if (!(factor > 1.0f) || !(g > 0.0f))
            break;
    }
    return ReturnFrequency ? bestFrequency : best;
}

}  // namespace

float DspBandPower(const float* spectrum, int n, float fLo, float fHi, float sampleRate)
{
    const int half = n / 2;
    int lo = ClampedBin(static_cast<double>(n) * fLo / sampleRate, half + 1);
    // The added 1 makes hi an exclusive bound that still covers the bin holding fHi. With n 65536
    // at 48000 Hz, 20 Hz to 20000 Hz gives lo 27 and hi 27307, so bins 27 to 27306 are summed.
    const int hi = ClampedBin(static_cast<double>(n) * fHi / sampleRate + 1.0, half + 1);
    double sum = 0.0;
    if (lo == 0) {
        sum = 2.0 * spectrum[0] * spectrum[0];
        lo = 1;
    }
    for (int k = lo; k < hi; ++k)
        sum += static_cast<double>(spectrum[k]) * spectrum[k];
    if (hi == half + 1)
        sum += static_cast<double>(spectrum[half]) * spectrum[half];
    return static_cast<float>(sum / 2.0);
}

float DspSpectrumAt(const LibSpectrum& spec, const float* spectrum, float f)
{
    const int half = spec.N / 2;
    const long double binWidth = spec.sampleRate / static_cast<long double>(spec.N);
    const long double x = static_cast<long double>(f) / binWidth;
    if (!(x >= 0.0L) || x < 1.0L)
        return spectrum[0];
    if (x >= half + 1.0L)
        return spectrum[half];
    const int c = static_cast<int>(x);
    // The cubic reads bins c - 1 to c + 2, so c = half - 1 would run one past the last bin.
    if (c <= 1 || c >= half - 1)
        return spectrum[c];
    const long double a = x - (c - 1);
    const long double e = x - c;
    const long double b = x - (c + 1);
    const long double d = x - (c + 2);
    // The weights are products of the distances to the four bins. Exactly on bin c, e is 0 and a *
    // b * d is 2, so the result is spectrum[c].
    const long double v = a * b * d * spectrum[c] / 2 - e * b * d * spectrum[c - 1] / 6 -
                          a * e * d * spectrum[c + 1] / 2 + a * e * b * spectrum[c + 2] / 6;
    return static_cast<float>(v);
}

float DspFindPeakLevel(const LibSpectrum& spec, const float* spectrum, float f, float relWidth,
                       float step)
{
    return PeakSearch<false>(spec, spectrum, f, relWidth, step);
}

float DspFindPeakFrequency(const LibSpectrum& spec, const float* spectrum, float f,
                           float relWidth, float step)
{
    return PeakSearch<true>(spec, spectrum, f, relWidth, step);
}

float DspWeightingCurve(float f)
{
    // The last breakpoint at or below f, kept where the cubic's four points exist.
    int j = 0;
    for (int i = 0; i < static_cast<int>(kWeightingBreakpoints.size()); ++i) {
        if (kWeightingBreakpoints[static_cast<std::size_t>(i)].frequency <= f)
            j = i;
    }
    // Limits j to 1..14 so that j - 1 to j + 2 stay within the 17 entries. 1000 Hz gives j = 9 and
    // uses the points at 400, 850, 2000 and 2500 Hz.
    j = std::clamp(j, 1, static_cast<int>(kWeightingBreakpoints.size()) - 3);
    double level = 0.0;
    for (int m = j - 1; m <= j + 2; ++m) {
        double term = kWeightingBreakpoints[static_cast<std::size_t>(m)].level;
        const double xm = kWeightingBreakpoints[static_cast<std::size_t>(m)].frequency;
        for (int o = j - 1; o <= j + 2; ++o) {
            if (o == m)
                continue;
            const double xo = kWeightingBreakpoints[static_cast<std::size_t>(o)].frequency;
            term *= (f - xo) / (xm - xo);
        }
        level += term;
    }
    return static_cast<float>(level);
}

void DspWeightingGains(const LibSpectrum& spec, Complex* out, int n)
{
    const float binWidth = spec.sampleRate / static_cast<float>(n);
    for (int i = 0; i <= n / 2; ++i)
        out[i] = {DbToAmplitude(DspWeightingCurve(binWidth * static_cast<float>(i))), 0.0};
}

}  // namespace testslib
