#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "bench/BenchDriver.h"
#include "core/WaveformData.h"

namespace {

constexpr int kThdOnly[] = {kTestTHD};

// The processor speed test's pass: the THD test's run signal built and analysed as recorded.
void BM_RunBuildAndAnalyseThd(benchmark::State& state)
{
    BenchDriver d(state);
    for (auto _ : state) {
        CWaveformData* signal = d.run.BuildTestSignal(kThdOnly, 1);
        d.run.AnalyzeGeneratedSignal(signal, kThdOnly, 1);
        benchmark::DoNotOptimize(d.run.results[kTestTHD].get());
    }
}
BENCHMARK(BM_RunBuildAndAnalyseThd)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

// Locating the block in a recording of the THD test's run signal (a copy per pass, since the
// search may scale the recording).
void BM_RunRemoveSync(benchmark::State& state)
{
    BenchDriver d(state);
    const CWaveformData* signal = d.run.BuildTestSignal(kThdOnly, 1);
    CWaveformData recording(static_cast<int>(signal->count));
    recording.sampleRate = signal->sampleRate;
    std::uint8_t polarity[2] = {};
    for (auto _ : state) {
        std::copy_n(signal->left, signal->count, recording.left);
        std::copy_n(signal->right, signal->count, recording.right);
        recording.SelectChannel(0);
        benchmark::DoNotOptimize(
            d.run.RemoveSync(&recording, d.run.blockLength, &polarity[0], &polarity[1]));
    }
}
BENCHMARK(BM_RunRemoveSync)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace
