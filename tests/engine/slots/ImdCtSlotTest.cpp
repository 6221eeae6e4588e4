// The intermodulation, crosstalk and swept IMD tests and results where the rest of the program
// meets them: the run driver's parameter step, a results file written and read back, and the
// copies the results window makes.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "core/GlobalOptions.h"
#include "engine/slots/ResultCopy.h"
#include "engine/slots/ResultsFile.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/imd/TestIMD.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"
#include "tests/support/TestSupport.h"

namespace {

// Takes results of the intermodulation, crosstalk and swept intermodulation classes through a
// results file and through CopyResult, and checks that the driver's parameter step fills the
// matching test objects from g_options. ThreeResults builds one filled result of each class, with
// figures, curves or a spectrum, and a summary, so that the file and copy tests have known values
// to compare with. The tests share the global g_options, so those that depend on it reset it
// first.
struct ThreeResults {
    TestDataIMD imd;
    TestDataCT ct;
    TestDataImdSwept swept;

    ThreeResults()
    {
        imd.imdPercent = {0.02f, 0.03f};
        imd.imdWeightedPercent = {0.01f, 0.015f};
        imd.format = {48000, 16, 2, 2, 1};
        imd.spectrum = std::make_unique<SpectrumData>(2, 1024, 48000.0f);
        // An FFT of 1024 points has 1024 / 2 + 1 = 513 bins; the levels run from -100 to -94 dB
        // and repeat every seven bins.
        for (int row = 0; row < 2; ++row)
            for (int k = 0; k < 513; ++k)
                imd.spectrum->rows[row][k] = -100.0f + static_cast<float>(k % 7);
        // The summary is brought up to date after the figures are set, as later checks compare its
        // text.
        imd.UpdateSummary();
        ct.crosstalkDb = {-90, -91, -80, -82, -70, -71};
        ct.format = imd.format;
        ct.SetCurves(Curves(136));
        ct.UpdateSummary();
        swept.imdPercent = {0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f};
        swept.format = imd.format;
        swept.SetCurves(Curves(600));
        swept.UpdateSummary();
    }

    // The points lie 30 Hz apart from 20 Hz up: 136 points end at 4070 Hz and 600 points at 17990
    // Hz. The two curves are flat at different levels.
    static std::unique_ptr<FRData> Curves(int n)
    {
        auto c = std::make_unique<FRData>(2, n, 48000.0f);
        for (int i = 0; i < n; ++i) {
            c->freq[i] = 20.0f + 30.0f * static_cast<float>(i);
            c->curves[0][i] = -80.0f;
            c->curves[1][i] = -90.0f;
        }
        return c;
    }
};

TEST(ImdCtSlot, ResultsFileKeepsAllThree)
{
    g_options.Reset();
    ThreeResults r;
    std::array<TestData*, kResultCount> slot{};
    // Test ids count from 1 and the slot from 0, hence the - 1 here and on reading; the other
    // entries stay null.
    slot[kTestIMD - 1] = &r.imd;
    slot[kTestCT - 1] = &r.ct;
    slot[kTestImdSwept - 1] = &r.swept;
    const testsupport::TempDir dir;
    const std::string path = dir.file("imd.sav");
    ASSERT_EQ(WriteSavFile(path.c_str(), SavHeader("Card D"), slot, SlotParams{}), 1);

    ResultArray read;
    SlotParams params;
    // The last argument is false, so the header is not put to the user for confirmation.
    ASSERT_TRUE(ReadSavFile(path.c_str(), read, params, false));
    // The cast gives null both for a missing result and for one of another class, so the three
    // ASSERT_NE lines cover both and protect the uses below.
    const auto* imd = dynamic_cast<const TestDataIMD*>(read[kTestIMD - 1].get());
    const auto* ct = dynamic_cast<const TestDataCT*>(read[kTestCT - 1].get());
    const auto* swept = dynamic_cast<const TestDataImdSwept*>(read[kTestImdSwept - 1].get());
    ASSERT_NE(imd, nullptr);
    ASSERT_NE(ct, nullptr);
    ASSERT_NE(swept, nullptr);
    EXPECT_EQ(imd->imdPercent, r.imd.imdPercent);
    EXPECT_EQ(imd->spectrum->fftSize, 1024);
    // The figures have to come back exactly, while for the curves only the number of points is
    // compared.
    EXPECT_EQ(ct->crosstalkDb, r.ct.crosstalkDb);
    EXPECT_EQ(ct->curves->pointCount, 136);
    EXPECT_EQ(swept->imdPercent, r.swept.imdPercent);
    EXPECT_EQ(swept->curves->pointCount, 600);
    for (const TestData* t : {static_cast<const TestData*>(imd), static_cast<const TestData*>(ct),
                              static_cast<const TestData*>(swept)})
        EXPECT_STREQ(t->name, "Card D");
    EXPECT_STREQ(ct->summary, r.ct.summary);
    EXPECT_STREQ(swept->summary, r.swept.summary);
}

TEST(ImdCtSlot, ResultsWindowCopiesAreDeepAndOfTheSameClass)
{
    const auto r = std::make_unique<ThreeResults>();
    const std::unique_ptr<TestData> imd = CopyResult(r->imd);
    const std::unique_ptr<TestData> ct = CopyResult(r->ct);
    const std::unique_ptr<TestData> swept = CopyResult(r->swept);
    ASSERT_NE(dynamic_cast<const TestDataIMD*>(imd.get()), nullptr);
    ASSERT_NE(dynamic_cast<const TestDataCT*>(ct.get()), nullptr);
    ASSERT_NE(dynamic_cast<const TestDataImdSwept*>(swept.get()), nullptr);
    // Compares addresses: a copy has to hold its own curves or spectrum, or it would depend on the
    // original staying alive.
    EXPECT_NE(static_cast<const TestDataCT*>(ct.get())->curves, r->ct.curves);
    EXPECT_NE(static_cast<const TestDataImdSwept*>(swept.get())->curves, r->swept.curves);
    EXPECT_NE(static_cast<const TestDataIMD*>(imd.get())->spectrum.get(), r->imd.spectrum.get());
    EXPECT_STREQ(ct->summary, r->ct.summary);
}

TEST(ImdCtSlot, DriverParametersComeFromTheSettings)
{
    g_options.Reset();
    // Expected values that the test does not set, such as 7000 Hz for freq2 and 10000 and 15000 Hz
    // for the swept test, come from these built-in settings.
    g_options.SetBuiltInValues();
    g_options.IMDF1 = 50.0f;
    g_options.IMDA2 = 20.0f;
    g_options.CT_FREQ[2] = 8000.0f;
    g_options.SIMD_FREQ[0] = 4000.0f;
    CTestIMD imd;
    CTestCT ct;
    CTestImdSwept swept;
    PushImdParameters(imd, 0);
    PushCrosstalkParameters(ct, 0);
    PushImdSweptParameters(swept, 0);
    EXPECT_EQ(imd.freq1, 50.0f);
    EXPECT_EQ(imd.freq2, 7000.0f);
    EXPECT_EQ(imd.level1, 5.0f);
    EXPECT_EQ(imd.level2, 20.0f);
    EXPECT_EQ(ct.measureFreqs, (std::array<float, 3>{100.0f, 1000.0f, 8000.0f}));
    EXPECT_EQ(swept.measureFreqs, (std::array<float, 3>{4000.0f, 10000.0f, 15000.0f}));

    // A test of another class in the slot is left alone.
    PushImdParameters(ct, 0);
    PushCrosstalkParameters(swept, 0);
    PushImdSweptParameters(imd, 0);
    // Both objects still hold what their own parameter step gave them.
    EXPECT_EQ(ct.measureFreqs[2], 8000.0f);
    EXPECT_EQ(swept.measureFreqs[0], 4000.0f);
    // The options are global, so the values set here would otherwise reach later tests.
    g_options.Reset();
}

}  // namespace
