#pragma once
// The result of the intermodulation test: IMD plus noise per channel in percent, without and
// with A-weighting, and the averaged spectra of both channels for the graph.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

class GraphWindow;

class TestDataIMD : public TestData {
public:
    TestDataIMD() = default;
    // A deep copy: the base fields, the four figures and a copy of the spectrum.
    TestDataIMD(const TestDataIMD& from);
    ~TestDataIMD() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    // Each result contributes the row of its channel with the lower IMD plus noise (left on a
    // tie).
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Block of 44 + 4B bytes, B = N/2 + 1 with N the spectrum's transform size.
    ResultBlob Serialize() override;
    // Refuses N outside 2..65536 and a block shorter than its N implies, before allocating.
    bool Deserialize(const std::uint8_t* blob) override;
    void UpdateSummary() override;

    // The graph window of data (null: none made) with curve labels from results when given.
    static GraphWindow* CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // The rating bounds on the mean IMD plus noise in percent, worst first.
    static const RatingBounds kRatingBounds;

    std::unique_ptr<SpectrumData> spectrum;    // rows 0 left, 1 right, dB; may be null
    std::array<float, 2> imdPercent{};          // left, right
    std::array<float, 2> imdWeightedPercent{};  // left, right, through the A-weighting curve

private:
    static std::unique_ptr<SpectrumData> ComparisonSpectrum(int count, TestData* const* list);
};
