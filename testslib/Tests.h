#ifndef QUON_TESTSLIB_TESTS_H
#define QUON_TESTSLIB_TESTS_H
/*
 * libTests.so: stand-alone test-signal generators and analysers with plain C exports.
 *
 * Calling convention
 *   - Undecorated C functions with the platform's C calling convention (System V AMD64 on
 *     x86-64 Linux: the caller cleans up). Integers are int32_t, every floating-point argument
 *     is a 32-bit float; pointers have the platform's width. Only ThdAcTellSize returns a value.
 *   - The records below are plain C structs with natural alignment: every number field is
 *     32 bits, pointer fields are native pointers.
 *   - Every array and record is allocated and owned by the caller.
 *   - Generators and analysers (the MLS pair excepted) begin with the same five arguments:
 *     left, right (float arrays), count (samples per channel), sampleRate (Hz) and a reserved
 *     value that is never read. A generator zeroes and writes all count samples of both
 *     arrays; an analyser reads both arrays and may change them (it removes DC).
 *   - Levels are dB relative to full scale 1.0 (20 lg of an amplitude; -400 means "no value",
 *     anything below an amplitude of 1e-20); percentages are amplitude ratios x 100.
 *
 * Process-wide state (not thread-safe: one caller at a time)
 *   The CT and FR analysers read the tone table that the last CTGenerateOutput or
 *   FRGenerateOutput wrote, ImdSweptAnalyzeInput the sweep of the last ImdSweptGenerateOutput,
 *   ThdAcAnalyzeInput the plan of the last ThdAcTellSize or ThdAcGenerateOutput. Generate the
 *   signal in this process, at the analysed sample rate, before analysing a recording of it.
 *   A ThdAc generation keeps its tone frequencies in the storage of the CT and FR tone tables
 *   and so invalidates both.
 *
 * Refused calls
 *   An export checks what its result depends on: null pointers, counts shorter than the
 *   samples it reads (minimums below), transform sizes that are not powers of two, curve sets
 *   with fewer points than the test writes, and
 *   - sample rates: finite, from 8000 to 768000 Hz (NsGenerateOutput reads none);
 *   - tone frequencies (THD frequency, IMD f1 and f2, the ThdAc range): finite, above 0 and
 *     below sampleRate/2; IMD needs f1 below f2, ThdAc fFrom at most fTo;
 *   - levels of the generators (THD, IMD, ImdSwept, ThdAc levelFrom): finite, at most 400 dB
 *     either side of full scale; the ThdAc thresholds finite;
 *   - recordings: every sample of both channels over count (for MLSAnalyzeInput, over the
 *     period it reads) a finite number of magnitude at most 1e15 (300 dB above full scale);
 *   - ThdAc plans that can be built (toneCount 0..272, a length up to INT32_MAX samples).
 *   Each test also refuses what it cannot measure at the rate:
 *   - CT: rates whose tones reach its 10000 Hz read-out (from about 20300 Hz). The analysis
 *     needs the table of a CT generation (not one a ThdAc generation has overwritten) whose
 *     tones lie below sampleRate/2, at least 6 bins apart in a 65536-point spectrum.
 *   - FR: tones below sampleRate/2 and none softer than -130 dB: with fixedFrequencies, rates
 *     from about 40060 to 413000 Hz. The analysis needs the table of an FR generation whose
 *     tones lie below sampleRate/2, at least 6 bins apart in the fftSize-point spectrum
 *     (fftSize 65536 for the tones scaled to the rate; with fixed frequencies at least
 *     65536 x sampleRate / 48000).
 *   - FRS: rates above 44000 Hz (twice the sweep's 22000 Hz top). The analysis reads blocks of
 *     16384 points up to 48000 Hz, doubled with the rate above (so that each spans the same
 *     share of the sweep), and needs a sweep (count) of at least 12 such blocks: 196608
 *     samples up to 48000 Hz, 393216 up to 96000 Hz, 786432 up to 192000 Hz.
 *   - ImdSwept: rates whose sweep reaches the 15000 Hz read-out (from about 33100 Hz). The
 *     analysis needs a generated sweep whose upper tone stays below sampleRate/2 and which
 *     moves slowly enough for a block: half the tones' change over the block plus 5.2 bins at
 *     most 600 Hz, with the rate's own block (2048, 4096 or 8192) or, for a faster sweep, the
 *     one of 256 to 16384 points that spreads least. Shortest signals: about 1.5 s at 44100
 *     Hz, 1.7 s at 48000 Hz, 4.4 s at 96000 Hz, 11 s at 192000 Hz, 60 s at 768000 Hz.
 *   - ThdAc: every tone of the plan below sampleRate/2 and at least 9.5 bins above 0 Hz in a
 *     block of at most 4 times its step's (the analysis doubles the block while the tone lies
 *     lower; a plan from 100 Hz, rates up to about 172000 Hz). The analysis needs a recorded
 *     plan of at least one tone and measures at that plan's tones; it gives no figure when a
 *     tone is not in the recording: in the loudest window of its step the fundamental less
 *     than 20 dB clear of the noise in its band (estimated from the median bin), or more than
 *     60 dB from the level played there.
 *   A refused call returns at once and writes nothing, neither samples nor result fields;
 *   ThdAcTellSize of a refused plan returns 0 and records the empty plan. A call that runs out
 *   of memory returns without completing its writes. No C++ exception leaves the library.
 *
 * Minimum counts of the analysers (samples per channel)
 *   CTAnalyzeInput 145636; FRAnalyzeInput 10000 + N; DRAnalyzeInput, NsAnalyzeInput 68536 and
 *   count - 5000 >= N; THDAnalyzeInput, IMDAnalyzeInput 70536 and count - 7000 >= N;
 *   FRSAnalyzeInput 12 of its largest blocks (above); ImdSweptAnalyzeInput its block size;
 *   ThdAcAnalyzeInput the ThdAcTellSize length of the recorded plan.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Curves of a result over one ascending frequency axis. The caller allocates the three arrays
 * with the test's point count (136 for CT and FR, 600 for FRS and ImdSwept, toneCount for
 * ThdAc) and sets count; the analyser writes frequencies, left, right and sampleRate, and some
 * analysers also choose the selected curve. */
typedef struct CurveSet {
    float* frequencies;      /* Hz, ascending */
    float* left;
    float* right;
    int32_t count;           /* points */
    float sampleRate;        /* Hz */
    float* selected;         /* left or right: the curve that the range read-outs use */
    int32_t selectedChannel; /* 0 left, 1 right */
} CurveSet;

/* Averaged amplitude spectra in dB, N/2+1 floats each for the display size N given to the
 * analyser; bin k at k * sampleRate / N Hz. */
typedef struct SpectrumPair {
    float* left;
    float* right;
} SpectrumPair;

/* Crosstalk in dB: left-to-right is measured in the right channel while the left one plays. */
typedef struct CtResult {
    float leftToRight100;
    float rightToLeft100;
    float leftToRight1000;
    float rightToLeft1000;
    float leftToRight10000;
    float rightToLeft10000;
    CurveSet* curves; /* left curve: left-to-right; right curve: right-to-left */
} CtResult;

/* Ranges of the selected curve in dB: over 20..20000 Hz and over 40..15000 Hz. */
typedef struct FrResult {
    float smallest20k;
    float largest20k;
    float smallestBand;
    float largestBand;
    CurveSet* curves;
} FrResult;

typedef struct DrResult {
    float dynamicRangeLeft; /* dB, positive */
    float dynamicRangeRight;
    float weightedLeft;
    float weightedRight;
    float dcLeft;           /* percent of full scale */
    float dcRight;
    SpectrumPair* spectra;
} DrResult;

typedef struct ThdResult {
    float thdLeft; /* percent */
    float thdRight;
    float thdNoiseLeft;
    float thdNoiseRight;
    float weightedThdNoiseLeft;
    float weightedThdNoiseRight;
    int32_t unused[2]; /* not written */
    SpectrumPair* spectra;
} ThdResult;

typedef struct ImdResult {
    float imdNoiseLeft; /* percent */
    float imdNoiseRight;
    float weightedLeft;
    float weightedRight;
    SpectrumPair* spectra;
} ImdResult;

typedef struct NoiseResult {
    float noiseLeft; /* dB */
    float noiseRight;
    float weightedLeft;
    float weightedRight;
    float peakLeft;  /* dB */
    float peakRight;
    float dcLeft;    /* percent of full scale */
    float dcRight;
    SpectrumPair* spectra;
} NoiseResult;

/* IMD plus noise in percent at 5, 10 and 15 kHz. */
typedef struct ImdSweptResult {
    float left5000;
    float right5000;
    float left10000;
    float right10000;
    float left15000;
    float right15000;
    CurveSet* curves;
} ImdSweptResult;

typedef struct ThdAcResult {
    int32_t unused[6]; /* not written */
    CurveSet* curves;  /* left: THD at threshold A, right: THD at threshold B (dB) */
} ThdAcResult;

/* Stereo crosstalk: a 136-tone multitone at -36 dB on the left channel during the first 45 %
 * of the signal and on the right channel from 54 %. work holds at least 32769 floats. */
void CTGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                      int32_t reserved);
void CTAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                    CtResult* result, int32_t unused, float* work);

/* Multitone frequency response. fixedFrequencies nonzero keeps the tone frequencies of
 * 44100 Hz at every rate. The analysis normalises both curves by the selected curve's
 * mid-band mean and reports the selected curve's ranges; fftSize is a power of two. */
void FRGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                      int32_t reserved, int32_t fixedFrequencies);
void FRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                    FrResult* result, int32_t fftSize);

/* Dynamic range: a 1000 Hz tone at -60 dB. displaySize is a power of two; limitTo20k nonzero
 * limits the noise bands to 20..20000 Hz, zero uses 0 Hz to sampleRate/2. */
void DRGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                      int32_t reserved);
void DRAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                    DrResult* result, int32_t displaySize, int32_t limitTo20k);

/* THD: a sine levelBelowFullScale dB below full scale. */
void THDGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                       int32_t reserved, float frequency, float levelBelowFullScale);
void THDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate,
                     int32_t reserved, ThdResult* result, float frequency, int32_t unused,
                     int32_t displaySize, int32_t limitTo20k);

/* Intermodulation: two tones. */
void IMDGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                       int32_t reserved, float f1, float f2, float level1BelowFullScale,
                       float level2BelowFullScale);
void IMDAnalyzeInput(float* left, float* right, int32_t count, float sampleRate,
                     int32_t reserved, ImdResult* result, float f1, float f2, int32_t unused1,
                     int32_t unused2, int32_t displaySize, int32_t limitTo20k);

/* Noise: silence. NsGenerateOutput reads neither sampleRate nor reserved. */
void NsGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                      int32_t reserved);
void NsAnalyzeInput(float* left, float* right, int32_t count, float sampleRate, int32_t reserved,
                    NoiseResult* result, int32_t displaySize, int32_t limitTo20k);

/* Swept sine from 16 Hz to 22000 Hz on the left channel. complexWork holds 16384 complex
 * values (32768 doubles, real and imaginary in turn), spectrumWork 8193 floats; above
 * 48000 Hz the analysis allocates its larger blocks itself and leaves both untouched. The
 * THD curve (thdMethod 0) counts a bin in both harmonic bands once. */
void FRSGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                       int32_t reserved);
void FRSAnalyzeInput(float* left, float* right, int32_t count, float sampleRate,
                     int32_t reserved, FrResult* result, double* complexWork,
                     float* spectrumWork, int32_t unused, int32_t subwoofer, int32_t thdMethod);

/* Swept twin tone (1000 Hz apart) from 2000 Hz to sampleRate/2 on both channels. */
void ImdSweptGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                            int32_t reserved, float levelDb);
void ImdSweptAnalyzeInput(float* left, float* right, int32_t count, float sampleRate,
                          int32_t reserved, ImdSweptResult* result, int32_t limitTo20k);

/* THD against level at a set of toneCount tones (0, or 1 to 272) from fFrom to fTo Hz, spaced
 * evenly in the square root of the frequency; each step rises from levelFrom to -0.1 dB. A
 * plan of one tone plays fFrom. ThdAcTellSize returns the signal length in samples. */
int32_t ThdAcTellSize(int32_t unused, float fFrom, float fTo, int32_t toneCount,
                      float levelFrom);
void ThdAcGenerateOutput(float* left, float* right, int32_t count, float sampleRate,
                         int32_t reserved, float fFrom, float fTo, int32_t toneCount,
                         float levelFrom);
void ThdAcAnalyzeInput(float* left, float* right, int32_t count, float sampleRate,
                       int32_t reserved, ThdAcResult* result, float thresholdADb,
                       float thresholdBDb, int32_t thdMethod, int32_t relative);

/* Impulse response from a maximum-length sequence of 262143 samples at +-0.3. The generator
 * writes one period to indices 0..262142 of both arrays (which hold at least that many) and
 * zeroes the rest up to count. The analyser takes one recorded period aligned at sample 0
 * (channel holds at least 262143 samples, workspace at least 262143 floats, overwritten) and
 * leaves the windowed impulse response, its peak at index 511, in channel[0..1023]; samples
 * 1024..count-1 become 0. */
void MLSGenerateOutput(float* left, float* right, int32_t count);
void MLSAnalyzeInput(float* channel, float* workspace, int32_t count);

#ifdef __cplusplus
}
#endif

#endif
