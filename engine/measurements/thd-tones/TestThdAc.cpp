/*
 * Generates a series of tones that each rise in level, and measures from the recording how much
 * distortion each tone has at two chosen levels. The generation and the analysis share the global
 * ThdAcSignal: MakeSignal leaves the tone frequencies, the low level and the RMS level there, and
 * Analyze reads them to find each step in the recording. A signal must therefore have been made
 * with the same plan before its recording is analysed. Analyze cuts each step into overlapping
 * windows, ThdAcFrames gives the spectrum of each, and ThdAtLevel reduces the windows to one
 * figure per threshold.
 */
#include "engine/measurements/thd-tones/TestThdAc.h"

#include <algorithm>
#include <cassert>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/results/ResultContainers.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"
#include "engine/signals/SignalMemo.h"
#include "engine/signals/ThdAcPlan.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"

namespace {

constexpr int kWindowsPerStep = 80;
constexpr float kTopLevelDb = -0.1f;   // level at the end of each step
constexpr double kKaiserBeta = 15.0;

void RecordPlan(float f1, float f2, int n, float lowDb)
{
    // Both SignalLength and MakeSignal come through here, so even asking for a length replaces the
    // plan in ThdAcSignal. The tone frequencies and the RMS level are not touched; only MakeSignal
    // fills those.
    ThdAcSignal.f1 = f1;
    ThdAcSignal.f2 = f2;
    ThdAcSignal.toneCount = ThdAcToneCount(n);
    ThdAcSignal.lowDb = lowDb;
}

// The windowed transforms of one analysis; rebuilt only when the block size changes.
class ThdAcFrames {
public:
    // The spectrum is allocated once for the largest block, maxBlock / 2 + 1 bins; smaller blocks
    // use its front part.
    explicit ThdAcFrames(int maxBlock) : spectrum_(static_cast<std::size_t>(maxBlock / 2 + 1)) {}

    // SharedFft.size must be n.
    void UseBlockSize(int n)
    {
        // Successive tones with the same block size keep the window, the buffers and the transform
        // set up for the first of them.
        if (n == size_)
            return;
        size_ = n;
        frame_ = AlignedBuffer<double>(static_cast<std::size_t>(n));
        // The n / 2 + 1 complex bins of a real transform take n + 2 doubles: 4098 for a block of
        // 4096.
        work_ = AlignedBuffer<double>(static_cast<std::size_t>(n) + 2);
        if (frame_.data() == nullptr || work_.data() == nullptr)
            throw std::bad_alloc();
        window_.assign(static_cast<std::size_t>(n), 1.0f);
        SharedFft.KaiserWindowReal(window_.data(), n, kKaiserBeta, false);
        fft_.Init(static_cast<std::uint32_t>(n));
    }

    // The amplitude spectrum of samples start .. start+size-1 (silence past count), the block's
    // DC removed: the window-weighted mean of the block is taken from every sample, so that the
    // DC that even-order distortion makes leaves no main lobe at bin 0 to reach the bands below
    // a low tone.
    const float* Spectrum(const float* samples, int count, int start)
    {
        // Only the weighted mean makes the windowed block sum to zero. With weights 1, 2, 1 and
        // samples 1, 4, 1 it is 10 / 4 = 2.5, and the products -1.5, 3, -1.5 cancel; the plain
        // mean 2 would leave a sum of 2.
        double weighted = 0.0;
        double weights = 0.0;
        for (int k = 0; k < size_; ++k) {
            const int i = start + k;
            const auto w = static_cast<double>(window_[static_cast<std::size_t>(k)]);
            // Only the upper end is tested here, so start must not be negative; Analyze limits it
            // to 0 or more.
            const double x = i < count ? static_cast<double>(samples[i]) : 0.0;
            frame_[static_cast<std::size_t>(k)] = x;
            weighted += w * x;
            weights += w;
        }
        const double dc = weights > 0.0 ? weighted / weights : 0.0;
        for (int k = 0; k < size_; ++k) {
            const auto w = static_cast<double>(window_[static_cast<std::size_t>(k)]);
            frame_[static_cast<std::size_t>(k)] = w * (frame_[static_cast<std::size_t>(k)] - dc);
        }
        SharedFft.IppAmplitudeSpectrum(frame_.data(), spectrum_.data(), fft_, work_.data());
        return spectrum_.data();
    }

private:
    std::vector<float> spectrum_;
    int size_ = 0;
    AlignedBuffer<double> frame_;
    AlignedBuffer<double> work_;
    std::vector<float> window_;
    IppRealFft fft_;
};

// sqrt of the distortion power of one window by method; b is five bins in Hz.
float DistortionAmplitude(const float* s, int n, float rate, float fm, float b, int method)
{
    const auto band = [&](float lo, float hi) { return BandPower(s, n, lo, hi, rate); };
    float power = 0.0f;
    switch (method) {
    case 0:
        // At 48 kHz with n = 4096, b is 58.6 Hz, so a 1000 Hz tone is measured from about 1959 to
        // 3059 Hz. The margins take in the width of the harmonics' peaks.
        power = band(2.0f * fm - 0.7f * b, 3.0f * fm + b);
        break;
    case 1: {
        // The gap of 1.2 b, six bins, on each side keeps the fundamental's main peak out of the
        // sum. For a low tone whose lower edge falls under 100 Hz, the minimum makes the lower
        // band start and end at that same edge instead of running backwards.
        const float below = fm - 1.2f * b;
        power = band(std::min(100.0f, below), below) + band(fm + 1.2f * b, rate / 2.0f);
        break;
    }
    case 2:
        // This case and the default one split the band of method 0 at 2.5 fm, halfway between the
        // second and the third harmonic.
        power = band(2.0f * fm - 0.7f * b, 2.5f * fm);
        break;
    default:
        power = band(2.5f * fm, 3.0f * fm + b);
        break;
    }
    return std::sqrt(power);
}

// The THD in percent at level threshold t, interpolated linearly over the windows' levels.
float ThdAtLevel(const float* levels, const float* thd, float t)
{
    // The search runs from the loudest window down to the last one whose level does not exceed t.
    // A threshold outside the measured levels takes the value of the nearest end window; nothing
    // is extrapolated.
    int k = kWindowsPerStep - 1;
    while (k >= 0 && levels[k] > t)
        --k;
    if (k == kWindowsPerStep - 1)
        return thd[k];
    if (k < 0)
        return thd[0];
    // Here levels[k] <= t < levels[k + 1], so the divisor is positive. Levels 0.1 and 0.2 with THD
    // 1 and 2 percent give (0.075 * 1 + 0.025 * 2) / 0.1 = 1.25 percent at t = 0.125.
    return ((levels[k + 1] - t) * thd[k] + (t - levels[k]) * thd[k + 1]) / (levels[k + 1] - levels[k]);
}

struct StepWindows {
    float levels[kWindowsPerStep];
    float thd[kWindowsPerStep];
};

}  // namespace

int CTestThdAc::SignalLength(float rate, float f1, float f2, int n, float lowDb)
{
    RecordPlan(f1, f2, n, lowDb);
    const int tones = ThdAcSignal.toneCount;
    // The sum is kept in 64 bits and limited to the largest int, so that a very long plan cannot
    // wrap to a negative length.
    std::int64_t sum = 0;
    for (int i = 0; i < tones; ++i)
        sum += ThdAcStepLength(ThdAcToneFrequency(f1, f2, tones, i), rate);
    return static_cast<int>(std::min<std::int64_t>(sum, 0x7FFFFFFF));
}

void CTestThdAc::MakeSignal(CWaveformData& signal, float f1, float f2, int n, float lowDb)
{
    RecordPlan(f1, f2, n, lowDb);
    const int tones = ThdAcSignal.toneCount;
    const int count = static_cast<int>(signal.count);
    // The tones are written before the look at the kept signal, because Analyze needs them even
    // when the samples are only copied.
    for (int i = 0; i < tones; ++i)
        ThdAcSignal.tones[static_cast<std::size_t>(i)] = ThdAcToneFrequency(f1, f2, tones, i);
    // The steps depend only on the length, the rate, the two frequencies, the tone count and the
    // low level: the same signal asked for again is a copy (of the left channel; the right one
    // is silent), with the level it measured.
    static SignalMemo<float> last;
    // Holds compares the length, the rate and the low level; the remaining parameters that shape
    // the signal are kept here next to it, with the RMS level that a copied signal would otherwise
    // lack.
    static struct {
        float f1;
        float f2;
        int n;
        float rmsDb;
    } kept{};
    if (last.Holds(count, signal.sampleRate, lowDb) && kept.f1 == f1 && kept.f2 == f2 && kept.n == n) {
        last.CopyTo(signal.left);
        std::fill_n(signal.right, count, 0.0f);
        ThdAcSignal.rmsDb = kept.rmsDb;
        signal.SelectChannel(2);
        return;
    }
    signal.Zero(0, count);
    signal.SelectChannel(0);
    int pos = 0;
    for (int i = 0; i < tones; ++i) {
        const float f = ThdAcSignal.tones[static_cast<std::size_t>(i)];
        const int step = ThdAcStepLength(f, signal.sampleRate);
        // The caller must have sized the signal with SignalLength for the same plan and rate, or
        // the steps would run past its end.
        assert(pos + step <= count);
        // The sine has to be in place before the ramp and the fade, since both act on samples
        // already there.
        signal.AddSine(pos, step, f, 0.0f, 0.0f);
        signal.GainRamp(pos, step, lowDb, kTopLevelDb);
        // A step of 10000 samples fades over its last 41. The added 1 keeps the fade from being
        // empty on a very short step.
        const int fade = 1 + static_cast<int>(0.004 * step);
        signal.FadeOut(pos + step - fade, fade);
        pos += step;
    }
    // Measured while channel 0 alone is selected, as Analyze does with the recording, so that the
    // two RMS levels are comparable.
    ThdAcSignal.rmsDb = signal.RmsDb(0, count);
    signal.SelectChannel(2);
    if (count > 0) {
        last.Keep(signal.left, static_cast<std::size_t>(count), count, signal.sampleRate, lowDb);
        kept = {f1, f2, n, ThdAcSignal.rmsDb};
    }
}

void CTestThdAc::Analyze(CWaveformData& segment, TFRData& out, float thresh1Db, float thresh2Db,
                         int method, int relative)
{
    const int tones = ThdAcSignal.toneCount;
    assert(out.count >= static_cast<std::uint32_t>(tones));
    const float rate = segment.sampleRate;
    const int count = static_cast<int>(segment.count);
    // The thresholds become amplitudes because the window levels they are compared with are
    // amplitudes.
    const float t1 = DbToAmplitude(thresh1Db);
    const float t2 = DbToAmplitude(thresh2Db);
    segment.SelectChannel(0);
    // A ratio of two levels in dB: how the analysis scales the generated levels to the
    // recording's, kept as it is.
    const float r = segment.RmsDb(0, count);
    const float g = ThdAcSignal.rmsDb == 0.0f ? 1.0f : ThdAcSignal.rmsDb / r;
    const float lowDb = ThdAcSignal.lowDb;

    int maxBlock = 0;
    for (int i = 0; i < tones; ++i)
        maxBlock = std::max(maxBlock, ThdAcBlockSize(ThdAcSignal.tones[static_cast<std::size_t>(i)], rate));
    ThdAcFrames frames(maxBlock);
    SharedFft.sampleRate = rate;
    out.sampleRate = rate;

    int pos = 0;
    for (int i = 0; i < tones; ++i) {
        const float f = ThdAcSignal.tones[static_cast<std::size_t>(i)];
        const int n = ThdAcBlockSize(f, rate);
        // The analysis walks the recording by its own step length, which has to agree with the
        // ThdAcStepLength used in generation; a difference would add up from tone to tone and
        // shift the windows.
        const int step = kThdAcStepBlocks * n;
        // The shared size must be set before UseBlockSize, which builds the window and the
        // transform for it.
        SharedFft.size = n;
        frames.UseBlockSize(n);
        StepWindows windows{};
        for (int w = 0; w < kWindowsPerStep; ++w) {
            // Centres the window in its 1/80 of the step. With step 40960, n 4096 and pos 0, w =
            // 40 has its centre at 20736 and starts at 18688.
            int s = static_cast<int>((w + 0.5) * step / kWindowsPerStep + pos - n / 2);
            // Near the end of a step the start is held back so that the block does not reach into
            // the next tone: with the same numbers w = 79 would start at 38656 and is moved to
            // 36864.
            s = std::min(std::max(s, 0), pos + step - n);
            const float* spectrum = frames.Spectrum(segment.left, count, s);
            // The bands are laid around the peak found near the tone, not around the nominal
            // frequency, so they follow a recording whose pitch is slightly off.
            const float fm = FindPeakFrequency(spectrum, f, 0.03f, 0.0001f);
            const float b = 5.0f * rate / static_cast<float>(n);
            // The band of 0.7 b on either side is 3.5 bins, so the power of the whole peak is
            // summed rather than one bin read.
            const float a = std::sqrt(BandPower(spectrum, n, fm - 0.7f * b, fm + 0.7f * b, rate));
            const float h = DistortionAmplitude(spectrum, n, rate, fm, b, method);
            float ref = a;
            if (relative == 0) {
                // The level the step was generated with at the window's centre.
                const double x = s - pos + n / 2;
                // The level rises linearly in dB, like the generated ramp: from -60 dB, the middle
                // of the step stands at (-0.1 - 60) / 2 = -30.05 dB.
                const double level = (x * kTopLevelDb + (step - x) * lowDb) / step;
                ref = DbToAmplitude(static_cast<float>(level / g - 3.0));
            }
            windows.levels[w] = ref;
            // A window without any reference level counts as 0 percent instead of dividing by
            // zero.
            windows.thd[w] = ref != 0.0f ? h / ref * 100.0f : 0.0f;
        }
        out.freq[i] = f;
        // The factor 0.01 turns percent back into a ratio before the conversion: 1 percent becomes
        // 0.01, which is -40 dB.
        out.left[i] = AmplitudeToDb(ThdAtLevel(windows.levels, windows.thd, t1) * 0.01f);
        out.right[i] = AmplitudeToDb(ThdAtLevel(windows.levels, windows.thd, t2) * 0.01f);
        pos += step;
    }
}

int CTestThdAc::Prepare(float sampleRate)
{
    length = SignalLength(sampleRate, g_options.ThdF1, g_options.ThdF2, g_options.ThdNFreqz,
                          g_options.ThdLowAmp);
    return length;
}

std::unique_ptr<CWaveformData> CTestThdAc::GenerateOutput()
{
    // Prepare runs again here so that the length matches the current options and rate; MakeSignal
    // relies on a buffer of exactly that plan.
    Prepare(static_cast<float>(signalFormat.sampleRate));
    auto signal = std::make_unique<CWaveformData>(length);
    signal->sampleRate = static_cast<float>(signalFormat.sampleRate);
    MakeSignal(*signal, g_options.ThdF1, g_options.ThdF2, g_options.ThdNFreqz, g_options.ThdLowAmp);
    // Dither is added after MakeSignal has stored its copy, so the kept signal stays free of it.
    if (dither)
        signal->AddDither(signalFormat.formatCode);
    return signal;
}

std::unique_ptr<TestData> CTestThdAc::AnalyzeInput(CWaveformData* segment)
{
    assert(segment != nullptr);
    const int tones = ThdAcSignal.toneCount;
    // Besides having nothing to measure, an empty plan would make the minmax_element calls below
    // return end pointers that must not be read.
    if (tones < 1)
        return nullptr;
    const auto resultRate = static_cast<float>(analysisFormat.sampleRate);
    TFRData table(static_cast<std::uint32_t>(tones));
    table.sampleRate = resultRate;
    // Analyze sets the table's rate to that of the segment, whereas the stored curves carry the
    // rate of the analysis format.
    Analyze(*segment, table, g_options.ThdAmpThresh1, g_options.ThdAmpThresh2, g_options.ThdMethod,
            g_options.RelativeTHD);

    auto result = std::make_unique<TestDataThdAc>();
    result->format = analysisFormat;
    result->curves = std::make_unique<FRData>(2, tones, resultRate);
    FRData& curves = *result->curves;
    std::copy_n(table.freq, tones, curves.freq);
    std::copy_n(table.left, tones, curves.curves[0]);
    std::copy_n(table.right, tones, curves.curves[1]);
    const auto [min0, max0] = std::minmax_element(curves.curves[0], curves.curves[0] + tones);
    const auto [min1, max1] = std::minmax_element(curves.curves[1], curves.curves[1] + tones);
    // TestDataThdAc reads these by index, so the order smallest, largest, first threshold before
    // second, must stay; UpdateSummary needs them in place.
    result->thdRanges = {*min0, *max0, *min1, *max1};
    result->UpdateSummary();
    return result;
}
