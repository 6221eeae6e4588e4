// Frame, grids, tick labels, unit texts, curve labels and info text of the graph control.
#include <cmath>
#include <cstdio>
#include <iterator>

#include "core/GlobalOptions.h"
#include "results/PlotGrid.h"
#include "results/PlotMath.h"
#include "results/SpectrumPlot.h"

using plotmath::Near;

namespace {

// Paints everything of the graph except the curves, in layers: frame and background, drag
// highlight, frequency grid, level grid, then curve labels and info text. DrawFrameAndGrid directs
// the order and chooses between a decade grid and an evenly stepped one. The helpers share the
// context's font, text colour and alignment, so a setting made by one holds for the texts after
// it. In a partial repaint the grid lines are drawn but the tick labels, curve labels and info
// text are left out.
constexpr gdi::Colour kTextBlue = gdi::Rgb(0, 0, 255);
constexpr gdi::Colour kHighlight = gdi::Rgb(100, 100, 100);

// Label of a decade-grid line: "%d", "%dK" or (when allowMega) "%dM".
void FormatDecadeLabel(char (&text)[32], double f, bool allowMega)
{
    // 2000 gives "2K"; 3000000 gives "3M" with allowMega and "3000K" without.
    if (f < 1000)
        std::snprintf(text, sizeof text, "%d", Near(f));
    else if (f < 1000000 || !allowMega)
        std::snprintf(text, sizeof text, "%dK", Near(f / 1000));
    else
        std::snprintf(text, sizeof text, "%dM", Near(f / 1000000));
}

}  // namespace

void CSpectrumPlot::DrawFreqLabel(gdi::MemoryDc& dc, int x, int y, const char* text)
{
    // Without New1 the label takes the text colour already set in the context.
    if (g_options.New1)
        dc.SetTextColor(kTextBlue);
    dc.TextOut(x, y, text);
}

void CSpectrumPlot::DrawFrameAndGrid(gdi::MemoryDc& dc)
{
    const gdi::Rect& r = plotRect;
    const int w = r.Width(), h = r.Height();
    const gdi::Colour background = invertedColors ? gdi::kWhite : gdi::kBlack;
    const gdi::Colour grid = invertedColors ? gdi::Rgb(192, 192, 192) : gdi::Rgb(104, 104, 104);
    const gdi::FontSpec previousFont = dc.GetFont();

    // The right and bottom edges of plotRect belong to the plot. For left 40 and right 240 the
    // background fills 201 columns and the frame is 203 wide, from 39 to 241.
    dc.Draw3dRect(r.left - 1, r.top - 1, w + 3, h + 3, gdi::kButtonShadow, gdi::kWhite);
    dc.FillSolidRect(r.left, r.top, w + 1, h + 1, background);
    // Drawn over the background but before the grid, so that grid lines stay visible in the
    // highlight; the + 1 includes the end column.
    if (dragging) {
        const int x0 = Near(FreqToX(dragFreqLow));
        const int x1 = Near(FreqToX(dragFreqHigh));
        dc.FillSolidRect(x0, r.top, x1 - x0 + 1, h + 1, kHighlight);
    }
    if (!partialRepaint) {
        dc.SetTextAlign(gdi::kAlignCenter | gdi::kAlignTop);
        dc.SelectFont(axisFont);
    }
    if (UsesDecadeGrid(viewFreqMin, viewFreqMax, scaleMode))
        DrawFreqGridLog(dc, grid);
    else
        DrawFreqGridLinear(dc, grid);
    // Drawn in a partial repaint too, but below the plot area, outside the part copied to the
    // screen then.
    dc.TextOut(r.right + 8, r.bottom + 2, freqUnitText);
    DrawLevelGrid(dc, grid);
    // The owner writes yUnit directly, so a value outside 0 to 2 falls back to the first text.
    dc.TextOut(r.right + 3, r.top + 10, levelUnitTexts[yUnit >= 0 && yUnit < 3 ? yUnit : 0]);

    if (!partialRepaint) {
        if (showLabels) {
            dc.SelectFont(labelFont);
            for (int i = 0; i < 8; ++i) {
                dc.SetTextColor(GetGraphColor(i));
                // Each slot has a fixed row 16 pixels high, so an empty label leaves a gap. The
                // last starts at top + 129, clear of the info text at top + 153.
                dc.TextOut(r.left + 50, r.top + 17 + 16 * i, curveLabels[i]);
            }
        }
        if (showInfo) {
            dc.SelectFont(labelFont);
            dc.SetTextColor(invertedColors ? gdi::kBlack : gdi::kWhite);
            // Below the eight label rows when they are shown, else where the first would be.
            dc.TextOut(r.right - 120, showLabels ? r.top + 153 : r.top + 17, infoText);
        }
    }
    dc.SelectFont(previousFont);
}

void CSpectrumPlot::DrawFreqGridLog(gdi::MemoryDc& dc, gdi::Colour grid)
{
    const gdi::Rect& r = plotRect;
    const double fmin = viewFreqMin, fmax = viewFreqMax;
    const double base = DecadeBase(fmin);
    auto X = [this](double f) { return static_cast<double>(FreqToX(static_cast<float>(f))); };

    // f advances by step, and e counts the lines of the decade. With a base of 10 the lines are
    // 10, 20 to 90, then at e = 10 the step becomes 100 and they go on with 100, 200.
    double f = base, step = base;
    int e = 1;
    while (f < fmax) {
        if (e == 10) {
            step *= 10;
            e = 1;
        }
        if (e == 1 && scaleMode == kScaleMel && base < 100) {
            // The Mel scale squeezes low frequencies together. Whole decades are skipped until f
            // and 2f are at least 10 pixels apart: if 10 and 20 Hz are 4 apart, f jumps to 100 and
            // is tested again.
            while (f < fmax && X(2 * f) - X(f) < 10) {
                step *= 10;
                f = step;
            }
        }
        const int x = Near(X(f));
        // The base can lie below the view, so lines on or left of the edge are not drawn.
        if (x > r.left)
            dc.FillSolidRect(x, r.top, 1, r.Height() + 1, grid);
        f += step;
        ++e;
    }
    // The labels stand below the plot area, which is all a partial repaint copies.
    if (partialRepaint)
        return;

    char text[32];
    for (double g = 10 * base; g < fmax; g *= 10) {
        const int x = Near(X(g));
        if (r.left + 10 < x && x < r.right - 10) {
            FormatDecadeLabel(text, g, true);
            DrawFreqLabel(dc, x, r.bottom + 1, text);
        }
    }
    // The 2-, 3- and 5-series, each where the decade leaves room for it.
    const struct {
        double factor;
        // Judged once, in the first decade. On a log scale with 100 pixels per decade the gaps are
        // 30, 18 and 22, so the 2- and 5-series appear and the 3-series does not.
        bool shown;
        bool allowMega;
    } series[] = {
        {2, X(2 * base) - X(base) > 15, true},
        {3, X(3 * base) - X(2 * base) > 20, false},
        {5, X(5 * base) - X(3 * base) > 15, false},
    };
    for (const auto& s : series) {
        if (!s.shown)
            continue;
        for (double g = s.factor * base; g < fmax; g *= 10) {
            const int x = Near(X(g));
            if (r.left + 10 < x && x < r.right - 15) {
                FormatDecadeLabel(text, g, s.allowMega);
                DrawFreqLabel(dc, x, r.bottom + 1, text);
            }
        }
    }
}

void CSpectrumPlot::DrawFreqGridLinear(gdi::MemoryDc& dc, gdi::Colour grid)
{
    const gdi::Rect& r = plotRect;
    const double fmin = viewFreqMin, fmax = viewFreqMax;
    const double step = LinearFreqStep(fmin, fmax, r.Width());
    const double start = LinearFreqStart(fmin, step);

    // Far enough left for the first label to pass the 35-pixel gap test.
    int previousLabelX = -100;
    char text[32];
    for (int k = 1;; ++k) {
        // Multiplying instead of adding the step keeps rounding errors from building up along the
        // axis.
        const double f = start + k * step;
        if (!(f < fmax))
            break;
        const int x = Near(FreqToX(static_cast<float>(f)));
        // Lines left of the view (possible with sub-hertz steps) would cover the frame.
        if (x >= r.left && x <= r.right)
            dc.FillSolidRect(x, r.top, 1, r.Height() + 1, grid);
        if (!partialRepaint && x - previousLabelX > 35 && r.left + 10 < x && x < r.right - 20) {
            std::snprintf(text, sizeof text, "%1.0f", f);
            DrawFreqLabel(dc, x, r.bottom + 2, text);
            previousLabelX = x;
        }
    }
}

void CSpectrumPlot::DrawLevelGrid(gdi::MemoryDc& dc, gdi::Colour grid)
{
    const gdi::Rect& r = plotRect;
    const double lt = viewLevelTop, lb = viewLevelBottom;
    const double h = r.Height();
    // The same mapping as LevelToY, without a curve offset.
    auto Y = [&](double v) { return r.bottom - (v - lb) / (lt - lb) * h; };
    const double step = LevelGridStep(lt, lb, r.Height(), yUnit);
    double v = FirstLevelGridValue(lt, step);

    // Stays in force after this method, so the level unit, curve labels and info text are placed
    // by their left end and baseline too.
    dc.SetTextAlign(gdi::kAlignLeft | gdi::kAlignBaseline);
    char text[32];
    // Runs downward from the top and needs a positive step to end.
    for (; v > lb; v -= step) {
        const double y = Y(v);
        dc.FillSolidRect(r.left, Near(y), r.Width() + 1, 1, grid);
        // The top 20 pixels stay free of labels, as the unit text stands there.
        if (!partialRepaint && r.top + 20 < y && y < r.bottom - 5) {
            // Repeated subtraction can leave a tiny remainder where zero is meant; it is printed
            // as "+0".
            std::snprintf(text, sizeof text, "%+1.4g", std::fabs(v) < 0.001 ? 0.0 : v);
            dc.TextOut(r.right + 2, Near(y + 4), text);
        }
    }
}
