#pragma once
// The result of the dynamic range test: per channel the dynamic range and the A-weighted
// dynamic range in dB (positive: a larger range is better) and the DC offset, and the averaged
// spectra of both channels for the graph.
#include <array>
#include <cstdint>
#include <memory>
#include <tuple>

#include "engine/results/ResultContainers.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/results/TestData.h"

class GraphWindow;

class TestDataDR : public TestData {
public:
    TestDataDR() = default;
    // A deep copy: the base fields and the seven value words, then a copy of the spectrum in
    // place of the copied pointer.
    TestDataDR(const TestDataDR& from);
    ~TestDataDR() override;

    void Show(CWnd* parent, bool details, bool graph) override;
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Block of 52 + 4B bytes, B = N/2 + 1 with N the spectrum's transform size.
    ResultBlob Serialize() override;
    // Refuses N outside 2..65536 and a block shorter than its N implies, before allocating.
    // Ranges stored as negative numbers read back positive.
    bool Deserialize(const std::uint8_t* blob) override;
    void UpdateSummary() override;

    // The graph window of data (null: none made) with curve labels from results when given.
    static GraphWindow* CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // Replaces the spectrum (the old one is deleted).
    void SetSpectrum(std::unique_ptr<SpectrumData> rows);

    // The value words that follow the base part, in their order (see TestData::CopyBaseAndValues).
    template <class R>
    static auto ValueWords(R& r)
    {
        return std::tie(r.spectrum, r.drDb[0], r.drDb[1], r.drWeightedDb[0], r.drWeightedDb[1],
                        r.dcPercent[0], r.dcPercent[1]);
    }

    // The rating bounds on the mean A-weighted range in dB, worst first (smaller is worse).
    static const RatingBounds kRatingBounds;

    // Owned: rows 0 left, 1 right, dB; may be null. A plain pointer because it is one of the
    // seven words the copy helper copies; the copy constructor, SetSpectrum and the destructor
    // manage it.
    SpectrumData* spectrum = nullptr;
    std::array<float, 2> drDb{};          // left, right; dB, positive
    std::array<float, 2> drWeightedDb{};  // the same through the A-weighting curve
    std::array<float, 2> dcPercent{};     // percent of full scale

private:
    // The row a result gives to a comparison: that of its channel with the smaller A-weighted
    // range.
    static SpectrumRowRef ComparisonRow(const TestDataDR& r);
};
