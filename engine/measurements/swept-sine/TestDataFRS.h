#pragma once
// The result of the swept-sine test: the frequency response and the THD over the 600-point sweep
// axis, and the response's extremes over two bands. The impulse-response result keeps each of its
// three kinds of curve in one of these (engine/TestDataMLS.h).
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/results/ResultContainers.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/results/TestData.h"

class TestDataFRS : public TestData {
public:
    TestDataFRS() = default;
    // A deep copy: the base fields, the deviations and a copy of the curves.
    TestDataFRS(const TestDataFRS& from);
    ~TestDataFRS() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    // Compares the response curves (curve 0) of the results.
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Block of 44 + 6N bytes, N the curves' point count (engine/CurvePairBlob.h).
    ResultBlob Serialize() override;
    // Refuses a point count outside 1..kMaxStoredPoints and a block that ends before curve 0;
    // a block without the THD curve (cut short, or marked by +100 dB) reads it as -120 dB.
    bool Deserialize(const std::uint8_t* blob) override;
    // Deviations from curve 0 (when there are curves), then the summary "%+1.1f, %+1.1f" of the
    // largest and the smallest value over 80..12000 Hz and the rating of their spread.
    void UpdateSummary() override;

    // The statistics window's texts: the largest and smallest value over 80..12000 Hz, then over
    // 40..15000 Hz.
    StatisticsTexts DeviationTexts() const;

    static constexpr int kMaxStoredPoints = 800;
    // Rating bounds on the spread in dB over 80..12000 Hz, worst first.
    static const RatingBounds kRatingBounds;

    // Smallest and largest response over 40 <= f < 15000 Hz, then over 80 <= f < 12000 Hz, dB.
    std::array<float, 4> deviations{};
    // Curve 0 the response in dB (0 dB the mid-band mean), curve 1 the THD in dB relative to the
    // fundamental; may be null.
    std::unique_ptr<FRData> curves;
};

// The curves of a comparison: curve i := curve 0 of sources[i], over the point count and rate of
// sources[0]; the axis is copied from each source in turn, so the last one with points there
// remains. A source that is null or shorter gives -400 dB where it has no point. Null when
// sources[0] is null or has no curve.
std::unique_ptr<FRData> FirstCurvesOf(const FRData* const* sources, int count);

// "%+1.2f, %+1.2f" of the two values: the statistics text of a range, largest first.
std::string LargestSmallestText(float largest, float smallest);

// Renders a hidden graph window into a PNG file (anti-aliased, optimised) and destroys it;
// 0 by 0 when window is null.
ImageSize RenderGraphToPng(GraphWindow* window, const char* path);
