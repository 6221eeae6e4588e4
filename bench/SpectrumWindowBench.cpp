// Opening the WAV spectrum view on the largest spectrum its options can make (frame 8388608,
// padding 8x: two rows of 2^25 + 1 bins): preparing the graph window on the spectrum it takes
// (the one scan that fits its level range), and how long a stop asked at the first question
// takes to end it.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <chrono>
#include <cstdlib>
#include <memory>

#include "bench/BenchApplication.h"
#include "core/GlobalOptions.h"
#include "results/SpectrumDialogs.h"
#include "results/SpectrumWindow.h"

namespace {

const SpectrumData& LargestSpectrum()
{
    static const std::unique_ptr<SpectrumData> data = [] {
        auto s = std::make_unique<SpectrumData>(2, 1 << 26, 48000.0f);
        for (int r = 0; r < 2; ++r)
            for (int b = 0; b < s->binCount; ++b)
                s->rows[r][b] = -170.0f + static_cast<float>((b * 7 + r) % 13);
        return s;
    }();
    return *data;
}

void PrepareWindow(benchmark::State& state, bool stopAtOnce)
{
    EnsureWidgetApplication();
    g_options.SetBuiltInValues();
    InstallGraphWindows();
    const SpectrumData& data = LargestSpectrum();
    for (auto _ : state) {
        state.PauseTiming();
        std::chrono::steady_clock::time_point asked{};
        const auto stop = [&] {
            if (asked == std::chrono::steady_clock::time_point{})
                asked = std::chrono::steady_clock::now();
            return stopAtOnce;
        };
        auto copy = std::make_unique<SpectrumData>(data);
        state.ResumeTiming();
        CSpectrumWindow* window = PrepareSpectrumWindow(std::move(copy), nullptr, 8, stop);
        const auto ended = std::chrono::steady_clock::now();
        if (stopAtOnce)
            state.counters["stop_to_end_ms"] = std::chrono::duration<double, std::milli>(ended - asked).count();
        state.PauseTiming();
        if (window != nullptr)
            window->DestroyWindow();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        state.ResumeTiming();
    }
}

void BM_PrepareLargestSpectrumWindow(benchmark::State& state) { PrepareWindow(state, false); }
void BM_StopLargestSpectrumWindow(benchmark::State& state) { PrepareWindow(state, true); }

BENCHMARK(BM_PrepareLargestSpectrumWindow)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_StopLargestSpectrumWindow)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
