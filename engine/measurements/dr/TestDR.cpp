/*
 * Generates the test tone and turns a recorded segment into a dynamic range result. AnalyzeInput
 * sizes the display spectrum and hands the segment to AnalyzeDynamicRange, which works in place:
 * DC comes out first, then the display spectra are averaged, then one spectrum buffer is reused
 * for both channels. Each range is the power left around the tone, in dB with the sign turned. The
 * order matters, since without the 20 Hz limit the residual band starts at 0 Hz and would take in
 * the offset.
 */
#include "engine/measurements/dr/TestDR.h"

#include <cassert>
#include <cmath>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/measurements/QuietSegmentAnalysis.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/dr/TestDataDR.h"

namespace {

constexpr float kKaiserBeta = 9.0f;
// The tone is searched here, not at the frequency sent: 997 Hz lies inside 950..1050 Hz.
constexpr float kToneSearchHz = 1000.0f;
constexpr float kToneSearchWidth = 0.05f;
constexpr float kToneSearchStep = 0.0001f;
constexpr float kToneHalfWidthBins = 5.0f;

// The RMS amplitude of the bands lo..toneLo and toneHi..hi of a linear kQuietFftSize-point
// amplitude spectrum: everything but the tone.
float ResidualAmplitude(const std::vector<float>& s, float lo, float hi, float toneLo,
                        float toneHi, float rate)
{
    // The powers on both sides of the tone are added before the root is taken, because amplitudes
    // of separate bands do not add.
    const float power = BandPower(s.data(), kQuietFftSize, lo, toneLo, rate) +
                        BandPower(s.data(), kQuietFftSize, toneHi, hi, rate);
    return std::sqrt(power);
}

}  // namespace

std::unique_ptr<CWaveformData> CTestDR::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    signal->Zero(0, length);
    // Selection 2 stands for both channels and has to precede AddSine, so that one call fills left
    // and right.
    signal->SelectChannel(2);
    signal->AddSine(0, length, frequency, levelDb, 0.0f);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

void AnalyzeDynamicRange(CWaveformData& segment, DynamicRangeFigures& figures,
                         CSpectrumData& display, int displaySize, bool limitTo20k)
{
    const float rate = segment.sampleRate;
    const int count = static_cast<int>(segment.count);
    // The second argument is a length: 3000 samples are skipped in front and 2000 behind, so
    // 100000 samples leave 95000, from 3000 to 97999.
    MeasureAndRemoveDc(segment, kQuietSkipStart, count - kQuietSkipTotal, figures.dcPercent);
    QuietDisplaySpectra(segment, display, displaySize, displaySize / 4, kKaiserBeta);

    const std::vector<FftComplex> weights = QuietWeightingCurve(rate);
    // Five bins in Hz: at 48000 Hz this is 48000 * 5 / 65536, about 3.7 Hz on each side of the
    // tone.
    const float toneHalfWidth = rate * kToneHalfWidthBins / static_cast<float>(kQuietFftSize);
    std::vector<float> spectrum;
    QuietChannelSpectrum(segment.left, count, kKaiserBeta, spectrum);
    // Found once, on the left channel; the band serves both channels.
    const float tone = FindPeakFrequency(spectrum.data(), kToneSearchHz, kToneSearchWidth, kToneSearchStep);
    const float toneLo = tone - toneHalfWidth;
    const float toneHi = tone + toneHalfWidth;
    const float lo = limitTo20k ? 20.0f : 0.0f;
    const float hi = limitTo20k ? 20000.0f : rate / 2;

    for (std::size_t c = 0; c < 2; ++c) {
        // The left spectrum is still in the buffer from the tone search; the right one is loaded
        // only once both left figures are taken.
        if (c == 1)
            QuietChannelSpectrum(segment.right, count, kKaiserBeta, spectrum);
        // A residual amplitude of 0.00001 is -100 dB and becomes a range of 100.
        figures.drDb[c] = -AmplitudeToDb(ResidualAmplitude(spectrum, lo, hi, toneLo, toneHi, rate));
        // Weighting changes the spectrum in place, so the unweighted figure must be read before
        // it.
        ApplyWeighting(spectrum, weights);
        figures.drWeightedDb[c] = -AmplitudeToDb(ResidualAmplitude(spectrum, lo, hi, toneLo, toneHi, rate));
    }
}

std::unique_ptr<TestData> CTestDR::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const int n = DisplayFftSize(segment->sampleRate);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    CSpectrumData display(static_cast<std::uint32_t>(n), resultRate);
    DynamicRangeFigures figures;
    AnalyzeDynamicRange(*segment, figures, display, n, g_options.Range2020);

    auto result = std::make_unique<TestDataDR>();
    result->drDb = figures.drDb;
    result->drWeightedDb = figures.drWeightedDb;
    result->dcPercent = figures.dcPercent;
    result->format = analysisFormat;
    result->SetSpectrum(ResultSpectrumRows(display, n, resultRate));
    // Comes after the weighted ranges are set, as text and rating derive from them.
    result->UpdateSummary();
    return result;
}
