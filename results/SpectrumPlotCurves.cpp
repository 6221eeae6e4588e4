// Curves of the graph control: spectrum rows and frequency-response curves, on screen or in the
// 4x image of the anti-aliased drawing.
//
// 4x image coordinates: X4 = 4x - 3 left + 1.5 and Y4 = 4y - 3 top + 1.5 put screen pixel x at
// the centre of the 4-pixel block that starts at left + 4 (x - left).
#include <algorithm>

#include "core/GlobalOptions.h"
#include "results/PlotMath.h"
#include "results/SpectrumPlot.h"

using plotmath::Clamp;
using plotmath::Near;
using plotmath::Trunc;

// Draws the level curves of a spectrum or a frequency response into a context, at screen size or
// in the 4x image. Both drawing methods clip to the plot, loop over the requested passes, turn
// each pass into a row through drawOrderShift, and map values with FreqToX and LevelToY before any
// 4x conversion. A spectrum is drawn as lines while its bins are far apart and as filled pixel
// columns once they crowd; a response is one polyline. The scale and plotRect must be current
// before either is called.
float CSpectrumPlot::LevelToY(float v, float o) const
{
    // Linear, with y growing downward: for a view of -100 to 10 dB, a height of 220 and a bottom
    // of 240, -45 dB gives 240 - 55 / 110 * 220 = 130.
    const float h = static_cast<float>(plotRect.Height());
    return static_cast<float>(plotRect.bottom) -
           (v + o - viewLevelBottom) / (viewLevelTop - viewLevelBottom) * h;
}

namespace {

// Screen and 4x clip rectangles, and the y limits of each.
gdi::Rect CurveClip(const gdi::Rect& r, bool in4x)
{
    // The 4x image shares the top left corner with the screen plot. Its last pixel block ends at 4
    // right - 3 left + 3, inside this clip for a non-negative left.
    if (in4x)
        return {r.left, r.top, 4 * r.right + 15, 4 * r.bottom + 15};
    return {r.left, r.top, r.right + 1, r.bottom + 1};
}

double ClampY(double y, bool in4x)
{
    // Keeps far-off points within a modest coordinate range: -400 dB in a view of -2 to 0 dB, 400
    // pixels high, lies 79600 pixels below the plot and is cut to 5000 on screen.
    return in4x ? Clamp(y, -10000, 15000) : Clamp(y, -3000, 5000);
}

}  // namespace

void CSpectrumPlot::DrawSpectrum(gdi::MemoryDc& dc, bool in4x, int curve)
{
    const SpectrumData* s = spectrum;
    if (!s || s->rowCount <= 0 || s->binCount <= 0)
        return;
    const gdi::Rect& r = plotRect;
    const double left = r.left, top = r.top;
    auto X4 = [&](double x) { return 4 * x - 3 * left + 1.5; };
    auto Y4 = [&](double y) { return 4 * y - 3 * top + 1.5; };
    dc.SetClipRect(CurveClip(r, in4x));

    const int n = s->rowCount;
    // A negative curve draws all rows. Otherwise curve is a pass, not a row: with a shift of 1,
    // pass 0 draws row 1, so drawing pass by pass keeps the stacking order.
    const int firstPass = curve < 0 ? 0 : curve;
    const int endPass = curve < 0 ? n : curve + 1;
    const double bw = s->binWidth;
    // Scales the spacing test below: with oversampling 2, bins a quarter of a 4x pixel apart are
    // still joined by lines.
    const double k = in4x ? oversampling : 1;
    const double rightEdge = in4x ? 4.0 * r.right : r.right;

    for (int e = firstPass; e < endPass; ++e) {
        const int row = (e + drawOrderShift) % n;
        const float* levels = s->rows[row];
        const float o = curveOffsets[row];
        const gdi::Colour colour = GetGraphColor(row);
        dc.SelectPen(in4x ? penWidth4x : penWidthScreen, colour);

        // The bin at or just below the left edge, so the curve enters from outside; the clip
        // removes the lead-in.
        int b = Trunc(XToFreq(static_cast<float>(left)) / bw);
        b = std::clamp(b, 0, s->binCount - 1);
        double startY = LevelToY(levels[b], o);
        dc.MoveTo(r.left - 5, Near(in4x ? Y4(startY) : startY));

        // Sparse part: a line from bin to bin while bins lie far enough apart.
        int bin = b;
        // Far enough left for the first bin to pass the spacing test.
        double lastX = -1000;
        double prevTop = startY;
        // Tests the previous point, so the line to the first bin past the right edge is still
        // drawn.
        while (bin < s->binCount && rightEdge >= lastX) {
            double u = FreqToX(static_cast<float>(bw * bin));
            if (in4x)
                u = X4(u);
            if ((u - lastX) * k < 0.5)
                break;
            lastX = u;
            const double y = LevelToY(levels[bin], o);
            // Also kept here so that the first dense column in tops mode connects to the last line
            // point.
            prevTop = y;
            dc.LineTo(Near(u), Near(ClampY(in4x ? Y4(y) : y, in4x)));
            ++bin;
        }

        // Dense part: one pixel column at a time, spanning the values that fall into it.
        int x = Trunc(FreqToX(static_cast<float>(bw * std::min(bin, s->binCount - 1))));
        while (x <= r.right && bin < s->binCount) {
            const double f2 = XToFreq(static_cast<float>(x + 0.5));
            float largest = levels[bin], smallest = levels[bin];
            // bin stops at the last value taken, and the next column starts with it again.
            // Neighbouring columns thus share a value and join up, and a column without a new bin
            // repeats the last one.
            for (int j = bin + 1; j < s->binCount && bw * j <= f2; ++j) {
                largest = std::max(largest, levels[j]);
                smallest = std::min(smallest, levels[j]);
                bin = j;
            }
            // The largest level has the smallest y, so yMax is the upper end of the column.
            const double yMax = LevelToY(largest, o);
            const double yMin = LevelToY(smallest, o);
            if (in4x) {
                // Fills the 4-pixel block of column x. The height is at least 4: yMax 50 and yMin
                // 52 give Trunc(12.5) = 12 rows.
                dc.FillSolidRect(Trunc(4.0 * x - 3 * left), Trunc(4 * yMax - 3 * top), 4,
                                 Trunc(4 * (yMin - yMax) + 4.5), colour);
            } else if (topsMode) {
                // Looks one column ahead without moving bin. With its own top at y 50, the
                // previous at 58 and the next at 54, the column fills 50 to 58; if its own top is
                // the lowest, one pixel remains.
                const double f3 = XToFreq(static_cast<float>(x + 1.5));
                float nextLargest = levels[bin];
                for (int j = bin + 1; j < s->binCount && bw * j <= f3; ++j)
                    nextLargest = std::max(nextLargest, levels[j]);
                const double low = ClampY(std::max(static_cast<double>(LevelToY(nextLargest, o)), prevTop), false);
                // The column reaches down to the lower of its neighbours' tops, and always holds
                // its own top: a connected outline.
                const int y0 = Near(ClampY(yMax, false));
                dc.FillSolidRect(x, y0, 1, std::max(Near(low), y0) - y0 + 1, colour);
                prevTop = yMax;
            } else {
                const int y0 = Near(yMax);
                dc.FillSolidRect(x, y0, 1, Near(yMin) - y0 + 1, colour);
            }
            ++x;
        }
    }
    dc.ClearClip();
}

void CSpectrumPlot::DrawFrCurves(gdi::MemoryDc& dc, bool in4x, int curve)
{
    const FRData* d = frData;
    if (!d || d->curveCount <= 0 || d->pointCount <= 0)
        return;
    const gdi::Rect& r = plotRect;
    const double left = r.left, top = r.top;
    dc.SetClipRect(CurveClip(r, in4x));
    const int width = std::clamp(static_cast<int>(g_options.LineWidth), 1, 3);

    const int n = d->curveCount;
    const int firstPass = curve < 0 ? 0 : curve;
    const int endPass = curve < 0 ? n : curve + 1;
    const float* freqBegin = d->freq;
    const float* freqEnd = d->freq + d->pointCount;
    // Needs ascending frequencies. Stepping back one point lets the line enter from the left of
    // the view; when every point lies left of it, drawing starts at the last.
    int p = static_cast<int>(
        std::lower_bound(freqBegin, freqEnd, XToFreq(static_cast<float>(left))) - freqBegin);
    if (p > 0)
        --p;
    p = std::min(p, d->pointCount - 1);

    for (int e = firstPass; e < endPass; ++e) {
        const int row = (e + drawOrderShift) % n;
        const float* values = d->curves[row];
        const float o = curveOffsets[row];
        // Line widths 1, 2 and 3 become 5, 9 and 13 in the 4x image.
        dc.SelectPen(in4x ? 4 * width + 1 : width, GetGraphColor(row));
        auto point = [&](int i, bool clamp) {
            double x = FreqToX(d->freq[i]);
            double y = LevelToY(values[i], o);
            if (in4x) {
                x = 4 * x - 3 * left + 1.5;
                y = 4 * y - 3 * top + 1.5;
            }
            if (clamp)
                y = ClampY(y, in4x);
            return std::pair<int, int>(Near(x), Near(y));
        };
        const auto start = point(p, false);
        dc.MoveTo(start.first, start.second);
        for (int i = p; i < d->pointCount; ++i) {
            const auto to = point(i, true);
            dc.LineTo(to.first, to.second);
        }
    }
    // Lifts the clip so that later drawing in this context can reach outside the plot.
    dc.ClearClip();
}
