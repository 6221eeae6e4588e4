#include <benchmark/benchmark.h>

#include <memory>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/results/TestData.h"
#include "engine/measurements/thd/TestTHD.h"

namespace {

// A THD test ready for a loop-back run at the rate given as the benchmark's argument: 16-bit
// play and record format, default tone.
std::unique_ptr<CTestTHD> PreparedTest(const benchmark::State& state)
{
    g_options.SetBuiltInValues();
    const auto rate = static_cast<int>(state.range(0));
    auto test = std::make_unique<CTestTHD>();
    test->signalFormat = {rate, 16, 2, 2, 0};
    test->analysisFormat = test->signalFormat;
    test->Prepare(static_cast<float>(rate));
    return test;
}

// The signal generated (with dither) and analysed as the recording, as one run does.
void BM_ThdGenerateAndAnalyse(benchmark::State& state)
{
    const std::unique_ptr<CTestTHD> test = PreparedTest(state);
    for (auto _ : state) {
        const std::unique_ptr<CWaveformData> signal = test->GenerateOutput();
        benchmark::DoNotOptimize(test->AnalyzeInput(signal.get()));
    }
}
BENCHMARK(BM_ThdGenerateAndAnalyse)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The analysis alone, of a recording made once.
void BM_ThdAnalyse(benchmark::State& state)
{
    const std::unique_ptr<CTestTHD> test = PreparedTest(state);
    const std::unique_ptr<CWaveformData> signal = test->GenerateOutput();
    for (auto _ : state)
        benchmark::DoNotOptimize(test->AnalyzeInput(signal.get()));
}
BENCHMARK(BM_ThdAnalyse)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace
