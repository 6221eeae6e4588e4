// Replays the language-file and profile fuzz entries with mutated valid files and random
// buffers, so both readers' bounds are exercised under every compiler (the entries trap on a
// broken invariant; the sanitizers catch reads outside the input).
#include <gtest/gtest.h>

#include "tests/fuzz/FuzzMutations.h"

#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/LanguageTexts.h"
#include "platform/profile/Profile.h"
#include "tests/fuzz/FuzzTextFiles.h"
#include "tests/support/TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error; the size check on the English
// seed relies on this.
Bytes FileBytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes TextBytes(const std::string& text) { return Bytes(text.begin(), text.end()); }

// One random change: bit flips, a character the readers treat specially, a cut, or a copied run.
void Mutate(Bytes& b, std::mt19937& rng)
{
    const auto pick = [&](std::size_t n) { return n ? static_cast<std::size_t>(rng() % n) : 0; };
    switch (rng() % 4) {
    case 0:
        fuzzreplay::FlipBits(b, rng);
        break;
    case 1: {
        // A zero byte sits inside the literal, so the count comes from sizeof: 19 with the
        // terminator, hence indexes 0 to 17. The octal escape ends before the x, which gives a
        // zero byte and then the letter.
        const char special[] = "\"/*\\[]=;#%\n\r\0xdsnl";
        b.insert(b.begin() + static_cast<std::ptrdiff_t>(pick(b.size() + 1)),
                 static_cast<std::uint8_t>(special[rng() % (sizeof special - 1)]));
        break;
    }
    case 2:
        b.resize(pick(b.size() + 1));
        break;
    default:
        fuzzreplay::CopyRun(b, rng);
    }
}

class TextFilesFuzz : public ::testing::Test {
protected:
    // The entries change process-wide state, namely the loaded language and the profile folder and
    // program name, which would otherwise reach the next test.
    void TearDown() override
    {
        ResetLanguages();
        ResetProfile();
    }
};

TEST_F(TextFilesFuzz, MutatedLanguageFilesLoadWithinTheirBytes)
{
    const std::filesystem::path folder = testsupport::SourceDir() / "resources" / "Language";
    // The third seed holds conversions that do not fit the arguments the entry formats with: %n, a
    // width taken from an argument, a huge width and a wide string.
    std::vector<Bytes> seeds = {FileBytes(folder / "English.lng"), FileBytes(folder / "Russian.lng"),
                                TextBytes("// 0\n\"%s%d%n%*d\"\n/* x */ \"\" \"%99999999d\" \"%ls %lf\"")};
    ASSERT_GT(seeds[0].size(), 1000u);
    fuzzreplay::SaveSeeds("fuzz_lngfile", seeds);
    std::mt19937 rng(20260103);
    const long before = LanguageFileFuzzAccepted();
    for (int i = 0; i < 150; ++i) {
        Bytes b = seeds[rng() % seeds.size()];
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
            Mutate(b, rng);
        FuzzLoadLanguage(b.data(), b.size());
    }
    // Seeds are not replayed unchanged here, so this counts mutated files alone: at least 101 of
    // the 150 must still load.
    EXPECT_GT(LanguageFileFuzzAccepted() - before, 100);
}

TEST_F(TextFilesFuzz, MutatedProfilesAreReadOrRefusedCleanly)
{
    const std::vector<Bytes> seeds = {
        TextBytes("[Options]\nSampleRate=48000\nFolder=/home/a b\\x41\\n\n; c\n[Section]\nKey=-7\na=\\=\n"),
        TextBytes("[S\\]\\x00]\n\\ k\\ =\\xC3\\xA9\n# x\n=v\nk\n[Options]\nSampleRate=4294967295\n"),
    };
    fuzzreplay::SaveSeeds("fuzz_inifile", seeds);
    std::mt19937 rng(20260104);
    const long before = ProfileFileFuzzAccepted();
    long refused = 0;
    for (int i = 0; i < 1000; ++i) {
        Bytes b = seeds[rng() % seeds.size()];
        for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k)
            Mutate(b, rng);
        const long was = ProfileFileFuzzAccepted();
        FuzzReadProfile(b.data(), b.size());
        refused += ProfileFileFuzzAccepted() == was;
    }
    // Both paths were taken many times.
    EXPECT_GT(refused, 25);
    // Together the two limits put the accepted count between 251 and 974 of the 1000 rounds.
    EXPECT_GT(ProfileFileFuzzAccepted() - before, 250);
}

TEST_F(TextFilesFuzz, RandomBuffersAreHandledCleanly)
{
    std::mt19937 rng(13);
    for (int i = 0; i < 300; ++i) {
        Bytes b(rng() % 300);
        // Odd rounds use 0x20 to 0x7F, even rounds the full range of byte values.
        for (auto& v : b)
            v = static_cast<std::uint8_t>(i % 2 ? 0x20 + rng() % 0x60 : rng());
        FuzzReadProfile(b.data(), b.size());
        // Multiples of 10 are even, so the language reader gets 30 buffers of unrestricted bytes
        // and none of the text-like ones.
        if (i % 10 == 0)
            FuzzLoadLanguage(b.data(), b.size());
    }
    FuzzReadProfile(nullptr, 0);
    FuzzLoadLanguage(nullptr, 0);
}

}  // namespace
