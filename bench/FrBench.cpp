// The frequency-response test: generating the multitone and analysing it, per rate.
#include <benchmark/benchmark.h>

#include <memory>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/results/TestData.h"
#include "engine/measurements/fr/TestFR.h"

namespace {

// Every benchmark here shares this one static CTestFR, so each call sets up the same object again
// for its rate. A caller must finish with one rate before asking for another, because an earlier
// reference then points at the new setup.
CTestFR& PreparedTest(int rate)
{
    static CTestFR test;
    g_options.SetBuiltInValues();
    test.signalFormat = {rate, 24, 2, 3, 0};
    test.analysisFormat = test.signalFormat;
    test.dither = false;
    test.Prepare(static_cast<float>(rate));
    return test;
}

void BM_FrGenerate(benchmark::State& state)
{
    CTestFR& test = PreparedTest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // The signal is freed at the end of each iteration, so the timing covers its allocation
        // and release as well as the generation.
        std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
        benchmark::DoNotOptimize(signal->left[test.length / 2]);
    }
}
BENCHMARK(BM_FrGenerate)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

void BM_FrAnalyse(benchmark::State& state)
{
    CTestFR& test = PreparedTest(static_cast<int>(state.range(0)));
    // Made once, outside the loop, so only the analysis is timed. Every iteration is given this
    // same buffer, so a change made to its samples would carry into the next one.
    const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
    for (auto _ : state) {
        std::unique_ptr<TestData> result = test.AnalyzeInput(signal.get());
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_FrAnalyse)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// Generation and analysis together: the figure the goals refer to.
void BM_FrGenerateAndAnalyse(benchmark::State& state)
{
    CTestFR& test = PreparedTest(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
        std::unique_ptr<TestData> result = test.AnalyzeInput(signal.get());
        benchmark::DoNotOptimize(result.get());
    }
}
BENCHMARK(BM_FrGenerateAndAnalyse)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace
