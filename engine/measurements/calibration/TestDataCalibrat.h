#pragma once
// The result of the level calibration test. A calibration measures rounds for the level windows
// only: no result is ever shown, stored or written, and every operation does nothing.
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

class TestDataCalibrat : public TestData {
public:
    TestDataCalibrat() = default;
    ~TestDataCalibrat() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    // 0 by 0: nothing is drawn.
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // No block: size := 0, null.
    ResultBlob Serialize() override;
    // Reads nothing; true.
    bool Deserialize(const std::uint8_t* blob) override;
    void UpdateSummary() override;

    // Two owned containers that nothing fills; null unless a caller sets them.
    std::unique_ptr<SpectrumData> spectrum;
    std::unique_ptr<FRData> curves;
};
