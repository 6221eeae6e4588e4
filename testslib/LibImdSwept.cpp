// Swept intermodulation: two tones 1000 Hz apart swept from 2000 Hz to sampleRate/2 - 1000;
// IMD plus noise measured in blocks where the tone pair passes each of 600 centres.

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "testslib/LibCurve.h"
#include "testslib/LibLevel.h"
#include "testslib/LibMeasure.h"
#include "testslib/LibSpectrum.h"
#include "testslib/LibState.h"
#include "testslib/LibTests.h"

namespace testslib {

namespace {

constexpr float kHalfMargin = 800.0f;
constexpr float kToneBand = 1300.0f; // half the spacing plus the half-margin
constexpr float kReadOuts[3] = {5000.0f, 10000.0f, 15000.0f}; // Hz
// The blocks a fast sweep may take instead of the rate's own.
constexpr int kShortestImdBlock = 256;
constexpr int kLongestImdBlock = 16384;
// Half-width of the beta-16 Kaiser window's main lobe in bins (sqrt(1 + (16 / pi)^2)).
constexpr double kMainLobeBins = 5.2;
// How far (Hz) a tone may spread from where the analysis expects it: 600 of the 800 Hz between
// each tone and the edge of the residual bands, the rest for the window's side lobes.
constexpr double kSpreadLimit = 600.0;

// One oscillator advanced by theta before each sample.
struct Rotor {
    double c = 1.0;
    double s = 0.0;

    double Advance(long double theta)
    {
        const auto cosT = static_cast<double>(std::cos(theta));
        const auto sinT = static_cast<double>(std::sin(theta));
        const double nextC = c * cosT - s * sinT;
        s = s * cosT + c * sinT;
        c = nextC;
        return s;
    }
};

// axis[j] = (((599 - j) A + j B) / 600)^2 with A = sqrt(2500), B = sqrt(fE - 500).
void BuildAxis(float* axis, const ImdSweepState& sweep)
{
    const auto a = static_cast<float>(std::sqrt(sweep.startFrequency + sweep.spacing / 2.0f));
    const auto b = static_cast<float>(std::sqrt(sweep.endFrequency - sweep.spacing / 2.0f));
    for (int j = 0; j < kSweptPoints; ++j) {
        const float root = (static_cast<float>(kSweptPoints - 1 - j) * a +
                            static_cast<float>(j) * b) / static_cast<float>(kSweptPoints);
        axis[j] = root * root;
    }
}

// IMD plus noise in dB of one block's spectrum around the search frequency; centre receives
// the tone-pair centre found.
float ReadBlock(const float* spectrum, float search, float top, float& centre)
{
    const LibSpectrum& spec = SharedSpectrum();
    const float rate = spec.sampleRate;
    const int n = spec.N;
    const float fm = DspFindPeakFrequency(spec, spectrum, search, 0.5f, 0.002f);
    const bool lowerTone =
        DspSpectrumAt(spec, spectrum, fm + 1000.0f) > DspSpectrumAt(spec, spectrum, fm - 1000.0f);
    centre = lowerTone ? fm + 500.0f : fm - 500.0f;
    const float tone = std::sqrt(
        DspBandPower(spectrum, n, centre - kToneBand, centre + kToneBand, rate));
    const auto residual = static_cast<float>(std::sqrt(
        static_cast<double>(DspBandPower(spectrum, n, kHalfMargin, centre - kToneBand, rate)) +
        DspBandPower(spectrum, n, centre + kToneBand, top, rate)));
    if (tone == 0.0f)
        return -250.0f;
    return AmplitudeToDb(residual / tone);
}

// Forward, then backward first-order smoothing with factor 0.3.
void Smooth(float* y)
{
    for (int i = 1; i < kSweptPoints; ++i)
        y[i] = y[i - 1] + 0.3f * (y[i] - y[i - 1]);
    for (int i = kSweptPoints - 2; i >= 0; --i)
        y[i] = y[i + 1] + 0.3f * (y[i] - y[i + 1]);
}

}  // namespace

int ImdSweptBlockSize(float sampleRate)
{
    if (sampleRate > 120000.0f)
        return 8192;
    if (sampleRate > 60000.0f)
        return 4096;
    return 2048;
}

ImdSweepState ImdSweepAt(float sampleRate, int count)
{
    ImdSweepState sweep;
    sweep.endFrequency = sampleRate * 0.5f - 1000.0f;
    sweep.rate = static_cast<float>(std::log(sweep.endFrequency / sweep.startFrequency)) /
                 static_cast<float>(static_cast<unsigned>(count));
    return sweep;
}

bool ImdSweepCarried(const ImdSweepState& sweep, float sampleRate)
{
    if (!(std::isfinite(sweep.rate) && sweep.rate > 0.0f &&
          sweep.endFrequency > sweep.startFrequency + sweep.spacing / 2.0f &&
          sweep.endFrequency + sweep.spacing <= sampleRate / 2.0f))
        return false;
    float axis[kSweptPoints];
    BuildAxis(axis, sweep);
    return axis[kSweptPoints - 1] >= kReadOuts[2];
}

int ImdSweptAnalysisBlock(const ImdSweepState& sweep, float sampleRate)
{
    if (!ImdSweepCarried(sweep, sampleRate))
        return 0;
    // At the top of the sweep a block of n samples spans a frequency change of f k n; half of
    // it plus the window's main lobe is how far a tone spreads.
    const auto spread = [&](int n) {
        const double change = static_cast<double>(sweep.endFrequency) * sweep.rate * n;
        return 0.5 * change + kMainLobeBins * sampleRate / n;
    };
    const int own = ImdSweptBlockSize(sampleRate);
    if (spread(own) <= kSpreadLimit)
        return own;
    // A faster sweep (a shorter recording) takes the block that spreads least: shorter at
    // most rates (less change, a wider lobe), longer at the highest.
    int best = kShortestImdBlock;
    for (int n = kShortestImdBlock; n <= kLongestImdBlock; n *= 2) {
        if (spread(n) < spread(best))
            best = n;
    }
    return spread(best) <= kSpreadLimit ? best : 0;
}

void ImdSweptGenerate(SignalView& s, float levelDb)
{
    ImdSweepState& sweep = LibImdSweepState();
    sweep = ImdSweepAt(s.sampleRate, s.count);

    const float amplitude = DbToAmplitude(levelDb) * 0.5f;
    const long double omega = 2.0L * std::numbers::pi_v<long double> / s.sampleRate;
    Rotor lower;
    Rotor upper;
    for (int i = 0; i < s.count; ++i) {
        const long double f = 2000.0L * std::exp(static_cast<long double>(i) * sweep.rate);
        auto v = static_cast<float>(lower.Advance(omega * f) * amplitude);
        v += static_cast<float>(upper.Advance(omega * (f + 1000.0L)) * amplitude);
        s.left[i] = v;
        s.right[i] = v;
    }
    SigFadeIn(s, 0, 100);
    SigFadeOut(s, s.count - 100, 100);
    s.Select(2);
}

void ImdSweptAnalyze(SignalView& s, ImdSweptResult& result, bool limitTo20k)
{
    const ImdSweepState& sweep = LibImdSweepState();
    const float rate = s.sampleRate;
    SigRemoveDc(s, 0, s.count);
    CurveSet& curves = *result.curves;
    curves.sampleRate = rate;
    BuildAxis(curves.frequencies, sweep);

    const int n = ImdSweptAnalysisBlock(sweep, rate);
    LibSpectrum& spec = SharedSpectrum();
    spec.N = n;
    spec.sampleRate = rate;
    const float top = limitTo20k ? 20000.0f : rate / 2.0f;
    std::vector<Complex> block(static_cast<std::size_t>(n));
    std::vector<float> spectrum(static_cast<std::size_t>(n / 2 + 1));
    const auto measure = [&](const float* channel, int start, float search, float& centre) {
        for (int i = 0; i < n; ++i)
            block[static_cast<std::size_t>(i)] = {channel[start + i], 0.0};
        DspKaiserWindowComplex(block.data(), false, 16.0, spec);
        DspMagnitudeSpectrum(spec, block.data(), spectrum.data());
        return ReadBlock(spectrum.data(), search, top, centre);
    };

    for (int j = 0; j < kSweptPoints; ++j) {
        const float f = curves.frequencies[j];
        // The sample where the lower tone passes f, as the middle of the block.
        const double passes = std::log(f / sweep.startFrequency) / sweep.rate + 0.5;
        const double start = std::clamp(std::trunc(passes) - n / 2, 0.0,
                                        static_cast<double>(s.count - n));
        float centre = 0.0f;
        curves.left[j] = measure(s.left, static_cast<int>(start), f, centre);
        float rightCentre = 0.0f;
        curves.right[j] = measure(s.right, static_cast<int>(start), centre, rightCentre);
    }
    Smooth(curves.left);
    Smooth(curves.right);

    float* figures[2][3] = {{&result.left5000, &result.left10000, &result.left15000},
                            {&result.right5000, &result.right10000, &result.right15000}};
    for (int channel = 0; channel < 2; ++channel) {
        CurveSelect(curves, channel);
        for (int m = 0; m < 3; ++m)
            *figures[channel][m] = DbToAmplitude(CurveValueAt(curves, kReadOuts[m])) * 100.0f;
    }
}

}  // namespace testslib
