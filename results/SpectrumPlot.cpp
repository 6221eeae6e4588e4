// The graph control: construction, data and view setters, colours, mouse handling and painting.
#include "results/SpectrumPlot.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "core/GlobalOptions.h"

// Keeps the view, colour and drag state of the graph and turns each change into a repaint request.
// A setter stores its values, clamps them, calls RecalcScale where the frequency mapping is
// affected, and only then invalidates; the drawing happens when the host calls OnPaint, which
// renders into an off-screen context. A mouse drag becomes a new frequency view, while a click or
// plain movement becomes a cursor record for the parent. Requests to the host go through null
// checks, so the state can be set up before a host is attached.
CSpectrumPlot::CSpectrumPlot()
{
    topsMode = g_options.SpectrumTops ? 1 : 0;
    invertedColors = g_options.InvertColors ? 1 : 0;
    std::strcpy(curveLabels[0], "Left channel");
    std::strcpy(curveLabels[1], "Right channel");
}

CSpectrumPlot::~CSpectrumPlot() = default;

void CSpectrumPlot::Invalidate(const gdi::Rect* r, bool erase)
{
    if (host_)
        host_->InvalidateRect(r, erase);
}

void CSpectrumPlot::UpdateNow()
{
    if (host_)
        host_->UpdateWindow();
}

// At most one of spectrum and frData is non-null, since each data setter clears the other. With
// null data the limits and view stay as they were.
void CSpectrumPlot::SetSpectrumData(SpectrumData* data)
{
    frData = nullptr;
    spectrum = data;
    topsMode = g_options.SpectrumTops ? 1 : 0;
    if (data) {
        sampleRate = data->sampleRate;
        freqLimitMax = data->sampleRate / 2.0f;
        freqLimitMin = data->binWidth;
        // The opening view is clamped after the limits are set: at 44100 Hz the upper limit is
        // 22050 and 21000 fits, at 32000 Hz it is 16000 and the view has to shrink.
        viewFreqMin = 19.0f;
        viewFreqMax = 21000.0f;
        ClampFreqView();
        RecalcScale();
    }
    Invalidate(nullptr, false);
}

// Unlike SetSpectrumData this keeps the frequency view already chosen and only clamps it to the
// new limits. freq[0] is read, so an empty response skips the whole step.
void CSpectrumPlot::SetFrData(FRData* data)
{
    spectrum = nullptr;
    frData = data;
    topsMode = 0;
    if (data && data->pointCount > 0) {
        sampleRate = data->sampleRate;
        freqLimitMax = data->sampleRate / 2.0f;
        freqLimitMin = data->freq[0] / 2.0f;
        ClampFreqView();
        RecalcScale();
    }
    Invalidate(nullptr, false);
}

// No RecalcScale is needed for levels: LevelToY reads the two view levels at each call.
void CSpectrumPlot::SetLevelView(float bottom, float top)
{
    viewLevelBottom = bottom;
    viewLevelTop = top;
    ClampLevelView();
    Invalidate(nullptr, false);
}

void CSpectrumPlot::ScrollLevelView(float bottom, float top)
{
    viewLevelBottom = bottom;
    viewLevelTop = top;
    ClampLevelViewKeepSpan();
    Invalidate(nullptr, false);
}

void CSpectrumPlot::SetFreqView(float fmin, float fmax)
{
    viewFreqMin = fmin;
    viewFreqMax = fmax;
    ClampFreqView();
    RecalcScale();
    Invalidate(nullptr, false);
}

void CSpectrumPlot::ScrollFreqView(float fmin, float fmax)
{
    viewFreqMin = fmin;
    viewFreqMax = fmax;
    ClampFreqViewKeepSpan();
    RecalcScale();
    Invalidate(nullptr, false);
}

// The same view limits map to other columns in another scale, so the mapping is recomputed
// although the frequencies may not change.
void CSpectrumPlot::SetScaleMode(int mode)
{
    scaleMode = mode;
    ClampFreqView();
    RecalcScale();
    Invalidate(nullptr, false);
}

void CSpectrumPlot::SwapChannels()
{
    // The draw loops pick row (pass + shift) % count. With two curves a shift of 1 draws row 1
    // first and row 0 on top; colour and offset follow the row, so only the stacking changes.
    ++drawOrderShift;
    // The curve labels and the info text lie inside the plot area, which a plot-area repaint
    // covers without drawing them: the whole client is painted again.
    Invalidate(nullptr, false);
    UpdateNow();
}

void CSpectrumPlot::RedrawAntialiased()
{
    // A one-shot flag: OnPaint clears it after rendering, so the next ordinary repaint is plain
    // again.
    antialiasOnce = 1;
    Invalidate(nullptr, false);
    UpdateNow();
}

void CSpectrumPlot::InvalidatePlotArea()
{
    // The flag holds only during the synchronous UpdateNow. OnPaint drops it when the update
    // rectangle is not exactly r, for instance because other areas were already waiting to be
    // painted.
    partialRepaint = 1;
    const gdi::Rect r{plotRect.left, plotRect.top, plotRect.right + 1, plotRect.bottom + 1};
    Invalidate(&r, false);
    UpdateNow();
    partialRepaint = 0;
}

gdi::Colour CSpectrumPlot::GetGraphColor(int slot)
{
    if (g_options.InvertColors) {
        switch (slot) {
        case 0: return gdi::Rgb(0, 0, 0);
        case 1: return gdi::Rgb(192, 0, 0);
        case 2: return gdi::Rgb(0, 0, 192);
        case 3: return gdi::Rgb(0, 128, 0);
        case 4: return gdi::Rgb(128, 128, 0);
        case 5:
        case 6:
        case 7: return gdi::Rgb(128, 0, 128);
        default: return gdi::Rgb(0, 0, 0);
        }
    }
    // The mask keeps the three colour bytes and drops the top byte of the stored option.
    if (slot >= 0 && slot <= 3)
        return static_cast<gdi::Colour>(g_options.GraphColors[slot]) & 0xFFFFFFu;
    if (slot == 4)
        return gdi::Rgb(255, 255, 0);
    if (slot >= 5 && slot <= 7)
        return gdi::Rgb(255, 0, 0);
    return gdi::Rgb(0, 0, 0);
}

void CSpectrumPlot::OnSize(int clientWidth, int clientHeight)
{
    clientWidth_ = clientWidth;
    clientHeight_ = clientHeight;
    RecalcScale();
    Invalidate(nullptr, true);
}

namespace {

// Curve values at or below this mark a point without a value (stored as -400 dB).
constexpr float kNoValueDb = -399.0f;

// Inside r, right and bottom edges excluded.
bool Inside(const gdi::Rect& r, int x, int y)
{
    return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

}  // namespace

void CSpectrumPlot::OnLButtonDown(int x, int y)
{
    if (!Inside(plotRect, x, y))
        return;
    dragging = 1;
    // Both columns start at the press, so the first move repaints from there.
    dragStartX = dragCurrentX = x;
    dragFreqLow = dragFreqHigh = XToFreq(static_cast<float>(x));
    if (host_)
        host_->SetCapture(true);
}

void CSpectrumPlot::CutDragInterval(int x)
{
    // Ordering the columns lets the drag run either way: a press at 300 and a mouse at 200 give
    // the interval from column 200 to 300. The captured mouse can leave the plot, hence the cut to
    // the current view.
    dragFreqLow = XToFreq(static_cast<float>(std::min(x, dragStartX)));
    dragFreqHigh = XToFreq(static_cast<float>(std::max(x, dragStartX)));
    dragFreqHigh = std::min(dragFreqHigh, viewFreqMax);
    dragFreqLow = std::max(dragFreqLow, viewFreqMin);
}

void CSpectrumPlot::OnMouseMove(int x, int y)
{
    if (dragging) {
        dragPreviousX = dragCurrentX;
        dragCurrentX = x;
        CutDragInterval(x);
        // The strip spans the old and new columns, so a shrinking highlight is erased too. From
        // 200 to 210 it covers columns 199 to 211, the right edge being excluded.
        const gdi::Rect r{std::min(dragCurrentX, dragPreviousX) - 1, plotRect.top,
                          std::max(dragCurrentX, dragPreviousX) + 2, plotRect.bottom + 1};
        Invalidate(&r, false);
        UpdateNow();
        return;
    }
    if (Inside(plotRect, x, y))
        SendCursorInfo(x);
}

void CSpectrumPlot::OnLButtonUp(int x, int /*y*/)
{
    if (!dragging)
        return;
    if (host_)
        host_->SetCapture(false);
    // A press at 100 released at 103 is a click; at 104 it zooms.
    if (std::abs(x - dragStartX) < kMinZoomDragPixels) {
        // A click: the cursor read-out moves there, the view stays.
        dragging = 0;
        Invalidate(nullptr, false);
        SendCursorInfo(x);
        return;
    }
    dragCurrentX = x;
    // Must run before the view changes, because it converts columns with the present scale and
    // cuts to the present view.
    CutDragInterval(x);
    viewFreqMin = dragFreqLow;
    viewFreqMax = dragFreqHigh;
    ClampFreqView();
    RecalcScale();
    Invalidate(nullptr, false);
    if (host_)
        host_->SendToParent(kPlotZoomedMessage, nullptr);
    dragging = 0;
}

float CSpectrumPlot::CurveValueAt(int curve, float f)
{
    const float* first = frData->freq;
    const float* last = first + frData->pointCount;
    // Needs ascending frequencies. p becomes the last point at or below f, or point 0 when f lies
    // before the first; beyond either end the end point's value is used.
    const auto next = static_cast<int>(std::upper_bound(first, last, f) - first);
    const int p = next > 0 ? next - 1 : 0;
    const float* v = frData->curves[curve];
    float value = v[p];
    if (next > 0 && next < frData->pointCount) {
        // Along the line drawn between the two points, at the scale shown; beside a point
        // without a value, the nearer point's value.
        const float x0 = FreqToX(first[p]), x1 = FreqToX(first[next]), x = FreqToX(f);
        // Halfway between points of -10 and -20 dB, t is 0.5 and the value -15. If the columns
        // cannot be used (not finite, or coinciding), the point nearer in Hz wins: between 100 and
        // 200 Hz, 130 gives t = 0.
        const float t = std::isfinite(x0) && x1 > x0 ? std::clamp((x - x0) / (x1 - x0), 0.0f, 1.0f)
                                                     : (f - first[p] < first[next] - f ? 0.0f : 1.0f);
        if (v[p] > kNoValueDb && v[next] > kNoValueDb)
            value = v[p] + t * (v[next] - v[p]);
        else
            value = t < 0.5f ? v[p] : v[next];
    }
    // The offset is left off a missing value so that it remains recognisable as -400.
    return value > kNoValueDb ? value + curveOffsets[curve] : value;
}

void CSpectrumPlot::SendCursorInfo(int x)
{
    CursorInfo info;
    info.freq = XToFreq(static_cast<float>(x));
    if (spectrum) {
        // Entries beyond count keep their -400, so left and right are defined even for a single
        // curve or no data.
        info.count = std::min(spectrum->rowCount, GraphWindow::kLabelCount);
        for (int r = 0; r < info.count; ++r)
            info.values[r] = spectrum->ValueAt(info.freq, r);
    } else if (frData && frData->pointCount > 0) {
        info.count = std::min(frData->curveCount, GraphWindow::kLabelCount);
        for (int c = 0; c < info.count; ++c)
            info.values[c] = CurveValueAt(c, info.freq);
    }
    info.left = info.values[0];
    info.right = info.values[1];
    if (host_)
        host_->SendToParent(kPlotCursorMessage, &info);
}

std::unique_ptr<gdi::MemoryDc> CSpectrumPlot::OnPaint(const gdi::Rect& updateRect,
                                                      int paintBitsPerPixel, gdi::Rect* copyRect)
{
    const gdi::Rect plotArea{plotRect.left, plotRect.top, plotRect.right + 1, plotRect.bottom + 1};
    const bool isPlotArea = updateRect.left == plotArea.left && updateRect.top == plotArea.top &&
                            updateRect.right == plotArea.right &&
                            updateRect.bottom == plotArea.bottom;
    // Settled before rendering, because the drawing code omits the texts around the plot when the
    // flag is set.
    if (!isPlotArea)
        partialRepaint = 0;
    auto dc = std::make_unique<gdi::MemoryDc>(clientWidth_, clientHeight_, paintBitsPerPixel);
    if (dc->ok())
        RenderPlot(*dc, paintBitsPerPixel, antialiasOnce != 0, false);
    antialiasOnce = 0;
    *copyRect = partialRepaint ? plotArea : gdi::Rect{0, 0, clientWidth_, clientHeight_};
    // The context is returned even when its creation failed; nothing has been rendered into it
    // then.
    return dc;
}
