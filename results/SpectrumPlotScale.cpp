// Scales of the graph control: plot rectangle, frequency <-> column mappings and view clamping.
#include <algorithm>
#include <cmath>

#include "results/SpectrumPlot.h"

namespace {

// The Mel scale is linear below this frequency and logarithmic above, joined with equal slope.
constexpr float kMelKnee = 500.0f;

// Widens [lo, hi] to span s around its geometric centre (hi - lo = s, lo * hi unchanged).
void WidenGeometric(float& lo, float& hi, float s)
{
    const double g = std::sqrt(static_cast<double>(lo) * hi);
    if (!(g > 0.0)) {  // no geometric centre: widen around the arithmetic one
        const float c = (lo + hi) * 0.5f;
        lo = c - s * 0.5f;
        hi = c + s * 0.5f;
        return;
    }
    // k solves g * k - g / k = s, so the new ends g / k and g * k differ by s and still multiply
    // to lo * hi. For 32 to 50 with s = 60, g is 40, k is (100 + 60) / 80 = 2, and the result is
    // 20 to 80.
    const double k = (std::sqrt(4.0 * g * g + static_cast<double>(s) * s) + s) / (2.0 * g);
    lo = static_cast<float>(g / k);
    hi = static_cast<float>(g * k);
}

void WidenArithmetic(float& lo, float& hi, float s)
{
    const float c = (lo + hi) * 0.5f;
    lo = c - s * 0.5f;
    hi = c + s * 0.5f;
}

// The Mel mapping's constants for a view and a plot width W.
struct MelParams {
    float fmin, fmax, W, Wt;
    float D, G, X;  // used when fmin < 500 < fmax
    float lnKnee;
};

MelParams MakeMel(float fmin, float fmax, int width)
{
    MelParams m{};
    m.fmin = fmin;
    m.fmax = fmax;
    m.W = static_cast<float>(width);
    m.Wt = m.W + 0.5f;
    m.lnKnee = std::log(kMelKnee);
    if (fmin < kMelKnee && kMelKnee < fmax) {
        m.D = kMelKnee - fmin;
        m.G = std::log(fmax) - m.lnKnee;
        const float e = std::exp(m.lnKnee);
        // X is the column of the knee. It equates the linear slope (X + 0.5) / D with the
        // logarithmic slope at 500 Hz, (Wt - X) / (G * 500), so the mapping has no kink there.
        m.X = (m.Wt * m.D - 0.5f * e * m.G) / (m.G * e + kMelKnee - fmin);
    }
    return m;
}

// Views across the knee put fmin at -0.5 and fmax at W + 0.5; views below it run from 0 to W - 1,
// views above it from 0 to W + 0.5. MelToFreq inverts each case, so both must change together.
float MelToX(const MelParams& m, float f)
{
    if (m.fmin < kMelKnee && kMelKnee < m.fmax) {
        if (f <= kMelKnee)
            return (f - m.fmin) * (m.X + 0.5f) / m.D - 0.5f;
        return m.X + (m.Wt - m.X) * (std::log(f) - m.lnKnee) / m.G;
    }
    if (m.fmax <= kMelKnee)
        return (f - m.fmin) * (m.W - 1.0f) / (m.fmax - m.fmin);
    return m.Wt * (std::log(f) - std::log(m.fmin)) / (std::log(m.fmax) - std::log(m.fmin));
}

float MelToFreq(const MelParams& m, float x)
{
    if (m.fmin < kMelKnee && kMelKnee < m.fmax) {
        if (x <= m.X)
            return m.fmin + m.D * (x + 0.5f) / (m.X + 0.5f);
        return std::exp(m.lnKnee + m.G * (x - m.X) / (m.Wt - m.X));
    }
    if (m.fmax <= kMelKnee)
        return m.fmin + x * (m.fmax - m.fmin) / (m.W - 1.0f);
    const float lnMin = std::log(m.fmin);
    return std::exp(lnMin + x * (std::log(m.fmax) - lnMin) / m.Wt);
}

}  // namespace

gdi::Rect CSpectrumPlot::ComputePlotRect() const
{
    return {2, 2, clientWidth_ - 28, clientHeight_ - 18};
}

void CSpectrumPlot::RecalcScale()
{
    plotRect = ComputePlotRect();
    const int w = plotRect.Width();
    if (w < 2)
        return;  // no room to draw: keep the factors
    const double fmin = viewFreqMin, fmax = viewFreqMax;
    if (scaleMode == kScaleLinear) {
        xScale = static_cast<float>((fmax - fmin) / (w - 1));
        xScaleInv = 1.0f / xScale;
    } else if (scaleMode == kScaleLog) {
        logRatio = static_cast<float>(std::pow(fmax / fmin, 1.0 / w));
        invLnRatio = static_cast<float>(1.0 / std::log(static_cast<double>(logRatio)));
        // This makes viewFreqMin fall on client column plotRect.left. From 20 to 20000 Hz on 300
        // columns a decade takes 100, so 200 Hz comes out at left + 100. The linear mapping counts
        // from 0 at viewFreqMin instead.
        xScale = static_cast<float>(fmin / std::pow(static_cast<double>(logRatio), plotRect.left));
        xScaleInv = 1.0f / xScale;
    }
}

float CSpectrumPlot::FreqToX(float f)
{
    // Frequencies beyond the limits land 5 columns outside the plot; those merely outside the view
    // still go through the mapping.
    if (f < freqLimitMin)
        return static_cast<float>(plotRect.left - 5);
    if (f > freqLimitMax)
        return static_cast<float>(plotRect.right + 5);
    if (scaleMode == kScaleLog)
        return std::log(f * xScaleInv) * invLnRatio;
    if (scaleMode == kScaleMel) {
        plotRect = ComputePlotRect();
        return MelToX(MakeMel(viewFreqMin, viewFreqMax, plotRect.Width()), f);
    }
    return (f - viewFreqMin) * xScaleInv;
}

float CSpectrumPlot::XToFreq(float x)
{
    float f;
    if (scaleMode == kScaleLog) {
        f = xScale * std::exp(x / invLnRatio);
    } else if (scaleMode == kScaleMel) {
        plotRect = ComputePlotRect();
        f = MelToFreq(MakeMel(viewFreqMin, viewFreqMax, plotRect.Width()), x);
    } else {
        f = x * xScale + viewFreqMin;
    }
    // The negated test also turns NaN into 0.
    if (!(f >= 0.0f))
        return 0.0f;
    return std::min(f, sampleRate * 0.5f);
}

// Cuts the view to the limits, widens it to minFreqSpan, then pushes it back inside. On a linear
// scale with limits 20 to 20000 and a span of 100, 10 to 50 becomes 20 to 50, then -15 to 85, and
// ends as 20 to 120.
void CSpectrumPlot::ClampFreqView()
{
    float& lo = viewFreqMin;
    float& hi = viewFreqMax;
    const float s = minFreqSpan;
    hi = std::min(hi, freqLimitMax);
    lo = std::max(lo, freqLimitMin);
    if (hi - lo < s) {
        if (scaleMode == kScaleLinear)
            WidenArithmetic(lo, hi, s);
        else
            WidenGeometric(lo, hi, s);
    }
    if (hi > freqLimitMax) {
        hi = freqLimitMax;
        if (freqLimitMax < s + lo)
            lo = freqLimitMax - s;
    }
    if (lo < freqLimitMin) {
        lo = freqLimitMin;
        if (hi < freqLimitMin + s)
            hi = freqLimitMin + s;
    }
    // When the limits are closer together than minFreqSpan, the upper limit wins over the span.
    hi = std::min(hi, freqLimitMax);
}

// At a limit this keeps the ratio hi / lo, not the difference, so the view stays equally wide on a
// log scale: with an upper limit of 20000, 4000 to 40000 becomes 2000 to 20000.
void CSpectrumPlot::ClampFreqViewKeepSpan()
{
    float& lo = viewFreqMin;
    float& hi = viewFreqMax;
    const float s = minFreqSpan;
    if (lo < 0.0f)
        lo = 0.0f;
    if (hi - lo < s) {
        if (scaleMode == kScaleLog)
            WidenGeometric(lo, hi, s);
        else
            WidenArithmetic(lo, hi, s);
    }
    if (hi > freqLimitMax && lo > 0.0f) {
        const float q = hi / lo;
        hi = freqLimitMax;
        lo = freqLimitMax / q;
    } else if (hi > freqLimitMax) {
        hi = freqLimitMax;
    }
    // A view starting at exactly 0 has no ratio to keep and may stay below freqLimitMin.
    if (lo < freqLimitMin && lo != 0.0f) {
        const float q = hi / lo;
        lo = freqLimitMin;
        hi = freqLimitMin * q;
    }
    hi = std::min(hi, freqLimitMax);
}

// With limits -150 to 0 and a span of 10, -4 to 2 widens to -6 to 4, then top drops to 0 and
// bottom to -10. The lower limit is applied last and takes precedence.
void CSpectrumPlot::ClampLevelView()
{
    float& bottom = viewLevelBottom;
    float& top = viewLevelTop;
    const float s = minLevelSpan;
    if (top - bottom < s)
        WidenArithmetic(bottom, top, s);
    if (top > levelLimitTop) {
        top = levelLimitTop;
        if (levelLimitTop < s + bottom)
            bottom = levelLimitTop - s;
    }
    if (bottom < levelLimitBottom) {
        bottom = levelLimitBottom;
        if (top < levelLimitBottom + s)
            top = levelLimitBottom + s;
    }
}

// Shifts the view instead of cutting it: with an upper limit of 0, -60 to 20 becomes -80 to 0. A
// span larger than the limits ends on levelLimitBottom, with top above levelLimitTop.
void CSpectrumPlot::ClampLevelViewKeepSpan()
{
    float& bottom = viewLevelBottom;
    float& top = viewLevelTop;
    if (top - bottom < minLevelSpan)
        WidenArithmetic(bottom, top, minLevelSpan);
    if (top > levelLimitTop) {
        const float span = top - bottom;
        top = levelLimitTop;
        bottom = top - span;
    }
    if (bottom < levelLimitBottom) {
        const float span = top - bottom;
        bottom = levelLimitBottom;
        top = bottom + span;
    }
}
