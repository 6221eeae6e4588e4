#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/dsp/FFT.h"

namespace {

// A tone with a little noise-like ripple, so that no bin is exactly zero.
std::vector<float> TestSignal(int count, double hz, double rate)
{
    std::vector<float> x(count);
    for (int i = 0; i < count; ++i)
        x[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * hz * i / rate) +
                                  1e-4 * std::sin(i * 0.7071 + std::sin(i * 0.01)));
    return x;
}

// 10 s of stereo at 48 kHz, 16384-point frames, hop 8192, as the noise analysis does.
void BM_AveragedSpectrum2(benchmark::State& state)
{
    const int count = 480000;
    const int n = 16384;
    const std::vector<float> left = TestSignal(count, 997.0, 48000.0);
    const std::vector<float> right = TestSignal(count, 1503.0, 48000.0);
    std::vector<float> outLeft(n / 2 + 1), outRight(n / 2 + 1);
    FFT fft;
    for (auto _ : state) {
        fft.AveragedSpectrum2(left.data(), right.data(), count, n / 2, outLeft.data(),
                              outRight.data(), n, 9.0f, true, true);
        benchmark::DoNotOptimize(outLeft.data());
        benchmark::DoNotOptimize(outRight.data());
    }
}
BENCHMARK(BM_AveragedSpectrum2)->Unit(benchmark::kMillisecond);

// One 65536-point windowed spectrum through the radix-2 transform.
void BM_WindowedAmplitudeSpectrum(benchmark::State& state)
{
    const int n = 65536;
    const std::vector<float> in = TestSignal(n, 997.0, 48000.0);
    std::vector<float> out(n / 2 + 1);
    FFT fft;
    for (auto _ : state) {
        fft.WindowedAmplitudeSpectrum(in.data(), out.data(), n, 16.0f, true);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_WindowedAmplitudeSpectrum)->Unit(benchmark::kMillisecond);

}  // namespace
