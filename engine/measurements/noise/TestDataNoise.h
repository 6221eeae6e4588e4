#pragma once
// The result of the noise level test: per channel the RMS noise level, the same through the
// A-weighting curve, the peak level and the DC offset, and the averaged noise spectra of both
// channels for the graph.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/results/TestData.h"

class GraphWindow;

class TestDataNoise : public TestData {
public:
    TestDataNoise() = default;
    // A deep copy: the base fields, the eight values and a copy of the spectrum.
    TestDataNoise(const TestDataNoise& from);
    ~TestDataNoise() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Block of 64 + 4B bytes, B = N/2 + 1 with N the spectrum's transform size.
    ResultBlob Serialize() override;
    // Refuses N outside 2..65536 and a block shorter than its N implies, before allocating.
    bool Deserialize(const std::uint8_t* blob) override;
    void UpdateSummary() override;

    // The graph window of data (null: none made) with curve labels from results when given.
    static GraphWindow* CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // The rating bounds on the mean A-weighted noise in dB, worst first.
    static const RatingBounds kRatingBounds;

    std::unique_ptr<SpectrumData> spectrum;  // rows 0 left, 1 right, dB; may be null
    std::array<float, 2> noiseDb{};          // left, right; RMS, 0 dB = RMS amplitude 1.0
    std::array<float, 2> noiseWeightedDb{};  // the same through the A-weighting curve
    std::array<float, 2> peakDb{};           // dB full scale
    std::array<float, 2> dcPercent{};        // percent of full scale

private:
    // The row a result gives to a comparison: that of its quieter channel by the A-weighted
    // level.
    static SpectrumRowRef ComparisonRow(const TestDataNoise& r);
};
