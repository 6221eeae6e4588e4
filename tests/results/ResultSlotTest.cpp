// The slot model of the results window: sampling-mode texts, storing runs in add and replace
// mode, name limits, and copies that own their data.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "engine/slots/ResultCopy.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "results/ResultSlot.h"

namespace {

// Builds a result with recognisable figures: value k of each spectrum row is -100 - k, so the
// ninth is -108. The code serves as the bit count as well, and 33, the code for 32-bit float,
// still gives 33 / 8 = 4 bytes.
std::unique_ptr<TestDataTHD> Thd(int rate, int code, float thd)
{
    auto r = std::make_unique<TestDataTHD>();
    r->format = {rate, code, 2, code / 8, 0};
    r->thdPercent = {thd, thd};
    r->spectrum = std::make_unique<SpectrumData>(2, 16, static_cast<float>(rate));
    for (int row = 0; row < 2; ++row)
        for (int k = 0; k < 9; ++k)
            r->spectrum->rows[row][k] = -100.0f - static_cast<float>(k);
    return r;
}

// A flat response of three points, the same level in both channels.
std::unique_ptr<TestDataFR> Fr(int rate, int code, float level)
{
    auto r = std::make_unique<TestDataFR>();
    r->format = {rate, code, 2, code / 8, 0};
    r->curves = std::make_unique<FRData>(2, 3, static_cast<float>(rate));
    const float freq[3] = {100.0f, 1000.0f, 10000.0f};
    for (int p = 0; p < 3; ++p) {
        r->curves->freq[p] = freq[p];
        r->curves->curves[0][p] = r->curves->curves[1][p] = level;
    }
    return r;
}

TEST(SamplingModeText, NamesTheFormatAndTheRateAsTheMainWindowLists)
{
    struct Row {
        int rate, code;
        const char* text;
    };
    // The code 20 has no name here, so only the rate is shown. A rate of whole kilohertz has no
    // decimal, while 999 Hz keeps one and rounds to 1.0 kHz.
    const Row rows[] = {
        {44100, 16, "16-bit, 44.1 kHz"}, {96000, 33, "32-bit float, 96 kHz"}, {48000, 24, "24-bit, 48 kHz"},
        {32000, 8, "8-bit, 32 kHz"},      {192000, 32, "32-bit, 192 kHz"},      {44100, 20, "44.1 kHz"},
        {999, 16, "16-bit, 1.0 kHz"},    {88200, 33, "32-bit float, 88.2 kHz"}, {352800, 24, "24-bit, 352.8 kHz"},
        {176400, 16, "16-bit, 176.4 kHz"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(SamplingModeText(AudioFormat{r.rate, r.code, 2, 2, 0}), r.text) << r.rate << " " << r.code;
}

TEST(ResultSlot, StartsEmptyNamedEmpty)
{
    const ResultSlot slot;
    EXPECT_FALSE(slot.HasResults());
    EXPECT_EQ(slot.name, "[Empty]");
    EXPECT_EQ(slot.selected, 0);
    EXPECT_TRUE(slot.samplingMode.empty());
}

TEST(ResultSlot, AddModeKeepsOtherRowsReplaceModeEmptiesTheSlot)
{
    const auto fr = Fr(44100, 16, -1.0f);
    const auto thd = Thd(48000, 24, 0.01f);
    ResultSlot slot;
    // The braces set every row to null, and a null row means that the run has no result for that
    // test.
    ResultPointers first{};
    first[kTestFR - 1] = fr.get();
    SlotParams p1{};
    p1.polarity[0] = 1;
    slot.Store(first, p1, false);

    ResultPointers second{};
    second[kTestTHD - 1] = thd.get();
    SlotParams p2{};
    p2.normalizationGainDb = 2.5f;
    // With true, the rows that are null in the new run keep their stored result. The parameters
    // are replaced as a whole even so, which turns the polarity of the first run back to 0.
    slot.Store(second, p2, true);
    ASSERT_NE(slot.Result(kTestFR - 1), nullptr);
    ASSERT_NE(slot.Result(kTestTHD - 1), nullptr);
    EXPECT_EQ(slot.params.polarity[0], 0) << "the record is the new run's in add mode too";
    EXPECT_EQ(slot.params.normalizationGainDb, 2.5f);

    // With false, the null rows empty the slot's rows, so the response goes.
    slot.Store(second, p2, false);
    EXPECT_EQ(slot.Result(kTestFR - 1), nullptr);
    EXPECT_NE(slot.Result(kTestTHD - 1), nullptr);
}

TEST(ResultSlot, ModeTextComesFromTheFirstPresentRow)
{
    const auto fr = Fr(96000, 33, 0.0f);
    const auto thd = Thd(44100, 16, 0.01f);
    ResultSlot slot;
    ResultPointers both{};
    // The response's row comes before the distortion's. Alone, the distortion result gives the
    // text; once a response is stored too, that one decides, although both are in the slot.
    both[kTestTHD - 1] = thd.get();
    slot.Store(both, {}, false);
    slot.RefreshSamplingMode();
    EXPECT_EQ(slot.samplingMode, "16-bit, 44.1 kHz");
    both[kTestFR - 1] = fr.get();
    slot.Store(both, {}, false);
    slot.RefreshSamplingMode();
    EXPECT_EQ(slot.samplingMode, "32-bit float, 96 kHz");
}

TEST(ResultSlot, StoredResultsAreDeepCopiesThatOutliveTheirSources)
{
    auto fr = Fr(44100, 16, -3.0f);
    auto thd = Thd(44100, 16, 0.5f);
    ResultSlot slot;
    ResultPointers run{};
    run[0] = fr.get();
    run[3] = thd.get();
    slot.Store(run, {}, false);
    // The sources are freed before the slot is read, so a slot that kept their pointers or shared
    // their curves could not return these values.
    fr.reset();
    thd.reset();
    const auto* frCopy = dynamic_cast<const TestDataFR*>(slot.Result(0));
    const auto* thdCopy = dynamic_cast<const TestDataTHD*>(slot.Result(3));
    ASSERT_NE(frCopy, nullptr);
    ASSERT_NE(thdCopy, nullptr);
    EXPECT_EQ(frCopy->curves->curves[1][2], -3.0f);
    EXPECT_EQ(thdCopy->thdPercent[1], 0.5f);
    EXPECT_EQ(thdCopy->spectrum->rows[1][8], -108.0f);
}

TEST(ResultSlot, NamesAreCutAtCharacterBoundaries)
{
    // The limit counts characters, not bytes: three Cyrillic letters are six bytes.
    EXPECT_EQ(FirstChars("abcdef", 4), "abcd");
    EXPECT_EQ(FirstChars("абвгд", 3), "абв");
    EXPECT_EQ(CharCount("абвгд"), 5);
    EXPECT_EQ(FirstChars("ab", 60), "ab");

    // 126 two-byte characters do not fit the 128-byte name of a result: whole characters stay.
    std::string cyrillic;
    // The slot limit of 126 letters makes 252 bytes here. The result's name has 127 bytes beside
    // its terminator, and 63 letters take 126 of them; the last byte stays free because half a
    // letter would be invalid UTF-8.
    for (int i = 0; i < kSlotNameMaxChars; ++i)
        cyrillic += "ж";
    TestDataFR r;
    NameResult(r, cyrillic);
    EXPECT_EQ(std::strlen(r.name), 126u);
    EXPECT_EQ(std::string(r.name), FirstChars(cyrillic, 63));
}

TEST(CopyResult, UnknownClassesGiveNoCopy)
{
    // A class of its own without new members, so that nothing but its type tells it from
    // TestDataFR. A dynamic_cast to the base would succeed for it, so the copy has to go by the
    // exact class.
    class Other : public TestDataFR {};
    const Other other;
    EXPECT_EQ(CopyResult(other), nullptr) << "a derived class is never sliced to its base";
    const TestDataFR fr;
    EXPECT_NE(dynamic_cast<TestDataFR*>(CopyResult(fr).get()), nullptr);
}

}  // namespace
