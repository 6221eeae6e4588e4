/*
 * Finds the sine that precedes a recorded test block, judges whether it is genuine, and derives
 * from it the block's position and a playback-independent level. FindSyncTone comes first, since
 * the other tone functions take the sample positions it returns. Gain and purity are read over the
 * tone's middle third, away from its edges. NormalizationGainDb changes the channel selection that
 * FindSyncTone and IsSyncTone depend on, and ApplyGainDb rescales the samples in place, so the
 * order of calls affects later readings.
 */
#include "engine/run/SyncSearch.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "core/Level.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"

namespace {

// Compared with a window's RMS, not its peak: the tone is sent at about -9 dBFS RMS, so it is
// still found after a loss of nearly 9 dB.
constexpr int kStartThresholdDb = -18;
constexpr float kEndDropDb = 6.0f;
constexpr float kFloorMinimumDb = -80.0f;

// Polarity of the first sample of channel[from .. to) outside +-threshold; unchanged when none.
void ScanPolarity(const float* channel, int from, int to, float threshold, std::uint8_t* polarity)
{
    // The first sample outside the band decides, so the threshold must lie above the noise;
    // otherwise noise ahead of the tone would set the polarity.
    for (int i = std::max(from, 0); i < to; ++i) {
        if (channel[i] > threshold) {
            *polarity = 0;
            return;
        }
        if (channel[i] < -threshold) {
            *polarity = 1;
            return;
        }
    }
}

}  // namespace

std::optional<SyncTone> FindSyncTone(const CWaveformData& recording, int blockLength,
                                     float calFreq, const SyncTiming& timing)
{
    const float fs = recording.sampleRate;
    const int count = static_cast<int>(recording.count);
    // A squared sine repeats every half period, so a window of this length reads the same RMS at
    // any phase. At 48 kHz and 1 kHz it is 24 samples.
    const int halfPeriod = RoundToSample(fs / (2.0f * calFreq));
    const int searchFrom = RoundToSample(fs * timing.tone * 2.0f / 3.0f);
    // The search stops blockLength samples before the end, which leaves room for the test block
    // after the tone.
    const int start = recording.FindSignalStart(searchFrom, count - blockLength, kStartThresholdDb,
                                                halfPeriod);
    if (start < 0)
        return std::nullopt;

    const int third = RoundToSample(fs * timing.tone / 3.0f);
    const float toneDb = recording.RmsDb(start + third, third);
    const int endFrom = RoundToSample(static_cast<float>(start) + fs * timing.tone / 5.0f);
    const int endSpan = RoundToSample(fs * (timing.gap + timing.tone));
    // The end is judged relative to the tone's own level, so the chain's gain cancels out. With
    // the default timing at 48 kHz the search begins 480 samples after the start, past the onset,
    // and spans 12000 samples.
    const int end = recording.FindLevelBelow(endFrom, endSpan, toneDb - kEndDropDb, halfPeriod);
    if (end < 0)
        return std::nullopt;
    return SyncTone{start, end};
}

void DetectSyncPolarity(const CWaveformData& recording, const SyncTone& tone,
                        const SyncTiming& timing, std::uint8_t* polarityLeft,
                        std::uint8_t* polarityRight)
{
    const float fs = recording.sampleRate;
    const int third = RoundToSample(fs * timing.tone / 3.0f);
    float floorDb = recording.PeakDb(tone.start / 2, tone.start / 6);
    // Written as a negated comparison so that a NaN floor also falls back to the minimum.
    if (!(floorDb > kFloorMinimumDb))
        floorDb = kFloorMinimumDb;
    const float peakDb = recording.PeakDb(tone.start + third, third);
    // With a peak of -12 dB and a floor of -80 dB the threshold is (-18 - 80) / 2 = -49 dB. Both
    // channels are scanned with this one value, taken from the selected channel.
    const float threshold = DbToAmplitude(((peakDb - 6.0f) + floorDb) / 2.0f);
    const int from = tone.start / 2;
    const int to = std::min(tone.start + third, static_cast<int>(recording.count));
    ScanPolarity(recording.left, from, to, threshold, polarityLeft);
    ScanPolarity(recording.right, from, to, threshold, polarityRight);
}

namespace {

// Samples [from, to) of the tone's middle third, within the recording.
struct ToneSpan {
    int from;
    int to;
};

// The span can come out empty or reversed when the tone lies at the recording's end; its users
// check for that before dividing.
ToneSpan MiddleThird(const CWaveformData& recording, const SyncTone& tone, const SyncTiming& timing)
{
    const int third = RoundToSample(recording.sampleRate * timing.tone / 3.0f);
    return {std::max(tone.start + third, 0), std::min(tone.start + 2 * third, static_cast<int>(recording.count))};
}

float GainDb(const float* channel, ToneSpan span)
{
    double sum = 0.0;
    for (int i = span.from; i < span.to; ++i)
        sum += static_cast<double>(channel[i]) * channel[i];
    const double meanSquare = span.to > span.from ? sum / (span.to - span.from) : 0.0;
    // A sine's RMS lies 3.01 dB below its peak.
    const double sentRmsDb = kSyncToneLevelDb - 10.0 * std::log10(2.0);
    return static_cast<float>(AmplitudeToDb(static_cast<float>(std::sqrt(meanSquare))) - sentRmsDb);
}

// What a channel holds over a span, as its projection on a sine at calFreq reads it.
struct ToneShare {
    double toneMs = 0.0;  // mean square of the tone at calFreq
    double allMs = 0.0;   // mean square of the channel
};

// Correlating with both cosine and sine makes the result independent of phase. A sine of amplitude
// 0.5 over 800 samples gives c * c + s * s of about 200 squared, hence 2 * 40000 / 640000 = 0.125,
// which is its mean square.
ToneShare ProjectOnTone(const float* channel, ToneSpan span, float sampleRate, float calFreq)
{
    const int m = span.to - span.from;
    if (m <= 0)
        return {};
    double c = 0.0;
    double s = 0.0;
    double sum = 0.0;
    const double step = 2.0 * std::numbers::pi * calFreq / sampleRate;
    for (int i = 0; i < m; ++i) {
        const double x = channel[span.from + i];
        c += x * std::cos(step * i);
        s += x * std::sin(step * i);
        sum += x * x;
    }
    return {2.0 * (c * c + s * s) / (static_cast<double>(m) * m), sum / m};
}

// Whether the tone at calFreq stands 20 dB clear of the rest of the channel in its projection.
bool CarriesTone(const float* channel, ToneSpan span, float sampleRate, float calFreq)
{
    const int m = span.to - span.from;
    if (m <= 0)
        return false;
    const auto [toneMs, allMs] = ProjectOnTone(channel, span, sampleRate, calFreq);
    // Mean square of white content of the rest as the tone's projection reads it.
    const double restMs = std::max(allMs - toneMs, 0.0);
    constexpr double kClearOfTheRest = 100.0;  // 20 dB
    // Below the step of 32-bit PCM (-187 dBFS) no converter delivers a tone: a level that low
    // is arithmetic, not a recording.
    constexpr double kLowestToneMs = 1e-19;
    // White content of mean square r puts about 2r / m into the projection. With m = 800 the tone
    // needs only a quarter of the rest's power to pass, which is why IsSyncTone also checks its
    // share. The strict lower limit keeps digital zero from passing as 0 >= 0.
    return toneMs > kLowestToneMs && toneMs >= kClearOfTheRest * 2.0 * restMs / m;
}

}  // namespace

SyncReference SyncToneOnChannels(const CWaveformData& recording, const SyncTone& tone,
                                 const SyncTiming& timing, float calFreq)
{
    const ToneSpan span = MiddleThird(recording, tone, timing);
    SyncReference reference;
    const float* channels[2] = {recording.left, recording.right};
    for (int c = 0; c < 2; ++c) {
        reference.gainDb[c] = GainDb(channels[c], span);
        reference.carried[c] = CarriesTone(channels[c], span, recording.sampleRate, calFreq);
    }
    return reference;
}

bool IsSyncTone(const CWaveformData& recording, const SyncTone& tone, const SyncTiming& timing, float calFreq)
{
    const float fs = recording.sampleRate;
    const int sent = RoundToSample(fs * timing.tone);
    const int halfPeriod = RoundToSample(fs / (2.0f * calFreq));
    // At 48 kHz and 1 kHz, 2400 samples are sent and 480 either way are accepted. At low calFreq
    // the two search windows become the larger allowance.
    const int tolerance = std::max(sent / 5, 2 * halfPeriod);
    if (std::abs(tone.end - tone.start - sent) > tolerance)
        return false;
    const ToneSpan span = MiddleThird(recording, tone, timing);
    const ToneShare share = ProjectOnTone(recording.selected, span, fs, calFreq);
    return CarriesTone(recording.selected, span, fs, calFreq) && share.toneMs >= 0.5 * share.allMs;
}

float NormalizationGainDb(CWaveformData& recording, const SyncTone& tone)
{
    recording.SelectChannel(2);
    const float loudestDb = recording.PeakDb(0, static_cast<int>(recording.count));
    const float toneDb = recording.PeakDb(tone.start, tone.end - tone.start);
    float gain = -6.0f - toneDb;
    // With the tone at -20 dB and the loudest sample at -3 dB, the wanted 14 dB would reach +11
    // dB, so the gain becomes 3 dB.
    if (gain + loudestDb > 0.0f)
        gain = -loudestDb;
    return gain;
}

void ApplyGainDb(CWaveformData& recording, float gainDb)
{
    const float g = DbToAmplitude(gainDb);
    for (std::uint32_t i = 0; i < recording.count; ++i) {
        recording.left[i] *= g;
        recording.right[i] *= g;
    }
}

int TestBlockStart(const SyncTone& tone, float sampleRate, const SyncTiming& timing)
{
    // Measuring from the middle cancels opposite errors of the two edges: a start found 10 samples
    // late and an end 10 early give the same block start.
    return (tone.start + tone.end) / 2 + RoundToSample(sampleRate * (timing.tone / 2.0f + timing.gap));
}
