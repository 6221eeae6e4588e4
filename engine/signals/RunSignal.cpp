/*
 * Rounds durations to sample counts, copies and scans two-channel signals, and writes one out as a
 * WAV file. The functions share no state.
 */
#include "engine/signals/RunSignal.h"

#include <algorithm>
#include <cmath>

#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"

int DurationSamples(float seconds, float rate)
{
    const float product = seconds * rate;
    return RoundToSample(product);
}

int RoundToSample(float value) { return static_cast<int>(value + 0.5f); }

int CopyBothChannels(const CWaveformData& from, int fromPos, CWaveformData& to, int toPos, int n)
{
    if (fromPos < 0 || toPos < 0 || n <= 0)
        return 0;
    // Computed in 64 bits, so a start past either signal's end gives a negative number, which the
    // clamp turns into 0. With 100 samples in the source, fromPos 90 and n 20, at most 10 are
    // copied.
    const std::int64_t available =
        std::min<std::int64_t>(std::int64_t{from.count} - fromPos, std::int64_t{to.count} - toPos);
    const auto k = static_cast<int>(std::clamp<std::int64_t>(available, 0, n));
    std::copy_n(from.left + fromPos, k, to.left + toPos);
    std::copy_n(from.right + fromPos, k, to.right + toPos);
    return k;
}

std::int64_t CountClippedSamples(const CWaveformData& signal, float limit)
{
    // Counted without branches, in 32-bit runs, so that the loop runs in vector registers.
    constexpr std::size_t kRun = std::size_t{1} << 20;
    const float* left = signal.left;
    const float* right = signal.right;
    std::int64_t clipped = 0;
    for (std::size_t start = 0; start < signal.count; start += kRun) {
        const std::size_t end = std::min<std::size_t>(signal.count, start + kRun);
        std::uint32_t run = 0;
        // The bitwise or gives 1 when both channels exceed the limit, so such an index counts
        // once; a sample equal to the limit does not count.
        for (std::size_t i = start; i < end; ++i)
            run += static_cast<std::uint32_t>((std::fabs(left[i]) > limit) | (std::fabs(right[i]) > limit));
        clipped += run;
    }
    return clipped;
}

bool WriteWave(WaveFile& file, const char* path, const CWaveformData& signal,
               const AudioFormat& format)
{
    // Each step runs only if the one before succeeded, so a failed write returns without reaching
    // Close here.
    return file.Create(path, format.sampleRate, static_cast<std::uint8_t>(format.channels),
                       static_cast<std::uint8_t>(format.formatCode)) &&
           file.WriteFrames(&signal) && file.Close();
}
