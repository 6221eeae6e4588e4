// Graph drawing and export: a full anti-aliased paint of a two-row spectrum of 65536 bins at the
// default graph window size, and a PNG export with all filter trials.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "bench/BenchApplication.h"
#include "core/GlobalOptions.h"
#include "core/RuntimeRandom.h"
#include "results/SpectrumPlot.h"

namespace {

// Two rows of a noisy spectrum with a tone and harmonics, 65536 bins (transform of 131072).
std::unique_ptr<SpectrumData> NoisySpectrum()
{
    auto s = std::make_unique<SpectrumData>(2, 131072, 48000.0f);
    RuntimeSrand(1);
    for (int r = 0; r < 2; ++r)
        for (int b = 0; b < s->binCount; ++b) {
            const float f = b * s->binWidth;
            float v = -125.0f + 15.0f * static_cast<float>(RuntimeRand()) / 32767.0f - 5.0f * r;
            for (int h = 1; h < 10; ++h)
                if (std::fabs(f - 1000.0f * h) < 2.0f)
                    v = -3.0f - 12.0f * (h - 1);
            s->rows[r][b] = v;
        }
    return s;
}

// The plot of a graph window of SpecWinW x SpecWinH: client less 24 x 53 pixels.
std::unique_ptr<CSpectrumPlot> DefaultPlot(SpectrumData* data)
{
    g_options.SetBuiltInValues();
    auto plot = std::make_unique<CSpectrumPlot>();
    plot->OnSize(g_options.SpecWinW - 24, g_options.SpecWinH - 53);
    plot->SetSpectrumData(data);
    plot->levelLimitBottom = -200;
    plot->levelLimitTop = 20;
    plot->SetLevelView(-150, 0);
    return plot;
}

void BM_GraphAntialiasedPaint(benchmark::State& state)
{
    EnsureWidgetApplication();
    auto data = NoisySpectrum();
    auto plot = DefaultPlot(data.get());
    const gdi::Rect all{0, 0, plot->ClientWidth(), plot->ClientHeight()};
    for (auto _ : state) {
        plot->antialiasOnce = 1;
        gdi::Rect copy;
        auto dc = plot->OnPaint(all, 32, &copy);
        benchmark::DoNotOptimize(dc->bits());
    }
}
BENCHMARK(BM_GraphAntialiasedPaint)->Unit(benchmark::kMillisecond);

void BM_GraphPngExport(benchmark::State& state)
{
    EnsureWidgetApplication();
    auto data = NoisySpectrum();
    auto plot = DefaultPlot(data.get());
    const auto path = std::filesystem::temp_directory_path() / "quon-bench-graph.png";
    for (auto _ : state) {
        const GraphImageSize size = plot->SavePng(path.c_str(), true, true);
        benchmark::DoNotOptimize(size);
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
    std::filesystem::remove(path);
}
BENCHMARK(BM_GraphPngExport)->Unit(benchmark::kMillisecond);

}  // namespace
