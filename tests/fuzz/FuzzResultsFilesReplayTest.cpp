// Replays the results-file and microphone-file fuzz entries with mutated valid files and random
// buffers, so the readers' hardening is exercised under every compiler (the entries trap on a
// broken invariant; the sanitizers catch reads outside the input).
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzMutations.h"

#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/slots/ResultsFile.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "tests/fuzz/FuzzResultsFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Results files written by the program: frequency response alone, THD alone, both.
std::vector<Bytes> ValidSavFiles()
{
    // The curves and the spectrum are filled with plain ramps, so the written files hold distinct
    // values at each position.
    auto fr = std::make_unique<TestDataFR>();
    fr->format = {48000, 16, 2, 2, 0};
    fr->curves = std::make_unique<FRData>(2, 40, 48000.0f);
    for (int i = 0; i < 40; ++i) {
        fr->curves->freq[i] = 20.0f * static_cast<float>(i + 1);
        fr->curves->curves[0][i] = -0.1f * static_cast<float>(i);
        fr->curves->curves[1][i] = 0.05f * static_cast<float>(i);
    }
    auto thd = std::make_unique<TestDataTHD>();
    thd->format = fr->format;
    thd->spectrum = std::make_unique<SpectrumData>(2, 64, 48000.0f);
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 33; ++k)
            thd->spectrum->rows[row][k] = -100.0f + static_cast<float>(k);

    testsupport::TempDir dir;
    std::vector<Bytes> files;
    // The slots only borrow the two objects, which fr and thd own until the function returns.
    // Entries left out of an initializer are null, so the nulls are spelled out to place the THD
    // data at index 3.
    const std::array<TestData*, kResultCount> slots[3] = {
        {fr.get()}, {nullptr, nullptr, nullptr, thd.get()}, {fr.get(), nullptr, nullptr, thd.get()}};
    for (const auto& slot : slots) {
        const std::string path = dir.file("seed.sav");
        SlotParams params;
        params.levelChange[0] = 1.5f;
        // An EXPECT rather than an ASSERT, because a fatal assertion returns without a value and
        // does not compile in a function that returns one.
        EXPECT_EQ(WriteSavFile(path.c_str(), SavHeader("Card"), slot, params), 1);
        std::ifstream in(path, std::ios::binary);
        files.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return files;
}

// Built by hand as text, once with LF and once with CRLF at the ends of the rows; the header lines
// end in LF in both.
std::vector<Bytes> ValidMicrophoneFiles()
{
    std::vector<Bytes> files;
    for (const std::string rows : {"1 20 -1 0\n2 20000 1 0\n", "1 10 -3.5 0\r\n2 100 0 0\r\n3 1000 0.25 0\r\n4 30000 -6 0\r\n"}) {
        // Points= is set to the number of rows. The length tells the two texts apart, 22
        // characters for the two-row one and 53 for the four-row one, so a new set of rows needs
        // this choice revised.
        const int n = rows.size() > 30 ? 4 : 2;
        const std::string text = "MDF1.0\nVendor\nDate\nModel=ECM\nSerial=12\nx\ny\nPoints=" +
                                 std::to_string(n) + "\nhead\n" + rows;
        files.emplace_back(text.begin(), text.end());
    }
    return files;
}

// One random change: byte flips, a 32-bit word overwritten with a size-like value, a cut, an
// insertion, a copied run, or (for text) a digit replaced.
void Mutate(Bytes& b, std::mt19937& rng)
{
    const auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
    switch (rng() % 6) {
    case 0:
        fuzzreplay::FlipBits(b, rng);
        break;
    case 1: {
        // A shorter buffer cannot hold the word, and size() - 3 below would be zero or wrap
        // around.
        if (b.size() < 4)
            break;
        const std::uint32_t values[] = {0, 1, 2, 16, 17, 60, 300, 301, 589824, 589825, 0x7FFFFFFF, 0xFFFFFFFFu};
        const std::uint32_t v = values[rng() % std::size(values)];
        // Start offsets run from 0 to size() - 4, so the fourth byte stays inside. The low byte
        // goes first: 589825, which is 0x00090001, is stored as 01 00 09 00.
        const std::size_t at = pick(b.size() - 3);
        for (int i = 0; i < 4; ++i)
            b[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(v >> (8 * i));
        break;
    }
    case 2:
        b.resize(pick(b.size() + 1));
        break;
    case 3: {
        Bytes extra(1 + rng() % 16);
        for (auto& v : extra)
            v = static_cast<std::uint8_t>(rng());
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)), extra.begin(), extra.end());
        break;
    }
    case 4: {
        if (b.empty())
            break;
        const char digits[] = "0123456789-.e \n";
        b[pick(b.size())] = static_cast<std::uint8_t>(digits[rng() % (sizeof digits - 1)]);
        break;
    }
    default:
        fuzzreplay::CopyRun(b, rng);
    }
}

// Feeds the seeds, then mutations of them; returns how many mutations the reader refused.
long Replay(int (*entry)(const std::uint8_t*, std::size_t), long (*accepted)(),
            const std::vector<Bytes>& seeds, int rounds, std::mt19937& rng)
{
    const long before = accepted();
    for (const Bytes& seed : seeds)
        entry(seed.data(), seed.size());
    // A seed refused unchanged would mean that the mutations start from a file that is not valid.
    EXPECT_EQ(accepted() - before, static_cast<long>(seeds.size()));
    long refused = 0;
    for (int i = 0; i < rounds; ++i) {
        // A copy, so that changes do not pile up in the seeds; the list must not be empty because
        // its size is the divisor.
        Bytes b = seeds[rng() % seeds.size()];
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
            Mutate(b, rng);
        const long was = accepted();
        entry(b.data(), b.size());
        refused += accepted() == was;
    }
    return refused;
}

TEST(ResultsFilesFuzz, MutatedFilesAreReadOrRefusedCleanly)
{
    const struct {
        const char* name;
        int (*entry)(const std::uint8_t*, std::size_t);
        long (*accepted)();
        std::vector<Bytes> seeds;
        long minRefused;
        long minAccepted;
    } readers[] = {
        {"results file", FuzzReadSavFile, SavFileFuzzAccepted, ValidSavFiles(), 100, 300},
        {"microphone file", FuzzLoadMicrophoneData, MicrophoneFileFuzzAccepted, ValidMicrophoneFiles(), 300, 200},
    };
    fuzzreplay::SaveSeeds("fuzz_savfile", readers[0].seeds);
    fuzzreplay::SaveSeeds("fuzz_mdffile", readers[1].seeds);
    // A fixed start value gives the same draws in each run. Both readers share this one generator,
    // so changing the first one's seeds or rounds also changes what the second receives.
    std::mt19937 rng(20260102);
    for (const auto& r : readers) {
        const long before = r.accepted();
        const long refused = Replay(r.entry, r.accepted, r.seeds, 3000, rng);
        // Both paths were taken many times.
        EXPECT_GT(refused, r.minRefused) << r.name;
        // The seeds count here too. With the 3 results seeds accepted, 3003 - refused must exceed
        // 300, so at most 2702 of the 3000 mutations may be refused.
        EXPECT_GT(r.accepted() - before, r.minAccepted) << r.name;
    }
}

TEST(ResultsFilesFuzz, RandomBuffersAreHandledCleanly)
{
    std::mt19937 rng(11);
    for (int i = 0; i < 1500; ++i) {
        Bytes b(rng() % 400);
        for (auto& v : b)
            v = static_cast<std::uint8_t>(rng());
        // Odd rounds start with a byte from 0xF0 to 0xFF; the empty test is needed because rng() %
        // 400 can be 0.
        if (i % 2 && !b.empty())
            b[0] = static_cast<std::uint8_t>(0xF0 + rng() % 16);  // a version byte
        FuzzReadSavFile(b.data(), b.size());
        FuzzLoadMicrophoneData(b.data(), b.size());
    }
    // An empty input with a null pointer, which data() of an empty vector need not give.
    FuzzReadSavFile(nullptr, 0);
    FuzzLoadMicrophoneData(nullptr, 0);
}

}  // namespace
