#include "engine/measurements/swept-imd/TestImdSwept.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/measurements/ChannelBlock.h"
#include "engine/dsp/FFT.h"
#include "engine/signals/SignalMemo.h"
#include "platform/dsp/VectorMath.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"

ImdSweepParameters ImdSweepState{};

namespace {

constexpr int kFade = 100;
constexpr float kSignalLevelDb = -3.0f;
constexpr float kKaiserBeta = 16.0f;
constexpr float kEmptyToneBandDb = -250.0f;
constexpr float kSmoothing = 0.3f;

// The sweep a generation at this rate and length writes.
ImdSweepParameters SweepFor(float sampleRate, std::uint32_t count)
{
    ImdSweepParameters sweep;
    sweep.endHz = sampleRate * 0.5f - 1000.0f;
    const float octaves = std::log(sweep.endHz / sweep.startHz);
    sweep.rate = octaves / static_cast<float>(count);
    return sweep;
}

// Whether the parameters describe an upward sweep the axis can follow.
bool IsSweep(const ImdSweepParameters& s)
{
    return s.rate > 0.0f && std::isfinite(s.rate) && s.startHz > 0.0f &&
           s.endHz > s.startHz + s.spacingHz / 2;
}

// The tone-centre axis: ((599 - j) A + j B) / 600 squared, A and B the roots of the first and
// last centre frequencies. The weights add up to 599, so the axis ends short of the last
// centre: quadratic in j, not logarithmic.
void FillAxis(const ImdSweepParameters& sweep, float* axis)
{
    const float a = std::sqrt(sweep.startHz + sweep.spacingHz / 2);
    const float b = std::sqrt(sweep.endHz - sweep.spacingHz / 2);
    for (int j = 0; j < kImdSweptPoints; ++j) {
        const float q = (static_cast<float>(kImdSweptPoints - 1 - j) * a + static_cast<float>(j) * b) /
                        static_cast<float>(kImdSweptPoints);
        axis[j] = q * q;
    }
}

int BlockSizeForRate(float rate)
{
    if (rate > 120000.0f)
        return 8192;
    if (rate > 60000.0f)
        return 4096;
    return 2048;
}

// One windowed block at a time through the real transform, with buffers reused throughout.
class BlockSpectrum {
public:
    explicit BlockSpectrum(int n)
        : n_(n), window_(static_cast<std::size_t>(n), 1.0f), block_(static_cast<std::size_t>(n)),
          frame_(static_cast<std::size_t>(n)), work_(static_cast<std::size_t>(n) + 2),
          spectrum_(static_cast<std::size_t>(n / 2 + 1))
    {
        if (frame_.data() == nullptr || work_.data() == nullptr)
            throw std::bad_alloc();
        // RMS-normalised over the n points (SharedFft.size is n): keeps the power of the bands.
        SharedFft.KaiserWindowReal(window_.data(), n, kKaiserBeta, false);
        fft_.Init(static_cast<std::uint32_t>(n));
    }

    // The amplitude spectrum of n samples of a channel from start.
    const float* Of(const float* channel, int count, int start)
    {
        CopyChannelBlock(channel, count, start, block_.data(), n_);
        for (int i = 0; i < n_; ++i)
            frame_[static_cast<std::size_t>(i)] = static_cast<double>(window_[static_cast<std::size_t>(i)]) *
                                                  block_[static_cast<std::size_t>(i)];
        SharedFft.IppAmplitudeSpectrum(frame_.data(), spectrum_.data(), fft_, work_.data());
        return spectrum_.data();
    }

private:
    int n_;
    std::vector<float> window_;
    std::vector<float> block_;
    AlignedBuffer<double> frame_;
    AlignedBuffer<double> work_;
    std::vector<float> spectrum_;
    IppRealFft fft_;
};

struct BlockReading {
    float centre = 0.0f;   // Hz, between the two tones as found
    float valueDb = 0.0f;  // residual relative to the two tones
};

// The spectrum's value at f; frequencies below 0 Hz read bin 0.
float ValueAt(const float* s, float f)
{
    return SharedFft.ValueAtFrequency(s, std::max(f, 0.0f));
}

// IMD plus noise of one block's spectrum s (n points) around the search centre.
BlockReading ReadBlock(const float* s, int n, float search, float rate, float top)
{
    const float fm = FindPeakFrequency(s, search, 0.5f, 0.002f);
    // The peak is the lower tone when the upper one lies above it; on equality the upper.
    BlockReading r;
    r.centre = ValueAt(s, fm + 1000.0f) > ValueAt(s, fm - 1000.0f) ? fm + 500.0f : fm - 500.0f;
    const float w = std::max(r.centre * 3500.0f / 70000.0f, 800.0f);
    const float toneLo = r.centre - 500.0f - w;
    const float toneHi = r.centre + 500.0f + w;
    const auto tones = static_cast<float>(std::sqrt(BandPower(s, n, toneLo, toneHi, rate)));
    // The lower residual band starts at w itself, not at 0 Hz.
    const auto residual = static_cast<float>(
        std::sqrt(BandPower(s, n, w, toneLo, rate) + BandPower(s, n, toneHi, top, rate)));
    r.valueDb = tones == 0.0f ? kEmptyToneBandDb : AmplitudeToDb(residual / tones);
    return r;
}

// The first sample of the block in which the lower tone passes f, kept within the segment.
int BlockStart(const ImdSweepParameters& sweep, float f, int n, int count)
{
    const double passes = std::log(f / sweep.startHz) / sweep.rate + 0.5;
    const double start = std::trunc(passes) - n / 2;
    return static_cast<int>(std::clamp(start, 0.0, static_cast<double>(std::max(count - n, 0))));
}

}  // namespace

void SmoothBothWays(float* y, int n)
{
    for (int i = 1; i < n; ++i)
        y[i] = y[i - 1] + kSmoothing * (y[i] - y[i - 1]);
    for (int i = n - 2; i >= 0; --i)
        y[i] = y[i + 1] + kSmoothing * (y[i] - y[i + 1]);
}

void ResetImdSweepState()
{
    ImdSweepState = ImdSweepParameters{};
}

void GenerateSweptTwinTone(CWaveformData& signal, float levelDb)
{
    const float rate = signal.sampleRate;
    const std::uint32_t count = signal.count;
    ImdSweepState = SweepFor(rate, count);
    // The tones depend only on the length, the rate and the level.
    static SignalMemo<float> last;
    if (last.Holds(static_cast<int>(count), rate, levelDb)) {
        last.CopyTo(signal.left);
        last.CopyTo(signal.right);
        signal.SelectChannel(2);
        return;
    }
    const float k = ImdSweepState.rate;
    const float a = DbToAmplitude(levelDb) * 0.5f;
    // Two oscillators (cosine, sine) rotated by each sample's own phase step; they advance
    // before the sample is written, so sample 0 already carries one step. The steps' cosines
    // and sines are taken in runs through the vector sin/cos (within a few units in the last
    // place of the library's: the phases drift apart by less than 1e-9 radians over the sweep).
    constexpr std::uint32_t kRun = 512;
    double cos1[kRun];
    double sin1[kRun];
    double cos2[kRun];
    double sin2[kRun];
    double c1 = 1.0, s1 = 0.0, c2 = 1.0, s2 = 0.0;
    const double radiansPerHz = 2.0 * std::numbers::pi / rate;
    for (std::uint32_t first = 0; first < count; first += kRun) {
        const std::uint32_t m = std::min(kRun, count - first);
        float f[kRun];
        for (std::uint32_t j = 0; j < m; ++j)
            f[j] = static_cast<float>(first + j) * k;
        for (std::uint32_t j = 0; j < m; ++j)
            f[j] = ImdSweepState.startHz * std::exp(f[j]);
        for (std::uint32_t j = 0; j < m; ++j) {
            cos1[j] = radiansPerHz * f[j];
            cos2[j] = radiansPerHz * (f[j] + ImdSweepState.spacingHz);
        }
        VecSinCos(cos1, sin1, cos1, m);
        VecSinCos(cos2, sin2, cos2, m);
        for (std::uint32_t j = 0; j < m; ++j) {
            const double c1Next = c1 * cos1[j] - s1 * sin1[j];
            s1 = s1 * cos1[j] + c1 * sin1[j];
            c1 = c1Next;
            const double c2Next = c2 * cos2[j] - s2 * sin2[j];
            s2 = s2 * cos2[j] + c2 * sin2[j];
            c2 = c2Next;
            float v = static_cast<float>(s1 * a);
            v += static_cast<float>(s2 * a);
            signal.left[first + j] = v;
            signal.right[first + j] = v;
        }
    }
    const int n = static_cast<int>(count);
    const int fade = std::min(kFade, n);
    signal.FadeIn(0, fade);
    signal.FadeOut(n - fade, fade);
    signal.SelectChannel(2);
    last.Keep(signal.left, count, n, rate, levelDb);
}

void AnalyzeSweptImd(CWaveformData& segment, TFRData& out, bool limitTo20k, float f1, float f2,
                     float f3, std::array<float, 6>& percent)
{
    assert(out.count == kImdSweptPoints);
    const int count = static_cast<int>(segment.count);
    const float rate = segment.sampleRate;
    segment.RemoveDC(0, count);
    out.sampleRate = rate;

    const ImdSweepParameters sweep = IsSweep(ImdSweepState) ? ImdSweepState : SweepFor(rate, segment.count);
    const int n = BlockSizeForRate(rate);
    SharedFft.size = n;
    SharedFft.sampleRate = rate;
    const float top = limitTo20k ? 20000.0f : rate / 2;

    if (IsSweep(sweep)) {
        FillAxis(sweep, out.freq);
        BlockSpectrum spectrum(n);
        for (int j = 0; j < kImdSweptPoints; ++j) {
            const int start = BlockStart(sweep, out.freq[j], n, count);
            const BlockReading left = ReadBlock(spectrum.Of(segment.left, count, start), n,
                                                out.freq[j], rate, top);
            out.left[j] = left.valueDb;
            out.right[j] = ReadBlock(spectrum.Of(segment.right, count, start), n, left.centre,
                                     rate, top).valueDb;
        }
    } else {
        // Rates too low to sweep: no block has a tone band.
        std::fill_n(out.freq, kImdSweptPoints, 0.0f);
        std::fill_n(out.left, kImdSweptPoints, kEmptyToneBandDb);
        std::fill_n(out.right, kImdSweptPoints, kEmptyToneBandDb);
    }
    SmoothBothWays(out.left, kImdSweptPoints);
    SmoothBothWays(out.right, kImdSweptPoints);

    const float measured[3] = {f1, f2, f3};
    for (int channel = 0; channel < 2; ++channel) {
        out.SelectChannel(channel);
        for (int m = 0; m < 3; ++m)
            percent[static_cast<std::size_t>(2 * m + channel)] = DbToAmplitude(out.ValueAt(measured[m])) * 100.0f;
    }
    out.SelectChannel(0);
}

int CTestImdSwept::Prepare(float sampleRate)
{
    length = static_cast<int>(160000.0L * sampleRate / 44100);
    return length;
}

std::unique_ptr<CWaveformData> CTestImdSwept::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    GenerateSweptTwinTone(*signal, kSignalLevelDb);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<TestData> CTestImdSwept::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    TFRData table(kImdSweptPoints);
    table.sampleRate = resultRate;
    std::array<float, 6> percent{};
    AnalyzeSweptImd(*segment, table, g_options.Range2020, measureFreqs[0], measureFreqs[1],
                    measureFreqs[2], percent);

    auto result = std::make_unique<TestDataImdSwept>();
    result->imdPercent = percent;
    result->format = analysisFormat;
    auto curves = std::make_unique<FRData>(2, kImdSweptPoints, resultRate);
    std::copy_n(table.freq, kImdSweptPoints, curves->freq);
    std::copy_n(table.left, kImdSweptPoints, curves->curves[0]);
    std::copy_n(table.right, kImdSweptPoints, curves->curves[1]);
    result->SetCurves(std::move(curves));
    result->UpdateSummary();
    return result;
}

void PushImdSweptParameters(CTest& test, int)
{
    if (auto* swept = dynamic_cast<CTestImdSwept*>(&test))
        std::copy_n(g_options.SIMD_FREQ, swept->measureFreqs.size(), swept->measureFreqs.begin());
}
