#pragma once
// The test-run driver as the benchmarks use it: built-in settings, 16-bit stereo play and record
// format at the rate given as the benchmark's first argument.
#include <benchmark/benchmark.h>

#include "core/AudioFormat.h"
#include "core/GlobalOptions.h"
#include "engine/host/SoundManager.h"
#include "engine/run/RunTests.h"

struct BenchDriver {
    explicit BenchDriver(int rate)
    {
        g_options.SetBuiltInValues();
        sound.playFormat = sound.recordFormat = AudioFormat{rate, 16, 2, 2, 0};
    }
    explicit BenchDriver(const benchmark::State& state) : BenchDriver(static_cast<int>(state.range(0))) {}
    CSoundManager sound;
    RunTests run{&sound};
};
