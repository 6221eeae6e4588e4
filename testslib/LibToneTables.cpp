/*
 * Builds the tone tables of the two multitone tests from one shared grid laid out for 44100 Hz,
 * and judges whether a rate and transform size suit them. The grid is computed on first use; each
 * table takes its tones from it and appends evenly spaced ones towards half the rate. The fill
 * functions put a table into process-wide storage and mark it generated, while StartToneAnalysis
 * copies a table's frequencies to the curves and sets the shared spectrum record.
 */
#include "testslib/LibToneTables.h"

#include <algorithm>
#include <array>
#include <cassert>
#include <cmath>

#include "testslib/LibSpectrum.h"

namespace testslib {

namespace {

constexpr int kGridTones = 129; // tones below 20000 at 44100 Hz; the last 7 fill up to rate/2
constexpr int kTopTones = kToneCount - kGridTones;

// Running values x of the grid, each rounded to float after every step; the groups end by
// comparing x itself with their limits, so the grid is the same at every rate.
struct Grid {
    std::array<float, kGridTones> x{};
    std::array<float, kGridTones> level{};
    float top = 0.0f; // the first x at or above 20000
};

// The six runs give 3, 6, 8, 24, 46 and 42 tones, so a changed step or limit must keep their sum
// at kGridTones.
Grid BuildGrid()
{
    Grid grid;
    int i = 0;
    const auto run = [&](float& x, double step, bool multiply, float limit, auto level) {
        for (int k = 0; x < limit; ++k) {
            assert(i < kGridTones);
            grid.x[static_cast<std::size_t>(i)] = x;
            grid.level[static_cast<std::size_t>(i)] = static_cast<float>(level(k));
            ++i;
            x = static_cast<float>(multiply ? x * step : x + step);
        }
    };
    float x = 4.0f;
    run(x, 5.4027389584, false, 20.0f, [](double k) { return -46.0 + 2.0 * k; });
    // The first run leaves x at about 20.2, so it is set back to exactly 20.
    x = 20.0f;
    run(x, 5.1025867940, false, 50.0f, [](double k) { return 5.0 * std::sqrt(k) - 38.0; });
    x = 50.0f;
    run(x, 1.1005579360, true, 100.0f, [](double k) { return -26.0 + 0.25 * k; });
    // Carries on from the overshoot, about 107.6 rather than 100, while k starts again at 0.
    run(x, 1.1005579360, true, 1000.0f, [](double k) { return -24.0 - 0.25 * k; });
    run(x, 1.0505325752, true, 10000.0f, [](double k) { return -29.0 - k / 5.0; });
    run(x, 1.0158149749, true, 20000.0f, [](double k) { return -40.0 - k * k / 200.0; });
    assert(i == kGridTones);
    grid.top = x;
    return grid;
}

const Grid& TheGrid()
{
    static const Grid grid = BuildGrid();
    return grid;
}

}  // namespace

ToneTable CtToneTableAt(float sampleRate)
{
    const Grid& grid = TheGrid();
    ToneTable table;
    const long double scale = static_cast<long double>(sampleRate) / 44100.0L;
    for (int i = 0; i < kGridTones; ++i) {
        table[static_cast<std::size_t>(i)] = {
            static_cast<float>(grid.x[static_cast<std::size_t>(i)] * scale), -36.0f, 0.0f};
    }
    const auto h = static_cast<float>(grid.top * scale);
    // At 44100 Hz the first top tone is about 20028 Hz and the step about 289 Hz, which puts the
    // last at about 21761 Hz, one step short of 22050.
    const float step = (sampleRate / 2.0f - h) / static_cast<float>(kTopTones);
    float f = h;
    for (int i = kGridTones; i < kToneCount; ++i) {
        table[static_cast<std::size_t>(i)] = {f, -36.0f, 0.0f};
        f += step;
    }
    return table;
}

ToneTable FrToneTableAt(float sampleRate, bool fixedFrequencies)
{
    const Grid& grid = TheGrid();
    ToneTable table;
    const float a = fixedFrequencies ? 1.0f : sampleRate / 44100.0f;
    for (int i = 0; i < kGridTones; ++i) {
        const auto index = static_cast<std::size_t>(i);
        table[index] = {a * grid.x[index], grid.level[index], 0.0f};
    }
    const float w = a * grid.top;
    // With fixed frequencies at 32000 Hz, w lies above 16000, the step turns negative and
    // TonesCarried refuses the table.
    const float step = (sampleRate / 2.0f - w) / static_cast<float>(kTopTones);
    float f = w;
    for (int i = kGridTones; i < kToneCount; ++i) {
        const auto level =
            static_cast<float>(-50.0 - (static_cast<double>(f) - w) * 10.0 / 20000.0);
        table[static_cast<std::size_t>(i)] = {f, level, 0.0f};
        f += step;
    }
    return table;
}

void FillCtToneTable(float sampleRate)
{
    LibCtToneTable() = CtToneTableAt(sampleRate);
    ToneTablesGenerated().ct = true;
}

void FillFrToneTable(float sampleRate, bool fixedFrequencies)
{
    LibFrToneTable() = FrToneTableAt(sampleRate, fixedFrequencies);
    ToneTablesGenerated().fr = true;
}

bool TonesCarried(const ToneTable& table, float sampleRate)
{
    // The negated comparisons also refuse NaN; with the ascending order checked next, the two ends
    // bound every tone.
    if (!(table.front().frequency > 0.0f) || !(table.back().frequency < sampleRate / 2.0f))
        return false;
    for (std::size_t k = 1; k < table.size(); ++k) {
        if (!(table[k].frequency > table[k - 1].frequency))
            return false;
    }
    return std::all_of(table.begin(), table.end(),
                       [](const ToneEntry& tone) { return tone.level >= kSoftestTone; });
}

bool TonesResolved(const ToneTable& table, float sampleRate, int n)
{
    if (!TonesCarried(table, sampleRate))
        return false;
    // At 44100 Hz and 65536 points a bin is about 0.673 Hz, so neighbours need about 4.04 Hz; the
    // 4.49 Hz from 45.5 to 50 Hz passes.
    const double bin = static_cast<double>(sampleRate) / n;
    for (std::size_t k = 1; k < table.size(); ++k) {
        if (static_cast<double>(table[k].frequency) - table[k - 1].frequency <
            kToneSpacingBins * bin)
            return false;
    }
    return true;
}

void StartToneAnalysis(const ToneTable& table, CurveSet& curves, int n, float sampleRate)
{
    LibSpectrum& spec = SharedSpectrum();
    spec.sampleRate = sampleRate;
    spec.N = n;
    // The caller's frequencies array must hold kToneCount floats.
    for (int k = 0; k < kToneCount; ++k)
        curves.frequencies[k] = table[static_cast<std::size_t>(k)].frequency;
    curves.sampleRate = sampleRate;
}

}  // namespace testslib
