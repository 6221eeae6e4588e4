// WAV write and read of one minute of stereo 24-bit audio at 48 kHz (2,880,000 frames, 17.3 MB).
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>

#include "core/WaveformData.h"
#include "engine/files/WaveFile.h"

namespace {

constexpr int kRate = 48000;
constexpr int kFrames = 60 * kRate;

// A folder of its own under the temporary folder, removed at exit.
class BenchFolder {
public:
    // The process id keeps two benchmark processes running at once out of each other's files.
    BenchFolder()
        : path_(std::filesystem::temp_directory_path() / ("quon-wavbench-" + std::to_string(getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~BenchFolder() {
        // The error_code form does not throw on a file-system error, which would end the program
        // from a destructor; a failed removal just leaves the folder behind.
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    std::string File(const char* name) const { return (path_ / name).string(); }

private:
    std::filesystem::path path_;
};

// Created on the first call and destroyed at normal exit, so the folder exists before a path in it
// is handed out.
const BenchFolder& Folder() {
    static const BenchFolder folder;
    return folder;
}

std::unique_ptr<CWaveformData> MakeSignal() {
    auto w = std::make_unique<CWaveformData>(kFrames);
    w->sampleRate = static_cast<float>(kRate);
    for (int i = 0; i < kFrames; ++i) {
        // Peaks of 0.5 and 0.25 stay well inside full scale. At 48 kHz, 0.0131 radians per sample
        // is about 100 Hz and 0.0029 about 22 Hz.
        w->left[i] = 0.5f * static_cast<float>(std::sin(0.0131 * i));
        w->right[i] = -0.25f * static_cast<float>(std::sin(0.0029 * i));
    }
    return w;
}

bool WriteFile(const std::string& path, const CWaveformData& w) {
    WaveFile f;
    // The steps stop at the first failure, and a failing Close also makes the write count as
    // failed.
    return f.Create(path.c_str(), kRate, 2, 24) && f.WriteFrames(&w) && f.Close();
}

void BM_WavWrite24BitStereoMinute(benchmark::State& state) {
    const auto signal = MakeSignal();
    const std::string path = Folder().File("write.wav");
    for (auto _ : state)
        if (!WriteFile(path, *signal)) state.SkipWithError("write failed");
    // 2 channels of 3 bytes make 6 bytes a frame, so one iteration counts 17,280,000 bytes; the
    // header is left out.
    state.SetBytesProcessed(state.iterations() * kFrames * 6LL);
}
BENCHMARK(BM_WavWrite24BitStereoMinute)->Unit(benchmark::kMillisecond);

void BM_WavRead24BitStereoMinute(benchmark::State& state) {
    const std::string path = Folder().File("read.wav");
    // Written once, outside the timing; without the file there is nothing to read, so the
    // benchmark ends here.
    if (!WriteFile(path, *MakeSignal())) {
        state.SkipWithError("write failed");
        return;
    }
    for (auto _ : state) {
        WaveFile f;
        auto wave = f.Read(path.c_str());
        if (!wave) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(wave.get());
    }
    state.SetBytesProcessed(state.iterations() * kFrames * 6LL);
}
BENCHMARK(BM_WavRead24BitStereoMinute)->Unit(benchmark::kMillisecond);

}  // namespace
