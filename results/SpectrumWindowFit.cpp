// The level range a graph window opens with: the creator's range, met with the curves in the
// frequency view as the graph's kind asks (GraphWindow::LevelFit).
// - Spectra and level graphs widen it where a curve in dB reaches outside it or onto its edges (a
//   24-bit or float noise floor lies far below the range a 16-bit card needs).
// - Frequency responses keep it while every curve shows in it: a real card's anti-alias filter
//   puts its top tones 100 dB and more down, and a view widened to them would flatten the
//   passband into a line. A curve that shows nowhere brings the view to its nearest part. The
//   top always holds every curve's highest point: the passband is what the user reads (a
//   headset's, normalised by a mean its roll-off pulls down, lies above a card's view).
// Other graphs fit the view to the curves when none shows in the creator's range. Every graph
// widens its level limits so that zooming out reaches all the data. The window draws the same
// view into its PNG files, so a report's graphs show what the window opens with.
#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "results/SpectrumWindow.h"

namespace {

// Values at or below this are "no value" (the -400 dB floor) and never shown.
constexpr float kNoValueDb = -399.0f;
// Room kept around the data when the view is fitted to it or the limits widened, dB; those
// ranges end on 10 dB.
constexpr float kFitMarginDb = 5.0f;
// A curve within this part of the view's span from its top or bottom lies on the plot's frame,
// where it cannot be seen.
constexpr float kEdgeShare = 0.01f;

struct LevelView {
    float bottom;
    float top;
    float Edge() const { return kEdgeShare * (top - bottom); }
};

// The levels of one curve, or of several joined, dB.
struct LevelExtent {
    float low = std::numeric_limits<float>::infinity();
    float high = -std::numeric_limits<float>::infinity();
    bool inView = false;  // a point lies within the view
    bool clear = false;   // a point lies within the view, off its frame
    bool Any() const { return low <= high; }

    void Take(float v, const LevelView& view)
    {
        low = std::min(low, v);
        high = std::max(high, v);
        inView = inView || (v >= view.bottom && v <= view.top);
        clear = clear || (v > view.bottom + view.Edge() && v < view.top - view.Edge());
    }
    void Join(const LevelExtent& e)
    {
        low = std::min(low, e.low);
        high = std::max(high, e.high);
        inView = inView || e.inView;
        clear = clear || e.clear;
    }
};

// One pass over the curves (offsets applied): `all` gets every level at the frequencies of the
// plot's limits, curves[i] those of curve i in its frequency view, measured against view.
// stop, when set, is asked before every kFitStopStride points; false when it answered true.
bool ScanCurves(const CSpectrumPlot& plot, const LevelView& view, const std::function<bool()>& stop,
                LevelExtent& all, std::vector<LevelExtent>& curves)
{
    const float limitLo = plot.freqLimitMin, limitHi = plot.freqLimitMax;
    const float viewLo = plot.viewFreqMin, viewHi = plot.viewFreqMax;
    int untilAsked = CSpectrumWindow::kFitStopStride;
    const auto take = [&](LevelExtent& e, float f, float v) {
        if (!(v > kNoValueDb) || !std::isfinite(v))
            return;
        if (f >= limitLo && f <= limitHi) {
            all.low = std::min(all.low, v);
            all.high = std::max(all.high, v);
        }
        if (f >= viewLo && f <= viewHi)
            e.Take(v, view);
    };
    // Runs body(i) for i in 0..n-1, asking stop between strides.
    const auto each = [&](int n, const auto& body) {
        for (int start = 0; start < n;) {
            if (untilAsked <= 0) {
                untilAsked = CSpectrumWindow::kFitStopStride;
                if (stop && stop())
                    return false;
            }
            const int end = start + std::min(n - start, untilAsked);
            for (int i = start; i < end; ++i)
                body(i);
            untilAsked -= end - start;
            start = end;
        }
        return true;
    };
    if (const SpectrumData* s = plot.spectrum) {
        curves.resize(static_cast<std::size_t>(std::clamp(s->rowCount, 0, 10)));
        for (std::size_t row = 0; row < curves.size(); ++row) {
            const float* values = s->rows[row];
            const float offset = plot.curveOffsets[row];
            LevelExtent& e = curves[row];
            if (!each(s->binCount, [&](int k) { take(e, static_cast<float>(k) * s->binWidth, values[k] + offset); }))
                return false;
        }
    } else if (const FRData* fr = plot.frData) {
        curves.resize(static_cast<std::size_t>(std::clamp(fr->curveCount, 0, 10)));
        for (std::size_t c = 0; c < curves.size(); ++c) {
            LevelExtent& e = curves[c];
            if (!each(fr->pointCount, [&](int i) { take(e, fr->freq[i], fr->curves[c][i] + plot.curveOffsets[c]); }))
                return false;
        }
    }
    return true;
}

LevelExtent Joined(const std::vector<LevelExtent>& curves)
{
    LevelExtent all;
    for (const LevelExtent& c : curves)
        all.Join(c);
    return all;
}

float FloorTo(float v, float step) { return std::floor(v / step) * step; }
float CeilTo(float v, float step) { return std::ceil(v / step) * step; }

// The grid a widened edge ends on, dB, for a view span dB wide: fine enough that a frequency
// response keeps its scale, 10 dB for spectra.
float WideningStep(float span)
{
    return span <= 20.0f ? 1.0f : span <= 100.0f ? 5.0f : 10.0f;
}

// The view moved past the levels `low` (when widenLow) and `high` (when widenHigh), each
// clear of the frame by half a grid step.
LevelView WidenedTo(LevelView view, bool widenLow, float low, bool widenHigh, float high)
{
    const float step = WideningStep((widenHigh ? std::max(view.top, high) : view.top) -
                                    (widenLow ? std::min(view.bottom, low) : view.bottom));
    if (widenLow)
        view.bottom = std::min(view.bottom, FloorTo(low - step / 2.0f, step));
    if (widenHigh)
        view.top = std::max(view.top, CeilTo(high + step / 2.0f, step));
    return view;
}

// Spectra and level graphs: past the floor and the top of every curve. A spectrum's tone peak
// that reaches up to the top, not beyond it, shows as a peak and keeps the top.
LevelView ReachEveryCurve(const CSpectrumPlot& plot, const LevelView& want, const LevelExtent& shown)
{
    const float edge = want.Edge();
    const bool peakAbove = plot.spectrum != nullptr ? shown.high > want.top : shown.high > want.top - edge;
    return WidenedTo(want, shown.low < want.bottom + edge, shown.low, peakAbove, shown.high);
}

// Frequency responses: the view stays while every curve shows in it off the frame. A curve that
// shows nowhere, or only along the frame, brings the view to its nearest part; a curve whose
// lowest point sits on the frame (rather than leaving the view across it) brings the bottom
// past it. The top goes past every curve's highest point that reaches the frame or beyond.
LevelView KeepWhileCurvesShow(const std::vector<LevelExtent>& curves, const LevelView& want)
{
    const float edge = want.Edge();
    bool widenLow = false, widenHigh = false;
    float low = want.bottom, high = want.top;
    const auto needLow = [&](float v) {
        widenLow = true;
        low = std::min(low, v);
    };
    const auto needHigh = [&](float v) {
        widenHigh = true;
        high = std::max(high, v);
    };
    for (const LevelExtent& c : curves) {
        if (!c.Any())
            continue;
        if (c.high >= want.top - edge)
            needHigh(c.high);
        if (!c.clear) {
            if (c.high <= want.bottom + edge)
                needLow(c.high);  // it lies below the view, or along its bottom
        } else if (std::fabs(c.low - want.bottom) <= edge) {
            needLow(c.low);
        }
    }
    return WidenedTo(want, widenLow, low, widenHigh, high);
}

}  // namespace

void CSpectrumWindow::BeginSetup(std::function<bool()> stop)
{
    inSetup_ = true;
    setupStop_ = std::move(stop);
}

bool CSpectrumWindow::EndSetup()
{
    inSetup_ = false;
    const bool done = FitLevelRange(setupStop_);
    setupStop_ = nullptr;
    return done;
}

void CSpectrumWindow::FitLevelRangeToData()
{
    if (!inSetup_)
        FitLevelRange(nullptr);
}

bool CSpectrumWindow::FitLevelRange(const std::function<bool()>& stop)
{
    const LevelView want{requestedLevelBottom_, requestedLevelTop_};
    LevelExtent all;
    std::vector<LevelExtent> curves;
    if (!ScanCurves(plot, want, stop, all, curves))
        return false;
    if (!all.Any()) {
        UpdateVScroll();
        return true;
    }
    // Zooming out reaches the whole data.
    plot.levelLimitBottom = std::min(plot.levelLimitBottom, FloorTo(all.low - kFitMarginDb, 10.0f));
    plot.levelLimitTop = std::max(plot.levelLimitTop, CeilTo(all.high + kFitMarginDb, 10.0f));

    LevelView view = want;
    const LevelExtent shown = Joined(curves);
    // Level graphs only (a dB axis) widen for a curve that shows: a phase wraps and a delay runs
    // far off at the lowest frequencies, and those graphs keep the creator's view, zoomed out by
    // the user where needed.
    const bool levelAxis = plot.yUnit == 0;
    if (!shown.Any()) {
        // Nothing to show in the frequency view: the creator's view.
    } else if (levelAxis && levelFit_ == GraphWindow::LevelFit::kWhileCurvesShow) {
        view = KeepWhileCurvesShow(curves, want);
    } else if (!shown.inView) {
        view = {FloorTo(shown.low - kFitMarginDb, 10.0f), CeilTo(shown.high + kFitMarginDb, 10.0f)};
    } else if (levelAxis) {
        view = ReachEveryCurve(plot, want, shown);
    }
    plot.SetLevelView(view.bottom, std::max(view.top, view.bottom + plot.minLevelSpan));
    UpdateVScroll();
    return true;
}
