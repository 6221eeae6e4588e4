/*
 * Allocates, copies, frees and reads the float arrays behind the result containers. Row tables are
 * arrays of separately allocated rows, built and freed by shared helpers, so the row count kept in
 * an object must stay what it was at construction. Constructors that make several arrays hold them
 * in local owners and release them to the raw members after the last allocation, because a
 * destructor does not run for an object whose constructor threw. The readers then interpolate or
 * scan for extremes over what the owner has filled in.
 */
#include "engine/results/ResultContainers.h"

#include <algorithm>
#include <cassert>
#include <memory>

namespace {

using FloatArray = std::unique_ptr<float[]>;

// Uninitialised on purpose: the owner fills every element it reads.
FloatArray NewFloats(std::size_t n) { return FloatArray(new float[n]); }

// A table of `rowCount` arrays of `length` floats; nothing leaks when an allocation throws.
float** NewTable(int rowCount, std::size_t length) {
    assert(rowCount >= 0);
    // make_unique sets every row pointer to null. When the allocation of some row throws, the
    // cleanup can therefore run over the whole table: delete[] on the rows not reached yet does
    // nothing.
    auto table = std::make_unique<float*[]>(static_cast<std::size_t>(rowCount));
    try {
        for (int r = 0; r < rowCount; ++r) table[r] = new float[length];
    } catch (...) {
        for (int r = 0; r < rowCount; ++r) delete[] table[r];
        throw;
    }
    return table.release();
}

void DeleteTable(float** table, int rowCount) {
    if (!table) return;
    for (int r = 0; r < rowCount; ++r) delete[] table[r];
    delete[] table;
}

// The raw pointer needs no guard here: NewTable cleans up after itself, and copying floats cannot
// throw.
float** CopyTable(float* const* source, int rowCount, std::size_t length) {
    float** table = NewTable(rowCount, length);
    for (int r = 0; r < rowCount; ++r) std::copy_n(source[r], length, table[r]);
    return table;
}

// Updates out[0] (largest) and out[1] (smallest) with v.
void TakeExtremes(float out[2], float v) {
    // Two separate tests, not an else-if: starting from (-1000, 1000), the first value has to
    // replace both ends. With v = -20 both conditions hold and out becomes (-20, -20).
    if (v < out[1]) out[1] = v;
    if (v > out[0]) out[0] = v;
}

}  // namespace

// ---- SpectrumData ----

SpectrumData::SpectrumData(int rowCount_, int fftSize_, float sampleRate_)
    : rowCount(rowCount_),
      fftSize(fftSize_),
      binCount(fftSize_ / 2 + 1),
      sampleRate(sampleRate_),
      binWidth(sampleRate_ / static_cast<float>(fftSize_)) {
    assert(fftSize_ >= 0);
    // Allocated in the body because rows is declared before the counts, and members are
    // initialised in declaration order: in the initialiser list rowCount and binCount would not be
    // set yet.
    rows = NewTable(rowCount, static_cast<std::size_t>(binCount));
}

SpectrumData::SpectrumData(const SpectrumData& source)
    : rowCount(source.rowCount),
      fftSize(source.fftSize),
      binCount(source.fftSize / 2 + 1),
      sampleRate(source.sampleRate),
      binWidth(source.sampleRate / static_cast<float>(source.fftSize)) {
    rows = CopyTable(source.rows, rowCount, static_cast<std::size_t>(binCount));
}

SpectrumData::~SpectrumData() { DeleteTable(rows, rowCount); }

// Weights the two neighbouring bins by their distance from f. At 48000 Hz and N = 8 the bins lie
// 6000 Hz apart; for f = 9000, q is 1.5 and c is 1, both weights are 3000, and the result is the
// mean of y[1] and y[2].
float SpectrumData::ValueAt(float f, int row) const {
    assert(row >= 0 && row < rowCount);
    const float* y = rows[row];
    if (f <= 0.0f) return y[0];
    if (f >= sampleRate * 0.5f) return y[binCount - 1];
    // A transform of size 0 or 1 has a single bin, so there is no pair to interpolate and lastPair
    // would be -1.
    if (binCount < 2) return y[0];
    // The bin below f, at most binCount - 2 (also for a NaN f).
    const int lastPair = binCount - 2;
    const double q = static_cast<double>(f) / binWidth;
    // The cap keeps y[c + 1] inside the row even when q comes out at the last bin for an f just
    // below half the sample rate.
    const int c = q < lastPair ? static_cast<int>(q) : lastPair;
    const float upperWeight = static_cast<float>(static_cast<double>(f) - static_cast<double>(binWidth) * c);
    const float lowerWeight =
        static_cast<float>(static_cast<double>(binWidth) * (c + 1) - static_cast<double>(f));
    // The weights are distances in Hz that add up to binWidth, hence the division.
    return static_cast<float>((static_cast<double>(upperWeight) * y[c + 1] +
                               static_cast<double>(lowerWeight) * y[c]) /
                              binWidth);
}

// ---- FRData ----

FRData::FRData(int curveCount_, int pointCount_, float sampleRate_)
    : curveCount(curveCount_), pointCount(pointCount_), sampleRate(sampleRate_) {
    assert(pointCount_ >= 0);
    // Kept in a local owner while NewTable may still throw; the release below cannot fail.
    auto frequencies = NewFloats(static_cast<std::size_t>(pointCount));
    curves = NewTable(curveCount, static_cast<std::size_t>(pointCount));
    freq = frequencies.release();
}

FRData::FRData(const FRData& source)
    : curveCount(source.curveCount), pointCount(source.pointCount), sampleRate(source.sampleRate) {
    const auto n = static_cast<std::size_t>(pointCount);
    auto frequencies = NewFloats(n);
    std::copy_n(source.freq, n, frequencies.get());
    curves = CopyTable(source.curves, curveCount, n);
    freq = frequencies.release();
}

FRData::~FRData() {
    DeleteTable(curves, curveCount);
    delete[] freq;
}

// Skips to the first point at or above fLo and stops at the first one at or above fHi, so the
// result depends on an ascending freq.
float* FRData::MinMaxInRange(float out[2], float fLo, float fHi, int curve) const {
    assert(curve >= 0 && curve < curveCount);
    out[0] = -1000.0f;
    out[1] = 1000.0f;
    int i = 0;
    while (i < pointCount && freq[i] < fLo) ++i;
    for (; i < pointCount && freq[i] < fHi; ++i) TakeExtremes(out, curves[curve][i]);
    return out;
}

// ---- CSpectrumData ----

CSpectrumData::CSpectrumData(std::uint32_t fftSize_, float sampleRate_)
    : sampleRate(sampleRate_), fftSize(fftSize_) {
    const std::size_t bins = fftSize_ / 2 + 1;
    auto l = NewFloats(bins);
    auto r = NewFloats(bins);
    left = l.release();
    right = r.release();
}

CSpectrumData::~CSpectrumData() {
    delete[] left;
    delete[] right;
}

// ---- TFRData ----

TFRData::TFRData(std::uint32_t count_) : count(count_) {
    // An empty table (count 0) is allowed: at least one element, so that right[0] below and the end values read by ValueAt exist.
    const std::size_t n = std::max<std::size_t>(count_, 1);
    auto f = NewFloats(n);
    auto l = NewFloats(n);
    auto r = NewFloats(n);
    r[0] = 100.0f;
    freq = f.release();
    left = l.release();
    right = r.release();
    // An alias of left or right, not an array of its own, which is why the destructor does not
    // free it.
    selected = left;
}

TFRData::~TFRData() {
    delete[] freq;
    delete[] left;
    delete[] right;
}

void TFRData::SelectChannel(int channel) { selected = channel ? right : left; }

// Searches linearly for the segment around f. With points 100 and 200 Hz holding 0 and -6, f = 150
// gives t = 0.5 and the result -3. Both bounds of the segment test are strict, so two equal
// frequencies never form a segment and the division by their difference is not reached.
float TFRData::ValueAt(float f) const {
    const float* y = selected;
    // count is unsigned: for an empty table count - 1 would wrap to a huge index.
    const std::uint32_t last = count > 0 ? count - 1 : 0;
    if (f < freq[0]) return y[0];
    if (f >= freq[last]) return y[last];
    for (std::uint32_t m = 0; m < last; ++m) {
        if (freq[m] == f) return y[m];
        if (freq[m] < f && f < freq[m + 1]) {
            const double t = (static_cast<double>(f) - freq[m]) /
                             (static_cast<double>(freq[m + 1]) - freq[m]);
            return static_cast<float>(y[m] + (static_cast<double>(y[m + 1]) - y[m]) * t);
        }
    }
    return y[last];  // only for a table that is not ascending, or a NaN f
}

float* TFRData::MinMaxInRange(float out[2], float fLo, float fHi) const {
    out[0] = -1000.0f;
    out[1] = 1000.0f;
    for (std::uint32_t i = 0; i < count; ++i)
        if (fLo <= freq[i] && freq[i] < fHi) TakeExtremes(out, selected[i]);
    // The interpolated ends give a result even when no point lies in the range: with points at 100
    // and 200 Hz, a range of 120 to 180 is judged by these two values alone.
    TakeExtremes(out, ValueAt(fLo));
    TakeExtremes(out, ValueAt(fHi));
    return out;
}
