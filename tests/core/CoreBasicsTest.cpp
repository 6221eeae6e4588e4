/*
 * Pins exact results of small core helpers, resetting the random generator and g_options where
 * needed because both are shared by the whole process.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "core/GlobalOptions.h"
#include "core/Level.h"
#include "core/RuntimeRandom.h"

TEST(RuntimeRandom, ReproducesTheClassicSequenceFromSeedOne)
{
    ResetRuntimeRandom();
    const int expected[] = {41, 18467, 6334, 26500, 19169};
    for (int v : expected)
        EXPECT_EQ(RuntimeRand(), v);
    RuntimeSrand(1);
    EXPECT_EQ(RuntimeRand(), 41);
}

TEST(Level, ConversionsAndTheNoValueFloor)
{
    EXPECT_EQ(AmplitudeToDb(0.0f), -400.0f);
    EXPECT_EQ(AmplitudeToDb(-1.0f), -400.0f);
    // 20 * log10(1e-21) is -420 dB, below the floor, so the result is the floor itself; zero and
    // negative input have no logarithm and land there too.
    EXPECT_EQ(AmplitudeToDb(1e-21f), -400.0f);
    EXPECT_FLOAT_EQ(AmplitudeToDb(1.0f), 0.0f);
    EXPECT_NEAR(AmplitudeToDb(0.5f), 20.0 * std::log10(0.5), 1e-5);
    EXPECT_NEAR(DbToAmplitude(-6.0f), std::pow(10.0, -6.0 / 20.0), 1e-7);
    // The floor maps back to 1e-20, small but still well within the range of a float, so the
    // amplitude is not zero.
    EXPECT_GT(DbToAmplitude(-400.0f), 0.0f);
}

TEST(GlobalOptions, ZeroAtStartAndSilentWithoutAWindow)
{
    GlobalOptions options;
    EXPECT_EQ(options.SpecWinW, 0);
    EXPECT_EQ(options.CalFreq, 0.0f);
    EXPECT_EQ(options.ReportError("text", "caption", MB_ICONWARNING), 0);
    options.SetBuiltInValues();
    EXPECT_EQ(options.SpecWinW, 544);
    EXPECT_EQ(options.GraphColors[3], 0xFF00FF);
    EXPECT_EQ(options.ThdAmpThresh2, -6.0f);
}

TEST(GlobalOptions, ReportErrorGoesThroughTheInstalledSink)
{
    std::string seen;
    GlobalOptions::SetMessageSink([&](const char* text, const char* caption, unsigned flags) {
        seen = std::string(text) + "|" + caption + "|" + std::to_string(flags);
        return IDYES;
    });
    EXPECT_EQ(g_options.ReportError("a", "b", MB_ICONINFORMATION), IDYES);
    EXPECT_EQ(seen, "a|b|64");
    // The installed lambda refers to the local seen, so it has to be dropped before the test ends;
    // with no sink, ReportError gives 0 again.
    g_options.Reset();
    EXPECT_EQ(g_options.ReportError("a", "b", MB_OK), 0);
}

TEST(PathHelpers, DirectoryOfAndSanitizeFileName)
{
    // Both slash kinds separate, a root keeps its slash, and a name without a separator comes back
    // whole.
    struct Case {
        const char* in;
        const char* dir;
    } cases[] = {
        {"C:\\a\\b.wav", "C:\\a"}, {"b.wav", "b.wav"}, {"\\b.wav", "\\"},
        {"C:/x/", "C:/x"},         {"/home/u/f.wav", "/home/u"}, {"", ""},
        {"/x.wav", "/"},           {"/", "/"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DirectoryOf(c.in), c.dir) << c.in;
    EXPECT_EQ(SanitizeFileName("Line-In: 24.0 kHz"), "Line-In_ 24_0 kHz");
    EXPECT_EQ(SanitizeFileName("a\"*,./:<>?\\|b"), "a___________b");
    EXPECT_EQ(SanitizeFileName("plain name-1"), "plain name-1");
}
