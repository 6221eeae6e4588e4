#pragma once
#include <cstdint>

// A two-channel signal of 32-bit float samples (full scale +-1.0).
//
// The field order is shared with the device plug-ins, which build recordings with their own
// copy of this class: the program deletes those objects through the virtual destructor so the
// plug-in's code frees what it allocated. Never reorder, add or remove fields.
//
// Each of the three buffers has room for 4 * count floats; the first count entries are the
// signal. The buffers are not cleared on construction: a creator that does not write every
// sample clears the range first with Zero(). sampleRate is left unset by the constructor and
// must be set by the creator at once. The object owns its buffers.
//
// Sample ranges are (start, n): samples start .. start+n-1 of a channel.
class CWaveformData {
    struct SamplesOnly {};
    CWaveformData(SamplesOnly, const CWaveformData& source);

public:
    // Refills the module's random table (see core/RandomTable.h) and selects the left channel.
    explicit CWaveformData(int count);
    virtual ~CWaveformData();

    CWaveformData(const CWaveformData&) = delete;
    CWaveformData& operator=(const CWaveformData&) = delete;

    // The first count samples of both channels and the rate of `source`, for a reader that may
    // outlive it (a device plug-in's call on another thread). Its buffers hold count samples
    // only (no room, no scratch buffer): read-only use. Leaves the random table alone.
    static CWaveformData* SamplesCopyOf(const CWaveformData& source);

    // 0 left, 1 right, 2 both; selected is right for any nonzero mode.
    void SelectChannel(int mode);

    // Plain edits, applied to both channels.
    void Zero(int start, int n);
    void CopyLeftToRight();
    void FadeIn(int start, int n);   // sample start+i times i/n
    void FadeOut(int start, int n);  // sample start+i times 1 - i/n
    // Sample start+i times the amplitude of ((n - i) * dbFrom + i * dbTo) / n dB.
    void GainRamp(int start, int n, float dbFrom, float dbTo);
    // Removes each channel's mean over the range from the whole channel; leaves mode 1 selected.
    void RemoveDC(int start, int n);

    // Generators: add to what is there, to both channels in mode 2, else to the selected one.
    // Sample start+k receives A sin(phase + (k+1) w), w = 2 pi frequency / sampleRate, phase in
    // radians: the first sample written is already one step past the start phase.
    void AddSine(int start, int n, float frequency, float levelDb, float phase);
    // White noise of peak amplitude about DbToAmplitude(levelDb), from the random table.
    void AddNoise(int start, int n, float levelDb);
    // Triangular dither of one step of 2^-(bits-1) over every sample; bits is the format code
    // (33 for float gives 2^-32).
    void AddDither(int bits);

    // Measurements of the selected channel (PeakDb: both channels in mode 2). Levels in dB
    // full scale; -400 means "no value" (silence or an empty range).
    float Mean(int start, int n) const;
    float RmsDb(int start, int n) const;  // uses the scratch buffer
    float PeakDb(int start, int n) const;
    // Sets peakIndexLeft / peakIndexRight from one pass over all samples; returns 0.
    int FindPeaks();
    // First window position in [start, start + n), stepping by window / 10 (at least 1), whose
    // RMS level is above thresholdDb, as an absolute sample index; -1 when none.
    int FindSignalStart(int start, int n, int thresholdDb, int window) const;
    // First window position, stepping by window, whose RMS level is below thresholdDb; -1 when
    // none.
    int FindLevelBelow(int start, int n, float thresholdDb, int window) const;

    float* left = nullptr;
    float* right = nullptr;
    float* scratch = nullptr;     // work buffer of the level functions
    std::uint32_t count = 0;      // samples per channel
    float sampleRate = 0.0f;      // Hz; set by the creator
    std::int32_t peakIndexRight = 0;
    std::int32_t peakIndexLeft = 0;
    float* selected = nullptr;    // left in mode 0, right in modes 1 and 2
    std::int32_t selectionMode = 0;
};
