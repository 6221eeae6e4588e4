#include "engine/measurements/fr/TestFR.h"

#include <algorithm>
#include <cassert>
#include <vector>

#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/signals/Multitone.h"
#include "engine/results/ResultContainers.h"

namespace {

constexpr int kAnalysisStart = 10000;  // first sample of the transforms
constexpr int kLowTones = 14;          // tones 0..13 are found by a wide search
constexpr int kJoinTone = 13;          // measured by both passes; joins them
constexpr float kLowBeta = 30.0f;
constexpr float kHighBeta = 60.0f;

// n samples of a channel from kAnalysisStart on; zeros where the channel ends earlier.
void TakeBlock(const float* channel, int count, std::vector<float>& block)
{
    std::fill(block.begin(), block.end(), 0.0f);
    const int available = std::clamp(count - kAnalysisStart, 0, static_cast<int>(block.size()));
    std::copy_n(channel + std::min(kAnalysisStart, count), available, block.begin());
}

// The received level of every tone of one channel, relative to the level sent. The left
// channel finds the factor between the received and the nominal frequencies at the join tone;
// the right channel reuses it.
class ChannelMeasure {
public:
    ChannelMeasure(const float* channel, int count, int n) : block_(static_cast<std::size_t>(n)),
        spectrum_(static_cast<std::size_t>(n / 2 + 1)), n_(n)
    {
        TakeBlock(channel, count, block_);
    }

    // First pass: tones 0..13 in a beta-30 spectrum. The left channel reads the level at the
    // peak frequency found and returns the frequency factor of tone 13; the right channel
    // searches the peak level with a coarser step.
    float LowTones(float* out, bool left)
    {
        Spectrum(kLowBeta);
        float ratio = 1.0f;
        for (int k = 0; k < kLowTones; ++k) {
            const ToneEntry& tone = FrToneTable[static_cast<std::size_t>(k)];
            float v = 0.0f;
            if (left) {
                const float f = FindPeakFrequency(spectrum_.data(), tone.frequency, 0.04f, 0.0001f);
                v = SharedFft.ValueAtFrequency(spectrum_.data(), f);
                ratio = f / tone.frequency;
            } else {
                v = FindPeakLevel(spectrum_.data(), tone.frequency, 0.04f, 0.0004f);
            }
            out[k] = v - tone.level;
        }
        return ratio;
    }

    // Second pass: tones 13..135 in a beta-60 spectrum around the shifted frequencies, then
    // shifted so that tone 13 keeps its first-pass value.
    void HighTones(float* out, float ratio)
    {
        const float joinLow = out[kJoinTone];
        Spectrum(kHighBeta);
        for (int k = kJoinTone; k < kMultitoneToneCount; ++k) {
            const ToneEntry& tone = FrToneTable[static_cast<std::size_t>(k)];
            out[k] = FindPeakLevel(spectrum_.data(), tone.frequency * ratio, 0.007f, 0.00007f) -
                     tone.level;
        }
        const float d = joinLow - out[kJoinTone];
        for (int k = kJoinTone; k < kMultitoneToneCount; ++k)
            out[k] += d;
    }

private:
    void Spectrum(float beta)
    {
        SharedFft.WindowedAmplitudeSpectrum(block_.data(), spectrum_.data(), n_, beta, true);
    }

    std::vector<float> block_;
    std::vector<float> spectrum_;
    int n_;
};

}  // namespace

void AnalyzeMultitoneResponse(CWaveformData& segment, TFRData& table, int n, float lowEdge,
                              float highEdge, MultitoneSpreads& spreads)
{
    assert(table.count == kMultitoneToneCount && n >= 4);
    const int count = static_cast<int>(segment.count);
    segment.RemoveDC(1000, 4000);
    const float rate = segment.sampleRate;
    SharedFft.sampleRate = rate;
    SharedFft.size = n;
    table.sampleRate = rate;
    for (int k = 0; k < kMultitoneToneCount; ++k)
        table.freq[k] = FrToneTable[static_cast<std::size_t>(k)].frequency;

    float ratio = 1.0f;
    {
        ChannelMeasure left(segment.left, count, n);
        ratio = left.LowTones(table.left, true);
        left.HighTones(table.left, ratio);
    }
    {
        ChannelMeasure right(segment.right, count, n);
        right.LowTones(table.right, false);
        right.HighTones(table.right, ratio);
    }

    table.SelectChannel(0);
    double sum = 0.0;
    for (const float f : {100.0f, 300.0f, 1000.0f, 3000.0f, 10000.0f})
        sum += table.ValueAt(f);
    const auto reference = static_cast<float>(sum / 5.0);
    for (int k = 0; k < kMultitoneToneCount; ++k) {
        table.left[k] -= reference;
        table.right[k] -= reference;
    }

    float extremes[2];
    const auto spread = [&](float fLo, float fHi) {
        table.MinMaxInRange(extremes, fLo, fHi);
        return ValueSpread{extremes[1], extremes[0]};
    };
    spreads.left20k = spread(20.0f, 20000.0f);
    spreads.leftBand = spread(lowEdge, highEdge);
    table.SelectChannel(1);
    spreads.right20k = spread(20.0f, 20000.0f);
    spreads.rightBand = spread(lowEdge, highEdge);
    table.SelectChannel(0);
}

int CTestFR::Prepare(float sampleRate)
{
    length = static_cast<int>(80000.0L * sampleRate / 44100);
    return length;
}

std::unique_ptr<CWaveformData> CTestFR::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    GenerateFrMultitone(*signal);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<TestData> CTestFR::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    TFRData table(kMultitoneToneCount);
    table.sampleRate = resultRate;
    const int n = 4 * FftSizeForRate(static_cast<int>(segment->sampleRate));
    MultitoneSpreads spreads;
    AnalyzeMultitoneResponse(*segment, table, n, lowEdge, highEdge, spreads);

    auto result = std::make_unique<TestDataFR>();
    result->leftRange20k = spreads.left20k;
    result->leftRangeBand = spreads.leftBand;
    result->rightRange20k = spreads.right20k;
    result->rightRangeBand = spreads.rightBand;
    result->format = analysisFormat;
    result->curves = std::make_unique<FRData>(2, kMultitoneToneCount, resultRate);
    FRData& curves = *result->curves;
    std::copy_n(table.freq, kMultitoneToneCount, curves.freq);
    std::copy_n(table.left, kMultitoneToneCount, curves.curves[0]);
    std::copy_n(table.right, kMultitoneToneCount, curves.curves[1]);
    result->UpdateSummary();
    return result;
}
