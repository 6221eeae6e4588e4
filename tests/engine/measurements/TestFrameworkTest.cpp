/*
 * Checks the shared ground under the measurements: the transform size chosen for a sample rate,
 * the mapping of a figure to a rating from 0 (best) to 5 and its word, and the copying and text
 * limits of the result base class. The rating tests sit on and beside the bounds, where a wrong
 * comparison shows. The result tests work through a small probe class whose graph, summary and
 * serialising overrides are stubs.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <tuple>

#include "engine/results/ResultContainers.h"
#include "engine/measurements/Test.h"
#include "engine/results/TestData.h"

namespace {

TEST(CTest, FftSizeForRateFollowsTheRateBands) {
    // The rates on either side of each switch pin the bands: 59999 still gets 16384 points and
    // 60000 gets 32768, then 139999 and 140000 do the same for 65536.
    const struct {
        int rate, size;
    } cases[] = {
        {8000, 16384},   {44100, 16384},  {48000, 16384},  {59999, 16384},
        {60000, 32768},  {88200, 32768},  {96000, 32768},  {139999, 32768},
        {140000, 65536}, {176400, 65536}, {192000, 65536}, {384000, 65536},
    };
    for (const auto& c : cases) EXPECT_EQ(CTest::FftSizeForRate(c.rate), c.size) << c.rate;
}

TEST(Rating, GreaterIsWorseBoundsAreStrict) {
    // The rating is 5 less the index of the first bound the figure exceeds, or 0 if it exceeds
    // none. So 0.05 passes over 1.0 and 0.1, exceeds 0.01 at index 2 and rates 3, while 0.01
    // itself only exceeds 0.005 and rates 2.
    const RatingBounds bounds = {1.0f, 0.1f, 0.01f, 0.005f, 0.001f};  // worst .. best
    const struct {
        float figure;
        int rating;
    } cases[] = {
        {2.0f, 5},   {1.0f, 4},    {0.5f, 4},    {0.1f, 3},    {0.05f, 3},  {0.01f, 2},
        {0.006f, 2}, {0.005f, 1},  {0.003f, 1},  {0.001f, 0},  {0.0f, 0},   {-1.0f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RateFigure(c.figure, bounds, true), c.rating) << c.figure;
}

TEST(Rating, SmallerIsWorseBoundsAreStrict) {
    // Here a figure must fall below a bound to take its rating: 74.9 is under 75 and rates 4, 75.0
    // is not and rates 3.
    const RatingBounds bounds = {60.0f, 75.0f, 85.0f, 90.0f, 100.0f};  // dynamic range, dB
    const struct {
        float figure;
        int rating;
    } cases[] = {
        {59.9f, 5}, {60.0f, 4}, {74.9f, 4}, {75.0f, 3}, {84.9f, 3},
        {85.0f, 2}, {89.9f, 2}, {90.0f, 1}, {99.9f, 1}, {100.0f, 0}, {130.0f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(RateFigure(c.figure, bounds, false), c.rating) << c.figure;
}

TEST(Rating, WordsRunFromExcellentToVeryPoor) {
    const char* expected[] = {"Excellent", "Very good", "Good", "Average", "Poor", "Very poor"};
    for (int i = 0; i < 6; ++i) EXPECT_STREQ(RatingWord(i), expected[i]);
    EXPECT_STREQ(RatingWord(-1), "");
    EXPECT_STREQ(RatingWord(6), "");
}

// A result shaped like the crosstalk result: a curve pointer and six floats after the base.
class TestDataProbe : public TestData {
public:
    TestDataProbe() = default;
    TestDataProbe(const TestDataProbe& from) : TestData() {
        CopyBaseAndValues(&from);
        // The copied words include the source's pointer, so it is replaced by a deep copy;
        // otherwise both destructors would delete the same curves.
        if (curves) curves = new FRData(*curves);
    }
    TestDataProbe& operator=(const TestDataProbe&) = delete;
    ~TestDataProbe() override { delete curves; }

    // Ties references to the pointer and the six floats, so one list serves for reading a const
    // source and writing a copy. A field left out here would not be part of it.
    template <class R>
    static auto ValueWords(R& r) {
        return std::tie(r.curves, r.values[0], r.values[1], r.values[2], r.values[3], r.values[4],
                        r.values[5]);
    }

    void Show(CWnd*, bool, bool) override {}
    void ShowComparison(CWnd*, int, TestData**) override {}
    ImageSize SaveGraphPng(const char*) override { return {}; }
    ImageSize SaveComparisonPng(const char*, int, TestData**) override { return {}; }
    ResultBlob Serialize() override { return nullptr; }
    bool Deserialize(const std::uint8_t*) override { return true; }
    void UpdateSummary() override {}

    FRData* curves = nullptr;
    float values[6]{};
};

TEST(TestData, NewResultHasNoNameNoSummaryAndRatesVeryPoor) {
    TestDataProbe r;
    EXPECT_STREQ(r.name, "");
    EXPECT_STREQ(r.summary, "");
    EXPECT_EQ(r.rating, 5);
    EXPECT_STREQ(RatingWord(r.rating), "Very poor");
    EXPECT_EQ(r.size, 0);
}

TEST(TestData, CopyBaseAndValuesCopiesEveryWordAndTheCopyOwnsItsCurve) {
    auto source = std::make_unique<TestDataProbe>();
    source->size = 3652;
    source->format = AudioFormat{96000, 24, 2, 3, 4};
    source->SetName("Device A");
    source->SetSummary("-98.1 dB");
    source->rating = 1;
    // Each value differs, so a skipped or swapped word shows, and whole numbers this small are
    // exact in a float, which allows the equality checks below.
    for (int i = 0; i < 6; ++i) source->values[i] = -90.0f - i;
    source->curves = new FRData(2, 3, 96000.0f);
    for (int i = 0; i < 3; ++i) {
        source->curves->freq[i] = 100.0f * (i + 1);
        source->curves->curves[0][i] = -80.0f - i;
        source->curves->curves[1][i] = -70.0f - i;
    }

    TestDataProbe copy(*source);
    ASSERT_NE(copy.curves, nullptr);
    EXPECT_NE(copy.curves, source->curves);
    source.reset();  // the copy must not depend on the source

    EXPECT_EQ(copy.size, 3652);
    EXPECT_EQ(copy.format.sampleRate, 96000);
    EXPECT_EQ(copy.format.deviceListIndex, 4);
    EXPECT_STREQ(copy.name, "Device A");
    EXPECT_STREQ(copy.summary, "-98.1 dB");
    EXPECT_EQ(copy.rating, 1);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(copy.values[i], -90.0f - i);
    EXPECT_EQ(copy.curves->pointCount, 3);
    EXPECT_EQ(copy.curves->freq[2], 300.0f);
    EXPECT_EQ(copy.curves->curves[1][2], -72.0f);
}

// Covers the null branch of the copy constructor, where there is nothing to clone.
TEST(TestData, CopyOfAResultWithoutCurvesHasNone) {
    TestDataProbe source;
    TestDataProbe copy(source);
    EXPECT_EQ(copy.curves, nullptr);
}

TEST(TestData, NameAndSummaryAreCutToFit) {
    TestDataProbe r;
    const std::string longText(500, 'x');
    r.SetName(longText.c_str());
    r.SetSummary(longText.c_str());
    // A length of one less than the array shows that the text fills it and still leaves room for
    // the terminating zero.
    EXPECT_EQ(std::strlen(r.name), sizeof r.name - 1);
    EXPECT_EQ(std::strlen(r.summary), sizeof r.summary - 1);
    // A null name clears the earlier text.
    r.SetName(nullptr);
    EXPECT_STREQ(r.name, "");
}

}  // namespace
