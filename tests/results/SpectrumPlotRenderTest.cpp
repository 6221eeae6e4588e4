/*
 * Renders plots into memory device contexts and checks single pixels against positions computed
 * here from the view. BarePlot gives a plot with nothing but grid and curves, Render draws it at
 * its client size, and Y turns a level into a row, so that a test can say where a colour must or
 * must not be. The cases cover grid lines, response curves, dense spectra with and without tops
 * mode, antialiasing, the order and mixing of curves, and partial repaints.
 */
#include <cmath>
#include <cstring>
#include <set>

#include "results/PlotMath.h"
#include "tests/results/PlotTestSupport.h"

namespace {

using plotmath::Near;
using plottest::MakeFr;
using plottest::MakeSpectrum;
using plottest::PlotTest;

constexpr gdi::Colour kWhite = gdi::kWhite;
constexpr gdi::Colour kGreen = gdi::Rgb(0, 255, 0);
constexpr gdi::Colour kGrid = gdi::Rgb(104, 104, 104);

class SpectrumPlotRender : public PlotTest {
protected:
    // Runs after the base SetUp so that the value set here stands; tests of the tops mode switch
    // it on again before they make their plot.
    void SetUp() override
    {
        PlotTest::SetUp();
        g_options.SpectrumTops = false;
    }

    // A plot without labels, info text and logo, so that only grid and curves lie inside.
    static std::unique_ptr<CSpectrumPlot> BarePlot()
    {
        auto plot = MakePlot();
        plot->showLabels = 0;
        plot->showInfo = 0;
        plot->logoBitmapId = 0;
        return plot;
    }

    // The context gets the depth that RenderPlot is told, so a 16-bit case is 16-bit on both
    // sides. The caller owns the result.
    static std::unique_ptr<gdi::MemoryDc> Render(CSpectrumPlot& plot, bool antialias,
                                                 bool perCurve, int bpp = 32)
    {
        auto dc = std::make_unique<gdi::MemoryDc>(plot.ClientWidth(), plot.ClientHeight(), bpp);
        plot.RenderPlot(*dc, bpp, antialias, perCurve);
        return dc;
    }

    // y of level v on the plot, unrounded.
    static double Y(const CSpectrumPlot& p, double v)
    {
        const auto& r = p.plotRect;
        // Rows grow downward, so the top level gives r.top and the bottom level r.bottom. In a
        // view from -100 to 10, -45 dB is 55 of 110 dB up and lands halfway.
        return r.bottom - (v - p.viewLevelBottom) / (p.viewLevelTop - p.viewLevelBottom) * r.Height();
    }
};

double Luminance(gdi::Colour c)
{
    // Weighted brightness from 0 to 255: white gives 255, the dim red (100, 0, 0) used below only
    // 30.
    return 0.3 * gdi::RedOf(c) + 0.59 * gdi::GreenOf(c) + 0.11 * gdi::BlueOf(c);
}

TEST_F(SpectrumPlotRender, WithoutDataOnlyBackgroundFrameAndGridAppear)
{
    auto plot = BarePlot();
    plot->SetLevelView(-100, 10);
    auto dc = Render(*plot, false, false);
    const auto& r = plot->plotRect;
    std::set<gdi::Colour> inside;
    // Both edges belong to the plot rectangle; the frame lies one pixel outside it, as the corner
    // checks below show.
    for (int y = r.top; y <= r.bottom; ++y)
        for (int x = r.left; x <= r.right; ++x)
            inside.insert(dc->GetPixel(x, y));
    EXPECT_EQ(inside, (std::set<gdi::Colour>{gdi::kBlack, kGrid}));
    EXPECT_EQ(dc->GetPixel(0, 0), gdi::Rgb(216, 216, 216));  // button face at 90 %
    EXPECT_EQ(dc->GetPixel(r.left - 1, r.top - 1), gdi::kButtonShadow);
    EXPECT_EQ(dc->GetPixel(r.right + 1, r.bottom + 1), gdi::kWhite);
}

TEST_F(SpectrumPlotRender, LevelGridLinesLieWhereTheStepPutsThem)
{
    auto plot = BarePlot();
    plot->SetLevelView(-100, 10);  // step 6 dB: lines at 6, 0, ..., -96
    auto dc = Render(*plot, false, false);
    // A column between vertical grid lines.
    int x = plot->plotRect.left + 1;
    // Row top + 1 lies above the highest level line at 6 dB, so a pixel there that is not black
    // belongs to a vertical line.
    while (dc->GetPixel(x, plot->plotRect.top + 1) != gdi::kBlack)
        ++x;
    std::set<int> expected;
    // Gives 18 levels. The next one, -102, would lie below the view. Near rounds to the row that
    // the plot is expected to use.
    for (int v = 6; v > -100; v -= 6)
        expected.insert(Near(Y(*plot, v)));
    for (int y = plot->plotRect.top; y <= plot->plotRect.bottom; ++y)
        EXPECT_EQ(dc->GetPixel(x, y), expected.count(y) ? kGrid : gdi::kBlack) << "row " << y;
}

TEST_F(SpectrumPlotRender, ResponseCurveLandsOnTheRowsOfItsLevels)
{
    // Falls or rises 20 dB a decade: -70 dB at 100 Hz, -50 dB at 1 kHz.
    auto level = [](int, float f) { return -50.0f + 20.0f * std::log10(f / 1000.0f); };
    auto fr = MakeFr(1, 300, 20, 20000, 48000, level);
    for (int mode : {kScaleLog, kScaleLinear, kScaleMel}) {
        auto plot = BarePlot();
        plot->SetFrData(fr.get());
        plot->SetLevelView(-100, 10);
        plot->SetScaleMode(mode);
        plot->SetFreqView(19, 21000);
        auto dc = Render(*plot, false, false);
        int checked = 0;
        for (int x = plot->plotRect.left + 1; x < plot->plotRect.right; ++x) {
            const float f = plot->XToFreq(static_cast<float>(x));
            // The curve has points from 20 Hz to 20 kHz only, while the view is a little wider;
            // the margin keeps columns near its ends out.
            if (f < 25 || f > 19000)
                continue;
            const int y = Near(Y(*plot, level(0, f)));
            bool near = false;
            // One row of tolerance either way for rounding. Rows two and three away are not
            // judged, since a sloping line may cover several rows in a column; beyond them white
            // is an error.
            for (int dy = -1; dy <= 1; ++dy)
                near = near || dc->GetPixel(x, y + dy) == kWhite;
            EXPECT_TRUE(near) << "mode " << mode << " x " << x;
            for (int yy = plot->plotRect.top; yy <= plot->plotRect.bottom; ++yy) {
                if (std::abs(yy - y) > 3) {
                    EXPECT_NE(dc->GetPixel(x, yy), kWhite) << "mode " << mode << " x " << x;
                }
            }
            ++checked;
        }
        // Without this the test would pass if the frequency filter above skipped the columns.
        EXPECT_GT(checked, 300);
    }
}

// 65536-point spectrum at 48 kHz: bins 0.73 Hz apart, every seventh at -20 dB, the rest -60.
std::unique_ptr<SpectrumData> CombSpectrum(int rows = 1)
{
    // At 5 kHz a column of the default log view spans about 70 Hz, nearly 100 bins, so it holds
    // both levels. The tests below therefore start at 5 kHz, where each column should run from -20
    // to -60 dB.
    return MakeSpectrum(rows, 65536, 48000, [](int, int b) { return b % 7 == 0 ? -20.0f : -60.0f; });
}

TEST_F(SpectrumPlotRender, DenseSpectrumIsDrawnOneColumnPerPixel)
{
    auto s = CombSpectrum();
    auto plot = BarePlot();
    plot->SetSpectrumData(s.get());
    plot->SetLevelView(-100, 10);
    auto dc = Render(*plot, false, false);
    const int top = Near(Y(*plot, -20)), bottom = Near(Y(*plot, -60));
    for (int x = Near(plot->FreqToX(5000)); x <= plot->plotRect.right; ++x) {
        // The band must be solid from the highest to the lowest level in the column, and end
        // exactly there on both sides.
        for (int y = top; y <= bottom; ++y)
            ASSERT_EQ(dc->GetPixel(x, y), kWhite) << x << "," << y;
        EXPECT_NE(dc->GetPixel(x, top - 1), kWhite) << x;
        EXPECT_NE(dc->GetPixel(x, bottom + 1), kWhite) << x;
    }
}

TEST_F(SpectrumPlotRender, TopsModeOnScreenKeepsOnlyTheUpperOutline)
{
    // Has to be on before the plot gets its data: the plot keeps its own topsMode, which the
    // drawing follows.
    g_options.SpectrumTops = true;
    auto s = CombSpectrum();
    auto plot = BarePlot();
    plot->SetSpectrumData(s.get());
    plot->SetLevelView(-100, 10);
    auto dc = Render(*plot, false, false);
    // -40 dB lies halfway between the two levels of the comb, so it is white in a filled band and
    // not white when only the outline is left.
    const int top = Near(Y(*plot, -20)), middle = Near(Y(*plot, -40));
    for (int x = Near(plot->FreqToX(5000)); x <= plot->plotRect.right; ++x) {
        EXPECT_EQ(dc->GetPixel(x, top), kWhite) << x;
        EXPECT_NE(dc->GetPixel(x, middle), kWhite) << x;
    }
}

TEST_F(SpectrumPlotRender, AntialiasedSpectrumFillsTheBandAndSoftensItsEdges)
{
    auto s = CombSpectrum();
    auto plot = BarePlot();
    plot->SetSpectrumData(s.get());
    plot->SetLevelView(-100, 10);
    auto dc = Render(*plot, true, false);
    const double yTop = Y(*plot, -20);
    const int middle = Near(Y(*plot, -40));
    int softened = 0;
    for (int x = Near(plot->FreqToX(5000)); x < plot->plotRect.right; ++x) {
        EXPECT_EQ(dc->GetPixel(x, middle), kWhite) << x;
        // The cast cuts off the fraction where Near would round, which picks the row that the
        // upper edge passes through. Partly covered pixels there are grey: neither black nor
        // white, with red equal to blue.
        const gdi::Colour edge = dc->GetPixel(x, static_cast<int>(yTop));
        if (edge != kWhite && gdi::RedOf(edge) > 0 && gdi::RedOf(edge) == gdi::BlueOf(edge))
            ++softened;
    }
    // About 100 columns lie between 5 kHz and the right edge, so this asks for softened edges in
    // more than half of them.
    EXPECT_GT(softened, 50);
}

TEST_F(SpectrumPlotRender, TopsMaskRemovesTheInsideOfFilledSpectra)
{
    g_options.SpectrumTops = true;
    auto s = CombSpectrum();
    auto plot = BarePlot();
    plot->SetSpectrumData(s.get());
    plot->SetLevelView(-100, 10);
    auto dc = Render(*plot, true, false);
    const int top = Near(Y(*plot, -20)), middle = Near(Y(*plot, -40));
    for (int x = Near(plot->FreqToX(5000)); x < plot->plotRect.right; ++x) {
        // The outline may be softened by antialiasing, so its brightness is tested and not its
        // exact colour.
        EXPECT_GE(Luminance(dc->GetPixel(x, top)), 128) << x;
        EXPECT_NE(dc->GetPixel(x, middle), kWhite) << x;
    }
}

TEST_F(SpectrumPlotRender, TopsModeAlwaysDrawsOnePassPerCurve)
{
    g_options.SpectrumTops = true;
    // The first row covers -30 to -40 dB and the second -40 to -36, so the bands overlap and a
    // difference between the two ways of drawing could show.
    auto s = MakeSpectrum(2, 4096, 48000, [](int r, int b) {
        return r == 0 ? -30.0f - static_cast<float>(b % 11) : -40.0f + static_cast<float>(b % 5);
    });
    auto plot = BarePlot();
    plot->SetSpectrumData(s.get());
    auto single = Render(*plot, true, false);
    auto perCurve = Render(*plot, true, true);
    for (int y = 0; y < single->height(); ++y)
        for (int x = 0; x < single->width(); ++x)
            ASSERT_EQ(single->GetPixel(x, y), perCurve->GetPixel(x, y)) << x << "," << y;
}

TEST_F(SpectrumPlotRender, SixteenBitDisplayDrawsAntialiasedWithoutTheTopsMask)
{
    g_options.SpectrumTops = true;
    auto s = CombSpectrum();
    auto plot = BarePlot();
    plot->SetSpectrumData(s.get());
    plot->SetLevelView(-100, 10);
    auto dc = Render(*plot, true, false, 16);
    // Still white although tops mode is on: at 16 bits the band stays filled, unlike in the 32-bit
    // case above.
    const int middle = Near(Y(*plot, -40));
    for (int x = Near(plot->FreqToX(5000)); x < plot->plotRect.right; ++x)
        EXPECT_EQ(dc->GetPixel(x, middle), kWhite) << x;
}

TEST_F(SpectrumPlotRender, PerCurvePassesKeepTheBrighterPixelWhereCurvesCross)
{
    g_options.GraphColors[1] = static_cast<std::int32_t>(gdi::Rgb(100, 0, 0));
    // The two slopes mirror each other and meet at 1 kHz, where l is 0 and both curves are at -50
    // dB.
    auto fr = MakeFr(2, 200, 20, 20000, 48000, [](int c, float f) {
        const float l = 20.0f * std::log10(f / 1000.0f);
        return c == 0 ? -50.0f + l : -50.0f - l;
    });
    auto plot = BarePlot();
    plot->SetFrData(fr.get());
    plot->SetLevelView(-100, 10);
    const int x = Near(plot->FreqToX(1000)), y = Near(Y(*plot, -50));
    auto perCurve = Render(*plot, true, true);
    auto mixed = Render(*plot, true, false);
    // The dim curve is drawn second. Pass by pass the brighter white survives at the crossing; in
    // one shared pass the dim red covers it.
    EXPECT_GT(Luminance(perCurve->GetPixel(x, y)), 200);
    EXPECT_LT(Luminance(mixed->GetPixel(x, y)), 128);
    // Away from the crossing the dim curve is still drawn (at 150 Hz, -33.5 dB).
    const int x2 = Near(plot->FreqToX(150)), y2 = Near(Y(*plot, -50 - 20 * std::log10(0.15)));
    const gdi::Colour dim = perCurve->GetPixel(x2, y2);
    EXPECT_GT(gdi::RedOf(dim), 50);
    // A grid line would show as grey with a green part of 104, so zero green means that only the
    // red curve is here.
    EXPECT_EQ(gdi::GreenOf(dim), 0);
}

TEST_F(SpectrumPlotRender, NoValueLevelsAreClampedNotWrapped)
{
    auto fr = MakeFr(1, 101, 20, 20000, 48000, [](int, float) { return -20.0f; });
    fr->curves[0][50] = -400.0f;
    for (bool antialias : {false, true}) {
        auto plot = BarePlot();
        plot->SetFrData(fr.get());
        // A view of only 4 dB puts -400 dB 94.5 plot heights below the bottom edge, far enough for
        // an unclamped coordinate to show up in the wrong place.
        plot->SetLevelView(-22, -18);
        auto dc = Render(*plot, antialias, false);
        const auto& r = plot->plotRect;
        // The curve runs at -20 dB, the middle of the view, so white near the top could only come
        // from the low point being drawn upward.
        for (int y = r.top; y < r.top + 100; ++y)
            for (int x = r.left; x <= r.right; ++x)
                ASSERT_NE(dc->GetPixel(x, y), kWhite) << antialias << " " << x << "," << y;
        // The drop to -400 dB leaves the plot through its bottom edge.
        bool reachesBottom = false;
        // Only the columns between the neighbours of the low point are searched, with two pixels
        // to spare on each side. Brightness above 160 accepts a softened line but no grid pixel.
        for (int x = Near(plot->FreqToX(fr->freq[49])) - 2; x <= Near(plot->FreqToX(fr->freq[51])) + 2; ++x)
            reachesBottom = reachesBottom || Luminance(dc->GetPixel(x, r.bottom)) > 160;
        EXPECT_TRUE(reachesBottom) << antialias;
    }
}

TEST_F(SpectrumPlotRender, SwappingChannelsPutsTheOtherCurveOnTop)
{
    auto fr = MakeFr(2, 50, 20, 20000, 48000, [](int, float) { return -40.0f; });
    auto plot = BarePlot();
    plot->SetFrData(fr.get());
    plot->SetLevelView(-100, 10);
    const int x = Near(plot->FreqToX(1000)), y = Near(Y(*plot, -40));
    // Both curves have the same level, so the pixel shows whichever was drawn last: the green
    // second curve, and after the swap the white first one.
    EXPECT_EQ(Render(*plot, false, false)->GetPixel(x, y), kGreen);
    plot->SwapChannels();
    EXPECT_EQ(Render(*plot, false, false)->GetPixel(x, y), kWhite);
}

TEST_F(SpectrumPlotRender, PartialRepaintLeavesOutLabelsAndInfo)
{
    auto plot = MakePlot();
    // Index 4 is drawn in yellow, and the plot has no data, so a yellow pixel can only come from
    // this label.
    std::strcpy(plot->curveLabels[4], "Yellow label");
    std::strcpy(plot->infoText, "Info");
    auto has = [](const gdi::MemoryDc& dc, gdi::Colour c) {
        for (int y = 0; y < dc.height(); ++y)
            for (int x = 0; x < dc.width(); ++x)
                if (dc.GetPixel(x, y) == c)
                    return true;
        return false;
    };
    const gdi::Colour yellow = gdi::Rgb(255, 255, 0);
    EXPECT_TRUE(has(*Render(*plot, false, false), yellow));
    plot->partialRepaint = 1;
    EXPECT_FALSE(has(*Render(*plot, false, false), yellow));
}

TEST_F(SpectrumPlotRender, FrequencyGridOfATenHertzViewOnAWidePlotUsesSubHertzSteps)
{
    auto plot = MakePlot(1300, 400);
    plot->showLabels = 0;
    plot->logoBitmapId = 0;
    plot->SetScaleMode(kScaleLinear);
    plot->SetFreqView(1000, 1010);
    auto dc = Render(*plot, false, false);
    int lines = 0;
    const int y = plot->plotRect.top + 1;
    for (int x = plot->plotRect.left; x <= plot->plotRect.right; ++x)
        if (dc->GetPixel(x, y) == kGrid)
            ++lines;
    // Ten hertz in steps of 0.5 make 20 gaps and so 19 lines between the ends of the view, which
    // get none themselves.
    EXPECT_EQ(lines, 19);  // 1000.5 .. 1009.5 every 0.5 Hz
}

}  // namespace
