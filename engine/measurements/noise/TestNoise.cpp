/*
 * Generates the silent stimulus and turns a recording into noise figures and display spectra.
 * AnalyzeInput sizes the display, lets Analyze do the measuring and moves the outcome into a
 * TestDataNoise. Analyze works on the segment in place, so its steps depend on their order: DC
 * removal first, then the spectra and peaks, then the band levels.
 */
#include "engine/measurements/noise/TestNoise.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/measurements/QuietSegmentAnalysis.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/noise/TestDataNoise.h"

namespace {

constexpr float kKaiserBeta = 4.0f;

// RMS level in dB of the band lo..hi Hz of a linear kQuietFftSize-point amplitude spectrum.
float BandRmsDb(const std::vector<float>& spectrum, float lo, float hi, float rate)
{
    const float power = BandPower(spectrum.data(), kQuietFftSize, lo, hi, rate);
    // The root turns power into RMS amplitude, which the dB conversion expects: a power of 0.0001
    // is an amplitude of 0.01, or -40 dB.
    return AmplitudeToDb(std::sqrt(power));
}

}  // namespace

std::unique_ptr<CWaveformData> CTestNoise::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    // Selects both channels, so the silence and the dither reach left and right.
    signal->SelectChannel(2);
    // Zeroing has to come before the dither, which it would otherwise erase.
    signal->Zero(0, length);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

void CTestNoise::Analyze(CWaveformData& segment, NoiseFigures& figures, CSpectrumData& display,
                         int displaySize, bool limitTo20k)
{
    const float rate = segment.sampleRate;
    const int count = static_cast<int>(segment.count);
    const int n = count - kQuietSkipTotal;
    // Comes before everything else, since an offset left in would shift the peak and, with a band
    // starting at 0 Hz, count as noise.
    MeasureAndRemoveDc(segment, kQuietSkipStart, n, figures.dcPercent);
    QuietDisplaySpectra(segment, display, displaySize, displaySize / 2, kKaiserBeta);
    for (int c = 0; c < 2; ++c) {
        segment.SelectChannel(c);
        figures.peakDb[static_cast<std::size_t>(c)] = segment.PeakDb(kQuietSkipStart, n);
    }

    const std::vector<FftComplex> weights = QuietWeightingCurve(rate);
    const float lo = limitTo20k ? 20.0f : 0.0f;
    // Without the limit the band runs to half the rate, for example 24000 Hz at 48000 Hz.
    const float hi = limitTo20k ? 20000.0f : rate / 2;
    const float* channels[2] = {segment.left, segment.right};
    std::vector<float> spectrum;
    for (std::size_t c = 0; c < 2; ++c) {
        QuietChannelSpectrum(channels[c], count, kKaiserBeta, spectrum);
        figures.noiseDb[c] = BandRmsDb(spectrum, lo, hi, rate);
        // Weights the spectrum in place, so the unweighted level has to be taken before this.
        ApplyWeighting(spectrum, weights);
        figures.noiseWeightedDb[c] = BandRmsDb(spectrum, lo, hi, rate);
    }
}

std::unique_ptr<TestData> CTestNoise::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const int n = DisplayFftSize(segment->sampleRate);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    CSpectrumData display(static_cast<std::uint32_t>(n), resultRate);
    NoiseFigures figures;
    Analyze(*segment, figures, display, n, g_options.Range2020);

    auto result = std::make_unique<TestDataNoise>();
    result->noiseDb = figures.noiseDb;
    result->noiseWeightedDb = figures.noiseWeightedDb;
    result->peakDb = figures.peakDb;
    result->dcPercent = figures.dcPercent;
    result->format = analysisFormat;
    result->spectrum = ResultSpectrumRows(display, n, resultRate);
    // Needs the weighted levels already copied, as the summary and rating come from them.
    result->UpdateSummary();
    return result;
}
