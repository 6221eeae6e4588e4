#pragma once
// Fixtures for the graph tests: settings at their built-in values and plots of a known size.
#include <gtest/gtest.h>

#include <memory>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/views/GraphWindow.h"
#include "results/SpectrumPlot.h"

namespace plottest {

// A client of 520 x 353 pixels, the plot of the default 544 x 406 graph window: the plot
// rectangle is (2, 2) - (492, 335), W = 490, H = 333.
constexpr int kClientW = 520;
constexpr int kClientH = 353;

class PlotTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_options.Reset();
        g_options.SetBuiltInValues();
        ResetLanguages();
        ResetGraphWindowFactory();
    }
    void TearDown() override
    {
        g_options.Reset();
        ResetLanguages();
        ResetGraphWindowFactory();
    }

    static std::unique_ptr<CSpectrumPlot> MakePlot(int w = kClientW, int h = kClientH)
    {
        auto plot = std::make_unique<CSpectrumPlot>();
        plot->OnSize(w, h);
        return plot;
    }
};

// An FRData over pointCount frequencies spaced evenly in log from f0 to f1, every curve filled by
// level(curve, f).
template <class Level>
std::unique_ptr<FRData> MakeFr(int curves, int pointCount, float f0, float f1, float rate,
                               Level level)
{
    auto d = std::make_unique<FRData>(curves, pointCount, rate);
    for (int i = 0; i < pointCount; ++i) {
        const double t = pointCount > 1 ? static_cast<double>(i) / (pointCount - 1) : 0.0;
        d->freq[i] = static_cast<float>(f0 * std::pow(static_cast<double>(f1) / f0, t));
        for (int c = 0; c < curves; ++c)
            d->curves[c][i] = level(c, d->freq[i]);
    }
    return d;
}

// A SpectrumData of rows x (N/2 + 1) bins, every bin filled by level(row, bin).
template <class Level>
std::unique_ptr<SpectrumData> MakeSpectrum(int rows, int fftSize, float rate, Level level)
{
    auto s = std::make_unique<SpectrumData>(rows, fftSize, rate);
    for (int r = 0; r < rows; ++r)
        for (int b = 0; b < s->binCount; ++b)
            s->rows[r][b] = level(r, b);
    return s;
}

}  // namespace plottest
