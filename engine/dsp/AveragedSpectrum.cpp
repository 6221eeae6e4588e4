#include "engine/dsp/AveragedSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <new>
#include <vector>

#include "core/Level.h"
#include "core/Transform.h"
#include "engine/dsp/FFT.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"

// Entries 12 to 15 are the numbers the dialog's list shows (there is no 524288 in it).
const std::int32_t kSpectrumFrameLengths[kSpectrumSizeCount] = {
    128,   256,   512,    1024,   2048,    4096,    8192,    16384,
    32768, 65536, 131072, 262144, 1048576, 2097152, 4194304, 8388608,
};

SpectrumAnalysisParameters SpectrumParametersFor(int sizeIndex, int overlapIndex, int paddingIndex)
{
    sizeIndex = std::clamp(sizeIndex, 0, kSpectrumSizeCount - 1);
    overlapIndex = std::clamp(overlapIndex, 0, kSpectrumOverlapCount - 1);
    paddingIndex = std::clamp(paddingIndex, 0, kSpectrumPaddingCount - 1);
    SpectrumAnalysisParameters p;
    p.frameLength = kSpectrumFrameLengths[sizeIndex];
    p.hop = p.frameLength / (2 << overlapIndex);
    p.paddingFactor = 1 << paddingIndex;
    p.transformSize = p.frameLength * p.paddingFactor;
    p.binCount = p.transformSize / 2 + 1;
    return p;
}

std::string SpectrumResolutionText(float sampleRate, int frameLength)
{
    const float r = sampleRate / static_cast<float>(frameLength);
    const char* format = r >= 10.0f ? "%1.0f" : r >= 1.0f ? "%1.1f" : r >= 0.1f ? "%1.2f" : "%1.3f";
    char text[64];
    std::snprintf(text, sizeof text, format, static_cast<double>(r));
    return text;
}

int SpectrumFrameCount(std::int64_t sampleCount, int frameLength, int hop)
{
    if (frameLength <= 0 || hop <= 0 || sampleCount < frameLength)
        return 0;
    return static_cast<int>((sampleCount - frameLength) / hop + 1);
}

namespace {

// The analysis window of frameLength points, unit RMS, times paddingFactor.
std::vector<float> MakeFrameWindow(int frameLength, int paddingFactor, int window, float beta)
{
    std::vector<float> w(static_cast<std::size_t>(frameLength), 1.0f);
    constexpr int kUnitRms = 0;
    if (window == kSpectrumWindowHamming)
        CosineWindow(w.data(), frameLength, 0.54f, kUnitRms);
    else if (window == kSpectrumWindowHann)
        CosineWindow(w.data(), frameLength, 0.5f, kUnitRms);
    else if (window == kSpectrumWindowKaiser)
        MakeKaiserWindow(w.data(), frameLength, beta, kUnitRms);
    const auto gain = static_cast<float>(paddingFactor);
    for (float& x : w)
        x *= gain;
    return w;
}

// Cached plans up to 2^20 points (a few megabytes) stay for the next transform. Larger ones hold
// up to hundreds of megabytes (about 380 MB for 2^26 points) and are dropped once the spectrum
// is done, however it ends; a later transform of such a size plans again.
constexpr int kLargestKeptPlanOrder = 20;

struct LargePlanRelease {
    LargePlanRelease() = default;
    LargePlanRelease(const LargePlanRelease&) = delete;
    LargePlanRelease& operator=(const LargePlanRelease&) = delete;
    ~LargePlanRelease() { ReleaseRealFftPlansAbove(kLargestKeptPlanOrder); }
};

bool Stop(const std::function<bool()>& stopRequested)
{
    return stopRequested && stopRequested();
}

// Runs step(j) for every bin j < bins, in blocks of bins, asking for a stop before each block
// (the averaging and the conversion to dB of the largest transforms take seconds). False when
// stopped.
template <class Step>
bool ForEachBinBlock(int bins, const std::function<bool()>& stopRequested, Step step)
{
    constexpr int kBinsPerBlock = 1 << 20;
    for (int first = 0; first < bins; first += kBinsPerBlock) {
        if (Stop(stopRequested))
            return false;
        const int end = std::min(bins, first + kBinsPerBlock);
        for (int j = first; j < end; ++j)
            step(j);
    }
    return true;
}

// Percent of done / total, rounded half up.
int PercentDone(std::int64_t done, std::int64_t total)
{
    return static_cast<int>((done * 200 + total) / (2 * total));
}

}  // namespace

int ComputeAveragedSpectrum(const float* const channels[], int sampleCount, int channelCount, int hop,
                            float* const rows[], int frameLength, int paddingFactor, int window, float beta,
                            bool toDb, CTransform* progress, const std::function<bool()>& stopRequested)
{
    const int n = frameLength * paddingFactor;
    const int bins = n / 2 + 1;
    const int frames = SpectrumFrameCount(sampleCount, frameLength, hop);
    for (int c = 0; c < channelCount; ++c)
        std::fill(rows[c], rows[c] + bins, 0.0f);

    if (frames > 0) {
        const LargePlanRelease releaseLargePlans;
        const std::vector<float> w = MakeFrameWindow(frameLength, paddingFactor, window, beta);
        // Aligned like the transform's own buffers, so that it reads and writes these directly.
        AlignedBuffer<double> input(static_cast<std::size_t>(n));
        AlignedBuffer<double> spectrum(static_cast<std::size_t>(n) + 2);
        if (!input.data() || !spectrum.data())
            throw std::bad_alloc();
        // The padding stays zero: each frame writes only its first frameLength inputs.
        std::fill(input.data(), input.data() + n, 0.0);
        IppRealFft transform;
        transform.Init(static_cast<std::uint32_t>(n));
        const std::int64_t total = static_cast<std::int64_t>(frames) * channelCount;
        for (int c = 0; c < channelCount; ++c) {
            float* row = rows[c];
            for (int k = 0; k < frames; ++k) {
                if (progress)
                    progress->SetPercent(PercentDone(static_cast<std::int64_t>(c) * frames + k, total));
                if (Stop(stopRequested))
                    return kSpectrumStopped;
                const float* x = channels[c] + static_cast<std::ptrdiff_t>(k) * hop;
                for (int i = 0; i < frameLength; ++i)
                    input[static_cast<std::size_t>(i)] = static_cast<double>(w[static_cast<std::size_t>(i)]) * x[i];
                transform.Forward(input.data(), spectrum.data());
                const double* s = spectrum.data();
                for (int j = 0; j < bins; ++j)
                    row[j] += static_cast<float>(s[2 * j] * s[2 * j] + s[2 * j + 1] * s[2 * j + 1]);
            }
        }
        // A stop asked for during the last frame ends the work here, before the averaging.
        if (progress)
            progress->SetPercent(100);
        if (Stop(stopRequested))
            return kSpectrumStopped;
    }

    for (int c = 0; c < channelCount; ++c) {
        float* row = rows[c];
        const bool averaged = frames <= 0 || ForEachBinBlock(bins, stopRequested, [row, frames](int j) {
                                  row[j] = std::sqrt(row[j] / static_cast<float>(frames));
                              });
        if (!averaged)
            return kSpectrumStopped;
        ScaleHalfSpectrum(row, n);
        if (toDb && !ForEachBinBlock(bins, stopRequested, [row](int j) { row[j] = AmplitudeToDb(row[j]); }))
            return kSpectrumStopped;
    }
    return frames;
}
