#pragma once
// The sync search rule worked out independently (double precision, counts by hand) for the
// 44100 Hz run signal with its 1 kHz sync tone, as the oracle of the driver's search.
#include <memory>
#include <optional>

class CWaveformData;

namespace runtest {

constexpr int kSyncHalfPeriod = 22;      // 44100 / 2000, rounded: the window of the level search
constexpr int kTrueBlockStart = 33075;   // where the block lies in the signal sent (0.75 s)

struct RuleSync {
    int start = 0;  // first window above -18 dBFS
    int end = 0;    // first window 6 dB below the tone
    int block = 0;  // first sample of the test block
};

// The rule on the left channel: the first 22-sample window from sample 1470 (two thirds of the
// 50 ms tone) in steps of 2 whose RMS exceeds -18 dBFS; the first window from 441 samples
// (10 ms) later, in steps of 22 over 11025 samples (250 ms), whose RMS lies 6 dB below that of
// the tone's middle third (735 samples from the start); the block begins at their midpoint plus
// 9923 samples (half the tone and the 200 ms gap).
std::optional<RuleSync> FindSyncByRule(const CWaveformData& recording, int blockLength);

// The normalisation gain in dB: the tone's peak (both channels) to -6 dBFS, unless the loudest
// sample would then pass full scale.
double NormalizationByRule(const CWaveformData& recording, const RuleSync& sync);

// A copy of both channels.
std::unique_ptr<CWaveformData> CopyWaveform(const CWaveformData& s);

}  // namespace runtest
