#include "engine/measurements/swept-sine/TestFRS.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/results/ResultContainers.h"
#include "engine/signals/RateScale.h"
#include "engine/signals/SweptSine.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"

namespace {

constexpr double kKaiserBeta = 12.0;
constexpr float kThdFloorDb = -150.0f;
constexpr int kDcStart = 10000;      // DC is measured over samples kDcStart .. count - 3001
constexpr int kDcSkipTotal = 13000;
constexpr int kMinBandBins = 9;      // narrower fundamental bands are widened by 4 bins each side
constexpr int kSmoothReach = 100;    // points each side that the smoothing looks at

// trunc(x) within the int range (NaN gives 0).
int TruncToInt(double x)
{
    if (!(x > -2147483648.0))
        return x < 0.0 ? -2147483647 - 1 : 0;
    if (x >= 2147483647.0)
        return 2147483647;
    return static_cast<int>(x);
}

double SumOfSquares(const float* spectrum, int lo, int hi)
{
    double sum = 0.0;
    for (int k = lo; k <= hi; ++k)
        sum += static_cast<double>(spectrum[k]) * spectrum[k];
    return sum;
}

// Where the sweep of `count` samples passes a frequency: ln(f / 16) / growth samples from its
// start, growth = ln(q) / count the rise of the natural logarithm per sample.
class SweepTiming {
public:
    SweepTiming(float rate, int count)
        : logEnd_(static_cast<float>(std::log(static_cast<double>(SweepEndIndex(rate))))),
          growth_(logEnd_ / static_cast<float>(std::max(count, 1))),
          count_(std::max(count, 1))
    {
    }

    // First sample of the n-sample block centred where the sweep passes f; at least 0.
    int BlockStart(float f, int n) const
    {
        const auto lnF = static_cast<float>(std::log(static_cast<double>(f / kSweepStartHz)));
        const double centre = lnF / (static_cast<double>(logEnd_) / count_);
        return std::max(TruncToInt(centre + 0.5 - n / 2), 0);
    }

    // The sweep's frequency `offset` samples after it passes f.
    float FrequencyAround(float f, double offset) const
    {
        const auto lnF = static_cast<float>(std::log(static_cast<double>(f / kSweepStartHz)));
        const auto product = static_cast<float>(growth_ * (lnF / growth_ + 0.5 + offset));
        return kSweepStartHz * static_cast<float>(std::exp(static_cast<double>(product)));
    }

private:
    float logEnd_;
    float growth_;
    int count_;
};

struct PointValues {
    float responseDb;
    float thdDb;
};

// The blocks of one analysis: windows each block, finds the fundamental and measures it and
// the distortion.
class SweepBlockMeter {
public:
    SweepBlockMeter(const CWaveformData& segment, FftComplex* buffer, float* spectrum, int method)
        : samples_(segment.left), count_(static_cast<int>(segment.count)),
          rate_(segment.sampleRate), timing_(segment.sampleRate, static_cast<int>(segment.count)),
          buffer_(buffer), spectrum_(spectrum), method_(method)
    {
    }

    // SharedFft.size must be n.
    PointValues Measure(float f, int n)
    {
        Spectrum(timing_.BlockStart(f, n), n);
        const float fp = static_cast<float>(PeakBin(f, n)) * rate_ / static_cast<float>(n);
        const Band band = FundamentalBand(fp, n);
        const double p = method_ == 0 ? SumOfSquares(spectrum_, band.lo, band.hi)
                                      : SumOfSquares(spectrum_, 2, n / 2);
        const double h = DistortionPower(band, fp, n);
        const float pDb = AmplitudeToDb(static_cast<float>(std::sqrt(p)));
        return {pDb - SweepLevelCurve(fp), SweepBlockThdDb(h, p)};
    }

private:
    struct Band {
        int lo;
        int hi;
        int width;  // before the limits to 0 .. n/2
    };

    // Kaiser-windowed amplitude spectrum of samples start .. start+n-1; zeros past the end.
    void Spectrum(int start, int n)
    {
        for (int i = 0; i < n; ++i) {
            const int k = start + i;
            buffer_[i] = {k < count_ ? static_cast<double>(samples_[k]) : 0.0, 0.0};
        }
        SharedFft.KaiserWindowComplex(buffer_, kKaiserBeta);
        SharedFft.AmplitudeSpectrum(buffer_, spectrum_);
    }

    // The largest bin from 0.9 f to 1.1 f (plus one bin), below n/2; 0 when none.
    int PeakBin(float f, int n) const
    {
        const double centre = static_cast<double>(f) * n / rate_;
        const double last = 1.1 * centre + 1.0;
        int best = 0;
        float bestLevel = -1000.0f;
        for (int k = TruncToInt(0.9 * centre); k <= last && k < n / 2; ++k) {
            if (k >= 0 && spectrum_[k] > bestLevel) {
                bestLevel = spectrum_[k];
                best = k;
            }
        }
        return best;
    }

    // The bins the sweep covers while the block passes fp, at least kMinBandBins wide.
    Band FundamentalBand(float fp, int n) const
    {
        const double halfBlock = n / 2;
        const float fLo = timing_.FrequencyAround(fp, -halfBlock);
        const float fHi = timing_.FrequencyAround(fp, halfBlock);
        int lo = TruncToInt(static_cast<double>(n) * fLo / rate_);
        int hi = TruncToInt(static_cast<double>(n) * fHi / rate_);
        if (hi - lo < kMinBandBins) {
            hi += 4;
            lo -= 4;
        }
        return {std::max(lo, 0), std::min(hi, n / 2), hi - lo};
    }

    double DistortionPower(const Band& band, float fp, int n) const
    {
        const int top = n / 2;
        if (method_ != 0) {
            double h = 0.0;
            if (band.lo - 1 >= 5)
                h += SumOfSquares(spectrum_, 5, band.lo - 1);
            if (band.hi + 1 <= top)
                h += SumOfSquares(spectrum_, band.hi + 1, top);
            return h;
        }
        // Second and third harmonic bands; no bound below the fundamental band's top.
        const auto bound = [&](double x) { return std::clamp(std::max(TruncToInt(x), band.hi), 0, top); };
        const double c2 = 2.0 * fp * n / rate_;
        const double c3 = 3.0 * fp * n / rate_;
        return SumOfSquares(spectrum_, bound(c2 - 0.75 * band.width), bound(c2 + 0.75 * band.width)) +
               SumOfSquares(spectrum_, bound(c3 - band.width), bound(c3 + band.width));
    }

    const float* samples_;
    int count_;
    float rate_;
    SweepTiming timing_;
    FftComplex* buffer_;
    float* spectrum_;
    int method_;
};

// Each value becomes the weighted mean of the values at the points within 15 % in frequency
// (weight 1 within 5 %, then a Gaussian taper), looking at most 100 points each way.
void SmoothOverNeighbours(const float* axis, float* values, int count)
{
    const std::vector<float> source(values, values + count);
    for (int j = 0; j < count; ++j) {
        double sum = 0.0;
        double weights = 0.0;
        const int end = std::min(j + kSmoothReach, count);
        for (int m = std::max(j - kSmoothReach, 0); m < end; ++m) {
            float r = axis[m] / axis[j];
            if (r < 1.0f)
                r = 1.0f / r;
            if (r > 1.15f)
                continue;
            double w = 1.0;
            if (r >= 1.05f) {
                const double x = (r - 1.05) / 0.05;
                w = std::exp(-x * x);
            }
            sum += w * source[static_cast<std::size_t>(m)];
            weights += w;
        }
        values[j] = static_cast<float>(sum / weights);
    }
}

// Subtracts the mean response over the normalisation band from every point of out.left.
void NormaliseResponse(TFRData& out, bool subwoofer)
{
    const float start = subwoofer ? 60.0f : 100.0f;
    const float end = subwoofer ? 100.0f : 10000.0f;
    const float step = subwoofer ? 1.05f : 1.2f;
    out.SelectChannel(0);
    double sum = 0.0;
    int n = 0;
    for (float f = start; f < end; f *= step, ++n)
        sum += out.ValueAt(f);
    const auto mean = static_cast<float>(sum / n);
    for (std::uint32_t j = 0; j < out.count; ++j)
        out.left[j] -= mean;
}

}  // namespace

void AnalyzeSweepResponse(CWaveformData& segment, TFRData& out, FftComplex* buffer, float* spectrum,
                          bool subwoofer, int thdMethod)
{
    assert(out.count == kSweepAxisPoints && buffer != nullptr && spectrum != nullptr);
    const int count = static_cast<int>(segment.count);
    const float rate = segment.sampleRate;
    const int scale = RateBlockScale(rate);
    segment.RemoveDC(kDcStart * scale, count - kDcSkipTotal * scale);
    out.sampleRate = rate;
    const std::array<float, kSweepAxisPoints> axis = SweepAxis(rate);
    std::copy(axis.begin(), axis.end(), out.freq);

    SharedFft.sampleRate = rate;
    int n = SweepBlockMax(rate);
    SharedFft.size = n;
    // The block halves each time the frequency passes four times the frequency of the last
    // halving, so that each block spans a similar share of an octave.
    float threshold = axis[0] * 0.5f;
    SweepBlockMeter meter(segment, buffer, spectrum, thdMethod);
    for (int j = 0; j < kSweepAxisPoints; ++j) {
        const float f = axis[static_cast<std::size_t>(j)];
        if (f > 4.0f * threshold) {
            n /= 2;
            threshold = f;
            SharedFft.size = n;
        }
        const PointValues v = meter.Measure(f, n);
        out.left[j] = v.responseDb;
        out.right[j] = v.thdDb;
    }
    SmoothOverNeighbours(out.freq, out.left, kSweepAxisPoints);
    SmoothOverNeighbours(out.freq, out.right, kSweepAxisPoints);
    NormaliseResponse(out, subwoofer);
}

float SweepBlockThdDb(double distortionPower, double fundamentalPower)
{
    const float pDb = AmplitudeToDb(static_cast<float>(std::sqrt(fundamentalPower)));
    const float hDb = AmplitudeToDb(static_cast<float>(std::sqrt(distortionPower)));
    return std::max(hDb - pDb, kThdFloorDb);
}

int SweepBlockMax(float rate) { return kSweepBlockMax * RateBlockScale(rate); }

int CTestFRS::Prepare(float sampleRate)
{
    length = sweepLength * RateBlockScale(sampleRate);
    return length;
}

std::unique_ptr<CWaveformData> CTestFRS::GenerateOutput()
{
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    GenerateSineSweep(*signal);
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<TestData> CTestFRS::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    TFRData table(kSweepAxisPoints);
    table.sampleRate = resultRate;
    const int blockMax = SweepBlockMax(segment->sampleRate);
    std::vector<FftComplex> buffer(static_cast<std::size_t>(blockMax));
    std::vector<float> spectrum(static_cast<std::size_t>(blockMax / 2 + 1));
    AnalyzeSweepResponse(*segment, table, buffer.data(), spectrum.data(), subwoofer, g_options.ThdMethod);

    auto result = std::make_unique<TestDataFRS>();
    result->format = analysisFormat;
    result->curves = std::make_unique<FRData>(2, kSweepAxisPoints, resultRate);
    std::copy_n(table.freq, kSweepAxisPoints, result->curves->freq);
    std::copy_n(table.left, kSweepAxisPoints, result->curves->curves[0]);
    std::copy_n(table.right, kSweepAxisPoints, result->curves->curves[1]);
    result->UpdateSummary();
    return result;
}
