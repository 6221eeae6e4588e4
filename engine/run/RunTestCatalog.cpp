/*
 * Ties each test id to a factory, a function that copies the settings into the test, and the data
 * the windows need. The driver builds its tests through the factories and later calls the push
 * functions through one common signature, so each of them finds its own class behind the CTest
 * reference. An entry must therefore pair the factory and the push function of the same class. The
 * table is constant and static, so spans and pointers into it stay valid while the program runs.
 */
#include "engine/run/RunTestCatalog.h"

#include "core/GlobalOptions.h"
#include "core/TestIds.h"
#include "engine/measurements/crosstalk/TestCT.h"
#include "engine/measurements/calibration/TestCalibrat.h"
#include "engine/measurements/dr/TestDR.h"
#include "engine/measurements/fr/TestFR.h"
#include "engine/measurements/swept-sine/TestFRS.h"
#include "engine/measurements/imd/TestIMD.h"
#include "engine/measurements/swept-imd/TestImdSwept.h"
#include "engine/measurements/impulse/TestMLS.h"
#include "engine/measurements/noise/TestNoise.h"
#include "engine/measurements/thd/TestTHD.h"
#include "engine/measurements/thd-tones/TestThdAc.h"

namespace {

// Each instance is a plain function with the same signature, so its address fits the create
// pointer of the constant table.
template <class Test>
std::unique_ptr<CTest> Create()
{
    return std::make_unique<Test>();
}

// A test of another class in this slot is left unchanged.
void PushCalibration(CTest& test, int runMode)
{
    if (auto* calibration = dynamic_cast<CTestCalibrat*>(&test))
        calibration->runMode = runMode;
}

void PushFR(CTest& test, int)
{
    // Unchecked cast: it holds only while this slot carries the CTestFR its factory made.
    auto& fr = static_cast<CTestFR&>(test);
    fr.lowEdge = g_options.FR_LF;
    fr.highEdge = g_options.FR_HF;
}

// dither belongs to the base class, so no cast is needed. RunTests switches it off for a moment in
// GenerateUndithered and puts this value back.
void PushNoise(CTest& test, int)
{
    test.dither = g_options.NL_DS;
}

void PushDR(CTest& test, int)
{
    // Checked: tests of the driver may put other tests in this slot.
    if (auto* dr = dynamic_cast<CTestDR*>(&test)) {
        dr->frequency = g_options.DR_FREQ;
        dr->levelDb = g_options.DR_AMP;
    }
}

void PushTHD(CTest& test, int)
{
    // Unchecked as in PushFR: the slot must hold a CTestTHD.
    auto& thd = static_cast<CTestTHD&>(test);
    thd.frequency = g_options.THDF;
    thd.levelBelowFullScale = g_options.THDA;
}

void PushFRS(CTest& test, int)
{
    // Checked: tests of the driver may put other tests in this slot.
    if (auto* frs = dynamic_cast<CTestFRS*>(&test))
        frs->sweepLength = g_options.FRS_Thorough ? CTestFRS::kThoroughLength : CTestFRS::kDefaultLength;
}

// The set-of-tones test reads its options itself; the impulse-response test has none.
void PushNothing(CTest&, int) {}

// The set-of-tones and swept-sine analyses read the left channel only.
constexpr RunTestEntry kEntries[] = {
    {kTestCalibration, Create<CTestCalibrat>, PushCalibration, 0, 0, true, false},
    {kTestFR, Create<CTestFR>, PushFR, 46, 164, true, false},
    {kTestNoise, Create<CTestNoise>, PushNoise, 49, 165, true, false},
    {kTestDR, Create<CTestDR>, PushDR, 51, 166, true, false},
    {kTestTHD, Create<CTestTHD>, PushTHD, 54, 167, true, false},
    {kTestIMD, Create<CTestIMD>, PushImdParameters, 57, 168, true, false},
    {kTestCT, Create<CTestCT>, PushCrosstalkParameters, 62, 169, true, true},
    {kTestImdSwept, Create<CTestImdSwept>, PushImdSweptParameters, 66, 170, true, false},
    {kTestFRS, Create<CTestFRS>, PushFRS, 70, 171, false, false},
    {kTestThdAc, Create<CTestThdAc>, PushNothing, 74, 172, false, false},
    {kTestMLS, Create<CTestMLS>, PushNothing, 87, 486, true, false},
};

}  // namespace

std::span<const RunTestEntry> RunTestCatalog() { return kEntries; }

// Compares ids instead of indexing, since a TestId without a test class has no entry and positions
// need not match ids. The result points into the static table and must not be freed.
const RunTestEntry* FindRunTestEntry(int id)
{
    for (const RunTestEntry& entry : kEntries)
        if (entry.id == id)
            return &entry;
    return nullptr;
}
