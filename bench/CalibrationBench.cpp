#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "core/WaveformData.h"
#include "engine/measurements/calibration/CalibrationRound.h"
#include "engine/measurements/calibration/TestCalibrat.h"

namespace {

// A recording as a loop-back round or a recording-only round brings it, at the rate given as
// the benchmark's argument: the calibration signal followed by silence (4 s, as the driver
// records), or 2.4 s of the ten bursts.
struct Round {
    Round(const benchmark::State& state, int runMode) : mode(runMode)
    {
        g_options.SetBuiltInValues();
        const auto rate = static_cast<int>(state.range(0));
        test.signalFormat = AudioFormat{rate, 16, 2, 2, 0};
        const std::unique_ptr<CWaveformData> played =
            mode == kRunLoopback ? test.GenerateOutput() : test.GenerateCalibrationWaveform();
        const int count = mode == kRunLoopback ? static_cast<int>(played->count) + 4 * rate
                                               : static_cast<int>(2.4f * static_cast<float>(test.length));
        recording = std::make_unique<CWaveformData>(count);
        recording->sampleRate = static_cast<float>(rate);
        recording->Zero(0, count);
        const int n = std::min(count, static_cast<int>(played->count));
        std::copy_n(played->left, n, recording->left);
        std::copy_n(played->right, n, recording->right);
    }
    int mode;
    CTestCalibrat test;
    std::unique_ptr<CWaveformData> recording;
};

// One round's measurement (levels, distortion, latency, spectrum); a round lasts a second of
// audio or more, so this bounds how much of it the analysis takes.
void BM_CalibrationLoopbackRound(benchmark::State& state)
{
    Round r(state, kRunLoopback);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureCalibrationRound(*r.recording, r.mode, r.test.length, r.test.burstUnit, false,
                                                                  static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CalibrationLoopbackRound)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

void BM_CalibrationRecordingRound(benchmark::State& state)
{
    Round r(state, kRunRecordOnly);
    for (auto _ : state)
        benchmark::DoNotOptimize(MeasureCalibrationRound(*r.recording, r.mode, r.test.length, r.test.burstUnit, false,
                                                                  static_cast<int>(state.range(0))));
}
BENCHMARK(BM_CalibrationRecordingRound)->Arg(44100)->Arg(192000)->Unit(benchmark::kMillisecond);

}  // namespace
