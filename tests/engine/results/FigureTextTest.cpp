// Distortion percentages near zero: the results table's summaries of the THD, IMD and swept-IMD
// results, the details windows and the report cells keep two significant digits below 0.001 and
// the design's fixed decimals from 0.001 up. The expected texts are written out by hand.
#include "engine/results/FigureText.h"

#include <gtest/gtest.h>

#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/views/StatisticsWindows.h"

namespace {

struct Case {
    double value;
    const char* summary;  // the results table, the details windows
    const char* signed4;  // "%+1.4f" report cells
};
// 0 stays as the format gives it; 5e-7 and 1.9e-6 would need more than seven characters in
// plain decimals; 0.001 and above keep the design's formats.
const Case kCases[] = {
    {0.0, "0.0000", "+0.0000"},   {5e-7, "5.0e-07", "+5.0e-07"}, {1.9e-6, "1.9e-06", "+1.9e-06"},
    {3.4e-5, "3.4e-05", "+3.4e-05"}, {0.0001, "0.00010", "+0.00010"}, {0.00034, "0.00034", "+0.00034"},
    {0.00099, "0.00099", "+0.00099"}, {0.001, "0.0010", "+0.0010"},  {0.0099, "0.0099", "+0.0099"},
    {0.01, "0.010", "+0.0100"},     {2.5, "2.500", "+2.5000"},
};

TEST(FigureText, PercentagesKeepTwoSignificantDigitsBelowAThousandth)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(PercentText(c.value), c.summary);
        EXPECT_EQ(StatisticsText("%1.3f", c.value), c.summary);
        EXPECT_EQ(FigureText("%+1.4f", c.value), c.signed4);
    }
    // Negative values (never a measured percentage) and "no value" keep their own texts.
    EXPECT_EQ(FigureText("%1.4f", -0.00034), "-0.0003");
    EXPECT_EQ(StatisticsText("%1.3f", -400.0), "N/A");
    // Other formats of the details windows are left as they are.
    EXPECT_EQ(StatisticsText("%+1.2f", 0.00034), "+0.00");
}

TEST(FigureText, DistortionSummariesOfEveryResultUseIt)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.value);
        const auto v = static_cast<float>(c.value);
        TestDataTHD thd;
        thd.thdPercent = {v, v};
        thd.UpdateSummary();
        EXPECT_STREQ(thd.summary, c.summary);
        TestDataIMD imd;
        imd.imdPercent = {v, v};
        imd.UpdateSummary();
        EXPECT_STREQ(imd.summary, c.summary);
        TestDataImdSwept swept;
        for (auto& p : swept.imdPercent)
            p = v;
        swept.UpdateSummary();
        EXPECT_STREQ(swept.summary, c.summary);
    }
}

}  // namespace
