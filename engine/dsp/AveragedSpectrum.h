#pragma once
// The averaged magnitude spectrum of a whole recording (the WAV spectrum view): frames of
// frameLength samples every hop samples, each windowed, zero-padded to frameLength x padding and
// transformed; the RMS over the frames of each bin's magnitude, scaled like an amplitude
// spectrum (a full-scale sine on a bin reads 1.0, 0 dB, with the rectangular window).
//
// Threading: analysis thread only (the transform's plans are shared, see IppRealFft).
#include <cstdint>
#include <functional>
#include <string>

class CTransform;

// Window codes of ComputeAveragedSpectrum, in the order of the options dialog's list.
enum SpectrumWindowKind : int {
    kSpectrumWindowRectangular = 0,
    kSpectrumWindowHamming = 1,
    kSpectrumWindowHann = 2,
    kSpectrumWindowKaiser = 3,
};

// The frame lengths the options dialog lists, by size index (the length is the number shown).
constexpr int kSpectrumSizeCount = 16;
extern const std::int32_t kSpectrumFrameLengths[kSpectrumSizeCount];
constexpr int kSpectrumOverlapCount = 4;  // 50 %, 75 %, 87.5 %, 93.75 %
constexpr int kSpectrumPaddingCount = 4;  // none, 2x, 4x, 8x

// What the options' indices stand for.
struct SpectrumAnalysisParameters {
    std::int32_t frameLength = 0;    // L, samples
    std::int32_t hop = 0;            // L / (2 << overlap index), samples
    std::int32_t paddingFactor = 1;  // P = 1 << padding index
    std::int32_t transformSize = 0;  // N = L x P
    std::int32_t binCount = 0;       // N/2 + 1
};

// Indices outside their lists are clamped into them.
SpectrumAnalysisParameters SpectrumParametersFor(int sizeIndex, int overlapIndex, int paddingIndex);

// The bin width of frames of frameLength samples at sampleRate, as the dialog shows it:
// "%1.0f" from 10 Hz, "%1.1f" from 1 Hz, "%1.2f" from 0.1 Hz, else "%1.3f".
std::string SpectrumResolutionText(float sampleRate, int frameLength);

// Complete frames in sampleCount samples: (sampleCount - frameLength) / hop + 1, or 0 when the
// signal is shorter than one frame.
int SpectrumFrameCount(std::int64_t sampleCount, int frameLength, int hop);

// Fills rows[c][0..N/2] (N = frameLength x paddingFactor) for channels[0..channelCount-1]:
// the window (SpectrumWindowKind; beta for Kaiser) is normalised to unit RMS and multiplied by
// paddingFactor, so zero padding keeps the levels. Bins 0 and N/2 are doubled like the others.
// In dB when toDb (AmplitudeToDb: -400 for nothing). progress (may be null) gets the percent
// done before each frame, and 100 after the last one. stopRequested (may be empty) is asked
// after each percent (before each frame and after the last one) and before each block of 2^20
// bins of the averaging and of the conversion to dB: true ends the work there and the call
// returns kSpectrumStopped, the rows holding what was done so far. Returns the frames averaged;
// with none (a signal shorter than one frame) every bin is 0, -400 dB in dB. Throws
// std::bad_alloc when the transform's buffers cannot be allocated (rows are then left as they
// were or partly written).
constexpr int kSpectrumStopped = -1;
int ComputeAveragedSpectrum(const float* const channels[], int sampleCount, int channelCount, int hop,
                            float* const rows[], int frameLength, int paddingFactor, int window, float beta,
                            bool toDb, CTransform* progress, const std::function<bool()>& stopRequested = {});
