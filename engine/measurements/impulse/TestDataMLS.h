#pragma once
// The result of the impulse-response test. It holds no curves of its own: three swept-sine
// results carry the frequency response, the phase response and the phase delay of both channels
// over one 4096-point axis. Copies share these sub-results with their source (the results window
// keeps copies while the driver deletes its own result, and the other way round); a sub-result
// lives while any result refers to it. Never stored in a results file.
#include <memory>

#include "engine/results/TestData.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"

class GraphWindow;

class TestDataMLS : public TestData {
public:
    TestDataMLS() = default;
    // Copies the base fields; shares the three sub-results.
    TestDataMLS(const TestDataMLS& from);
    ~TestDataMLS() override;

    // graph: three windows (response, phase, phase delay); details: the response's deviations.
    void Show(CWnd* parent, bool details, bool graph) override;
    // The left-channel response and phase of the results, in two windows.
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    // Renders the response, the phase and the phase-delay graph into path in turn, each
    // replacing the file: it ends with the phase delay, whose size is returned.
    ImageSize SaveGraphPng(const char* path) override;
    // Renders the response comparison, then the phase comparison into path: the file ends with
    // the phase comparison, whose size is returned.
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // Never stored: no block (null, size 0).
    ResultBlob Serialize() override;
    // Never stored: refuses every block.
    bool Deserialize(const std::uint8_t* blob) override;
    // Summary and rating of the frequency-response sub-result (its UpdateSummary runs first);
    // nothing changes without one.
    void UpdateSummary() override;

    // Each: the window of that sub-result's curves (null without it), captioned "Frequency
    // response", "Phase response" or "Phase delay" with the unit dB, deg or samp, levels -70..70
    // within -10000..10000, without parent whatever parent is given; curves labelled with the
    // results' names when a result list is given, else curve 0 with the caption.
    GraphWindow* CreateFrGraphWindow(CWnd* parent, TestData* const* results, int count, bool show) const;
    GraphWindow* CreatePhaseGraphWindow(CWnd* parent, TestData* const* results, int count, bool show) const;
    GraphWindow* CreatePhaseDelayGraphWindow(CWnd* parent, TestData* const* results, int count,
                                             bool show) const;
    // The phase comparison: unit deg, level view from the first two curves, labels from the
    // results' names. Null when data is null or empty.
    static GraphWindow* CreatePhaseComparisonWindow(const FRData* data, CWnd* parent,
                                                    TestData* const* results, int count, bool show);

    std::shared_ptr<TestDataFRS> frequencyResponse;  // dB relative to the median level
    std::shared_ptr<TestDataFRS> phaseResponse;      // degrees, unwrapped, bulk delay removed
    std::shared_ptr<TestDataFRS> phaseDelay;         // samples
};
