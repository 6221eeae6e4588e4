#include "engine/measurements/impulse/TestMLS.h"

#include "core/CpuClones.h"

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
    // Samples 0 .. m-1 are all written below; only the padding needs clearing.
    std::fill(out + std::max(m, 0), out + n, 0.0);
    const float t = shape.inverseSpanDb;
    const float base = DbToAmplitude(-t / 2.0f);
    // The gains are DbToAmplitude's, their powers taken in runs through the vector exp (the
    // same floats but where the double lies within a few units of a float rounding boundary).
    constexpr int kRun = 512;
    double power[kRun];
    for (int first = 0; first < m; first += kRun) {
        const int run = std::min(kRun, m - first);
        for (int j = 0; j < run; ++j) {
            const auto db = static_cast<float>(static_cast<double>(first + j) * t / m);
            power[j] = static_cast<double>(db * kNepersPerDb);
        }
        VecExp(power, power, static_cast<std::size_t>(run));
        for (int j = 0; j < run; ++j) {
            const int i = first + j;
            const auto gain = static_cast<float>(power[j]);
            out[m - 1 - i] = gain * base * ref[static_cast<std::size_t>(kExpSweepSilence + i)] /
                             static_cast<float>(m);
        }
    }
}

// The packed spectrum (n + 2 values) of the inverse filter, which depends on nothing but count
// and rate (n follows from count): computed with fft (initialised for n) through time (n values)
// and kept for the analyses that follow at the same length and rate. It is kept in the aligned
// block it was computed into (no copy of its 8 MiB at 48 kHz) and emptied with the signal memos.
struct KeptSpectrum {
    AlignedBuffer<double> values;
    int count = 0;
    float rate = 0.0f;

    KeptSpectrum()
    {
        signal_memo_detail::Register(
            [](void* m) {
                auto* kept = static_cast<KeptSpectrum*>(m);
                kept->count = 0;
                kept->values = AlignedBuffer<double>();
            },
            this);
    }
};

const double* InverseSpectrum(int count, float rate, int n, IppRealFft& fft, double* time)
{
    static KeptSpectrum kept;
    if (kept.count != count || kept.rate != rate || count <= 0) {
        kept.count = 0;
        kept.values = NewDoubles(n + 2);
        InverseFilter(count, rate, n, time);
        fft.Forward(time, kept.values.data());
        kept.count = count;
        kept.rate = rate;
    }
    return kept.values.data();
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

// Magnitude and unwrapped phase of one channel's transfer function over bins 0..n/2, in
// buffers of n/2 + 1 values owned by the caller, and the bulk delay in radians per bin. The
// phase with the bulk delay removed (bin k: phase[k] - k bulk for k >= 1) and the phase delay
// (-n times that over 2 pi k, 0 at bin 0) are formed where they are read.
struct TransferFunction {
    double* mag = nullptr;
    double* phase = nullptr;
    std::size_t bins = 0;
    double maxMag = 0.0;
    double bulk = 0.0;

    double PhaseAt(std::size_t k) const
    {
        return k == 0 ? phase[0] : phase[k] - static_cast<double>(k) * bulk;
    }
};

// Every eighth bin from bin 4: its magnitude and its phase slope (unwrapped phase over bin
// index), gathered while the bins are in the cache.
struct SampledBins {
    std::vector<double> mag;
    std::vector<double> slope;
};

// Radians per bin of the bulk delay: the median phase slope over every eighth bin from bin 4
// among those reaching 30 % of the largest magnitude (all of them when none does).
double BulkDelay(const SampledBins& sampled, double maxMag)
{
    const double floor = kLevelShare * maxMag;
    std::vector<double> slopes;
    slopes.reserve(sampled.slope.size());
    for (int pass = 0; pass < 2 && slopes.empty(); ++pass) {
        for (std::size_t i = 0; i < sampled.slope.size(); ++i)
            if (pass == 1 || sampled.mag[i] >= floor)
                slopes.push_back(sampled.slope[i]);
    }
    return slopes.empty() ? 0.0 : UpperMedian(slopes);
}

// x: the channel's packed spectrum, inv: the inverse filter's; both n + 2 values. Fills t.mag
// and t.phase (t.bins values each) in runs of bins: the products, their magnitudes and phases,
// and the phase unwrapped, all while the run is in the cache. Built also for AVX2, chosen at
// run time (the same operations, so the same values).
QUON_CPU_CLONES
void Transfer(const double* x, const double* inv, TransferFunction& t)
{
    constexpr std::size_t kRun = 512;
    double re[kRun];
    double im[kRun];
    double step[kRun];
    double maxMag = 0.0;
    SampledBins sampled;
    sampled.mag.reserve(t.bins / kDelayStride + 1);
    sampled.slope.reserve(t.bins / kDelayStride + 1);
    double previous = 0.0;  // the phase before unwrapping of the bin before the run
    double turns = 0.0;     // whole turns taken from the bins so far (an integer)
    for (std::size_t first = 0; first < t.bins; first += kRun) {
        const std::size_t m = std::min(kRun, t.bins - first);
        const double* xs = x + 2 * first;
        const double* vs = inv + 2 * first;
        double* mag = t.mag + first;
        for (std::size_t j = 0; j < m; ++j) {
            re[j] = xs[2 * j] * vs[2 * j] - xs[2 * j + 1] * vs[2 * j + 1];
            im[j] = xs[2 * j] * vs[2 * j + 1] + xs[2 * j + 1] * vs[2 * j];
        }
        VecMagnitude(re, im, mag, m);
        // Four running maxima side by side (the largest is the same in any order; a NaN
        // never wins a comparison).
        double most[4] = {maxMag, 0.0, 0.0, 0.0};
        std::size_t i = 0;
        for (; i + 4 <= m; i += 4)
            for (std::size_t k = 0; k < 4; ++k)
                most[k] = std::max(most[k], mag[i + k]);
        for (; i < m; ++i)
            most[0] = std::max(most[0], mag[i]);
        maxMag = std::max(std::max(most[0], most[1]), std::max(most[2], most[3]));
        double* phase = t.phase + first;
        VecPhase(re, im, phase, m);
        // A bin without signal has phase 0 (atan2 of signed zeros would give +-pi).
        for (std::size_t j = 0; j < m; ++j)
            phase[j] = mag[j] > 0.0 ? phase[j] : 0.0;
        // Unwrapping: a step of more than pi from one bin's phase to the next counts as a turn
        // the other way. The steps are those of the phases before unwrapping, which lie within
        // -pi .. pi, so each is at most one turn and only their running sum waits for the bin
        // before (the count differs from that of steps taken from the unwrapped phase only where
        // a step lies within a rounding of pi, where either count is as good).
        step[0] = first == 0 ? 0.0 : phase[0] - previous;
        for (std::size_t j = 1; j < m; ++j)
            step[j] = phase[j] - phase[j - 1];
        for (std::size_t j = 0; j < m; ++j)
            step[j] = step[j] > std::numbers::pi ? 1.0 : (step[j] < -std::numbers::pi ? -1.0 : 0.0);
        previous = phase[m - 1];
        for (std::size_t j = 0; j < m; ++j) {
            turns += step[j];
            step[j] = turns;
        }
        for (std::size_t j = 0; j < m; ++j)
            phase[j] -= kTwoPi * step[j];
        // The first bin of the run at 4 past a multiple of the stride, then every stride-th.
        const std::size_t offset = (first + kDelayStride - 4) % kDelayStride;
        for (std::size_t j = (kDelayStride - offset) % kDelayStride; j < m; j += kDelayStride) {
            if (first + j >= 4) {
                sampled.mag.push_back(mag[j]);
                sampled.slope.push_back(phase[j] / static_cast<double>(first + j));
            }
        }
    }
    t.maxMag = maxMag;
    t.bulk = BulkDelay(sampled, maxMag);
}

// Fallback level when no axis point reaches 30 % of the largest magnitude: the median, in dB,
// of the magnitudes at every eighth bin from bin 4.
float FallbackLevel(const TransferFunction& t)
{
    std::vector<float> levels;
    for (std::size_t k = 4; k < t.bins; k += kDelayStride)
        levels.push_back(AmplitudeToDb(static_cast<float>(t.mag[k])));
    return levels.empty() ? 0.0f : UpperMedian(levels);
}

// The bins SpectrumValueAt reads for f: the mean of lo..hi when mean, else linear between
// bins lo and lo + 1 at fraction (weight over rate).
struct BinSpan {
    bool mean = false;
    int lo = 0;
    int hi = 0;
    double weight = 0.0;
};

BinSpan SpanAt(int n, float rate, float f, float fLo, float fHi)
{
    const int last = n / 2 - 1;
    const auto interpolate = [&] {
        const double x = static_cast<double>(f) * n;
        const int m = BinWithin(x / rate, last);
        return BinSpan{false, m, m + 1, x - static_cast<double>(m) * rate};
    };
    if (fLo == -1.0f || fHi == -1.0f)
        return interpolate();
    const auto lo = static_cast<float>(static_cast<double>(fLo) * n / rate);
    const int mLo = BinWithin(std::ceil(static_cast<double>(lo)), last);
    const int mHi = BinWithin(static_cast<double>(fHi) * n / rate, last);
    if (mLo + 2 >= mHi)
        return interpolate();
    return BinSpan{true, mLo, mHi, 0.0};
}

// The value of a spectrum given bin by bin (value(m) for bin m) over a span, as SpectrumValueAt.
template <class Value>
double ValueOverSpan(const BinSpan& span, float rate, Value value)
{
    if (!span.mean) {
        const double a = value(span.lo);
        return a + (value(span.hi) - a) * span.weight / rate;
    }
    double sum = 0.0;
    for (int m = span.lo; m <= span.hi; ++m)
        sum += value(m);
    return sum / (span.hi - span.lo + 1);
}

// The magnitude, phase (bulk delay removed) and phase delay of t over a span, as SpectrumValueAt
// would read them from arrays holding them. The means add four bins side by side (the sums
// differ from those in order by roundings of the doubles only).
struct SpanValues {
    double mag;
    double phase;
    double delay;
};

SpanValues ValuesOverSpan(const TransferFunction& t, int n, const BinSpan& span, float rate)
{
    const double minusN = -n;
    const auto phaseAt = [&](int m) { return t.PhaseAt(static_cast<std::size_t>(m)); };
    const auto delayOf = [&](int m, double p) {
        return m == 0 ? 0.0 : minusN * p / (kTwoPi * static_cast<double>(m));
    };
    if (!span.mean) {
        const auto delayAt = [&](int m) { return delayOf(m, phaseAt(m)); };
        return {ValueOverSpan(span, rate, [&](int m) { return t.mag[m]; }),
                ValueOverSpan(span, rate, phaseAt), ValueOverSpan(span, rate, delayAt)};
    }
    double mag[4] = {};
    double phase[4] = {};
    double delay[4] = {};
    const auto add = [&](int k, int m) {
        const double p = phaseAt(m);
        mag[k] += t.mag[m];
        phase[k] += p;
        delay[k] += delayOf(m, p);
    };
    int m = span.lo;
    for (; m + 3 <= span.hi; m += 4)
        for (int k = 0; k < 4; ++k)
            add(k, m + k);
    for (; m <= span.hi; ++m)
        add(0, m);
    const double bins = span.hi - span.lo + 1;
    const auto total = [](const double* v) { return (v[0] + v[1]) + (v[2] + v[3]); };
    return {total(mag) / bins, total(phase) / bins, total(delay) / bins};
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
        const SpanValues v = ValuesOverSpan(t, n, SpanAt(n, rate, f, fPrev, fNext), rate);
        level[j] = AmplitudeToDb(static_cast<float>(v.mag));
        if (v.mag >= floor)
            levels.push_back(level[j]);
        phase[j] = static_cast<float>(v.phase * kDegreesPerRadian);
        delay[j] = static_cast<float>(v.delay);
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
    return ValueOverSpan(SpanAt(n, rate, f, fLo, fHi), rate, [values](int m) { return values[m]; });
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
    const std::size_t bins = static_cast<std::size_t>(n / 2 + 1);
    AlignedBuffer<double> mag = NewDoubles(static_cast<int>(bins));
    AlignedBuffer<double> unwrapped = NewDoubles(static_cast<int>(bins));
    const int used = std::min(count, n);
    for (int c = 0; c < 2; ++c) {
        std::copy_n(channels[c], used, time.data());
        std::fill(time.data() + used, time.data() + n, 0.0);
        fft.Forward(time.data(), spectrum.data());
        TransferFunction t{mag.data(), unwrapped.data(), bins};
        Transfer(spectrum.data(), inverse, t);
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
