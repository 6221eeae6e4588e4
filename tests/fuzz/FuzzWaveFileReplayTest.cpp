// Replays the WAV fuzz entry with mutated valid files and random buffers, so the reader's
// hardening is exercised under every compiler (the entry traps on a broken invariant; the
// sanitizers catch reads outside the input).
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzMutations.h"

#include <random>
#include <vector>

#include "tests/fuzz/FuzzWaveFile.h"
#include "tests/support/WavBytes.h"

namespace {

using testsupport::Bytes;
using testsupport::WavBuilder;

Bytes Samples(std::size_t n, std::mt19937& rng) {
    Bytes b(n);
    for (auto& v : b) v = static_cast<std::uint8_t>(rng());
    return b;
}

std::vector<Bytes> ValidFiles(std::mt19937& rng) {
    std::vector<Bytes> files;
    for (int bits : {8, 16, 24, 32})
        for (int channels : {1, 2})
            files.push_back(WavBuilder().Fmt(1, channels, 48000, bits).Data(Samples(channels * bits / 8 * 37, rng)).Build());
    files.push_back(WavBuilder().Fmt(3, 2, 96000, 32).Data(Samples(8 * 20, rng)).Build());
    files.push_back(WavBuilder()
                        .Chunk("fmt ", testsupport::ExtensibleFmtBody(1, 2, 176400, 24, 20))
                        .Data(Samples(6 * 30, rng))
                        .Build());
    files.push_back(WavBuilder()
                        .Chunk("fmt ", testsupport::ExtensibleFmtBody(3, 1, 192000, 32, 32))
                        .Data(Samples(4 * 30, rng))
                        .Build());
    files.push_back(WavBuilder()
                        .Chunk("LIST", Samples(13, rng))
                        .Fmt(1, 2, 44100, 16)
                        .Chunk("fact", Samples(4, rng))
                        .Data(Samples(4 * 25, rng))
                        .Chunk("id3 ", Samples(9, rng))
                        .Build());
    return files;
}

// One random change: byte flips, a size-like word overwritten, a cut, an insertion or a copy.
void Mutate(Bytes& b, std::mt19937& rng) {
    const auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
    switch (rng() % 6) {
    case 0:
        fuzzreplay::FlipBits(b, rng);
        break;
    case 1: {  // a 32-bit word, often a chunk size: small, huge or odd
        if (b.size() < 4) break;
        const std::uint32_t values[] = {0, 1, 3, 15, 16, 17, 0x7FFFFFFF, 0x80000000u, 0xFFFFFFFFu,
                                        0xFFFFFFF8u, static_cast<std::uint32_t>(rng())};
        const std::uint32_t v = values[rng() % std::size(values)];
        const std::size_t at = pick(b.size() - 3);
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
        break;
    }
    case 2:
        b.resize(pick(b.size() + 1));
        break;
    case 3: {
        const Bytes extra = Samples(1 + rng() % 16, rng);
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), extra.begin(), extra.end());
        break;
    }
    case 4: {  // a 16-bit field of the format record
        if (b.size() < 36) break;
        const std::size_t at = 20 + 2 * pick(8);
        const std::uint16_t values[] = {0, 1, 2, 3, 8, 16, 24, 32, 33, 64, 0xFFFE, 0xFFFF};
        const std::uint16_t v = values[rng() % std::size(values)];
        b[at] = static_cast<std::uint8_t>(v);
        b[at + 1] = static_cast<std::uint8_t>(v >> 8);
        break;
    }
    default:
        fuzzreplay::CopyRun(b, rng);
    }
}

TEST(WaveFileFuzz, MutatedValidFilesAreReadOrRefusedCleanly) {
    std::mt19937 rng(20260101);
    const std::vector<Bytes> seeds = ValidFiles(rng);
    fuzzreplay::SaveSeeds("fuzz_wavefile", seeds);
    const long acceptedBefore = WaveFileFuzzAccepted();
    for (const Bytes& seed : seeds) LLVMFuzzerTestOneInput(seed.data(), seed.size());
    EXPECT_EQ(WaveFileFuzzAccepted() - acceptedBefore, static_cast<long>(seeds.size()));

    long refused = 0;
    for (int i = 0; i < 3000; ++i) {
        Bytes b = seeds[rng() % seeds.size()];
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) Mutate(b, rng);
        const long before = WaveFileFuzzAccepted();
        LLVMFuzzerTestOneInput(b.data(), b.size());
        refused += WaveFileFuzzAccepted() == before;
    }
    // Both paths were taken many times.
    EXPECT_GT(refused, 300);
    EXPECT_GT(WaveFileFuzzAccepted() - acceptedBefore, 300);
}

TEST(WaveFileFuzz, RandomBuffersAreRefusedCleanly) {
    std::mt19937 rng(7);
    for (int i = 0; i < 1500; ++i) {
        Bytes b = Samples(rng() % 200, rng);
        if (i % 2 && b.size() >= 12) {  // half of them look like RIFF/WAVE at first sight
            const char head[] = "RIFF\0\0\0\0WAVE";
            std::copy(head, head + 12, b.begin());
        }
        LLVMFuzzerTestOneInput(b.data(), b.size());
    }
    LLVMFuzzerTestOneInput(nullptr, 0);
}

}  // namespace
