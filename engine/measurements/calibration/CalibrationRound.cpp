#include "engine/measurements/calibration/CalibrationRound.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/LanguageTexts.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/dsp/FFT.h"
#include "engine/signals/RunSignal.h"
#include "engine/views/StatisticsWindows.h"

namespace {

constexpr int kToneThresholdDb = -30;  // a search window this loud holds the tone
constexpr int kSearchWindow = 1000;    // samples
constexpr int kQuietSearchStart = 2000;
constexpr double kKaiserBeta = 15.0;
constexpr float kDistortionLowHz = 1900.0f;  // harmonics 2 to 5 of the 1 kHz tone
constexpr float kDistortionHighHz = 5500.0f;
constexpr float kDistortionLimitDb = -45.0f;
constexpr float kTooLowDb = -4.0f;     // a level exactly at a limit is in range
constexpr float kTooHighDb = -0.1f;

int SpectrumSize(float rate)
{
    if (rate > 120000.0f)
        return 16384;
    return rate > 60000.0f ? 8192 : 4096;
}

// The first sample of the tone and, for loop-back, the latency.
struct ToneStart {
    int start = 0;
    bool latencyKnown = true;
    int latency = 0;
    float latencyShown = 0.0f;
};

// Loop-back: the continuous tone starts at 0.1 h of the played signal. The latency counts to the
// first sample of the steady tone after its fade-in (0.12 h): FindPeaks keeps the first of equal
// peaks.
ToneStart FindLoopbackTone(CWaveformData& recording, int signalLength, int burstUnit, int sampleRate)
{
    ToneStart t;
    recording.FindPeaks();
    t.start = recording.FindSignalStart(0, static_cast<int>(recording.count), kToneThresholdDb,
                                        kSearchWindow);
    if (t.start < 0) {
        // Nothing came back: the peak is only noise, so there is no latency to show.
        t.start = RoundToSample(0.1f * static_cast<float>(signalLength));
        t.latencyKnown = false;
        return t;
    }
    t.latency = static_cast<int>(static_cast<float>(recording.peakIndexLeft) -
                                 0.12f * static_cast<float>(burstUnit));
    // Milliseconds at every rate, not cut to whole ones (1034 samples at 44.1 kHz are 23.4 ms);
    // signed, so that a peak before the tone reads negative.
    if (sampleRate > 0)
        t.latencyShown = static_cast<float>(static_cast<double>(t.latency) * 1000.0 / sampleRate);
    return t;
}

// Another device plays the ten bursts: a quiet stretch first, then the next left burst. The last
// 0.8 of a signal length is left out so that a whole pair follows the start found.
ToneStart FindBurstPair(const CWaveformData& recording, int signalLength)
{
    const int count = static_cast<int>(recording.count);
    const int rest = count - static_cast<int>(0.8f * static_cast<float>(signalLength));
    int quiet = recording.FindLevelBelow(kQuietSearchStart, rest, static_cast<float>(kToneThresholdDb),
                                         kSearchWindow);
    if (quiet < 0)
        quiet = 0;
    ToneStart t;
    t.start = recording.FindSignalStart(quiet, rest - quiet, kToneThresholdDb, kSearchWindow);
    if (t.start < 0) {
        // No burst came: no latency line until one does (a found pair shows the latency 0).
        t.start = 0;
        t.latencyKnown = false;
    }
    return t;
}

// n samples of a channel from start; a start outside the recording is moved inside it, and a
// recording shorter than n is padded with silence.
std::vector<float> Frame(const float* channel, int count, int start, int n)
{
    std::vector<float> frame(static_cast<std::size_t>(n), 0.0f);
    start = std::clamp(start, 0, std::max(0, count - n));
    const int available = std::max(0, std::min(n, count - start));
    std::copy_n(channel + start, available, frame.begin());
    return frame;
}

struct Advice {
    int entry;
    bool good;
};

Advice AdviceFor(const CalibrationRound& r, const std::array<bool, 2>& leakage, bool mono)
{
    if (mono) {
        if (r.levelLeft < kTooLowDb)
            return {123, false};
        if (r.levelLeft > kTooHighDb)
            return {124, false};
        return {125, true};
    }
    if (r.levelLeft < kTooLowDb || r.levelRight < kTooLowDb)
        return {118, false};
    if (r.levelLeft > kTooHighDb || r.levelRight > kTooHighDb)
        return {119, false};
    if (r.distortion[0] || r.distortion[1])
        return {120, false};
    if (leakage[0] || leakage[1])
        return {121, false};
    return {122, true};
}

}  // namespace

CalibrationRound MeasureCalibrationRound(CWaveformData& recording, int runMode, int signalLength,
                                         int burstUnit, bool mono, int sampleRate)
{
    recording.SelectChannel(0);
    const ToneStart tone = runMode == kRunLoopback
                               ? FindLoopbackTone(recording, signalLength, burstUnit, sampleRate)
                               : FindBurstPair(recording, signalLength);
    CalibrationRound round;
    round.latencyKnown = tone.latencyKnown;
    round.latency = tone.latency;
    round.latencyShown = tone.latencyShown;

    const auto h = static_cast<float>(burstUnit);
    const int levelStart = RoundToSample(static_cast<float>(tone.start) + 0.1f * h);
    const int levelCount = RoundToSample(0.9f * h);
    round.levelLeft = recording.PeakDb(levelStart, levelCount);
    recording.SelectChannel(1);
    round.levelRight = mono ? round.levelLeft : recording.PeakDb(levelStart, levelCount);
    recording.SelectChannel(0);

    const float rate = recording.sampleRate;
    const int n = SpectrumSize(rate);
    const int count = static_cast<int>(recording.count);
    const int startLeft = tone.start + RoundToSample(0.2f * h) - n / 2;
    const int startRight = mono ? startLeft : startLeft + RoundToSample(0.4f * h);
    const std::vector<float> left = Frame(recording.left, count, startLeft, n);
    const std::vector<float> right = Frame(recording.right, count, startRight, n);
    round.spectrum = std::make_unique<SpectrumData>(2, n, rate);
    FFT fft;
    fft.sampleRate = rate;
    fft.WindowedAmplitudeSpectrum2(left.data(), right.data(), round.spectrum->rows[0],
                                   round.spectrum->rows[1], n, kKaiserBeta, false);
    for (int c = 0; c < 2; ++c)
        round.distortion[static_cast<std::size_t>(c)] =
            BandLevelDb(round.spectrum->rows[c], n, kDistortionLowHz, kDistortionHighHz, rate) >
            kDistortionLimitDb;
    return round;
}

LevelWindowRound CalibrationMeterContents(const CalibrationRound& round, bool mono)
{
    LevelWindowRound shown;
    shown.leftLevelText = StatisticsText("%+1.1f", round.levelLeft);
    shown.rightLevelText = StatisticsText("%+1.1f", round.levelRight);
    shown.barLevelLeft = round.levelLeft;
    shown.barLevelRight = round.levelRight;
    shown.distortionLamps = round.distortion;
    shown.leakageLamps = {false, false};  // no leakage is measured
    const Advice advice = AdviceFor(round, shown.leakageLamps, mono);
    shown.adviceText = Text(advice.entry);
    shown.summaryLamp = advice.good;
    if (round.latencyKnown)
        shown.infoText = FormatText(117, "%f%d", static_cast<double>(round.latencyShown), round.latency);
    return shown;
}
