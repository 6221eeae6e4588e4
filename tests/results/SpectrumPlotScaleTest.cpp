/*
 * Checks the arithmetic that links frequencies, levels and pixel columns, and the mouse handling
 * built on it. The tests set a scale mode and a view on a plot, then compare FreqToX and XToFreq
 * with known positions, with each other, or with the limits that the views must respect. Mouse
 * events go straight to the plot's handlers, and the Recorder host notes the messages and the
 * cursor values that come back. The scale mode is set before the view, since the way a narrow view
 * widens depends on it.
 */
#include <cmath>
#include <vector>

#include "tests/results/PlotTestSupport.h"

namespace {

using plottest::MakeFr;
using plottest::MakeSpectrum;
using plottest::PlotTest;

// Takes the place of the window around a plot. In the tests it is declared before the plot, so it
// is destroyed after it and the plot's pointer to it stays valid.
struct Recorder : SpectrumPlotHost {
    void InvalidateRect(const gdi::Rect*, bool) override { ++invalidations; }
    void UpdateWindow() override {}
    void SendToParent(unsigned message, const CursorInfo* info) override
    {
        messages.push_back(message);
        // A message without cursor data leaves the last read-out in place.
        if (info)
            cursor = *info;
    }
    void SetCapture(bool c) override { captured = c; }
    CWnd* Window() override { return nullptr; }
    int invalidations = 0;
    std::vector<unsigned> messages;
    CursorInfo cursor;
    bool captured = false;
};

class SpectrumPlotScale : public PlotTest {};

TEST_F(SpectrumPlotScale, PlotRectangleLeavesRoomForTheAxes)
{
    auto plot = MakePlot(544, 406);
    EXPECT_EQ(plot->plotRect.left, 2);
    EXPECT_EQ(plot->plotRect.top, 2);
    // The axes take 28 pixels at the right and 18 at the bottom: 544 - 28 = 516 and 406 - 18 =
    // 388.
    EXPECT_EQ(plot->plotRect.right, 516);
    EXPECT_EQ(plot->plotRect.bottom, 388);
}

TEST_F(SpectrumPlotScale, ViewEdgesLandWhereEachScalePutsThem)
{
    // Log: fmin on left, fmax on right. Linear: fmin on x = 0, fmax on W - 1.
    // Mel across 500 Hz: fmin on -0.5, fmax on W + 0.5.
    struct Case {
        // The default plot runs from x = 2 to 492, so W is 490. This explains 489 for the linear
        // end and 490.5 for the mel end. A mel view wholly below 500 Hz gets the linear ends, 0
        // and 489.
        int mode;
        float fmin, fmax;
        float xMin, xMax;
    } cases[] = {
        {kScaleLog, 19, 21000, 2, 492},
        {kScaleLinear, 19, 21000, 0, 489},
        {kScaleMel, 19, 21000, -0.5f, 490.5f},
        {kScaleMel, 600, 20000, 0, 490.5f},
        {kScaleMel, 20, 400, 0, 489},
    };
    for (const Case& c : cases) {
        auto plot = MakePlot();
        plot->freqLimitMin = 1;
        plot->SetScaleMode(c.mode);
        plot->SetFreqView(c.fmin, c.fmax);
        EXPECT_NEAR(plot->FreqToX(c.fmin), c.xMin, 0.01) << "mode " << c.mode;
        EXPECT_NEAR(plot->FreqToX(c.fmax), c.xMax, 0.02) << "mode " << c.mode;
    }
}

TEST_F(SpectrumPlotScale, ColumnAndFrequencyRoundTripInEveryScale)
{
    const struct {
        // The narrow views are there for precision. The last one straddles 500 Hz, where the mel
        // scale changes from linear to logarithmic.
        float fmin, fmax;
    } views[] = {{19, 21000}, {20, 400}, {600, 20000}, {100, 110}, {499, 501}};
    for (int mode : {kScaleLinear, kScaleLog, kScaleMel})
        for (const auto& v : views) {
            auto plot = MakePlot();
            plot->freqLimitMin = 1;
            plot->SetScaleMode(mode);
            plot->SetFreqView(v.fmin, v.fmax);
            // Runs three pixels past the right edge at 492, since the mapping must also hold just
            // outside the plot.
            for (float x = 0; x <= 495; x += 7.5f) {
                const float f = plot->XToFreq(x);
                // FreqToX sends frequencies beyond the limits to a fixed column outside the plot,
                // so these cannot come back to x.
                if (f < plot->freqLimitMin || f > plot->freqLimitMax)
                    continue;
                EXPECT_NEAR(plot->FreqToX(f), x, 0.02) << "mode " << mode << " f " << f;
            }
            // Steps by ratio, which gives 104 frequencies between 19 Hz and 21 kHz but only 100
            // and 107 in the view from 100 to 110.
            for (double f = v.fmin; f <= v.fmax; f *= 1.07) {
                const float x = plot->FreqToX(static_cast<float>(f));
                // The error is taken relative to f, because one pixel covers far more hertz at the
                // top of a log view than at its bottom.
                EXPECT_NEAR(plot->XToFreq(x) / f, 1.0, 2e-4) << "mode " << mode << " f " << f;
            }
        }
}

TEST_F(SpectrumPlotScale, MelJoinsItsLinearAndLogPiecesWithEqualSlope)
{
    for (const float fmin : {19.0f, 100.0f, 400.0f}) {
        auto plot = MakePlot();
        plot->SetScaleMode(kScaleMel);
        plot->SetFreqView(fmin, 20000);
        const float h = 0.5f;  // wide enough for single precision, narrow for the curvature
        // The slopes just below and just above 500 Hz, in pixels per hertz. A kink where the two
        // pieces join would make their ratio differ from 1.
        const double below = (plot->FreqToX(500) - plot->FreqToX(500 - h)) / h;
        const double above = (plot->FreqToX(500 + h) - plot->FreqToX(500)) / h;
        EXPECT_NEAR(above / below, 1.0, 2e-3) << fmin;
        // Linear below: equal steps in Hz give equal steps in x.
        const double a = plot->FreqToX(200) - plot->FreqToX(150);
        const double b = plot->FreqToX(450) - plot->FreqToX(400);
        // With fmin at 400 Hz the interval from 150 to 200 Hz lies left of the view, so only the
        // two lower values are checked.
        if (fmin < 150) {
            EXPECT_NEAR(a, b, 1e-3);
        }
        // Log above: equal ratios give equal steps.
        EXPECT_NEAR(plot->FreqToX(2000) - plot->FreqToX(1000),
                    plot->FreqToX(8000) - plot->FreqToX(4000), 1e-3);
    }
}

TEST_F(SpectrumPlotScale, MelIsLinearOrLogarithmicWhenTheViewLiesOnOneSide)
{
    auto plot = MakePlot();
    plot->SetScaleMode(kScaleMel);
    plot->SetFreqView(50, 450);
    // With the whole view below 500 Hz, steps of 50 Hz are equally wide at both ends.
    EXPECT_NEAR(plot->FreqToX(150) - plot->FreqToX(100), plot->FreqToX(450) - plot->FreqToX(400), 1e-3);
    plot->SetFreqView(500, 16000);
    // From 500 Hz up, one octave at each end must have the same width.
    EXPECT_NEAR(plot->FreqToX(1000) - plot->FreqToX(500), plot->FreqToX(16000) - plot->FreqToX(8000),
                1e-3);
}

TEST_F(SpectrumPlotScale, FrequenciesOutsideTheLimitsMapJustOutsideThePlot)
{
    for (int mode : {kScaleLinear, kScaleLog, kScaleMel}) {
        auto plot = MakePlot();
        plot->SetScaleMode(mode);
        // With the default lower limit of 10 Hz this asks for 9.9 Hz. The result is a fixed place
        // five pixels off the plot, not a continuation of the scale, so it is compared exactly.
        EXPECT_EQ(plot->FreqToX(plot->freqLimitMin * 0.99f), plot->plotRect.left - 5.0f);
        EXPECT_EQ(plot->FreqToX(plot->freqLimitMax * 1.01f), plot->plotRect.right + 5.0f);
    }
}

TEST_F(SpectrumPlotScale, XToFreqStaysWithinZeroAndHalfTheSampleRate)
{
    auto s = MakeSpectrum(1, 1024, 48000, [](int, int) { return -50.0f; });
    for (int mode : {kScaleLinear, kScaleLog, kScaleMel}) {
        auto plot = MakePlot();
        plot->SetSpectrumData(s.get());
        plot->SetScaleMode(mode);
        // Goes far beyond the plot on both sides, where an unlimited log scale would pass half the
        // sample rate of 48 kHz.
        for (float x = -2000; x <= 3000; x += 50) {
            const float f = plot->XToFreq(x);
            EXPECT_GE(f, 0.0f);
            EXPECT_LE(f, 24000.0f);
        }
    }
}

TEST_F(SpectrumPlotScale, SpectrumDataSetsLimitsAndTheDefaultView)
{
    auto s = MakeSpectrum(2, 4096, 48000, [](int, int) { return -50.0f; });
    g_options.SpectrumTops = true;
    auto plot = MakePlot();
    // A view other than the default, so that the reset to 19 Hz and 21 kHz by SetSpectrumData can
    // be seen.
    plot->SetFreqView(100, 200);
    plot->SetSpectrumData(s.get());
    EXPECT_FLOAT_EQ(plot->freqLimitMax, 24000);
    // The lowest useful frequency of a spectrum is its bin width, here 11.72 Hz.
    EXPECT_FLOAT_EQ(plot->freqLimitMin, 48000.0f / 4096);
    EXPECT_FLOAT_EQ(plot->viewFreqMin, 19);
    EXPECT_FLOAT_EQ(plot->viewFreqMax, 21000);
    EXPECT_EQ(plot->topsMode, 1);

    auto fr = MakeFr(1, 10, 0.5f, 20000, 44100, [](int, float) { return 0.0f; });
    plot->SetFrData(fr.get());
    // A plot shows either a spectrum or a response: setting the response drops the spectrum and
    // the tops mode that goes with it.
    EXPECT_EQ(plot->spectrum, nullptr);
    EXPECT_EQ(plot->topsMode, 0);
    // Half the first frequency of 0.5 Hz. The upper limit is half the sample rate, not the last
    // point at 20 kHz.
    EXPECT_FLOAT_EQ(plot->freqLimitMin, 0.25f);
    EXPECT_FLOAT_EQ(plot->freqLimitMax, 22050);
    EXPECT_FLOAT_EQ(plot->viewFreqMin, 19);  // the view stays
}

TEST_F(SpectrumPlotScale, NarrowViewsWidenAroundTheirCentre)
{
    auto plot = MakePlot();
    plot->SetLevelView(-10.5f, -10.0f);
    // The view was 0.5 dB high around -10.25 dB. The smallest height is 2 dB, so it gets 1 dB on
    // either side of that centre.
    EXPECT_FLOAT_EQ(plot->viewLevelBottom, -11.25f);
    EXPECT_FLOAT_EQ(plot->viewLevelTop, -9.25f);

    plot->SetScaleMode(kScaleLinear);
    plot->SetFreqView(1000, 1004);
    // Four hertz become ten around 1002 Hz.
    EXPECT_FLOAT_EQ(plot->viewFreqMin, 997);
    EXPECT_FLOAT_EQ(plot->viewFreqMax, 1007);

    for (int mode : {kScaleLog, kScaleMel}) {
        plot->SetScaleMode(mode);
        plot->SetFreqView(1000, 1004);
        EXPECT_NEAR(plot->viewFreqMax - plot->viewFreqMin, 10, 1e-3);
        // On these scales the centre that stays is the geometric one, so the product of both ends
        // is still 1000 x 1004.
        EXPECT_NEAR(static_cast<double>(plot->viewFreqMax) * plot->viewFreqMin, 1004000.0, 1.0);
    }
}

TEST_F(SpectrumPlotScale, ViewsStayInsideTheLimits)
{
    auto plot = MakePlot();
    plot->levelLimitBottom = -200;
    plot->levelLimitTop = 20;
    plot->SetLevelView(-300, 50);
    EXPECT_FLOAT_EQ(plot->viewLevelBottom, -200);
    EXPECT_FLOAT_EQ(plot->viewLevelTop, 20);
    plot->SetLevelView(19.5f, 30);  // above the top: pushed down, keeping the minimal span
    EXPECT_FLOAT_EQ(plot->viewLevelTop, 20);
    EXPECT_FLOAT_EQ(plot->viewLevelBottom, 18);

    plot->SetFreqView(1, 100000);
    EXPECT_FLOAT_EQ(plot->viewFreqMin, plot->freqLimitMin);
    EXPECT_FLOAT_EQ(plot->viewFreqMax, plot->freqLimitMax);
    plot->SetScaleMode(kScaleLinear);
    plot->SetFreqView(21995, 30000);
    // Cut at the limit, 21995 to 22000 would be narrower than 10 Hz, so the lower end gives way
    // and not the limit.
    EXPECT_FLOAT_EQ(plot->viewFreqMax, 22000);
    EXPECT_FLOAT_EQ(plot->viewFreqMin, 21990);
}

TEST_F(SpectrumPlotScale, ScrollingKeepsTheSpanOrRatio)
{
    auto plot = MakePlot();
    plot->levelLimitBottom = -100;
    plot->levelLimitTop = 10;
    // The span of 30 dB is kept when the view is pushed back inside: 0 to 30 becomes -20 to 10.
    plot->ScrollLevelView(0, 30);
    EXPECT_FLOAT_EQ(plot->viewLevelTop, 10);
    EXPECT_FLOAT_EQ(plot->viewLevelBottom, -20);
    plot->ScrollLevelView(-120, -90);
    EXPECT_FLOAT_EQ(plot->viewLevelBottom, -100);
    EXPECT_FLOAT_EQ(plot->viewLevelTop, -70);

    for (int mode : {kScaleLinear, kScaleLog, kScaleMel}) {
        plot->SetScaleMode(mode);
        // The linear scale keeps the ratio here as well. Its span of 33000 Hz would not fit below
        // 22000, while 22000 / 4 gives 5500 in each scale.
        plot->ScrollFreqView(11000, 44000);  // ratio 4 past the upper limit
        EXPECT_FLOAT_EQ(plot->viewFreqMax, 22000) << mode;
        EXPECT_FLOAT_EQ(plot->viewFreqMin, 5500) << mode;
        plot->ScrollFreqView(5, 50);  // ratio 10 below the lower limit of 10 Hz
        EXPECT_FLOAT_EQ(plot->viewFreqMin, 10) << mode;
        EXPECT_FLOAT_EQ(plot->viewFreqMax, 100) << mode;
    }
}

TEST_F(SpectrumPlotScale, ClickWithoutADragOnlyMovesTheCursorReadOut)
{
    auto s = MakeSpectrum(2, 4096, 48000, [](int, int) { return -50.0f; });
    // Press and release this far apart, px: below kMinZoomDragPixels a click, from there a zoom.
    for (const int moved : {0, 1, kMinZoomDragPixels - 1, kMinZoomDragPixels}) {
        SCOPED_TRACE(moved);
        Recorder host;
        auto plot = MakePlot();
        plot->SetHost(&host);
        plot->SetSpectrumData(s.get());
        // Read after the data is set, since that resets the view.
        const float min = plot->viewFreqMin, max = plot->viewFreqMax;
        const float pressedAt = plot->XToFreq(200);
        plot->OnLButtonDown(200, 100);
        EXPECT_TRUE(host.captured);
        plot->OnLButtonUp(200 + moved, 100);
        EXPECT_FALSE(host.captured);
        EXPECT_EQ(plot->dragging, 0);
        // Press and release together send a single message, which tells the parent whether the
        // cursor moved or the view was zoomed.
        ASSERT_EQ(host.messages.size(), 1u);
        if (moved < kMinZoomDragPixels) {
            EXPECT_EQ(plot->viewFreqMin, min);
            EXPECT_EQ(plot->viewFreqMax, max);
            EXPECT_EQ(host.messages[0], kPlotCursorMessage);
        } else {
            EXPECT_NEAR(plot->viewFreqMin, pressedAt, pressedAt * 1e-3);
            EXPECT_EQ(host.messages[0], kPlotZoomedMessage);
        }
    }
}

TEST_F(SpectrumPlotScale, DragZoomsToTheDraggedInterval)
{
    auto s = MakeSpectrum(2, 4096, 48000, [](int, int) { return -50.0f; });
    Recorder host;
    auto plot = MakePlot();
    plot->SetHost(&host);
    plot->SetSpectrumData(s.get());
    // Read before the drag, because the zoom changes which frequency lies under a column.
    const float lo = plot->XToFreq(100), hi = plot->XToFreq(300);
    // Drags from right to left, so the plot has to put the two frequencies in order: the press at
    // 300 becomes the upper end.
    plot->OnLButtonDown(300, 50);
    plot->OnMouseMove(250, 60);
    plot->OnMouseMove(100, 70);
    EXPECT_FLOAT_EQ(plot->dragFreqLow, lo);
    EXPECT_FLOAT_EQ(plot->dragFreqHigh, hi);
    plot->OnLButtonUp(100, 70);
    EXPECT_FLOAT_EQ(plot->viewFreqMin, lo);
    EXPECT_FLOAT_EQ(plot->viewFreqMax, hi);
    // Presses outside the plot start nothing.
    plot->OnLButtonDown(plot->plotRect.right, 50);
    EXPECT_EQ(plot->dragging, 0);
}

// Between two points the read-out gives the value of the line drawn between them (at the Log
// scale, straight in log f: exactly the curve's log10(f) here); beyond the first or last point,
// that point's value. Offsets are added.
TEST_F(SpectrumPlotScale, CursorReadsTheLineBetweenPointsAndTheEndPointsBeyond)
{
    // The levels are the logarithms themselves: 2 at 100 Hz and 4 at 10 kHz, negated for the
    // second curve. These are also the values expected beyond the ends.
    auto fr = MakeFr(2, 3, 100, 10000, 44100,
                     [](int c, float f) { return (c == 0 ? 1.0f : -1.0f) * std::log10(f); });
    Recorder host;
    auto plot = MakePlot();
    plot->SetHost(&host);
    plot->SetFrData(fr.get());
    // Only the first curve is shifted, so an offset applied to both would show in cursor.right.
    plot->curveOffsets[0] = 10;
    plot->SetFreqView(20, 20000);
    const auto between = [](float f) { return std::log10(f); };
    const struct {
        float f;
        bool inside;  // between the first and the last point
    } cases[] = {{60, false}, {150, true}, {980, true}, {1030, true}, {7000, true}, {15000, false}};
    for (const auto& c : cases) {
        plot->OnMouseMove(static_cast<int>(std::lround(plot->FreqToX(c.f))), 100);
        // Uses the frequency reported by the plot and not c.f, since rounding to a whole column
        // moves it a little.
        const float level = c.inside ? between(host.cursor.freq) : (c.f < 100 ? 2.0f : 4.0f);
        EXPECT_NEAR(host.cursor.left, 10 + level, 1e-3) << c.f;
        EXPECT_NEAR(host.cursor.right, -level, 1e-3) << c.f;
        EXPECT_EQ(host.messages.back(), kPlotCursorMessage);
    }
}

TEST_F(SpectrumPlotScale, CursorOfASpectrumInterpolatesAndWithoutDataReportsNoValue)
{
    Recorder host;
    auto plot = MakePlot();
    plot->SetHost(&host);
    plot->OnMouseMove(100, 100);
    // -400 stands for "no value", both without data and for the second channel of a spectrum with
    // one row.
    EXPECT_EQ(host.cursor.left, -400.0f);
    EXPECT_EQ(host.cursor.right, -400.0f);

    // The level is minus the bin number, so a correct interpolation gives minus the cursor
    // frequency divided by the bin width, fractions included.
    auto s = MakeSpectrum(1, 1024, 48000, [](int, int b) { return -static_cast<float>(b); });
    plot->SetSpectrumData(s.get());
    plot->OnMouseMove(100, 100);
    EXPECT_NEAR(host.cursor.left, -host.cursor.freq / s->binWidth, 1e-3);
    EXPECT_EQ(host.cursor.right, -400.0f);
}

TEST_F(SpectrumPlotScale, GraphColoursFollowTheOptions)
{
    g_options.GraphColors[2] = 0x123456;
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(2), 0x123456u);
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(4), gdi::Rgb(255, 255, 0));
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(6), gdi::Rgb(255, 0, 0));
    // An index past the last colour gives black instead of reading beyond the table; the inverted
    // set does the same at 9.
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(8), gdi::kBlack);
    g_options.InvertColors = true;
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(1), gdi::Rgb(192, 0, 0));
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(7), gdi::Rgb(128, 0, 128));
    EXPECT_EQ(CSpectrumPlot::GetGraphColor(9), gdi::kBlack);
}

}  // namespace
