#pragma once
// The result of the THD-at-a-set-of-tones test: two curves of THD in dB over the tone
// frequencies, at the two level thresholds, and the extremes of each.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

class GraphWindow;

class TestDataThdAc : public TestData {
public:
    TestDataThdAc() = default;
    // A deep copy: the base fields, the ranges and a copy of the curves.
    TestDataThdAc(const TestDataThdAc& from);
    ~TestDataThdAc() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    // Compares the THD at threshold 1 (curve 0) of the results.
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // The swept-sine result's layout (engine/CurvePairBlob.h) with the ranges as its values.
    ResultBlob Serialize() override;
    // Refuses a point count outside 1..kMaxStoredPoints and a block that ends before curve 0;
    // a block without curve 1 (cut short, or marked by +100 dB) reads it as a copy of curve 0.
    bool Deserialize(const std::uint8_t* blob) override;
    // Summary "%+1.2f, %+1.2f" of the largest and the smallest THD at threshold 2 (from the
    // ranges) and the rating of their spread.
    void UpdateSummary() override;

    // The graph window of data (null: none made), curves labelled with the results' names when
    // a result list is given, else with the thresholds.
    static GraphWindow* CreateGraphWindow(const FRData* data, CWnd* parent, TestData* const* results,
                                          int count, bool show);

    static constexpr int kMaxStoredPoints = 300;
    // Rating bounds on the spread in dB of the THD at threshold 2, worst first.
    static const RatingBounds kRatingBounds;

    // Smallest and largest THD at threshold 1, then at threshold 2, dB.
    std::array<float, 4> thdRanges{};
    // Axis the tones, curve 0 the THD at threshold 1, curve 1 at threshold 2, dB; may be null.
    std::unique_ptr<FRData> curves;
};
