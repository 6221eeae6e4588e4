/*
 * Ties three test kinds to a factory and to a function that copies the current settings into a
 * created test, as a constant table handed out as a read-only span.
 */
#include "engine/RunTestCatalog.h"

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "engine/TestCalibrat.h"
#include "engine/TestFR.h"
#include "engine/TestTHD.h"

namespace {

template <class Test>
std::unique_ptr<CTest> Create()
{
    return std::make_unique<Test>();
}

void PushCalibration(CTest& test, int runMode)
{
    if (auto* calibration = dynamic_cast<CTestCalibrat*>(&test))
        calibration->runMode = runMode;
}

void PushFR(CTest& test, int)
{
    // Unchecked downcast: valid because the table pairs this function with Create<CTestFR>; a test
    // of an unrelated type here would be undefined behaviour.
    auto& fr = static_cast<CTestFR&>(test);
    fr.lowEdge = g_options.FR_LF;
    fr.highEdge = g_options.FR_HF;
}

void PushTHD(CTest& test, int)
{
    auto& thd = static_cast<CTestTHD&>(test);
    thd.frequency = g_options.THDF;
    thd.levelBelowFullScale = g_options.THDA;
}

constexpr RunTestEntry kEntries[] = {
    {kTestCalibration, Create<CTestCalibrat>, PushCalibration, true},
    {kTestFR, Create<CTestFR>, PushFR, false},
    {kTestTHD, Create<CTestTHD>, PushTHD, true},
};

}  // namespace

std::span<const RunTestEntry> RunTestCatalog() { return kEntries; }
