#include <benchmark/benchmark.h>

#include <memory>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/results/TestData.h"
#include "engine/measurements/imd/TestIMD.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"

namespace {

// A test ready for a loop-back run at the rate given as the benchmark's argument: 16-bit play
// and record format, the built-in parameters.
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

// The signal generated with dither, as a run does before it plays (and before it analyses:
// the crosstalk and swept IMD analyses read what the generation leaves).
template <class Test>
void BM_Generate(benchmark::State& state)
{
    const std::unique_ptr<Test> test = PreparedTest<Test>(state);
    for (auto _ : state)
        benchmark::DoNotOptimize(test->GenerateOutput());
}

// The analysis alone, of a recording made once (the analysis removes DC from it in place,
// which changes nothing after the first pass).
template <class Test>
void BM_Analyse(benchmark::State& state)
{
    const std::unique_ptr<Test> test = PreparedTest<Test>(state);
    const std::unique_ptr<CWaveformData> signal = test->GenerateOutput();
    for (auto _ : state)
        benchmark::DoNotOptimize(test->AnalyzeInput(signal.get()));
}

BENCHMARK(BM_Generate<CTestIMD>)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse<CTestIMD>)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate<CTestCT>)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse<CTestCT>)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Generate<CTestImdSwept>)->Arg(48000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Analyse<CTestImdSwept>)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
