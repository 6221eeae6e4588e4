#pragma once
// The abstract test: generates its test signal and analyses the recorded segment into a result.
// One subclass per measurement; the test driver constructs one of each TestId and keeps them.
#include <cstdint>
#include <memory>

#include "core/AudioFormat.h"
#include "engine/dsp/FFT.h"

class CWaveformData;
class TestData;

class CTest {
public:
    CTest() = default;
    virtual ~CTest();

    CTest(const CTest&) = delete;
    CTest& operator=(const CTest&) = delete;

    // The virtual operations in their fixed order.

    // Makes the test ready for a signal at sampleRate Hz; subclasses that override it store the
    // signal length in `length` and return it. The base does nothing. The driver calls it with
    // the play rate before generation and with the record rate before analysis, and reads
    // `length` afterwards (never the result).
    virtual int Prepare(float sampleRate);
    // A new two-channel signal of `length` samples at signalFormat's rate.
    virtual std::unique_ptr<CWaveformData> GenerateOutput() = 0;
    // Analyses a segment of `length` samples (the caller keeps it) into a new result, or null.
    // May throw its message text (std::string); the driver lets it pass.
    virtual std::unique_ptr<TestData> AnalyzeInput(CWaveformData* segment) = 0;

    // Transform size of the analyses at a rate in Hz: 16384 up to 59999, 32768 below 140000,
    // 65536 from 140000 on. The analyses multiply it by the FFTSize option.
    static int FftSizeForRate(int rate);

    AudioFormat analysisFormat{};  // of the analysed signal; each result copies it
    AudioFormat signalFormat{};    // of the generated signal: its rate, and the dither depth
    std::int32_t length = 0;       // signal length in samples at the generation rate
    std::int32_t burstUnit = 0;    // the calibration test stores half its sample rate here
    bool dither = true;            // GenerateOutput adds dither at signalFormat.formatCode
    FFT fft;                       // owned, for the analysis
    bool subwoofer = false;        // FRS_Subwoofer, copied in by the driver before every run
};
