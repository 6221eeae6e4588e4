/*
 * Turns a test number into a new, empty result object by searching a constant table that pairs
 * each number with a factory function, so a reader can rebuild a result without naming its class.
 */
#include "engine/slots/ResultClasses.h"

#include "core/TestIds.h"
#include "engine/measurements/crosstalk/TestDataCT.h"
#include "engine/measurements/dr/TestDataDR.h"
#include "engine/measurements/fr/TestDataFR.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"
#include "engine/measurements/imd/TestDataIMD.h"
#include "engine/measurements/swept-imd/TestDataImdSwept.h"
#include "engine/measurements/noise/TestDataNoise.h"
#include "engine/measurements/thd/TestDataTHD.h"
#include "engine/measurements/thd-tones/TestDataThdAc.h"

namespace {

// Gives the result classes one common factory signature, so the table can hold plain function
// pointers; each class needs a default constructor.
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
    for (const ResultClass& c : kResultClasses)
        if (c.testId == testId)
            return c.make();
    // Reached for the impulse-response test and for numbers outside the table, so callers must
    // check for null.
    return nullptr;
}
