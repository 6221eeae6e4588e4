// One process-callback cycle of the JACK plug-in's transfer: 256 frames on two input and two
// output channels, converted between the driver's sample type and the slots' floats, with the
// silence of the unused output ports. Goal: at most 5 us per cycle on one core (a cycle of 256
// frames at 48 kHz lasts 5.3 ms). The ports carry 32-bit floats; the 24-bit integer type is
// measured beside it for the converters' cost.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "plugins/asio/AsioSampleConverters.h"
#include "plugins/asio/AsioTransfer.h"

namespace {

constexpr int kFrames = 256;
constexpr int kCycles = 4096;  // cycles a slot lasts before it is filled again
constexpr int kChannels = 4;   // ports of the test servers each way; the routes use two of them

AsioTransfer::Slot FreshSlot(std::int32_t length, std::int32_t formatCode)
{
    auto samples = std::make_unique<float[]>(static_cast<std::size_t>(length));
    for (std::int32_t k = 0; k < length; ++k)
        samples[static_cast<std::size_t>(k)] = static_cast<float>(0.5 * std::sin(0.01 * k));
    return {true, length, std::move(samples), 0, formatCode};
}

void Fill(AsioTransfer& transfer)
{
    for (int c = 2; c < 4; ++c) {
        transfer.ReplaceOutput(c, FreshSlot(kFrames * kCycles, 24));
        transfer.ReplaceInput(c, FreshSlot(kFrames * kCycles, 24));
    }
    transfer.playing = true;
    transfer.recording = true;
}

void BM_ProcessCycle(benchmark::State& state)
{
    const auto type = static_cast<std::int32_t>(state.range(0));
    const auto bytes = static_cast<std::size_t>(AsioSampleBytes(type));
    std::vector<std::vector<unsigned char>> in(kChannels, std::vector<unsigned char>(kFrames * bytes, 1));
    std::vector<std::vector<unsigned char>> out(kChannels, std::vector<unsigned char>(kFrames * bytes));
    void* inputs[kChannels];
    void* outputs[kChannels];
    for (int c = 0; c < kChannels; ++c) {
        inputs[c] = in[static_cast<std::size_t>(c)].data();
        outputs[c] = out[static_cast<std::size_t>(c)].data();
    }
    AsioTransfer transfer;
    Fill(transfer);
    const AsioTransfer::Buffers buffers{inputs, kChannels, outputs, kChannels, type, kFrames};
    int cycle = 0;
    for (auto _ : state) {
        const AsioTransfer::Ended ended = transfer.Cycle(buffers);
        benchmark::DoNotOptimize(ended);
        benchmark::DoNotOptimize(out[2].data());
        if (++cycle == kCycles) {
            state.PauseTiming();
            Fill(transfer);
            cycle = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * 2);
}
BENCHMARK(BM_ProcessCycle)->Arg(kAsioFloat32LSB)->Arg(kAsioInt32LSB);

}  // namespace
