// The level range a graph window opens with: the creator's range, widened where a curve in dB
// reaches outside it or onto its edges (a 24-bit or float noise floor lies far below the range a
// 16-bit card needs), or fitted to the curves when none of them shows in it. The window draws the
// same view into its PNG files, so a report's graphs hold every curve too.
#include <algorithm>
#include <cmath>
#include <limits>

#include "results/SpectrumWindow.h"

namespace {

// Values at or below this are "no value" (the -400 dB floor) and never shown.
constexpr float kNoValueDb = -399.0f;
// Room kept around the data when the view is fitted to it or the limits widened, dB; those
// ranges end on 10 dB.
constexpr float kFitMarginDb = 5.0f;
// A curve within this part of the view's span from its top or bottom lies on the plot's frame,
// where it cannot be seen: the view is widened for it too.
constexpr float kEdgeShare = 0.01f;

struct LevelExtent {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    bool inView = false;  // a point lies within the level view given to ExtentOf
    bool Any() const { return low <= high; }
};

// The levels (offsets applied) of every curve at the frequencies fLo..fHi, Hz; inView tells
// whether one of them lies within bottom..top, dB.
LevelExtent ExtentOf(const CSpectrumPlot& plot, float fLo, float fHi, float bottom, float top)
{
    LevelExtent e;
    const auto take = [&](float f, float v) {
        if (!(v > kNoValueDb) || !std::isfinite(v) || f < fLo || f > fHi)
            return;
        e.low = std::min(e.low, v);
        e.high = std::max(e.high, v);
        if (v >= bottom && v <= top)
            e.inView = true;
    };
    if (const SpectrumData* s = plot.spectrum) {
        for (int row = 0; row < s->rowCount && row < 10; ++row)
            for (int k = 0; k < s->binCount; ++k)
                take(static_cast<float>(k) * s->binWidth, s->rows[row][k] + plot.curveOffsets[row]);
    } else if (const FRData* fr = plot.frData) {
        for (int c = 0; c < fr->curveCount && c < 10; ++c)
            for (int i = 0; i < fr->pointCount; ++i)
                take(fr->freq[i], fr->curves[c][i] + plot.curveOffsets[c]);
    }
    return e;
}

float FloorTo(float v, float step) { return std::floor(v / step) * step; }
float CeilTo(float v, float step) { return std::ceil(v / step) * step; }

// The grid a widened edge ends on, dB, for a view span dB wide: fine enough that a frequency
// response keeps its scale, 10 dB for spectra.
float WideningStep(float span)
{
    return span <= 20.0f ? 1.0f : span <= 100.0f ? 5.0f : 10.0f;
}

}  // namespace

void CSpectrumWindow::FitLevelRangeToData()
{
    const float wantBottom = requestedLevelBottom_, wantTop = requestedLevelTop_;
    const LevelExtent all = ExtentOf(plot, plot.freqLimitMin, plot.freqLimitMax, wantBottom, wantTop);
    if (!all.Any()) {
        UpdateVScroll();
        return;
    }
    // Zooming out reaches the whole data.
    plot.levelLimitBottom = std::min(plot.levelLimitBottom, FloorTo(all.low - kFitMarginDb, 10.0f));
    plot.levelLimitTop = std::max(plot.levelLimitTop, CeilTo(all.high + kFitMarginDb, 10.0f));

    float bottom = wantBottom, top = wantTop;
    const LevelExtent shown = ExtentOf(plot, plot.viewFreqMin, plot.viewFreqMax, wantBottom, wantTop);
    if (shown.Any() && !shown.inView) {
        bottom = FloorTo(shown.low - kFitMarginDb, 10.0f);
        top = CeilTo(shown.high + kFitMarginDb, 10.0f);
    } else if (shown.Any() && plot.yUnit == 0) {
        // Level graphs only: a phase wraps and a delay runs far off at the lowest frequencies,
        // and those graphs keep the creator's view, zoomed out by the user where needed.
        const float edge = kEdgeShare * (top - bottom);
        const float step = WideningStep(std::max(top, shown.high) - std::min(bottom, shown.low));
        if (shown.low < bottom + edge)
            bottom = FloorTo(shown.low - step / 2.0f, step);
        if (shown.high > top - edge)
            top = CeilTo(shown.high + step / 2.0f, step);
    }
    plot.SetLevelView(bottom, std::max(top, bottom + plot.minLevelSpan));
    UpdateVScroll();
}
