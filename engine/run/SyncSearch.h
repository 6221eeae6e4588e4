#pragma once
// Locating the sync tone of a recorded run signal (engine/RunTests.h has the layout). The level
// functions work on the recording's selected channel: the left one for recordings and files.
// Every count derived from a duration is rounded as DurationSamples rounds.
#include <cstdint>
#include <optional>

class CWaveformData;

// The sync tone's level as sent: a sine at CalFreq with this peak, dBFS.
constexpr float kSyncToneLevelDb = -6.0f;

// The sync tone's durations, seconds.
struct SyncTiming {
    float tone = 0.05f;  // length of the tone
    float gap = 0.2f;    // silence between the tone and the test block
};

struct SyncTone {
    int start = 0;  // first window (half a tone period) whose RMS is above -18 dBFS
    int end = 0;    // first window from 10 ms after start whose RMS is 6 dB below the tone
};

// Searches the tone in samples round(2/3 of the tone) .. count - blockLength; nullopt when its
// start or its end is not found. calFreq in Hz.
std::optional<SyncTone> FindSyncTone(const CWaveformData& recording, int blockLength,
                                     float calFreq, const SyncTiming& timing);

// Polarity of the tone's first excursion on each channel: 1 where it goes negative. The
// threshold lies halfway in dB between the noise floor before the tone (at least -80 dB) and
// 6 dB below the tone's peak; a channel whose samples never leave that band keeps its value.
void DetectSyncPolarity(const CWaveformData& recording, const SyncTone& tone,
                        const SyncTiming& timing, std::uint8_t* polarityLeft,
                        std::uint8_t* polarityRight);

// What each channel (0 left, 1 right) recorded of the sync tone over the tone's middle third
// (where FindSyncTone measures the tone).
struct SyncReference {
    // The tone stands clear of the channel's own noise: its power at calFreq (the projection on a
    // sine and a cosine) is at least 20 dB above what the channel's other content puts into that
    // projection, and above the step of 32-bit PCM. A channel without it (an input with nothing
    // connected, digital zero) recorded nothing of the test signal from the start.
    bool carried[2] = {false, false};
    // The chain's gain at the tone, dB: the channel's RMS over that third against the RMS of the
    // tone sent.
    float gainDb[2] = {0.0f, 0.0f};
};
SyncReference SyncToneOnChannels(const CWaveformData& recording, const SyncTone& tone,
                                 const SyncTiming& timing, float calFreq);

// Whether what FindSyncTone found on the searched (selected) channel is the sync tone: it lasts
// as long as the tone sent (within a fifth of it, or two windows of the search), and over its
// middle third the tone at calFreq stands clear of the channel's other content (as
// SyncReference::carried) and holds at least half of its power. A device that does not pass the
// sync frequency leaves something else to be found (the first test's signal, the onset of the
// tone ringing through a notch): the block's place is then not known.
bool IsSyncTone(const CWaveformData& recording, const SyncTone& tone, const SyncTiming& timing, float calFreq);

// The gain in dB that brings the tone's peak to -6 dBFS, lowered so that the loudest sample of
// either channel stays at or below full scale. Selects both channels.
float NormalizationGainDb(CWaveformData& recording, const SyncTone& tone);

// Multiplies every sample of both channels by the amplitude of gainDb.
void ApplyGainDb(CWaveformData& recording, float gainDb);

// First sample of the test block: the tone's middle plus half the tone plus the gap.
int TestBlockStart(const SyncTone& tone, float sampleRate, const SyncTiming& timing);
