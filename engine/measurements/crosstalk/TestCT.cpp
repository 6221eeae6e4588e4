#include "engine/measurements/crosstalk/TestCT.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/RuntimeRandom.h"
#include "core/WaveformData.h"
#include "engine/measurements/ChannelBlock.h"
#include "engine/dsp/FFT.h"
#include "engine/signals/SignalMemo.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/crosstalk/TestDataCT.h"

ToneTable CtToneTable{};

namespace {

constexpr float kToneLevelDb = -36.0f;
constexpr int kFade = 100;
constexpr int kCtFftSize = 65536;
constexpr int kLowTones = 14;  // tones 0..13 are read in the beta-30 spectrum
constexpr int kJoinTone = 13;  // read again, with the rest, in the beta-60 spectrum
constexpr int kSmoothHalfWidth = 4;

// The parts of the signal: the left part starts at 0 and lasts `part` samples, the right part
// starts at `rightStart`.
struct SignalParts {
    int part;
    int rightStart;
};

SignalParts PartsOf(int count)
{
    return {static_cast<int>(count * 0.45), static_cast<int>(count * 0.54)};
}

// Reads the tones of one direction from 65536 samples of the silent channel from `start`:
// tones 0..13 in a beta-30 spectrum (the left-to-right direction reads the level at the peak
// frequency it finds, the other searches the peak level with a coarser step), then tones
// 13..135 in a beta-60 spectrum; tone 13 keeps the second value.
void ReadDirection(const float* silent, int count, int start, bool leftToRight, float* out,
                   std::vector<float>& block, float* spectrum)
{
    CopyChannelBlock(silent, count, start, block.data(), kCtFftSize);
    SharedFft.WindowedAmplitudeSpectrum(block.data(), spectrum, kCtFftSize, 30.0f, true);
    for (int k = 0; k < kLowTones; ++k) {
        const ToneEntry& tone = CtToneTable[static_cast<std::size_t>(k)];
        float v = 0.0f;
        if (leftToRight) {
            const float f = FindPeakFrequency(spectrum, tone.frequency, 0.03f, 0.0001f);
            v = SharedFft.ValueAtFrequency(spectrum, f);
        } else {
            v = FindPeakLevel(spectrum, tone.frequency, 0.04f, 0.0004f);
        }
        out[k] = v - tone.level;
    }
    SharedFft.WindowedAmplitudeSpectrum(block.data(), spectrum, kCtFftSize, 60.0f, true);
    for (int k = kJoinTone; k < kMultitoneToneCount; ++k) {
        const ToneEntry& tone = CtToneTable[static_cast<std::size_t>(k)];
        out[k] = FindPeakLevel(spectrum, tone.frequency, 0.008f, 0.00008f) - tone.level;
    }
}

// Values 4..131 become the mean of the nine values around them; the first and last four stay.
void SmoothNinePoints(float* values)
{
    std::array<float, kMultitoneToneCount> copy{};
    std::copy_n(values, kMultitoneToneCount, copy.begin());
    for (int k = kSmoothHalfWidth; k < kMultitoneToneCount - kSmoothHalfWidth; ++k) {
        float sum = 0.0f;
        for (int m = k - kSmoothHalfWidth; m <= k + kSmoothHalfWidth; ++m)
            sum += copy[static_cast<std::size_t>(m)];
        values[k] = sum / (2 * kSmoothHalfWidth + 1);
    }
}

}  // namespace

ToneTable MakeCtToneTable(float sampleRate)
{
    const MultitoneGrid& grid = MultitoneGridValues();
    const long double scale = static_cast<long double>(sampleRate) / 44100;
    ToneTable table{};
    for (int e = 0; e < kMultitoneGridTones; ++e) {
        const auto idx = static_cast<std::size_t>(e);
        table[idx] = {static_cast<float>(grid.x[idx] * scale), kToneLevelDb};
    }
    // The last tones fill the space up to half the rate in equal steps.
    const auto h = static_cast<float>(grid.top * scale);
    const float step = (sampleRate / 2.0f - h) / 7.0f;
    float f = h;
    for (int e = kMultitoneGridTones; e < kMultitoneToneCount; ++e) {
        table[static_cast<std::size_t>(e)] = {f, kToneLevelDb};
        f += step;
    }
    return table;
}

void ResetCtToneTable()
{
    CtToneTable = ToneTable{};
}

CTestCT::CTestCT()
{
    length = kCrosstalkLength;
}

void CTestCT::GenerateMultitone(CWaveformData& signal)
{
    const int count = static_cast<int>(signal.count);
    const SignalParts parts = PartsOf(count);
    assert(parts.part >= 2 * kFade);
    CtToneTable = MakeCtToneTable(signal.sampleRate);
    signal.Zero(0, count);
    signal.SelectChannel(0);
    RuntimeSrand(1);
    float phases[kMultitoneToneCount];
    for (float& phase : phases)
        phase = static_cast<float>(RuntimeRand() / 32767.0 * 2.0 * std::numbers::pi);
    // The tones depend only on the length and the rate (the phases restart from seed 1).
    static SignalMemo<float> last;
    if (last.Holds(parts.part, signal.sampleRate)) {
        last.CopyTo(signal.left);
    } else {
        for (int k = 0; k < kMultitoneToneCount; ++k)
            signal.AddSine(0, parts.part, CtToneTable[static_cast<std::size_t>(k)].frequency,
                           kToneLevelDb, phases[k]);
        // The fades reach the right channel too, which is still silent here.
        signal.FadeIn(0, kFade);
        signal.FadeOut(parts.part - kFade, kFade);
        last.Keep(signal.left, static_cast<std::size_t>(parts.part), parts.part, signal.sampleRate);
    }
    std::copy_n(signal.left, parts.part, signal.right + parts.rightStart);
    signal.SelectChannel(2);
}

void CTestCT::AnalyzeCrosstalk(const CWaveformData& segment, std::array<float, 6>& figures,
                               TFRData& table, float* work,
                               const std::array<float, 3>& measureFreqs)
{
    assert(table.count == kMultitoneToneCount && work != nullptr);
    const int count = static_cast<int>(segment.count);
    const float rate = segment.sampleRate;
    SharedFft.sampleRate = rate;
    SharedFft.size = kCtFftSize;
    table.sampleRate = rate;
    for (int k = 0; k < kMultitoneToneCount; ++k)
        table.freq[k] = CtToneTable[static_cast<std::size_t>(k)].frequency;

    // Each transform is centred on the middle of the part that plays.
    const double middle = count * 0.45 * 0.5;
    const auto leftStart = static_cast<int>(middle - kCtFftSize / 2);
    const auto rightStart = static_cast<int>(middle + count * 0.54 - kCtFftSize / 2);
    std::vector<float> block(kCtFftSize);
    ReadDirection(segment.right, count, leftStart, true, table.left, block, work);
    ReadDirection(segment.left, count, rightStart, false, table.right, block, work);
    SmoothNinePoints(table.left);
    SmoothNinePoints(table.right);

    for (int channel = 0; channel < 2; ++channel) {
        table.SelectChannel(channel);
        for (int m = 0; m < 3; ++m)
            figures[static_cast<std::size_t>(2 * m + channel)] = table.ValueAt(measureFreqs[static_cast<std::size_t>(m)]);
    }
    table.SelectChannel(0);
}

std::unique_ptr<CWaveformData> CTestCT::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    GenerateMultitone(*signal);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<TestData> CTestCT::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    TFRData table(kMultitoneToneCount);
    table.sampleRate = resultRate;
    std::vector<float> work(kCrosstalkWorkSize);
    std::array<float, 6> figures{};
    AnalyzeCrosstalk(*segment, figures, table, work.data(), measureFreqs);

    auto result = std::make_unique<TestDataCT>();
    result->crosstalkDb = figures;
    result->format = analysisFormat;
    auto curves = std::make_unique<FRData>(2, kMultitoneToneCount, resultRate);
    std::copy_n(table.freq, kMultitoneToneCount, curves->freq);
    std::copy_n(table.left, kMultitoneToneCount, curves->curves[0]);
    std::copy_n(table.right, kMultitoneToneCount, curves->curves[1]);
    result->SetCurves(std::move(curves));
    result->UpdateSummary();
    return result;
}

void PushCrosstalkParameters(CTest& test, int)
{
    if (auto* ct = dynamic_cast<CTestCT*>(&test))
        std::copy_n(g_options.CT_FREQ, ct->measureFreqs.size(), ct->measureFreqs.begin());
}
