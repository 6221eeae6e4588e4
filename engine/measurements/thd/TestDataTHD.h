#pragma once
// The result of the THD test: THD, THD plus noise and A-weighted THD plus noise per channel in
// percent, and the averaged spectra of both channels for the graph.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

class GraphWindow;

class TestDataTHD : public TestData {
public:
    TestDataTHD() = default;
    // A deep copy: the base fields, the eight value words and a copy of the spectrum.
    TestDataTHD(const TestDataTHD& from);
    ~TestDataTHD() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Block of 60 + 4B bytes, B = N/2 + 1 with N the spectrum's transform size.
    ResultBlob Serialize() override;
    bool Deserialize(const std::uint8_t* blob) override;
    void UpdateSummary() override;

    // The graph window of data (null: none made) with curve labels from results when given.
    static GraphWindow* CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // The rating bounds on the mean THD in percent, worst first.
    static const RatingBounds kRatingBounds;

    std::unique_ptr<SpectrumData> spectrum;  // rows 0 left, 1 right, dB; may be null
    std::array<float, 2> thdPercent{};                // left, right
    std::array<float, 2> thdNoisePercent{};
    std::array<float, 2> thdNoiseWeightedPercent{};
    // Two words that nothing sets or interprets; copied, stored and read back as held.
    std::array<std::uint32_t, 2> reserved{};

private:
    // The merged spectrum of a comparison: per result the row of its channel with the lower THD.
    static std::unique_ptr<SpectrumData> ComparisonSpectrum(int count, TestData* const* list);
};
