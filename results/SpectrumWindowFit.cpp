// The level range a graph window opens with, fitted to its data where the creator's range would
// hide it: a 24-bit or float noise floor lies far below the range a 16-bit card needs.
#include <algorithm>
#include <cmath>
#include <limits>

#include "results/SpectrumWindow.h"

namespace {

// Values at or below this are "no value" (the -400 dB floor) and never shown.
constexpr float kNoValueDb = -399.0f;
// Room kept around the data when a range is widened or fitted, dB; ranges end on 10 dB.
constexpr float kFitMarginDb = 5.0f;

struct LevelExtent {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    bool inView = false;  // a point lies within the view, levels and frequencies
    bool Any() const { return low <= high; }
};

// Takes one point of a curve at frequency f and level v (offset applied).
void Take(LevelExtent& e, const CSpectrumPlot& plot, float f, float v)
{
    if (!(v > kNoValueDb) || !std::isfinite(v) || f < plot.freqLimitMin || f > plot.freqLimitMax)
        return;
    e.low = std::min(e.low, v);
    e.high = std::max(e.high, v);
    if (f >= plot.viewFreqMin && f <= plot.viewFreqMax && v >= plot.viewLevelBottom && v <= plot.viewLevelTop)
        e.inView = true;
}

LevelExtent ExtentOf(const CSpectrumPlot& plot)
{
    LevelExtent e;
    if (const SpectrumData* s = plot.spectrum) {
        for (int row = 0; row < s->rowCount && row < 10; ++row)
            for (int k = 0; k < s->binCount; ++k)
                Take(e, plot, static_cast<float>(k) * s->binWidth, s->rows[row][k] + plot.curveOffsets[row]);
    } else if (const FRData* fr = plot.frData) {
        for (int c = 0; c < fr->curveCount && c < 10; ++c)
            for (int i = 0; i < fr->pointCount; ++i)
                Take(e, plot, fr->freq[i], fr->curves[c][i] + plot.curveOffsets[c]);
    }
    return e;
}

}  // namespace

void CSpectrumWindow::FitLevelRangeToData()
{
    const LevelExtent e = ExtentOf(plot);
    if (!e.Any()) {
        UpdateVScroll();
        return;
    }
    const float low = std::floor((e.low - kFitMarginDb) / 10.0f) * 10.0f;
    const float high = std::ceil((e.high + kFitMarginDb) / 10.0f) * 10.0f;
    // Zooming out reaches the whole data.
    plot.levelLimitBottom = std::min(plot.levelLimitBottom, low);
    plot.levelLimitTop = std::max(plot.levelLimitTop, high);
    // The creator's view stands while any curve shows in it.
    if (!e.inView)
        plot.SetLevelView(low, std::max(high, low + plot.minLevelSpan));
    UpdateVScroll();
}
