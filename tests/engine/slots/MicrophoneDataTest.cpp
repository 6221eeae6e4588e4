// Microphone data files: a microphone's response interpolated onto a frequency-response
// result's axis, and files that do not match the format.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "core/LanguageTexts.h"
#include "engine/signals/Multitone.h"
#include "engine/slots/MicrophoneData.h"
#include "tests/support/CapturedMessages.h"
#include "tests/support/TestSupport.h"

namespace {

// A result whose axis is the given frequencies and whose curves read 7 and 9 dB.
std::unique_ptr<TestDataFR> Source(const std::vector<float>& axis)
{
    auto r = std::make_unique<TestDataFR>();
    const int n = static_cast<int>(axis.size());
    r->curves = std::make_unique<FRData>(2, n, 48000.0f);
    for (int i = 0; i < n; ++i) {
        r->curves->freq[i] = axis[static_cast<std::size_t>(i)];
        r->curves->curves[0][i] = 7.0f;
        r->curves->curves[1][i] = 9.0f;
    }
    r->format = {48000, 16, 2, 2, 0};
    r->leftRange20k = r->leftRangeBand = {7.0f, 7.0f};
    r->rightRange20k = r->rightRangeBand = {9.0f, 9.0f};
    r->SetName("Slot");
    r->UpdateSummary();
    return r;
}

std::string File(const std::string& rows, const std::string& points = "2")
{
    return "MDF1.0\nVendor\n\nDate\nModel=ECM 8000\nSerial=1234-5\nx\ny\nPoints=" + points +
           "\nIndex Freq Level Phase\n" + rows;
}

class MicrophoneDataTest : public ::testing::Test {
protected:
    // The entries that name a line, a text or frequencies show them after their number.
    void SetUp() override
    {
        LanguageTexts[597] = "E597 %d %s";
        for (int entry = 598; entry <= 603; ++entry)
            LanguageTexts[entry] = kLineFormats[entry - 598];
        LanguageTexts[604] = "E604 %g %g %g %g";
    }
    static constexpr const char* kLineFormats[] = {"E598 %d", "E599 %d", "E600 %d", "E601 %d", "E602 %d", "E603 %d"};

    // Every message is a warning with caption entry 302.
    void TearDown() override { captured.ExpectAll("E302", MB_ICONWARNING); }

    bool Load(const std::string& content, const TestDataFR& source, ResultArray& results)
    {
        const std::string path = dir.file("mic.mdf");
        std::ofstream(path, std::ios::binary) << content;
        return LoadMicrophoneData(path.c_str(), results, source);
    }

    testsupport::TempDir dir;
    testsupport::CapturedMessages captured;
};

// Between the file's points the level is the line through them; beyond its ends the file says
// nothing, so the end levels hold, and the user is told once that the file does not cover the
// result's range.
TEST_F(MicrophoneDataTest, ResponseIsInterpolatedOntoTheAxisAndHeldBeyondTheFilesEnds)
{
    const auto source = Source({10.0f, 20.0f, 10010.0f, 20000.0f, 30000.0f});
    ResultArray results;
    ASSERT_TRUE(Load(File("1 20 -1 0\n2 20000 1 0\n"), *source, results));
    EXPECT_EQ(captured.Texts(), std::vector<std::string>{"E604 20 20000 10 30000"});
    const auto* r = dynamic_cast<const TestDataFR*>(results[0].get());
    ASSERT_NE(r, nullptr);
    for (int i = 1; i < kResultCount; ++i)
        EXPECT_EQ(results[i], nullptr);
    // Line through (20, -1) and (20000, +1), held outside them.
    const double expected[5] = {-1.0, -1.0, 0.0, 1.0, 1.0};
    for (int i = 0; i < 5; ++i) {
        EXPECT_NEAR(r->curves->curves[0][i], expected[i], 1e-5) << i;
        EXPECT_EQ(r->curves->curves[1][i], r->curves->curves[0][i]) << i;
    }
    EXPECT_STREQ(r->name, "ECM 8000 #1234-5");
    EXPECT_EQ(r->format.sampleRate, 48000);
    // Both channels' spreads follow the new curves: points from 20 Hz to below 20 kHz, and
    // from 40 Hz to below 15 kHz.
    EXPECT_NEAR(r->leftRange20k[0], -1.0f, 1e-5);
    EXPECT_NEAR(r->leftRange20k[1], 0.0f, 1e-5);
    EXPECT_NEAR(r->leftRangeBand[0], 0.0f, 1e-5);
    EXPECT_EQ(r->rightRange20k, r->leftRange20k);
    EXPECT_EQ(r->rightRangeBand, r->leftRangeBand);
    EXPECT_STREQ(r->summary, "+0.00, +0.00");
    // The source is left as it was.
    EXPECT_EQ(source->curves->curves[0][2], 7.0f);
}

// The message names the ends as the graphs' read-out rounds frequencies: 0.1 Hz below 100 Hz,
// whole hertz above.
TEST_F(MicrophoneDataTest, UncoveredEndsAreToldRoundedAsTheGraphsShowFrequencies)
{
    struct Case {
        const char* file;
        std::vector<float> axis;
        const char* told;
    };
    const Case cases[] = {
        {"1 8.70748 0 0\n2 47371.1 0 0\n", {5.0f, 1000.0f, 50000.0f}, "E604 8.7 47371 5 50000"},
        {"1 21.3333 0 0\n2 19999.6 0 0\n", {10.7666f, 1000.0f, 23987.4f}, "E604 21.3 20000 10.8 23987"},
        {"1 99.96 0 0\n2 150.5 0 0\n", {99.958f, 100.4f, 150.51f}, "E604 100 151 100 151"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        captured.Clear();
        ResultArray results;
        ASSERT_TRUE(Load(File(c.file), *Source(c.axis), results));
        EXPECT_EQ(captured.Texts(), std::vector<std::string>{c.told});
    }
}

TEST_F(MicrophoneDataTest, PiecewiseLinearBetweenManyPoints)
{
    const auto source = Source({50.0f, 150.0f, 1000.0f, 4000.0f, 6000.0f});
    ResultArray results;
    const std::string rows = "1 100 0 0\r\n\r\n2 200 2 0\r\n3 2000 -2 0\r\n   4 5000 -1.5 9\r\n";
    ASSERT_TRUE(Load(File(rows, "4"), *source, results));
    EXPECT_EQ(captured.Texts(), std::vector<std::string>{"E604 100 5000 50 6000"});
    const FRData& c = *dynamic_cast<const TestDataFR&>(*results[0]).curves;
    const double expected[5] = {0.0, 1.0, 2.0 - 4.0 * 800 / 1800, -2.0 + 0.5 * 2000 / 3000, -1.5};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(c.curves[0][i], expected[i], 1e-5) << i;
}

// A refused file is told once, with what is wrong and on which line (numbered as in an editor,
// empty lines included): "MDF1.0" is line 1, "Model=" line 5, "Points=" line 9, the rows from 11.
TEST_F(MicrophoneDataTest, FilesThatDoNotMatchTheFormatAreRefusedSayingWhatAndWhere)
{
    const auto source = Source({100.0f, 1000.0f});
    const std::string longLine(1100, 'x');
    const struct {
        const char* name;
        std::string content;
        const char* message;
    } cases[] = {
        {"no signature", "MDX1\n" + File("1 20 -1 0\n2 20000 1 0\n").substr(7), "E597 1 MDF"},
        {"signature alone", "MDF\n" + File("1 20 -1 0\n2 20000 1 0\n").substr(7), "E597 1 MDF"},
        {"model missing", "MDF1\na\nb\nSerial=1\nSerial=2\nc\nd\nPoints=2\ne\n1 20 -1 0\n2 20000 1 0\n",
         "E597 4 Model="},
        {"serial missing", File("1 20 -1 0\n2 20000 1 0\n").replace(35, 7, "Serial:"), "E597 6 Serial="},
        {"one point", File("1 20 -1 0\n", "1"), "E603 9"},
        {"no points", File("", "0"), "E603 9"},
        {"negative count", File("1 20 -1 0\n2 20000 1 0\n", "-2"), "E603 9"},
        {"count not a number", File("1 20 -1 0\n2 20000 1 0\n", "two"), "E603 9"},
        {"fewer rows than announced", File("1 20 -1 0\n2 20000 1 0\n", "3"), "E598 12"},
        {"huge count", File("1 20 -1 0\n2 20000 1 0\n", "2147483647"), "E598 12"},
        {"count beyond the integer range", File("1 20 -1 0\n2 20000 1 0\n", "99999999999999999999"), "E603 9"},
        {"equal neighbours", File("1 20 -1 0\n2 20 1 0\n"), "E602 12"},
        {"descending", File("1 20000 -1 0\n2 20 1 0\n"), "E602 12"},
        {"descending after ascending", File("1 20 -1 0\n2 2000 1 0\n3 1000 0 0\n", "3"), "E602 13"},
        {"negative frequency", File("1 -20 -1 0\n2 20000 1 0\n"), "E601 11"},
        {"negative after empty lines", File("1 20 -1 0\n\n\r\n2 -5 1 0\n"), "E601 14"},
        {"negative zero after zero", File("1 0 -1 0\n2 -0 1 0\n"), "E602 12"},
        {"three numbers", File("1 20 -1\n2 20000 1 0\n"), "E600 11"},
        {"not a number", File("1 20 -1 0\n2 abc 1 0\n"), "E600 12"},
        {"infinite level", File("1 20 -1 0\n2 20000 inf 0\n"), "E600 12"},
        {"not finite as float", File("1 20 -1 0\n2 20000 1e300 0\n"), "E600 12"},
        {"line too long", File("1 20 -1 0\n2 20000 1 0 " + longLine + "\n"), "E599 12"},
        {"header cut short", File("").substr(0, 30), "E598 5"},
        {"empty file", "", "E597 1 MDF"},
    };
    for (const auto& c : cases) {
        ResultArray results;
        captured.Clear();
        EXPECT_FALSE(Load(c.content, *source, results)) << c.name;
        EXPECT_EQ(captured.Texts(), std::vector<std::string>{c.message}) << c.name;
        for (const auto& r : results)
            EXPECT_EQ(r, nullptr) << c.name;
    }
    ResultArray results;
    captured.Clear();
    EXPECT_FALSE(LoadMicrophoneData(dir.file("missing.mdf").c_str(), results, *source));
    EXPECT_EQ(captured.Texts(), std::vector<std::string>{"E345"});
}

// A file that ends at 20 kHz laid on the frequency-response axes of 44.1 and 192 kHz: above
// 20 kHz the correction is the file's last level (no line running on to -85 dB at 91.5 kHz), one
// message says the file does not cover the axis, and from 20 Hz to 20 kHz the levels (and the
// figures taken from them) are the file's line, as a naive interpolation gives them.
TEST_F(MicrophoneDataTest, FileEndingAt20kHzHoldsItsLastLevelOnWiderAxes)
{
    const double freq[] = {20.0, 1000.0, 5000.0, 20000.0};
    const double level[] = {-1.0, 0.0, 6.0, -10.0};
    const auto naive = [&](double f) {
        for (int k = 0; k < 3; ++k)
            if (f <= freq[k + 1])
                return level[k] + (level[k + 1] - level[k]) * (f - freq[k]) / (freq[k + 1] - freq[k]);
        return level[3];
    };
    for (const float rate : {44100.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        const ToneTable tones = MakeFrToneTable(rate);
        std::vector<float> axis;
        for (const ToneEntry& t : tones)
            axis.push_back(t.frequency);
        ASSERT_GT(axis.back(), 20000.0f);
        const auto source = Source(axis);
        ResultArray results;
        captured.Clear();
        ASSERT_TRUE(Load(File("1 20 -1 0\n2 1000 0 0\n3 5000 6 0\n4 20000 -10 0\n", "4"), *source, results));
        ASSERT_EQ(captured.Texts().size(), 1u);
        EXPECT_EQ(captured.Texts()[0].rfind("E604 20 20000 ", 0), 0u) << captured.Texts()[0];
        const auto& r = dynamic_cast<const TestDataFR&>(*results[0]);
        float lowest = 1000.0f, highest = -1000.0f;
        for (int i = 0; i < r.curves->pointCount; ++i) {
            const double f = r.curves->freq[i];
            const float got = r.curves->curves[0][i];
            if (f >= 20000.0) {
                EXPECT_EQ(got, -10.0f) << f;
            } else if (f >= 20.0) {
                EXPECT_NEAR(got, naive(f), 1e-4) << f;
            }
            if (f >= 20.0 && f < 20000.0) {
                lowest = std::min(lowest, got);
                highest = std::max(highest, got);
            }
        }
        EXPECT_EQ(r.leftRange20k[0], lowest);
        EXPECT_EQ(r.leftRange20k[1], highest);
    }
}

TEST_F(MicrophoneDataTest, ResponseFromZeroHertzIsRead)
{
    const auto source = Source({0.0f, 500.0f, 1000.0f});
    ResultArray results;
    ASSERT_TRUE(Load(File("1 0 -2 0\n2 1000 2 0\n"), *source, results));
    const FRData& c = *dynamic_cast<const TestDataFR&>(*results[0]).curves;
    EXPECT_NEAR(c.curves[0][0], -2.0, 1e-6);
    EXPECT_NEAR(c.curves[0][1], 0.0, 1e-6);
    EXPECT_NEAR(c.curves[0][2], 2.0, 1e-6);
    EXPECT_TRUE(captured.Texts().empty());
}

TEST_F(MicrophoneDataTest, ExtraRowsAreIgnoredAndNamesFromElsewhereAreConverted)
{
    const auto source = Source({1000.0f});
    ResultArray results;
    const std::string content = "MDF2\nx\ny\nModel=\xCC\xE8\xEA\xF0\xEE\xF4\xEE\xED\nSerial=\xB9 7\nz\nw\n"
                                "Points=2\nhead\n1 20 -1 0\n2 20000 1 0\n3 garbage\n";
    ASSERT_TRUE(Load(content, *source, results));
    EXPECT_STREQ(results[0]->name, "Микрофон #№ 7");
}

}  // namespace
