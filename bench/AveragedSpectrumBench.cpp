// The WAV spectrum view's analysis of a long file: 10 minutes of stereo at 48 kHz, 16384-point
// frames every 8192 samples, Hann, no padding (about 7000 transforms). Reports the time per
// call and, from a separate untimed call, the most heap memory in use beyond the signal.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "core/Transform.h"
#include "engine/dsp/AveragedSpectrum.h"
#include "platform/dsp/Aligned.h"
#include "platform/dsp/IppRealFft.h"

namespace {

constexpr int kRate = 48000;
constexpr int kCount = 10 * 60 * kRate;
constexpr int kFrame = 16384;
constexpr int kHop = 8192;

std::vector<float> Tone(double hz)
{
    std::vector<float> x(kCount);
    for (int i = 0; i < kCount; ++i)
        x[static_cast<std::size_t>(i)] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / kRate) +
                                                            1e-4 * std::sin(i * 0.7071));
    return x;
}

std::int64_t HeapInUse()
{
    const struct mallinfo2 m = mallinfo2();
    return static_cast<std::int64_t>(m.uordblks + m.hblkhd);
}

// A progress window that samples the heap at every frame.
class HeapSampler : public ProgressWindow {
public:
    explicit HeapSampler(std::int64_t& peak) : peak_(peak) {}
    void SetText(const char*) override {}
    void SetPos(int) override { peak_ = std::max(peak_, HeapInUse()); }
    void AnimateTo(int, float) override {}
    void StopAnimation() override {}
    void EnableDialog(bool) override {}
    void MoveUp(int) override {}

private:
    std::int64_t& peak_;
};

void BM_ComputeAveragedSpectrum10MinStereo(benchmark::State& state)
{
    const std::vector<float> left = Tone(997.0);
    const std::vector<float> right = Tone(1503.0);
    const float* channels[] = {left.data(), right.data()};
    std::vector<float> rowL(kFrame / 2 + 1), rowR(kFrame / 2 + 1);
    float* rows[] = {rowL.data(), rowR.data()};
    int frames = 0;
    for (auto _ : state) {
        frames = ComputeAveragedSpectrum(channels, kCount, 2, kHop, rows, kFrame, 1, kSpectrumWindowHann, 0, true,
                                         nullptr);
        benchmark::DoNotOptimize(rowL.data());
        benchmark::DoNotOptimize(rowR.data());
    }
    state.counters["transforms"] = 2.0 * frames;

    // Untimed: the heap's peak during one call, against the rows and one frame's buffers
    // (window floats, padded input and spectrum doubles, the transform's two work buffers).
    std::int64_t peak = 0;
    SetProgressWindowFactory([&](CWnd*) { return std::make_unique<HeapSampler>(peak); });
    CTransform progress;
    progress.Begin(reinterpret_cast<CWnd*>(&peak));
    const std::int64_t before = HeapInUse();
    ComputeAveragedSpectrum(channels, kCount, 2, kHop, rows, kFrame, 1, kSpectrumWindowHann, 0, true, &progress);
    progress.End();
    SetProgressWindowFactory(nullptr);
    const double frameBuffers = kFrame * 4.0 + 2 * (kFrame * 8.0 + (kFrame + 2) * 8.0);
    state.counters["extra_heap_bytes"] = static_cast<double>(peak - before);
    state.counters["frame_buffer_bytes"] = frameBuffers;
}
BENCHMARK(BM_ComputeAveragedSpectrum10MinStereo)->Unit(benchmark::kMillisecond)->Iterations(3);

// The same number of 16384-point transforms through FFTW alone: the floor of the analysis.
void BM_FftwAloneForTheSameFrames(benchmark::State& state)
{
    const std::vector<float> left = Tone(997.0);
    const int frames = (kCount - kFrame) / kHop + 1;
    AlignedBuffer<double> input(kFrame);
    AlignedBuffer<double> output(kFrame + 2);
    for (int i = 0; i < kFrame; ++i)
        input[static_cast<std::size_t>(i)] = left[static_cast<std::size_t>(i)];
    IppRealFft fft;
    fft.Init(kFrame);
    for (auto _ : state) {
        for (int k = 0; k < 2 * frames; ++k)
            fft.Forward(input.data(), output.data());
        benchmark::DoNotOptimize(output.data());
    }
    state.counters["transforms"] = 2.0 * frames;
}
BENCHMARK(BM_FftwAloneForTheSameFrames)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
