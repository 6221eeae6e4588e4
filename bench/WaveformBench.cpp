/*
 * Times single operations of CWaveformData and reports them as samples per second. The benchmarks
 * share one waveform of 1,048,576 samples, filled on first use and never restored afterwards, so
 * which of them ran before can affect the data a later one works on.
 */
#include <benchmark/benchmark.h>

#include "core/WaveformData.h"

namespace {

constexpr int kSamples = 1 << 20;

CWaveformData& Signal()
{
    static CWaveformData w(kSamples);
    // The static initialiser makes the fill run once only, however many benchmarks call Signal.
    static const bool filled = [] {
        w.sampleRate = 48000.0f;
        w.Zero(0, kSamples);
        w.AddSine(0, kSamples, 997.0f, -6.0f, 0.0f);
        return true;
    }();
    (void)filled;
    return w;
}

void BM_AddSine(benchmark::State& state)
{
    CWaveformData& w = Signal();
    // Nothing is reset between iterations: each one works on the buffer the last one left.
    for (auto _ : state)
        w.AddSine(0, kSamples, 1000.0f, -60.0f, 0.3f);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AddSine);

void BM_AddNoise(benchmark::State& state)
{
    CWaveformData& w = Signal();
    for (auto _ : state)
        w.AddNoise(0, kSamples, -90.0f);
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_AddNoise);

void BM_RmsDb(benchmark::State& state)
{
    CWaveformData& w = Signal();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.RmsDb(0, kSamples));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_RmsDb);

void BM_Mean(benchmark::State& state)
{
    CWaveformData& w = Signal();
    for (auto _ : state)
        benchmark::DoNotOptimize(w.Mean(0, kSamples));
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_Mean);

void BM_FindSignalStart(benchmark::State& state)
{
    CWaveformData& w = Signal();
    // Threshold above the signal: the whole range is searched with a window of 4800.
    for (auto _ : state)
        benchmark::DoNotOptimize(w.FindSignalStart(0, 48000 * 4, 0, 4800));
    // Counts the 192,000 samples of the search range, not kSamples; the rate is right only while
    // the search runs to the end of that range.
    state.SetItemsProcessed(state.iterations() * 48000 * 4);
}
BENCHMARK(BM_FindSignalStart);

}  // namespace
