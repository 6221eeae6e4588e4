/*
 * Turns a quiet recorded segment into DC figures, display spectra and weighted level spectra. The
 * transforms run through SharedFft, whose sample rate and size persist between calls.
 * QuietWeightingCurve and QuietChannelSpectrum produce arrays of equal length, which
 * ApplyWeighting multiplies bin by bin.
 */
#include "engine/measurements/QuietSegmentAnalysis.h"

#include <algorithm>
#include <cassert>
#include <cmath>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/Test.h"

int DisplayFftSize(float rate)
{
    assert(g_options.FFTSize >= 1);
    return CTest::FftSizeForRate(static_cast<int>(rate)) * g_options.FFTSize;
}

void MeasureAndRemoveDc(CWaveformData& segment, int start, int n, std::array<float, 2>& dcPercent)
{
    // Both means are taken before RemoveDC changes the samples; a mean of 0.01 is reported as 1
    // percent.
    for (int c = 0; c < 2; ++c) {
        segment.SelectChannel(c);
        dcPercent[static_cast<std::size_t>(c)] = segment.Mean(start, n) * 100.0f;
    }
    segment.RemoveDC(start, n);
}

void QuietDisplaySpectra(const CWaveformData& segment, CSpectrumData& display, int displaySize,
                         int hop, float beta)
{
    const int count = static_cast<int>(segment.count);
    // 100000 samples give n = 95000 from offset 3000. With 2000 samples n is 0 and the offset
    // stops at 2000, so the pointers stay within the channel.
    const int n = std::max(count - kQuietSkipTotal, 0);
    const int offset = std::min(kQuietSkipStart, count);
    SharedFft.AveragedSpectrum2(segment.left + offset, segment.right + offset, n, hop,
                                display.left, display.right, displaySize, beta, true, true);
}

std::vector<FftComplex> QuietWeightingCurve(float rate)
{
    // Must precede BuildWeightingCurve, since the frequency of each bin depends on the rate.
    SharedFft.sampleRate = rate;
    std::vector<FftComplex> weights(kQuietFftSize / 2 + 1);
    SharedFft.BuildWeightingCurve(weights.data(), kQuietFftSize);
    return weights;
}

void QuietChannelSpectrum(const float* channel, int count, float beta, std::vector<float>& spectrum)
{
    std::vector<float> block(kQuietFftSize, 0.0f);
    // With 50000 samples 47000 are copied and the last 18536 of the block stay zero.
    const int available = std::clamp(count - kQuietSkipStart, 0, kQuietFftSize);
    std::copy_n(channel + std::min(kQuietSkipStart, count), available, block.begin());
    spectrum.resize(kQuietFftSize / 2 + 1);
    SharedFft.WindowedAmplitudeSpectrum(block.data(), spectrum.data(), kQuietFftSize, beta, false);
}

void ApplyWeighting(std::vector<float>& spectrum, const std::vector<FftComplex>& weights)
{
    assert(spectrum.size() == weights.size());
    for (std::size_t k = 0; k < spectrum.size(); ++k)
        spectrum[k] *= static_cast<float>(weights[k].re);
}

std::unique_ptr<SpectrumData> ResultSpectrumRows(const CSpectrumData& display, int n, float rate)
{
    auto spectrum = std::make_unique<SpectrumData>(2, n, rate);
    std::copy_n(display.left, spectrum->binCount, spectrum->rows[0]);
    std::copy_n(display.right, spectrum->binCount, spectrum->rows[1]);
    if (g_options.New1) {
        // For n = 16384 this is 42.14 - 15 = 27.14 dB.
        const auto offset = static_cast<float>(10.0 * std::log10(static_cast<double>(n)) - 15.0);
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < spectrum->binCount; ++k)
                spectrum->rows[row][k] += offset;
    }
    return spectrum;
}
