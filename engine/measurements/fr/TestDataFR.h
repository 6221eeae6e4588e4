#pragma once
// The result of the frequency-response test: one curve per channel in dB over the tone
// frequencies (normalised to the left channel's mid-band level) and the spread of each curve
// over 20 Hz .. 20 kHz and over the test band.
#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

class GraphWindow;

// Smallest then largest value of a curve over a frequency range, dB.
using ValueSpread = std::array<float, 2>;

class TestDataFR : public TestData {
public:
    TestDataFR() = default;
    // A deep copy: CopyValues, then a copy of the curves.
    TestDataFR(const TestDataFR& from);
    ~TestDataFR() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    // Compares the left curves of the results; list holds frequency-response results.
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Block of 60 + 6N bytes, N the curves' point count.
    ResultBlob Serialize() override;
    // Refuses a point count outside 1..kMaxStoredPoints and a block that ends before its left
    // curve; a block cut after the left curve, or whose right curve starts at +100 dB (+-1 dB),
    // gives two identical curves.
    bool Deserialize(const std::uint8_t* blob) override;
    void UpdateSummary() override;

    // The graph window of data (null: none made) with curve labels from results when given.
    static GraphWindow* CreateGraphWindow(const FRData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // Recomputes the four spreads from the curves with fixed bands: 20..20000 Hz and
    // 40..15000 Hz; the right pair from curve 1 when there is one.
    void UpdateSpreadsFromCurves();

    // The value words that follow the base part, in their order (see TestData::CopyBaseAndWords);
    // the curves pointer stands between them and is deep-copied by the copy constructor.
    template <class R>
    static auto ValueWords(R& r)
    {
        return std::tie(r.leftRange20k, r.leftRangeBand, r.rightRange20k, r.rightRangeBand);
    }

    static constexpr int kMaxStoredPoints = 300;
    // Rating bounds on the spread in dB over the test band of the channel shown in the summary
    // (the one with the larger spread), worst first.
    static const RatingBounds kRatingBounds;

    ValueSpread leftRange20k{};
    ValueSpread leftRangeBand{};
    std::unique_ptr<FRData> curves;  // curve 0 left, 1 right, dB over the tone frequencies
    ValueSpread rightRange20k{};
    ValueSpread rightRangeBand{};

protected:
    // The base fields and the value words; the curves are left to the caller.
    void CopyValues(const TestDataFR* from);

private:
    // One curve per result (its left curve) over the first result's axis; null without data.
    static std::unique_ptr<FRData> ComparisonCurves(int count, TestData* const* list);
};

// The spread of a curve from FRData::MinMaxInRange's (largest, smallest) order.
ValueSpread SpreadOf(const FRData& data, int curve, float fLo, float fHi);
