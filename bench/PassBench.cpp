#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "bench/BenchDriver.h"
#include "core/WaveformData.h"
#include "engine/signals/RunSignal.h"
#include "engine/signals/SignalMemo.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/ComplexFft.h"
#include "platform/dsp/IppRealFft.h"
#include "platform/dsp/TransformCount.h"

// The processor speed test's pass: the whole run signal of the tests built (BuildTestSignal) and
// analysed as if recorded (AnalyzeGeneratedSignal). Beside the pass, in the same run, the time of
// its transforms alone: the lengths and counts the pass makes (tallied by platform/dsp) run
// through the same platform/dsp calls on a signal of the same length. The counters give that
// time ("transforms_ms") and the pass's time over it ("ratio"), both in processor time of the
// benchmark's thread (the "CPU" column), so that other work on the machine does not count.

namespace {

// Seconds of processor time this thread has used: on a shared machine it counts only our work.
double ThreadSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

constexpr int kAllTests[] = {kTestFR, kTestNoise, kTestDR,       kTestTHD, kTestIMD,
                             kTestCT, kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS};

void RunPass(RunTests& run, const int* ids, std::uint32_t count)
{
    CWaveformData* signal = run.BuildTestSignal(ids, count);
    run.AnalyzeGeneratedSignal(signal, ids, count);
    benchmark::DoNotOptimize(run.results.data());
}

// The pass of a recorded run: the run signal analysed as a recording (AnalyzeResults), with the
// check that each test's signal came back, on a copy (the analysis may scale it in place).
void RunCheckedPass(RunTests& run, const int* ids, std::uint32_t count)
{
    const CWaveformData* signal = run.BuildTestSignal(ids, count);
    CWaveformData recording(static_cast<int>(signal->count));
    recording.sampleRate = signal->sampleRate;
    CopyBothChannels(*signal, 0, recording, 0, static_cast<int>(signal->count));
    run.AnalyzeResults(&recording);
    benchmark::DoNotOptimize(run.results.data());
}

using Pass = void (*)(RunTests&, const int*, std::uint32_t);

// The transforms of one pass, tallied by running it once.
std::vector<TransformTally> TransformsOfPass(Pass pass, RunTests& run, const int* ids, std::uint32_t count)
{
    ResetTransformTallies();
    pass(run, ids, count);
    return TransformTallies();
}

// Runs the tallied transforms once; returns seconds.
double TimeTransforms(const std::vector<TransformTally>& tallies)
{
    double seconds = 0.0;
    for (const TransformTally& t : tallies) {
        const std::size_t n = std::size_t{1} << t.order;
        AlignedBuffer<double> time(2 * n + 2);
        AlignedBuffer<double> freq(2 * n + 2);
        // Any values clear of denormals serve: the transforms' time does not depend on them.
        std::uint32_t state = 1;
        for (std::size_t i = 0; i < 2 * n + 2; ++i) {
            state = state * 1664525u + 1013904223u;
            time[i] = freq[i] = static_cast<double>(state >> 8) / 16777216.0 - 0.5;
        }
        IppRealFft fft;
        fft.Init(static_cast<std::uint32_t>(n));
        const double start = ThreadSeconds();
        for (std::uint64_t k = 0; k < t.count; ++k) {
            switch (t.kind) {
            case TransformKind::kRealForward: fft.Forward(time.data(), freq.data()); break;
            case TransformKind::kRealInverse: fft.Inverse(freq.data(), time.data()); break;
            case TransformKind::kComplexForward: ComplexFftForward(time.data(), t.order); break;
            }
            benchmark::ClobberMemory();
        }
        seconds += ThreadSeconds() - start;
    }
    return seconds;
}

// The median of several timings of the transforms alone.
double MedianTransformSeconds(const std::vector<TransformTally>& tallies)
{
    std::vector<double> runs;
    for (int r = 0; r < 7; ++r)
        runs.push_back(TimeTransforms(tallies));
    std::sort(runs.begin(), runs.end());
    return runs[runs.size() / 2];
}

// Times the pass (by the framework) and then its transforms alone, and sets the counters. With
// first, every pass starts with the signal memos empty.
void TimePass(benchmark::State& state, const int* ids, std::uint32_t count, bool first, Pass pass = RunPass)
{
    BenchDriver d(state);
    // A first pass makes transforms that a later one finds kept (the inverse filter's
    // spectrum): the tally comes from a pass of the kind timed.
    if (first)
        ResetSignalMemos();
    else
        pass(d.run, ids, count);
    const std::vector<TransformTally> tallies = TransformsOfPass(pass, d.run, ids, count);
    std::uint64_t transforms = 0;
    for (const TransformTally& t : tallies)
        transforms += t.count;
    const double start = ThreadSeconds();
    for (auto _ : state) {
        if (first)
            ResetSignalMemos();
        pass(d.run, ids, count);
    }
    const double passSeconds = (ThreadSeconds() - start) / static_cast<double>(state.iterations());
    const double transformSeconds = MedianTransformSeconds(tallies);
    state.counters["transforms"] = static_cast<double>(transforms);
    state.counters["transforms_ms"] = transformSeconds * 1e3;
    state.counters["ratio"] = passSeconds / transformSeconds;
}

// All ten tests in one pass, as the processor speed test repeats it.
void BM_PassAllTests(benchmark::State& state)
{
    TimePass(state, kAllTests, std::size(kAllTests), false);
}
BENCHMARK(BM_PassAllTests)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// All ten tests analysed as a recorded run is, with the check that each test's signal came back.
void BM_PassAllTestsChecked(benchmark::State& state)
{
    TimePass(state, kAllTests, std::size(kAllTests), false, RunCheckedPass);
}
BENCHMARK(BM_PassAllTestsChecked)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// The same pass as the first of a process: no generated signal kept from an earlier pass.
void BM_PassAllTestsFirst(benchmark::State& state)
{
    TimePass(state, kAllTests, std::size(kAllTests), true);
}
BENCHMARK(BM_PassAllTestsFirst)->Arg(48000)->Arg(192000)->Unit(benchmark::kMillisecond);

// Arguments of the one-test benchmarks: rate, TestId.
void EachTestAtBothRates(benchmark::internal::Benchmark* b)
{
    b->ArgsProduct({{48000, 192000}, {kTestFR, kTestNoise, kTestDR, kTestTHD, kTestIMD, kTestCT,
                                      kTestImdSwept, kTestFRS, kTestThdAc, kTestMLS}})
        ->Unit(benchmark::kMillisecond);
}

// One test's pass; arguments: rate, TestId. With first, the signal memos start empty.
void TimeOneTest(benchmark::State& state, bool first)
{
    const int id[] = {static_cast<int>(state.range(1))};
    TimePass(state, id, 1, first);
}

void BM_PassOneTest(benchmark::State& state) { TimeOneTest(state, false); }
BENCHMARK(BM_PassOneTest)->Apply(EachTestAtBothRates);

// One test's pass as the first of a process.
void BM_PassOneTestFirst(benchmark::State& state) { TimeOneTest(state, true); }
BENCHMARK(BM_PassOneTestFirst)->Apply(EachTestAtBothRates);

}  // namespace
