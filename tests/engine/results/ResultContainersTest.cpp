#include "engine/results/ResultContainers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

namespace {

// 8-point transform at 800 Hz: 5 bins, 100 Hz apart. Row 0 holds 10, 20, 40, 80, 160.
std::unique_ptr<SpectrumData> MakeSpectrum() {
    auto s = std::make_unique<SpectrumData>(2, 8, 800.0f);
    const float values[5] = {10, 20, 40, 80, 160};
    for (int k = 0; k < 5; ++k) {
        s->rows[0][k] = values[k];
        s->rows[1][k] = -values[k];
    }
    return s;
}

TEST(SpectrumData, SizesFollowTheTransform) {
    SpectrumData s(2, 16384, 44100.0f);
    EXPECT_EQ(s.binCount, 8193);
    EXPECT_FLOAT_EQ(s.binWidth, 44100.0f / 16384.0f);
    EXPECT_EQ(s.rowCount, 2);
    EXPECT_EQ(s.fftSize, 16384);
}

TEST(SpectrumData, ValueAtInterpolatesBetweenBinsAndHoldsTheEnds) {
    const auto s = MakeSpectrum();
    const struct {
        float f;
        float expected;
    } cases[] = {
        {-50.0f, 10.0f},   // below 0 Hz: bin 0
        {0.0f, 10.0f},     // 0 Hz: bin 0
        {100.0f, 20.0f},   // exactly on bin 1
        {150.0f, 30.0f},   // halfway between bins 1 and 2: their mean
        {225.0f, 50.0f},   // a quarter of the way from 40 to 80
        {350.0f, 120.0f},  // last pair: 80..160
        {400.0f, 160.0f},  // sampleRate / 2: last bin
        {1e6f, 160.0f},    // far above: last bin
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(s->ValueAt(c.f, 0), c.expected) << "f=" << c.f;
        EXPECT_FLOAT_EQ(s->ValueAt(c.f, 1), -c.expected) << "f=" << c.f;
    }
}

TEST(SpectrumData, ValueAtNaNStaysInsideTheRow) {
    const auto s = MakeSpectrum();
    // Only that nothing outside the row is read (checked by the sanitizers).
    (void)s->ValueAt(std::numeric_limits<float>::quiet_NaN(), 0);
}

TEST(SpectrumData, CopyOwnsItsRows) {
    auto source = MakeSpectrum();
    SpectrumData copy(*source);
    EXPECT_EQ(copy.binCount, 5);
    EXPECT_FLOAT_EQ(copy.binWidth, 100.0f);
    EXPECT_NE(copy.rows[0], source->rows[0]);
    copy.rows[0][2] = 999.0f;
    EXPECT_FLOAT_EQ(source->rows[0][2], 40.0f);
    source.reset();
    EXPECT_FLOAT_EQ(copy.rows[1][4], -160.0f);
}

// Points at 100, 200, 300, 400 Hz; curve 0 holds 1, -5, 7, 3.
std::unique_ptr<FRData> MakeCurve() {
    auto d = std::make_unique<FRData>(2, 4, 48000.0f);
    const float f[4] = {100, 200, 300, 400};
    const float v[4] = {1, -5, 7, 3};
    for (int i = 0; i < 4; ++i) {
        d->freq[i] = f[i];
        d->curves[0][i] = v[i];
        d->curves[1][i] = 2 * v[i];
    }
    return d;
}

TEST(FRData, MinMaxInRangeTakesHalfOpenRanges) {
    const auto d = MakeCurve();
    const struct {
        float lo, hi;
        float max, min;
    } cases[] = {
        {0, 1e9f, 7, -5},          // every point
        {200, 400, 7, -5},         // includes 200, excludes 400
        {300, 400, 7, 7},          // one point
        {101, 199, -1000, 1000},   // no point: the start values
        {500, 900, -1000, 1000},   // beyond the axis
        {400, 400, -1000, 1000},   // empty range
        {350, 1e9f, 3, 3},         // the last point only
    };
    for (const auto& c : cases) {
        float out[2];
        EXPECT_EQ(d->MinMaxInRange(out, c.lo, c.hi, 0), out);
        EXPECT_FLOAT_EQ(out[0], c.max) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(out[1], c.min) << c.lo << ".." << c.hi;
    }
    float out[2];
    d->MinMaxInRange(out, 0, 1e9f, 1);
    EXPECT_FLOAT_EQ(out[0], 14.0f);
    EXPECT_FLOAT_EQ(out[1], -10.0f);
}

TEST(FRData, CopyOwnsItsArrays) {
    auto source = MakeCurve();
    FRData copy(*source);
    source->freq[0] = 5.0f;
    source->curves[1][3] = 0.0f;
    EXPECT_FLOAT_EQ(copy.freq[0], 100.0f);
    EXPECT_FLOAT_EQ(copy.curves[1][3], 6.0f);
    source.reset();
    EXPECT_EQ(copy.curveCount, 2);
    EXPECT_EQ(copy.pointCount, 4);
    EXPECT_FLOAT_EQ(copy.sampleRate, 48000.0f);
    EXPECT_FLOAT_EQ(copy.curves[0][2], 7.0f);
}

TEST(CSpectrumData, HoldsTwoHalfSpectra) {
    CSpectrumData d(8, 800.0f);
    EXPECT_EQ(d.fftSize, 8u);
    for (int k = 0; k < 5; ++k) d.left[k] = d.right[k] = static_cast<float>(k);  // 5 bins each
    EXPECT_NE(d.left, d.right);
}

// Points at 100, 200, 400 Hz; left 10, 20, 60; right -1, -2, -6.
std::unique_ptr<TFRData> MakeTable() {
    auto t = std::make_unique<TFRData>(3);
    const float f[3] = {100, 200, 400};
    const float l[3] = {10, 20, 60};
    for (int i = 0; i < 3; ++i) {
        t->freq[i] = f[i];
        t->left[i] = l[i];
        t->right[i] = -l[i] / 10;
    }
    return t;
}

TEST(TFRData, NewTableReadsOneHundredInRightZero) {
    TFRData t(4);
    EXPECT_FLOAT_EQ(t.right[0], 100.0f);
    EXPECT_EQ(t.selected, t.left);
}

TEST(TFRData, EmptyTableReadsItsOneElement) {
    TFRData t(0);
    EXPECT_EQ(t.count, 0u);
    EXPECT_FLOAT_EQ(t.right[0], 100.0f);
    t.SelectChannel(1);
    EXPECT_FLOAT_EQ(t.ValueAt(1000.0f), 100.0f);
    float range[2];
    t.MinMaxInRange(range, 20.0f, 20000.0f);
    EXPECT_FLOAT_EQ(range[0], 100.0f);
}

TEST(TFRData, ValueAtInterpolatesAndHoldsTheEnds) {
    const auto t = MakeTable();
    const struct {
        float f, expected;
    } cases[] = {
        {50, 10},   // below the first point
        {100, 10},  // at the first point
        {150, 15},  // halfway: the mean
        {200, 20},  // exactly at an inner point
        {300, 40},  // halfway between 200 and 400
        {250, 30},  // a quarter of the way
        {400, 60},  // at the last point
        {900, 60},  // above the last point
    };
    for (const auto& c : cases) EXPECT_FLOAT_EQ(t->ValueAt(c.f), c.expected) << "f=" << c.f;
}

TEST(TFRData, SelectChannelSwitchesWhatIsRead) {
    const auto t = MakeTable();
    t->SelectChannel(1);
    EXPECT_FLOAT_EQ(t->ValueAt(150), -1.5f);
    float out[2];
    t->MinMaxInRange(out, 0, 1000);
    EXPECT_FLOAT_EQ(out[0], -1.0f);
    EXPECT_FLOAT_EQ(out[1], -6.0f);
    t->SelectChannel(0);
    EXPECT_FLOAT_EQ(t->ValueAt(150), 15.0f);
    t->SelectChannel(7);  // any nonzero value selects right
    EXPECT_EQ(t->selected, t->right);
}

TEST(TFRData, MinMaxInRangeCountsTheInterpolatedEnds) {
    const auto t = MakeTable();
    const struct {
        float lo, hi, max, min;
    } cases[] = {
        {250, 300, 40, 30},   // between two points: only the interpolated ends
        {150, 300, 40, 15},   // inner point 200 and both ends
        {0, 1000, 60, 10},    // the end values hold outside the table
        {200, 200, 20, 20},   // empty half-open range: the end values still count
    };
    for (const auto& c : cases) {
        float out[2];
        EXPECT_EQ(t->MinMaxInRange(out, c.lo, c.hi), out);
        EXPECT_FLOAT_EQ(out[0], c.max) << c.lo << ".." << c.hi;
        EXPECT_FLOAT_EQ(out[1], c.min) << c.lo << ".." << c.hi;
    }
}

}  // namespace
