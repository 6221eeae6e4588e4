/*
 * Generates one sine for both channels and turns its recording into distortion figures.
 * GenerateOutput builds the signal through MakeSignal; AnalyzeInput hands the recorded segment to
 * Analyze, then packs the figures and the display spectra into a TestDataTHD. Two kinds of
 * transform are used: an averaged one whose size follows the options, for the graph, and a
 * 65536-point one per channel, from which MeasureChannel sums band powers. The segment is changed
 * on the way, because its DC is removed in place, and the shared SharedFft object keeps the
 * settings made here.
 */
#include "engine/measurements/thd/TestTHD.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/results/ResultContainers.h"
#include "engine/results/SlotParams.h"
#include "engine/measurements/thd/TestDataTHD.h"

namespace {

constexpr int kSkipStart = 5000;      // samples left out at the start of the segment
constexpr int kSkipTotal = 7000;      // ... and at both ends together
constexpr int kFadeInSamples = 3000;
constexpr int kFadeOutSamples = 500;
constexpr int kThdFftSize = 65536;    // transform of the distortion figures
constexpr float kKaiserBeta = 16.0f;
constexpr int kLastHarmonic = 19;

// The first upward zero crossing (x[i] < 0 <= x[i+1]) at an index i from `from` while
// i < windowEnd; the first index at or beyond windowEnd when there is none.
int UpwardZeroCrossing(const float* x, int count, int from, float windowEnd)
{
    int i = std::max(from, 0);
    for (; static_cast<float>(i) < windowEnd; ++i) {
        // The test on i + 1 comes first, so x is not read past its end even when windowEnd lies
        // beyond the segment.
        if (i + 1 < count && x[i] < 0.0f && x[i + 1] >= 0.0f)
            return i;
    }
    return i;
}

// Removes each channel's DC, measured over whole periods of the tone on the left channel.
void RemoveDcOverWholePeriods(CWaveformData& segment, float rate)
{
    // A sine sums to zero over whole periods, so the mean between two upward crossings is the DC
    // alone; a cut period would leave part of the tone in it. Both channels carry the same
    // frequency, so the left channel's span serves the right one too. At 48000 Hz the start is
    // sought in samples 5000 to 6199 and the end in the 1200 samples from count - 4800 on.
    const int count = static_cast<int>(segment.count);
    const float search = 0.025f * rate;
    const int s = UpwardZeroCrossing(segment.left, count, kSkipStart,
                                      static_cast<float>(kSkipStart) + search);
    const float endWindow = static_cast<float>(count) - 0.1f * rate;
    const int e = UpwardZeroCrossing(segment.left, count, static_cast<int>(endWindow),
                                     endWindow + search);
    segment.RemoveDC(s, e - s);
}

// The 65536 samples of a channel from kSkipStart on; zeros where the segment ends earlier.
void TakeAnalysisBlock(const float* channel, int count, std::vector<float>& block)
{
    // Clears what the previous channel left, since a short segment overwrites only the front of
    // the block.
    std::fill(block.begin(), block.end(), 0.0f);
    const int available = std::clamp(count - kSkipStart, 0, kThdFftSize);
    std::copy_n(channel + kSkipStart, available, block.begin());
}

// The defaults are the result for a channel without any signal: 100 percent in all three figures.
struct ChannelFigures {
    float thd = 100.0f;
    float thdNoise = 100.0f;
    float thdNoiseWeighted = 100.0f;
};

// Power outside the fundamental's +-7 bins, within [lo, hi].
float ResidualPower(const float* s, float rate, float fundamental, float bw, float lo, float hi)
{
    // The gap keeps the window's spread of the tone out of the residual. At 48000 Hz a bin is 0.73
    // Hz wide, so about 5.1 Hz on either side of the fundamental is left out.
    return BandPower(s, kThdFftSize, lo, fundamental - 7.0f * bw, rate) +
           BandPower(s, kThdFftSize, fundamental + 7.0f * bw, hi, rate);
}

// The figures of one channel from its linear amplitude spectrum s (weighted in place).
ChannelFigures MeasureChannel(float* s, const std::vector<FftComplex>& weights, float rate,
                              float f0, bool limitTo20k)
{
    const float bw = rate / static_cast<float>(kThdFftSize);
    const float fundamental = FindPeakFrequency(s, f0, 0.05f, 0.0001f);
    // Taken over the full band before the weighting below changes s; all three figures share this
    // unweighted reference, and limitTo20k does not narrow it.
    const auto total = static_cast<float>(std::sqrt(BandPower(s, kThdFftSize, 0.0f, rate / 2, rate)));

    float harmonics = 0.0f;
    for (int j = 2; j <= kLastHarmonic; ++j) {
        // Each harmonic is sought near its nominal multiple of f0, and only the 7 bins around the
        // peak found are summed, which keeps most of the noise out of the THD.
        const float fj = FindPeakFrequency(s, static_cast<float>(j) * f0, 0.02f, 0.0001f);
        harmonics += BandPower(s, kThdFftSize, fj - 3.5f * bw, fj + 3.5f * bw, rate);
    }

    const float lo = limitTo20k ? 20.0f : 0.0f;
    const float hi = limitTo20k ? 20000.0f : rate / 2;
    // Has to precede the loop that multiplies s by the weights, because the same buffer then
    // serves the weighted residual.
    const auto residual = static_cast<float>(std::sqrt(ResidualPower(s, rate, fundamental, bw, lo, hi)));
    for (int k = 0; k <= kThdFftSize / 2; ++k)
        s[k] *= static_cast<float>(weights[k].re);
    const float weighted = ResidualPower(s, rate, fundamental, bw, lo, hi);

    ChannelFigures figures;
    // Digital silence would otherwise divide by zero.
    if (total == 0.0f)
        return figures;
    // Harmonics are summed as power, while total is already a root. A harmonic power of 1e-6
    // against a total of 1 gives 0.001, or 0.1 percent.
    figures.thd = std::sqrt(harmonics) / total * 100.0f;
    figures.thdNoise = residual / total * 100.0f;
    figures.thdNoiseWeighted = std::sqrt(weighted) / total * 100.0f;
    return figures;
}

}  // namespace

std::unique_ptr<CWaveformData> CTestTHD::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    MakeSignal(*signal, frequency, levelBelowFullScale);
    // Dither comes after MakeSignal, which zeroes the buffer before it writes the sine.
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

void CTestTHD::MakeSignal(CWaveformData& signal, float frequency, float levelBelowFullScale)
{
    const int count = static_cast<int>(signal.count);
    signal.SelectChannel(2);
    signal.Zero(0, count);
    signal.AddSine(0, count, frequency, -levelBelowFullScale, 0.0f);
    // The fades are limited to the signal's length; in a signal shorter than 3500 samples they
    // overlap.
    signal.FadeIn(0, std::min(kFadeInSamples, count));
    const int fadeOut = std::min(kFadeOutSamples, count);
    signal.FadeOut(count - fadeOut, fadeOut);
}

void CTestTHD::Analyze(CWaveformData& segment, ThdFigures& figures, CSpectrumData& display,
                       float frequency, int displaySize, bool limitTo20k, float* rmsLeftDb,
                       float* rmsRightDb)
{
    const float rate = segment.sampleRate;
    const int count = static_cast<int>(segment.count);
    // Comes first because the RMS levels and both kinds of spectrum below read the corrected
    // samples.
    RemoveDcOverWholePeriods(segment, rate);

    const int n = count - kSkipTotal;
    if (rmsLeftDb != nullptr) {
        segment.SelectChannel(0);
        *rmsLeftDb = segment.RmsDb(kSkipStart, n);
    }
    if (rmsRightDb != nullptr) {
        segment.SelectChannel(1);
        *rmsRightDb = segment.RmsDb(kSkipStart, n);
    }

    // The limits keep the start pointer within the segment and the length at zero or more when the
    // recording is shorter than the skipped parts.
    const int offset = std::min(kSkipStart, count);
    SharedFft.AveragedSpectrum2(segment.left + offset, segment.right + offset, std::max(n, 0),
                                displaySize / 4, display.left, display.right, displaySize,
                                kKaiserBeta, true, true);

    // Set after the display transform, which works at displaySize, and before the weighting curve
    // is built for the 65536-point bins. One curve serves both channels.
    SharedFft.sampleRate = rate;
    SharedFft.size = kThdFftSize;
    std::vector<FftComplex> weights(kThdFftSize / 2 + 1);
    SharedFft.BuildWeightingCurve(weights.data(), kThdFftSize);

    std::vector<float> block(kThdFftSize);
    std::vector<float> spectrum(kThdFftSize / 2 + 1);
    const float* channels[2] = {segment.left, segment.right};
    for (int c = 0; c < 2; ++c) {
        TakeAnalysisBlock(channels[c], count, block);
        // Refills the spectrum for each channel, which is needed because MeasureChannel leaves it
        // weighted.
        SharedFft.WindowedAmplitudeSpectrum(block.data(), spectrum.data(), kThdFftSize,
                                            kKaiserBeta, false);
        const ChannelFigures f = MeasureChannel(spectrum.data(), weights, rate, frequency, limitTo20k);
        figures.thdPercent[c] = f.thd;
        figures.thdNoisePercent[c] = f.thdNoise;
        figures.thdNoiseWeightedPercent[c] = f.thdNoiseWeighted;
    }
}

std::unique_ptr<TestData> CTestTHD::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr && g_options.FFTSize >= 1);
    // FFTSize is a multiplier on the base size for the segment's rate, not a number of points.
    const int n = FftSizeForRate(static_cast<int>(segment->sampleRate)) * g_options.FFTSize;
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    CSpectrumData display(static_cast<std::uint32_t>(n), resultRate);
    ThdFigures figures;
    float rmsLeftDb = 0.0f;
    float rmsRightDb = 0.0f;
    Analyze(*segment, figures, display, frequency, n, g_options.Range2020, &rmsLeftDb, &rmsRightDb);

    if (slotParams != nullptr) {
        // Peak level of the received sine relative to the level sent, normalisation taken out.
        const float g = AmplitudeToDb(std::sqrt(2.0f));
        // The sine was sent with its peak at -THDA dB, so adding THDA gives the change. An RMS of
        // -9.01 dB with THDA 3 and no normalisation gain gives 3.01 - 9.01 + 3 = -3 dB.
        slotParams->levelChange[0] = g + rmsLeftDb + g_options.THDA - slotParams->normalizationGainDb;
        slotParams->levelChange[1] = g + rmsRightDb + g_options.THDA - slotParams->normalizationGainDb;
    }

    auto result = std::make_unique<TestDataTHD>();
    for (int c = 0; c < 2; ++c) {
        result->thdPercent[c] = figures.thdPercent[c];
        result->thdNoisePercent[c] = figures.thdNoisePercent[c];
        result->thdNoiseWeightedPercent[c] = figures.thdNoiseWeightedPercent[c];
    }
    result->format = analysisFormat;
    result->spectrum = std::make_unique<SpectrumData>(2, n, resultRate);
    SpectrumData& spectrum = *result->spectrum;
    std::copy_n(display.left, spectrum.binCount, spectrum.rows[0]);
    std::copy_n(display.right, spectrum.binCount, spectrum.rows[1]);
    // Shifts only the stored graph rows; the percentages are already computed. For n = 65536 the
    // shift is 48.16 - 15 = 33.16 dB.
    if (g_options.New1) {
        // Equivalent total RMS for white noise.
        const auto offset = static_cast<float>(10.0 * std::log10(static_cast<double>(n)) - 15.0);
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < spectrum.binCount; ++k)
                spectrum.rows[row][k] += offset;
    }
    // Called last, when the figures, format and spectrum are all in place.
    result->UpdateSummary();
    return result;
}
