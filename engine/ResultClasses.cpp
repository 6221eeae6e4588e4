/*
 * Turns a test id into a new, empty-argument result object by searching a constant table that
 * pairs ids with creation functions. Make gives every class the same function signature, so the
 * table can hold plain pointers. An id without a line, such as kTestCalibration or kTestMLS,
 * yields null, which callers must expect.
 */
#include "engine/ResultClasses.h"

#include "core/TestIds.h"
#include "engine/TestDataCT.h"
#include "engine/TestDataDR.h"
#include "engine/TestDataFR.h"
#include "engine/TestDataFRS.h"
#include "engine/TestDataIMD.h"
#include "engine/TestDataImdSwept.h"
#include "engine/TestDataNoise.h"
#include "engine/TestDataTHD.h"
#include "engine/TestDataThdAc.h"

namespace {

template <class Result>
std::unique_ptr<TestData> Make()
{
    return std::make_unique<Result>();
}

using Factory = std::unique_ptr<TestData> (*)();

struct ResultClass {
    int testId;
    Factory make;
};

// One line per result class.
constexpr ResultClass kResultClasses[] = {
    {kTestFR, Make<TestDataFR>},
    {kTestNoise, Make<TestDataNoise>},
    {kTestDR, Make<TestDataDR>},
    {kTestTHD, Make<TestDataTHD>},
    {kTestIMD, Make<TestDataIMD>},
    {kTestCT, Make<TestDataCT>},
    {kTestImdSwept, Make<TestDataImdSwept>},
    {kTestFRS, Make<TestDataFRS>},
    {kTestThdAc, Make<TestDataThdAc>},
    // No line for the impulse-response result: results files never hold it.
};

}  // namespace

std::unique_ptr<TestData> NewResultOfTest(int testId)
{
    // Ids are compared by value, so the order of the table's lines does not matter.
    for (const ResultClass& c : kResultClasses)
        if (c.testId == testId)
            return c.make();
    return nullptr;
}
