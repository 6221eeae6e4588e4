/*
 * Times three measurement tests in loop-back: the signal a test generates is handed straight back
 * to it as the recording. Two templates hold the timing loops, one with generation inside the loop
 * and one with generation before it, so the gap between a pair of results is roughly the cost of
 * generating. Every run builds a fresh test through PreparedTest, which first resets the shared
 * options.
 */
#include <benchmark/benchmark.h>

#include <memory>

#include "core/GlobalOptions.h"
#include "core/WaveformData.h"
#include "engine/results/TestData.h"
#include "engine/measurements/swept-sine/TestFRS.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "engine/measurements/thd-tones/TestThdAc.h"

namespace {

// A test ready for a loop-back run at the rate given as the benchmark's argument: 24-bit play
// and record format, the options' built-in values.
template <class Test>
std::unique_ptr<Test> PreparedTest(const benchmark::State& state)
{
    // g_options is process-wide, so it is set again before the test is constructed; values left by
    // earlier code would otherwise carry over.
    g_options.SetBuiltInValues();
    const auto rate = static_cast<int>(state.range(0));
    auto test = std::make_unique<Test>();
    // In AudioFormat order: rate, format code 24, 2 channels, 3 bytes per sample (packed), device
    // index 0.
    test->signalFormat = {rate, 24, 2, 3, 0};
    test->analysisFormat = test->signalFormat;
    test->Prepare(static_cast<float>(rate));
    return test;
}

// The signal generated (with dither) and analysed as the recording, as one run does.
template <class Test>
void GenerateAndAnalyse(benchmark::State& state, int length)
{
    const std::unique_ptr<Test> test = PreparedTest<Test>(state);
    // A length of 0 keeps the one the test has after Prepare; an override must be in place before
    // GenerateOutput.
    if (length > 0)
        test->length = length;
    for (auto _ : state) {
        // Made and freed inside the loop, so allocation and release count towards the time.
        const std::unique_ptr<CWaveformData> signal = test->GenerateOutput();
        benchmark::DoNotOptimize(test->AnalyzeInput(signal.get()));
    }
}

// The analysis alone, of a recording made once.
template <class Test>
void Analyse(benchmark::State& state, int length)
{
    const std::unique_ptr<Test> test = PreparedTest<Test>(state);
    if (length > 0)
        test->length = length;
    // Untimed. All iterations share this one buffer, so a change AnalyzeInput made to it would
    // reach the next iteration.
    const std::unique_ptr<CWaveformData> signal = test->GenerateOutput();
    for (auto _ : state)
        benchmark::DoNotOptimize(test->AnalyzeInput(signal.get()));
}

void BM_SweptSineGenerateAndAnalyse(benchmark::State& state)
{
    GenerateAndAnalyse<CTestFRS>(state, CTestFRS::kDefaultLength);
}
BENCHMARK(BM_SweptSineGenerateAndAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

// The thorough sweep (800000 samples), the options' default.
void BM_SweptSineThoroughGenerateAndAnalyse(benchmark::State& state)
{
    GenerateAndAnalyse<CTestFRS>(state, CTestFRS::kThoroughLength);
}
BENCHMARK(BM_SweptSineThoroughGenerateAndAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_SweptSineAnalyse(benchmark::State& state) { Analyse<CTestFRS>(state, CTestFRS::kDefaultLength); }
BENCHMARK(BM_SweptSineAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_ThdTonesGenerateAndAnalyse(benchmark::State& state) { GenerateAndAnalyse<CTestThdAc>(state, 0); }
BENCHMARK(BM_ThdTonesGenerateAndAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_ThdTonesAnalyse(benchmark::State& state) { Analyse<CTestThdAc>(state, 0); }
BENCHMARK(BM_ThdTonesAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_ImpulseResponseGenerateAndAnalyse(benchmark::State& state)
{
    GenerateAndAnalyse<CTestMLS>(state, 0);
}
BENCHMARK(BM_ImpulseResponseGenerateAndAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

void BM_ImpulseResponseAnalyse(benchmark::State& state) { Analyse<CTestMLS>(state, 0); }
BENCHMARK(BM_ImpulseResponseAnalyse)->Arg(48000)->Unit(benchmark::kMillisecond);

}  // namespace
