// Swept-sine frequency response and THD: an exponential sweep from 16 Hz to 22000 Hz on the
// left channel, measured in blocks centred where the sweep passes each of 600 frequencies.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "testslib/LibCurve.h"
#include "testslib/LibLevel.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr int kSweepEndIndex = 1375; // the sweep ends at 16 x 1375 = 22000 Hz at every rate
constexpr float kSweepStart = 16.0f;
constexpr float kSweepTop = 22000.0f;
// Up to this rate the blocks start at 16384 points; above it they grow with the rate so that
// each spans the same time (and share of the sweep) as at this rate. Blocks of 16384 points
// at twice the rate resolve 20 Hz too coarsely: at 96000 Hz a square-law chain's THD read
// 2.8 dB off there, at 192000 Hz an exact loop's response up to 0.26 dB.
constexpr float kBlockScaleRate = 48000.0f;
// The shortest sweep, in largest blocks. A faster one rises by more than 1375^(1/12), 0.87 of
// an octave, over its first blocks, which then hold the second harmonic of their own start
// inside the fundamental's band: at 11.5 blocks and less a square-law chain's THD read up to
// 1.9 dB off at 20 to 35 Hz (at 12 and more, within 0.2 dB).
constexpr int kShortestSweepInBlocks = 12;

// Sweep level in dB at f.
long double SweepLevelCurve(long double f)
{
    if (f > 1000.0L)
        return -6.0L - 4.0L * std::log(f / 1000.0L);
    if (f > 100.0L)
        return -3.0L - 3.0L * std::log(f / 100.0L) / std::log(10.0L);
    return -3.0L;
}

// axis[j] = 20 x 1000^(t_j / 600), t_j on a circle through (0, 0) and (600, 600): 20 Hz up to
// about 19961.5 Hz at j = 599, whatever the rate.
void BuildAxis(float* axis)
{
    const auto lnRange = static_cast<float>(std::log(1000.0));
    for (int j = 0; j < kSweptPoints; ++j) {
        const double d = j - 720;
        const auto t = static_cast<float>(std::sqrt(532800.0 - d * d) - 120.0);
        axis[j] = static_cast<float>(20.0 * std::exp(static_cast<double>(lnRange) * t / 600.0));
    }
}

struct PointFigures {
    float response; // dB relative to the sweep level
    float thd;      // dB relative to the fundamental, not below -150
};

double SumOfSquares(const float* spectrum, int from, int to)
{
    double sum = 0.0;
    for (int k = from; k <= to; ++k)
        sum += static_cast<double>(spectrum[k]) * spectrum[k];
    return sum;
}

// One block's spectrum (N/2+1 bins) read at the axis frequency f.
PointFigures ReadBlock(const float* spectrum, int n, float rate, float f, float sweepRate,
                       int thdMethod)
{
    const int half = n / 2;
    int b = 0;
    float best = -1000.0f;
    const double upper = 1.1 * f * n / rate + 1.0;
    const auto first = static_cast<int>(std::clamp(0.9 * f * n / rate, 0.0, double(half)));
    for (int k = first; k <= upper && k < half; ++k) {
        if (spectrum[k] > best) {
            best = spectrum[k];
            b = k;
        }
    }
    const float fp = static_cast<float>(b) * rate / static_cast<float>(n);

    // The band the sweep covers during the block around the sample where it passes fp.
    const auto position = static_cast<float>(std::log(fp / kSweepStart)) / sweepRate;
    const auto fLo = kSweepStart * static_cast<float>(std::exp(static_cast<float>(
                         sweepRate * (position + 0.5f - static_cast<float>(half)))));
    const auto fHi = kSweepStart * static_cast<float>(std::exp(static_cast<float>(
                         sweepRate * (position + 0.5f + static_cast<float>(half)))));
    auto binOf = [n, rate](double freq) {
        const double bin = n * freq / rate;
        return static_cast<int>(std::clamp(bin, -1e9, 1e9));
    };
    int kLo = binOf(fLo);
    int kHi = binOf(fHi);
    if (kHi - kLo < 9) {
        kHi += 4;
        kLo -= 4;
    }
    const int width = kHi - kLo;
    kLo = std::max(kLo, 0);
    kHi = std::min(kHi, half);

    const double p = thdMethod == 0 ? SumOfSquares(spectrum, kLo, kHi)
                                    : SumOfSquares(spectrum, 2, half);
    double h = 0.0;
    if (thdMethod == 0) {
        const auto bounded = [kHi, half](double bin) {
            return std::clamp(std::max(static_cast<int>(std::clamp(bin, -1e9, 1e9)), kHi), 0,
                              half);
        };
        const double c2 = 2.0 * fp * n / rate;
        const double c3 = 3.0 * fp * n / rate;
        // Where the sweep moves far within a block (low frequencies, short sweeps) the two
        // bands overlap; a bin in both is counted once, or a second harmonic would read 3 dB
        // high.
        const int secondEnd = bounded(c2 + 0.75 * width);
        h = SumOfSquares(spectrum, bounded(c2 - 0.75 * width), secondEnd) +
            SumOfSquares(spectrum, std::max(bounded(c3 - width), secondEnd + 1),
                         bounded(c3 + width));
    } else {
        h = SumOfSquares(spectrum, 5, kLo - 1) + SumOfSquares(spectrum, kHi + 1, half);
    }
    const float fundamentalDb = AmplitudeToDb(static_cast<float>(std::sqrt(p)));
    const float response = fundamentalDb - static_cast<float>(SweepLevelCurve(fp));
    const float thd = AmplitudeToDb(static_cast<float>(std::sqrt(h))) - fundamentalDb;
    return {response, std::max(thd, -150.0f)};
}

// Weighted mean over the neighbours within a frequency ratio of 1.15 (full weight below 1.05).
void Smooth(const float* axis, float* curve)
{
    const std::vector<float> copy(curve, curve + kSweptPoints);
    for (int j = 0; j < kSweptPoints; ++j) {
        double sum = 0.0;
        double weights = 0.0;
        for (int m = std::max(0, j - 100); m < std::min(kSweptPoints, j + 100); ++m) {
            double r = static_cast<double>(axis[m]) / axis[j];
            if (r < 1.0)
                r = 1.0 / r;
            if (r > 1.15)
                continue;
            const double w = r < 1.05 ? 1.0 : std::exp(-std::pow((r - 1.05) / 0.05, 2.0));
            sum += w * copy[static_cast<std::size_t>(m)];
            weights += w;
        }
        curve[j] = static_cast<float>(sum / weights);
    }
}

// The mean of the selected curve over the normalisation frequencies.
float NormalisationLevel(const CurveSet& curves, bool subwoofer)
{
    const float from = subwoofer ? 60.0f : 100.0f;
    const float to = subwoofer ? 100.0f : 10000.0f;
    const float factor = subwoofer ? 1.05f : 1.2f;
    double sum = 0.0;
    int count = 0;
    for (float f = from; f < to; f *= factor, ++count)
        sum += CurveValueAt(curves, f);
    return static_cast<float>(sum / count);
}

}  // namespace

bool FrsRateUsable(float sampleRate)
{
    return sampleRate > 2.0f * kSweepTop;
}

int FrsLargestBlock(float sampleRate)
{
    int n = kSweepFftMax;
    while (sampleRate > kBlockScaleRate * static_cast<float>(n / kSweepFftMax))
        n *= 2;
    return n;
}

int FrsShortestSweep(float sampleRate)
{
    return std::max(kFrsMinimumCount, kShortestSweepInBlocks * FrsLargestBlock(sampleRate));
}

void FrsGenerate(SignalView& s)
{
    const long double lnEnd = std::log(static_cast<long double>(kSweepEndIndex));
    double c = 1.0;
    double sn = 0.0;
    for (int i = 0; i < s.count; ++i) {
        const long double f = kSweepStart * std::exp(i * lnEnd / s.count);
        const long double theta = 2.0L * std::numbers::pi_v<long double> * f / s.sampleRate;
        const auto cosT = static_cast<double>(std::cos(theta));
        const auto sinT = static_cast<double>(std::sin(theta));
        const double nextC = c * cosT - sn * sinT;
        sn = sn * cosT + c * sinT;
        c = nextC;
        const long double amplitude = std::pow(10.0L, SweepLevelCurve(f) / 20.0L);
        s.left[i] = static_cast<float>(amplitude * sn);
        s.right[i] = 0.0f;
    }
    SigFadeOut(s, s.count - 100, 100);
    s.Select(2);
}

void FrsAnalyze(SignalView& s, FrResult& result, Complex* work, float* spectrum, bool subwoofer,
                int thdMethod)
{
    const int count = s.count;
    const float rate = s.sampleRate;
    SigRemoveDc(s, 10000, count - 13000);
    CurveSet& curves = *result.curves;
    curves.sampleRate = rate;
    float* axis = curves.frequencies;
    BuildAxis(axis);

    // Blocks larger than the caller's work (rates above kBlockScaleRate) use their own.
    int n = FrsLargestBlock(rate);
    std::vector<Complex> ownWork;
    std::vector<float> ownSpectrum;
    if (n > kSweepFftMax) {
        ownWork.resize(static_cast<std::size_t>(n));
        ownSpectrum.resize(static_cast<std::size_t>(n / 2 + 1));
        work = ownWork.data();
        spectrum = ownSpectrum.data();
    }
    LibSpectrum& spec = SharedSpectrum();
    spec.sampleRate = rate;
    spec.N = n;
    float threshold = axis[0] * 0.5f;
    const float sweepRate = static_cast<float>(std::log(static_cast<double>(kSweepEndIndex))) /
                            static_cast<float>(count);
    for (int j = 0; j < kSweptPoints; ++j) {
        const float f = axis[j];
        if (f > 4.0f * threshold) {
            n /= 2;
            threshold = f;
            spec.N = n;
        }
        const float centre = static_cast<float>(std::log(f / kSweepStart)) / sweepRate;
        const int start = std::max(0, static_cast<int>(centre + 0.5f - static_cast<float>(n / 2)));
        // Past the end of the recording the block is silent.
        const int available = std::clamp(count - start, 0, n);
        for (int i = 0; i < n; ++i)
            work[i] = {i < available ? s.left[start + i] : 0.0, 0.0};
        DspKaiserWindowComplex(work, false, 12.0, spec);
        DspMagnitudeSpectrum(spec, work, spectrum);
        const PointFigures figures = ReadBlock(spectrum, n, rate, f, sweepRate, thdMethod);
        curves.left[j] = figures.response;
        curves.right[j] = figures.thd;
    }
    Smooth(axis, curves.left);
    Smooth(axis, curves.right);

    const float reference = NormalisationLevel(curves, subwoofer);
    for (int j = 0; j < kSweptPoints; ++j)
        curves.left[j] -= reference;

    StoreFrRanges(result);
}

}  // namespace testslib
