/*
 * Empty overrides that let CTestCalibrat hold a TestData object, though its AnalyzeInput returns
 * null every round.
 */
#include "engine/measurements/calibration/TestDataCalibrat.h"

TestDataCalibrat::~TestDataCalibrat() = default;

void TestDataCalibrat::Show(CWnd*, bool, bool) {}

void TestDataCalibrat::ShowComparison(CWnd*, int, TestData**) {}

ImageSize TestDataCalibrat::SaveGraphPng(const char*) { return {}; }

ImageSize TestDataCalibrat::SaveComparisonPng(const char*, int, TestData**) { return {}; }

ResultBlob TestDataCalibrat::Serialize()
{
    // Keeps an earlier size from standing beside the null block.
    size = 0;
    return nullptr;
}

// The pointer is never dereferenced, so null succeeds too.
bool TestDataCalibrat::Deserialize(const std::uint8_t*) { return true; }

void TestDataCalibrat::UpdateSummary() {}
