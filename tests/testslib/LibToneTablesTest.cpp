/*
 * Fills the tone tables for several sample rates and compares chosen entries with known grid
 * values. The tables are shared state that every fill overwrites, so the fixture resets the
 * library before and after each test, and a reference to a table shows whichever fill came last.
 */
#include <gtest/gtest.h>

#include "testslib/LibState.h"
#include "testslib/LibToneTables.h"

namespace testslib {
namespace {

class ToneTables : public ::testing::Test {
protected:
    void SetUp() override { ResetLibState(); }
    void TearDown() override { ResetLibState(); }
};

TEST_F(ToneTables, FrequencyResponseGridAt44100)
{
    FillFrToneTable(44100.0f, false);
    const ToneTable& t = LibFrToneTable();
    struct Case {
        int entry;
        float frequency;
        float level;
    };
    const Case cases[] = {
        {0, 4.0f, -46.0f},       {2, 14.8055f, -42.0f},    {3, 20.0f, -38.0f},
        {16, 97.78f, -24.25f},   {40, 974.92f, -29.75f},   {86, 9863.06f, -38.0f},
        {128, 19716.07f, -48.405f}, {135, 21761.13f, -50.87f},
    };
    for (const Case& c : cases) {
        const ToneEntry& e = t[static_cast<std::size_t>(c.entry)];
        EXPECT_NEAR(e.frequency, c.frequency, 0.01f) << c.entry;
        EXPECT_NEAR(e.level, c.level, 0.01f) << c.entry;
    }
    // The cases above sample eight entries; strict ascent also covers those in between.
    for (std::size_t k = 1; k < t.size(); ++k)
        EXPECT_LT(t[k - 1].frequency, t[k].frequency);
}

TEST_F(ToneTables, FixedFrequenciesKeepTheGridButFillUpToHalfTheRate)
{
    FillFrToneTable(48000.0f, true);
    const ToneTable& t = LibFrToneTable();
    EXPECT_NEAR(t[0].frequency, 4.0f, 1e-4f);
    EXPECT_NEAR(t[128].frequency, 19716.07f, 0.01f);
    EXPECT_NEAR(t[129].frequency, 20027.9f, 0.05f);
    // From entry 129 on, the points climb in sevenths of the gap to half the rate: (24000 -
    // 20027.9) / 7 is about 567.4 Hz, and six steps end at 23432.56.
    EXPECT_NEAR(t[135].frequency, 23432.56f, 0.05f);

    FillFrToneTable(96000.0f, false);
    // Without fixed frequencies the grid scales with the rate, putting entry 128 near 42919 Hz.
    EXPECT_NEAR(t[128].frequency, 19716.07f * 96000.0f / 44100.0f, 0.05f);
    EXPECT_LT(t[135].frequency, 48000.0f);
}

TEST_F(ToneTables, CrosstalkGridScalesWithTheRateAtOneLevel)
{
    FillCtToneTable(48000.0f);
    const ToneTable& t = LibCtToneTable();
    EXPECT_NEAR(t[40].frequency, 974.92f * 48000.0f / 44100.0f, 0.02f);
    for (const ToneEntry& e : t)
        EXPECT_EQ(e.level, -36.0f);
    const float h = t[129].frequency;
    // Six of seven steps keep the last tone below 24000 Hz.
    EXPECT_NEAR(t[135].frequency, h + 6.0f * (24000.0f - h) / 7.0f, 0.01f);
}

TEST_F(ToneTables, ThdAcTonesShareTheTwoTables)
{
    // The function returns a reference into the tables: indices 0 to 135 fall in the crosstalk
    // table and 136 to 271 in the response table, so writing these tones replaces frequencies
    // filled there earlier.
    ThdAcToneFrequency(0) = 100.0f;
    ThdAcToneFrequency(135) = 200.0f;
    ThdAcToneFrequency(136) = 300.0f;
    ThdAcToneFrequency(271) = 400.0f;
    EXPECT_EQ(LibCtToneTable()[0].frequency, 100.0f);
    EXPECT_EQ(LibCtToneTable()[135].frequency, 200.0f);
    EXPECT_EQ(LibFrToneTable()[0].frequency, 300.0f);
    EXPECT_EQ(LibFrToneTable()[135].frequency, 400.0f);
}

}  // namespace
}  // namespace testslib
