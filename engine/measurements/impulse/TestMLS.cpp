#include "engine/measurements/impulse/TestMLS.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <new>
#include <numbers>
#include <vector>

#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/signals/ExpSweep.h"
#include "engine/signals/RateScale.h"
#include "engine/signals/SignalMemo.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/impulse/TestDataMLS.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"
#include "platform/dsp/VectorMath.h"

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;
constexpr float kLevelShare = 0.3f;   // points at 30 % of the largest magnitude set the level
constexpr int kDelayStride = 8;       // the bulk delay looks at every eighth bin from bin 4
constexpr float kDegreesPerRadian = 57.29578f;

// Bin index within 0..last (NaN and negative give 0).
int BinWithin(double x, int last)
{
    if (!(x > 0.0))
        return 0;
    return x >= last ? last : static_cast<int>(x);
}

// The element at index size/2 of the sorted values (the upper middle one for an even count).
template <class T>
T UpperMedian(std::vector<T>& values)
{
    assert(!values.empty());
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    return *middle;
}

AlignedBuffer<double> NewDoubles(int n)
{
    AlignedBuffer<double> buffer(static_cast<std::size_t>(n));
    if (buffer.data() == nullptr)
        throw std::bad_alloc();
    return buffer;
}

// The sweep's inverse filter: the sweep reversed in time, its gain rising 6.02 dB per octave of
// the sweep frequency from -T/2 dB at 12 Hz to +T/2 dB at half the rate, divided by M; zero-
// padded to n samples.
void InverseFilter(int count, float rate, int n, double* out)
{
    const ExpSweepShape shape = ExpSweepShapeFor(rate, count);
    const int m = shape.sweepSamples;
    std::vector<float> ref(static_cast<std::size_t>(count));
    GenerateExpSweep(ref.data(), nullptr, count, rate);
    std::fill_n(out, n, 0.0);
    const float t = shape.inverseSpanDb;
    const float base = DbToAmplitude(-t / 2.0f);
    for (int i = 0; i < m; ++i) {
        const float gain = DbToAmplitude(static_cast<float>(static_cast<double>(i) * t / m));
        out[m - 1 - i] = gain * base * ref[static_cast<std::size_t>(kExpSweepSilence + i)] /
                         static_cast<float>(m);
    }
}

// The packed spectrum (n + 2 values) of the inverse filter, which depends on nothing but count
// and rate (n follows from count): computed with fft (initialised for n) through time (n values)
// and kept for the analyses that follow at the same length and rate.
const double* InverseSpectrum(int count, float rate, int n, IppRealFft& fft, double* time)
{
    static SignalMemo<double> kept;
    if (!kept.Holds(count, rate)) {
        AlignedBuffer<double> spectrum = NewDoubles(n + 2);
        InverseFilter(count, rate, n, time);
        fft.Forward(time, spectrum.data());
        kept.Keep(spectrum.data(), static_cast<std::size_t>(n) + 2, count, rate);
    }
    return kept.data();
}

// The shared axis: 4096 points spaced by a constant factor from bin 1 + trunc(0.0016 H) to bin
// trunc(0.96 H), each at the geometric middle of its step.
void MlsAxis(int n, float rate, float* freq)
{
    const int h = n / 2 + 1;
    const int first = 1 + static_cast<int>(0.0016 * h);
    const int last = static_cast<int>(0.96 * h);
    const auto fA = static_cast<float>(static_cast<double>(first) * rate / n);
    const auto fB = static_cast<float>(static_cast<double>(last) * rate / n);
    const auto lnA = static_cast<float>(std::log(static_cast<double>(fA)));
    const auto lnB = static_cast<float>(std::log(static_cast<double>(fB)));
    for (int j = 0; j < kMlsAxisPoints; ++j) {
        const auto x = static_cast<float>(lnA + (j + 0.5) * (static_cast<double>(lnB) - lnA) / kMlsAxisPoints);
        freq[j] = static_cast<float>(std::exp(static_cast<double>(x)));
    }
}

// Magnitude, unwrapped phase (bulk delay removed) and phase delay of one channel's transfer
// function over bins 0..n/2.
struct TransferFunction {
    std::vector<double> mag;
    std::vector<double> phase;
    std::vector<double> delay;
    double maxMag = 0.0;
};

void UnwrapPhase(std::vector<double>& ph)
{
    // Each step waits for the one before: a product with 1 / 2 pi in place of the quotient keeps
    // the chain short (the turn counts differ only where d lies within a rounding of an odd
    // multiple of pi, where either count is as good).
    constexpr double kTurnsPerRadian = 1.0 / kTwoPi;
    for (std::size_t k = 1; k < ph.size(); ++k) {
        const double d = ph[k] - ph[k - 1];
        if (d > std::numbers::pi)
            ph[k] -= kTwoPi * std::trunc(d * kTurnsPerRadian + 0.5);
        else if (d < -std::numbers::pi)
            ph[k] += kTwoPi * std::trunc(-d * kTurnsPerRadian + 0.5);
    }
}

// Radians per bin of the bulk delay: the median phase slope over every eighth bin from bin 4
// among those reaching 30 % of the largest magnitude (all of them when none does).
double BulkDelay(const TransferFunction& t)
{
    const double floor = kLevelShare * t.maxMag;
    std::vector<double> slopes;
    for (int pass = 0; pass < 2 && slopes.empty(); ++pass) {
        for (std::size_t k = 4; k < t.phase.size(); k += kDelayStride)
            if (pass == 1 || t.mag[k] >= floor)
                slopes.push_back(t.phase[k] / static_cast<double>(k));
    }
    return slopes.empty() ? 0.0 : UpperMedian(slopes);
}

// x: the channel's packed spectrum, inv: the inverse filter's; both n + 2 values.
TransferFunction Transfer(const double* x, const double* inv, int n)
{
    const std::size_t h = static_cast<std::size_t>(n / 2 + 1);
    TransferFunction t;
    t.mag.resize(h);
    t.phase.resize(h);
    t.delay.assign(h, 0.0);
    // The real parts go into phase and the imaginary parts into delay until the phase is taken.
    for (std::size_t k = 0; k < h; ++k) {
        const double re = x[2 * k] * inv[2 * k] - x[2 * k + 1] * inv[2 * k + 1];
        const double im = x[2 * k] * inv[2 * k + 1] + x[2 * k + 1] * inv[2 * k];
        t.mag[k] = std::sqrt(re * re + im * im);
        t.phase[k] = re;
        t.delay[k] = im;
        t.maxMag = std::max(t.maxMag, t.mag[k]);
    }
    VecPhase(t.phase.data(), t.delay.data(), t.phase.data(), h);
    for (std::size_t k = 0; k < h; ++k) {
        // A bin without signal has phase 0 (atan2 of signed zeros would give +-pi).
        if (!(t.mag[k] > 0.0))
            t.phase[k] = 0.0;
        t.delay[k] = 0.0;
    }
    UnwrapPhase(t.phase);
    const double d = BulkDelay(t);
    for (std::size_t k = 1; k < h; ++k) {
        t.phase[k] -= static_cast<double>(k) * d;
        t.delay[k] = -n * t.phase[k] / (kTwoPi * static_cast<double>(k));
    }
    return t;
}

// Fallback level when no axis point reaches 30 % of the largest magnitude: the median, in dB,
// of the magnitudes at every eighth bin from bin 4.
float FallbackLevel(const TransferFunction& t)
{
    std::vector<float> levels;
    for (std::size_t k = 4; k < t.mag.size(); k += kDelayStride)
        levels.push_back(AmplitudeToDb(static_cast<float>(t.mag[k])));
    return levels.empty() ? 0.0f : UpperMedian(levels);
}

// Reads one channel's curves at the axis points into the tables' channel arrays.
void ReadAtAxis(const TransferFunction& t, int n, float rate, const float* freq, float* level,
                float* phase, float* delay)
{
    const double floor = kLevelShare * t.maxMag;
    std::vector<float> levels;
    for (int j = 0; j < kMlsAxisPoints; ++j) {
        const float f = freq[j];
        const float fPrev = j > 0 ? freq[j - 1] : -1.0f;
        const float fNext = j + 1 < kMlsAxisPoints ? freq[j + 1] : -1.0f;
        const double m = SpectrumValueAt(t.mag.data(), n, rate, f, fPrev, fNext);
        level[j] = AmplitudeToDb(static_cast<float>(m));
        if (m >= floor)
            levels.push_back(level[j]);
        phase[j] = static_cast<float>(SpectrumValueAt(t.phase.data(), n, rate, f, fPrev, fNext) *
                                      kDegreesPerRadian);
        delay[j] = static_cast<float>(SpectrumValueAt(t.delay.data(), n, rate, f, fPrev, fNext));
    }
    const float median = levels.empty() ? FallbackLevel(t) : UpperMedian(levels);
    for (int j = 0; j < kMlsAxisPoints; ++j)
        level[j] -= median;
}

}  // namespace

int MlsTransformSize(int count)
{
    const std::int64_t need = std::int64_t{count} + count - 2 * kExpSweepSilence;
    int n = 8;
    while (n < need && n < (1 << 30))
        n *= 2;
    return n;
}

double SpectrumValueAt(const double* values, int n, float rate, float f, float fLo, float fHi)
{
    const int last = n / 2 - 1;
    const auto interpolate = [&] {
        const double x = static_cast<double>(f) * n;
        const int m = BinWithin(x / rate, last);
        return values[m] + (values[m + 1] - values[m]) * (x - static_cast<double>(m) * rate) / rate;
    };
    if (fLo == -1.0f || fHi == -1.0f)
        return interpolate();
    const auto lo = static_cast<float>(static_cast<double>(fLo) * n / rate);
    const int mLo = BinWithin(std::ceil(static_cast<double>(lo)), last);
    const int mHi = BinWithin(static_cast<double>(fHi) * n / rate, last);
    if (mLo + 2 >= mHi)
        return interpolate();
    double sum = 0.0;
    for (int m = mLo; m <= mHi; ++m)
        sum += values[m];
    return sum / (mHi - mLo + 1);
}

void CTestMLS::Analyze(const float* left, const float* right, int count, float rate, TFRData& level,
                       TFRData& phase, TFRData& delay)
{
    assert(level.count == kMlsAxisPoints && phase.count == kMlsAxisPoints &&
           delay.count == kMlsAxisPoints);
    const int n = MlsTransformSize(count);
    IppRealFft fft;
    fft.Init(static_cast<std::uint32_t>(n));
    AlignedBuffer<double> time = NewDoubles(n);
    AlignedBuffer<double> spectrum = NewDoubles(n + 2);
    const double* inverse = InverseSpectrum(count, rate, n, fft, time.data());

    MlsAxis(n, rate, level.freq);
    std::copy_n(level.freq, kMlsAxisPoints, phase.freq);
    std::copy_n(level.freq, kMlsAxisPoints, delay.freq);

    const float* channels[2] = {left, right};
    for (int c = 0; c < 2; ++c) {
        std::fill_n(time.data(), n, 0.0);
        std::copy_n(channels[c], std::min(count, n), time.data());
        fft.Forward(time.data(), spectrum.data());
        const TransferFunction t = Transfer(spectrum.data(), inverse, n);
        ReadAtAxis(t, n, rate, level.freq, c == 0 ? level.left : level.right,
                   c == 0 ? phase.left : phase.right, c == 0 ? delay.left : delay.right);
    }
}

int CTestMLS::Prepare(float sampleRate)
{
    length = kSignalLength * RateBlockScale(sampleRate);
    return length;
}

std::unique_ptr<CWaveformData> CTestMLS::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    GenerateExpSweep(signal->left, signal->right, length, signal->sampleRate);
    signal->SelectChannel(2);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

namespace {

// A sub-result holding one table's curves at the run's format.
std::shared_ptr<TestDataFRS> SubResult(const TFRData& table, const AudioFormat& format)
{
    auto sub = std::make_shared<TestDataFRS>();
    sub->format = format;
    sub->curves = std::make_unique<FRData>(2, kMlsAxisPoints, static_cast<float>(format.sampleRate));
    std::copy_n(table.freq, kMlsAxisPoints, sub->curves->freq);
    std::copy_n(table.left, kMlsAxisPoints, sub->curves->curves[0]);
    std::copy_n(table.right, kMlsAxisPoints, sub->curves->curves[1]);
    sub->UpdateSummary();
    return sub;
}

}  // namespace

std::unique_ptr<TestData> CTestMLS::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    TFRData level(kMlsAxisPoints);
    TFRData phase(kMlsAxisPoints);
    TFRData delay(kMlsAxisPoints);
    for (TFRData* table : {&level, &phase, &delay})
        table->sampleRate = resultRate;
    Analyze(segment->left, segment->right, static_cast<int>(segment->count), segment->sampleRate,
            level, phase, delay);

    auto result = std::make_unique<TestDataMLS>();
    result->format = analysisFormat;
    result->frequencyResponse = SubResult(level, analysisFormat);
    result->phaseResponse = SubResult(phase, analysisFormat);
    result->phaseDelay = SubResult(delay, analysisFormat);
    return result;
}
