#pragma once
// Mutations the replay tests of the fuzz entries share. Each draws from the caller's generator in
// a fixed order, so a replay stays the same from run to run.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace fuzzreplay {

using Bytes = std::vector<std::uint8_t>;

// A position below n (0 when n is 0).
inline std::size_t Pick(std::mt19937& rng, std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; }

// One to four single-bit flips.
inline void FlipBits(Bytes& b, std::mt19937& rng)
{
    for (int i = 0, n = 1 + static_cast<int>(rng() % 4); i < n && !b.empty(); ++i)
        b[Pick(rng, b.size())] ^= static_cast<std::uint8_t>(1u << (rng() % 8));
}

// A run of up to 64 bytes copied to a random place.
inline void CopyRun(Bytes& b, std::mt19937& rng)
{
    if (b.empty())
        return;
    const std::size_t from = Pick(rng, b.size());
    const std::size_t n = 1 + Pick(rng, std::min<std::size_t>(b.size() - from, 64));
    const Bytes copy(b.begin() + static_cast<std::ptrdiff_t>(from), b.begin() + static_cast<std::ptrdiff_t>(from + n));
    b.insert(b.begin() + static_cast<std::ptrdiff_t>(Pick(rng, b.size() + 1)), copy.begin(), copy.end());
}

// With QUON_FUZZ_SEEDS set to a folder, writes the seeds of a replay into its subfolder `entry`
// (the name of the fuzz program), as the starting corpus of a fuzzing run; otherwise nothing.
inline void SaveSeeds(const char* entry, const std::vector<Bytes>& seeds)
{
    const char* root = std::getenv("QUON_FUZZ_SEEDS");
    if (root == nullptr || *root == '\0')
        return;
    const std::filesystem::path folder = std::filesystem::path(root) / entry;
    std::filesystem::create_directories(folder);
    for (std::size_t i = 0; i < seeds.size(); ++i) {
        std::ofstream out(folder / ("seed-" + std::to_string(i)), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
}

}  // namespace fuzzreplay
