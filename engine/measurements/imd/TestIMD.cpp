#include "engine/measurements/imd/TestIMD.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/measurements/ChannelBlock.h"
#include "engine/dsp/FFT.h"
#include "engine/measurements/QuietSegmentAnalysis.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/imd/TestDataIMD.h"

namespace {

constexpr int kSkipStart = 5000;   // samples left out at the start of the segment
constexpr int kSkipTotal = 7000;   // ... and at both ends together
constexpr int kFadeInSamples = 3000;
constexpr int kFadeOutSamples = 500;
constexpr int kImdFftSize = 65536;  // transform of the figures
static_assert(kImdFftSize == kQuietFftSize, "the A-weighting gains are built for this transform");
constexpr float kKaiserBeta = 14.0f;
constexpr float kToneSearch = 0.02f;  // the tones are searched within +-2 %
constexpr float kLowestFrequency = 20.0f;

// Where the two tones lie, found on the left channel, and the half-width g of the band left
// out around each (seven bins).
struct ToneBands {
    float f1 = 0.0f;
    float f2 = 0.0f;
    float g = 0.0f;
};

// Power of everything but the tones: between them, from 20 Hz up to the low one, and from the
// high one up to hi. The sum is rounded to float.
float ResidualPower(const float* s, const ToneBands& b, float hi, float rate)
{
    return BandPower(s, kImdFftSize, b.f1 + b.g, b.f2 - b.g, rate) +
           BandPower(s, kImdFftSize, kLowestFrequency, b.f1 - b.g, rate) +
           BandPower(s, kImdFftSize, b.f2 + b.g, hi, rate);
}

// The two figures of one channel from its linear amplitude spectrum (weighted in place).
void MeasureChannel(std::vector<float>& spectrum, const std::vector<FftComplex>& weights,
                    const ToneBands& bands, float rate, bool limitTo20k, float& imd, float& imdWeighted)
{
    const float* s = spectrum.data();
    const auto total = static_cast<float>(std::sqrt(BandPower(s, kImdFftSize, 0.0f, rate / 2, rate)));
    const float hi = limitTo20k ? 20000.0f : rate / 2;
    const auto residual = static_cast<float>(std::sqrt(ResidualPower(s, bands, hi, rate)));
    ApplyWeighting(spectrum, weights);
    const float weighted = ResidualPower(s, bands, hi, rate);
    if (total == 0.0f) {
        imd = imdWeighted = 100.0f;
        return;
    }
    // The reference is always the unweighted whole signal.
    imd = residual / total * 100.0f;
    imdWeighted = std::sqrt(weighted) / total * 100.0f;
}

}  // namespace

void GenerateTwinTone(CWaveformData& signal, float f1, float f2, float a1, float a2)
{
    const int count = static_cast<int>(signal.count);
    signal.SelectChannel(2);
    signal.Zero(0, count);
    signal.AddSine(0, count, f1, -a1, 0.0f);
    signal.AddSine(0, count, f2, -a2, 0.0f);
    signal.FadeIn(0, std::min(kFadeInSamples, count));
    const int fadeOut = std::min(kFadeOutSamples, count);
    signal.FadeOut(count - fadeOut, fadeOut);
}

void AnalyzeImd(CWaveformData& segment, ImdFigures& figures, CSpectrumData& display, float f1,
                float f2, int displaySize, bool limitTo20k)
{
    const float rate = segment.sampleRate;
    const int count = static_cast<int>(segment.count);
    segment.RemoveDC(0, count);

    const int offset = std::min(kSkipStart, count);
    SharedFft.AveragedSpectrum2(segment.left + offset, segment.right + offset,
                                std::max(count - kSkipTotal, 0), displaySize / 4, display.left,
                                display.right, displaySize, kKaiserBeta, true, true);

    const std::vector<FftComplex> weights = QuietWeightingCurve(rate);

    std::vector<float> block(kImdFftSize);
    std::vector<float> spectrum(kImdFftSize / 2 + 1);
    ToneBands bands;
    bands.g = rate * 7 / kImdFftSize;
    const float* channels[2] = {segment.left, segment.right};
    for (int c = 0; c < 2; ++c) {
        CopyChannelBlock(channels[c], count, kSkipStart, block.data(), kImdFftSize);
        SharedFft.WindowedAmplitudeSpectrum(block.data(), spectrum.data(), kImdFftSize,
                                            kKaiserBeta, false);
        if (c == 0) {
            // The right channel keeps these edges, even when its tones lie elsewhere.
            bands.f1 = FindPeakFrequency(spectrum.data(), f1, kToneSearch, 0.0001f);
            bands.f2 = FindPeakFrequency(spectrum.data(), f2, kToneSearch, 0.0001f);
        }
        MeasureChannel(spectrum, weights, bands, rate, limitTo20k, figures.imdPercent[c],
                       figures.imdWeightedPercent[c]);
    }
}

std::unique_ptr<CWaveformData> CTestIMD::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    GenerateTwinTone(*signal, freq1, freq2, level1, level2);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<TestData> CTestIMD::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const int n = DisplayFftSize(segment->sampleRate);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    CSpectrumData display(static_cast<std::uint32_t>(n), resultRate);
    ImdFigures figures;
    AnalyzeImd(*segment, figures, display, freq1, freq2, n, g_options.Range2020);

    auto result = std::make_unique<TestDataIMD>();
    for (int c = 0; c < 2; ++c) {
        result->imdPercent[c] = figures.imdPercent[c];
        result->imdWeightedPercent[c] = figures.imdWeightedPercent[c];
    }
    result->format = analysisFormat;
    result->spectrum = ResultSpectrumRows(display, n, resultRate);
    result->UpdateSummary();
    return result;
}

void PushImdParameters(CTest& test, int)
{
    if (auto* imd = dynamic_cast<CTestIMD*>(&test)) {
        imd->freq1 = g_options.IMDF1;
        imd->freq2 = g_options.IMDF2;
        imd->level1 = g_options.IMDA1;
        imd->level2 = g_options.IMDA2;
    }
}
