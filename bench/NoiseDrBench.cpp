#include <benchmark/benchmark.h>

#include <memory>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/measurements/dr/TestDR.h"
#include "engine/results/TestData.h"
#include "engine/measurements/noise/TestNoise.h"

namespace {

// A test ready for a loop-back run at the rate given as the benchmark's argument: 16-bit play
// and record format, built-in parameters, dither on.
template <class Test>
std::unique_ptr<Test> PreparedTest(const benchmark::State& state)
{
    g_options.SetBuiltInValues();
    const auto rate = static_cast<int>(state.range(0));
    auto test = std::make_unique<Test>();
    test->signalFormat = {rate, 16, 2, 2, 0};
    test->analysisFormat = test->signalFormat;
    test->Prepare(static_cast<float>(rate));
    return test;
}

// The signal generated and analysed as the recording, as one run does.
template <class Test>
void GenerateAndAnalyse(benchmark::State& state, Test& test)
{
    for (auto _ : state) {
        const std::unique_ptr<CWaveformData> signal = test.GenerateOutput();
        benchmark::DoNotOptimize(test.AnalyzeInput(signal.get()));
    }
}

void BM_NoiseGenerateAndAnalyse(benchmark::State& state)
{
    const std::unique_ptr<CTestNoise> test = PreparedTest<CTestNoise>(state);
    GenerateAndAnalyse(state, *test);
}
BENCHMARK(BM_NoiseGenerateAndAnalyse)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

void BM_DrGenerateAndAnalyse(benchmark::State& state)
{
    const std::unique_ptr<CTestDR> test = PreparedTest<CTestDR>(state);
    test->frequency = g_options.DR_FREQ;
    test->levelDb = g_options.DR_AMP;
    GenerateAndAnalyse(state, *test);
}
BENCHMARK(BM_DrGenerateAndAnalyse)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The generation alone.
template <class Test>
void BM_Generate(benchmark::State& state)
{
    const std::unique_ptr<Test> test = PreparedTest<Test>(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(test->GenerateOutput());
}
BENCHMARK(BM_Generate<CTestNoise>)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate<CTestDR>)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace
