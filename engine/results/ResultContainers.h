#pragma once
// Value containers that carry the numbers of a result between the analyses, the result classes,
// the graph window and the results files. Levels are dB and frequencies Hz, all 32-bit floats.
//
// Each container owns its arrays (allocated once with their final size, never resized) and frees
// them in its destructor; the public pointers stay valid for the object's lifetime. The sizing
// constructors leave the elements as allocated (not cleared): the owner fills every element it
// later reads. Allocation failure throws std::bad_alloc.
#include <cstdint>

// Rows of amplitude-spectrum levels over the bins of one transform of size N.
class SpectrumData {
public:
    SpectrumData(int rowCount, int fftSize, float sampleRate);
    SpectrumData(const SpectrumData& source);  // deep copy
    SpectrumData& operator=(const SpectrumData&) = delete;
    virtual ~SpectrumData();

    // The row's value at f Hz, linear between neighbouring bins; bin 0 at or below 0 Hz and the
    // last bin at or above sampleRate/2.
    float ValueAt(float f, int row) const;

    float** rows = nullptr;  // rowCount rows of binCount floats; row 0 left, row 1 right
    std::int32_t rowCount = 0;
    std::int32_t fftSize = 0;   // N
    std::int32_t binCount = 0;  // N/2 + 1
    float sampleRate = 0.0f;
    float binWidth = 0.0f;  // sampleRate / N: bin k lies at k * binWidth
};

// Curves over one shared, ascending frequency axis.
class FRData {
public:
    FRData(int curveCount, int pointCount, float sampleRate);
    FRData(const FRData& source);  // deep copy
    FRData& operator=(const FRData&) = delete;
    virtual ~FRData();

    // out[0] := largest, out[1] := smallest value of the curve over the points with
    // fLo <= freq < fHi; (-1000, 1000) when no point lies there. Returns out.
    float* MinMaxInRange(float out[2], float fLo, float fHi, int curve) const;

    float* freq = nullptr;     // pointCount frequencies, ascending
    float** curves = nullptr;  // curveCount curves of pointCount values
    std::int32_t curveCount = 0;
    std::int32_t pointCount = 0;
    float sampleRate = 0.0f;
};

// The two half spectra (N/2 + 1 bins each) an analysis fills before it copies them into a
// SpectrumData. Lives only during one analysis.
class CSpectrumData {
public:
    CSpectrumData(std::uint32_t fftSize, float sampleRate);
    CSpectrumData(const CSpectrumData&) = delete;
    CSpectrumData& operator=(const CSpectrumData&) = delete;
    virtual ~CSpectrumData();

    float* left = nullptr;
    float* right = nullptr;
    float sampleRate = 0.0f;
    std::uint32_t fftSize = 0;
};

// A frequency table with two value channels, filled point by point by the frequency-response
// analyses and then read with interpolation through the selected channel. Lives only during one
// analysis.
class TFRData {
public:
    explicit TFRData(std::uint32_t count);
    TFRData(const TFRData&) = delete;
    TFRData& operator=(const TFRData&) = delete;
    virtual ~TFRData();

    // Nonzero selects right, 0 selects left.
    void SelectChannel(int channel);

    // The selected channel at f Hz: the end values outside the table, linear between points.
    float ValueAt(float f) const;

    // out[0] := largest, out[1] := smallest selected value over the points with
    // fLo <= freq < fHi and the interpolated values at fLo and fHi. Returns out.
    float* MinMaxInRange(float out[2], float fLo, float fHi) const;

    float* freq = nullptr;
    float* left = nullptr;
    float* right = nullptr;  // right[0] is 100.0 until an analysis writes the channel
    std::uint32_t count = 0;
    float sampleRate = 0.0f;  // not set here: the filling test sets it
    float* selected = nullptr;  // left or right
};
