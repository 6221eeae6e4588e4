#pragma once
// The graph window of the spectrum results (noise, dynamic range, THD, intermodulation): one
// rule for the window and its PNG file, and the merged spectrum of a comparison.
#include <memory>

#include "core/Window.h"
#include "engine/views/GraphWindow.h"
#include "engine/results/ResultContainers.h"
#include "engine/results/TestData.h"

// A new graph window of data with the given caption, levels -150..0 dB within -200..+20 dB,
// frequencies 19 Hz .. (FullFreqs ? rate/2 : 21500 Hz) within one bin width .. rate/2, curve i
// labelled with results[i]->name when a result list is given, SpecWinW x SpecWinH centred on the
// screen; shown when show. Null when data is null or no graph window can be made.
GraphWindow* CreateSpectrumResultGraph(const char* title, const SpectrumData* data, CWnd* parent,
                                       TestData* const* results, int count, bool show);

// The same window, without parent and hidden, rendered into a PNG file (anti-aliased,
// optimised) and destroyed; 0 by 0 when there is nothing to draw.
ImageSize SaveSpectrumResultGraph(const char* title, const SpectrumData* data, const char* path,
                                  TestData* const* results, int count);

// The graph of one result's own spectrum, shown in a window owned by parent or saved to a PNG
// file: rows read on an input that recorded nothing of the test signal are left out
// (engine/results/RecordedInputs.h).
GraphWindow* ShowResultSpectrum(const char* title, const SpectrumData* data, const TestData& result, CWnd* parent);
ImageSize SaveResultSpectrum(const char* title, const SpectrumData* data, const TestData& result, const char* path);

// Curve label i := results[i]->name for i < count (at most the labels a graph keeps), and the
// curves are slots to the cursor read-out; nothing without a result list.
void LabelCurvesWithResults(GraphWindow& window, TestData* const* results, int count);

// One row of one result's spectrum (data null: the result has none).
struct SpectrumRowRef {
    const SpectrumData* data = nullptr;
    int row = 0;
};

// The spectrum of a comparison: one row per entry at the largest transform size M among them
// and the sample rate of the first entry with data. Bin j of row i is bin j / (M / the entry's
// own size) of the entry's row (integer division), so a smaller transform repeats each bin; an
// entry without data gives a row of -400 dB. Null when no entry has data.
std::unique_ptr<SpectrumData> BuildComparisonSpectrum(const SpectrumRowRef* rows, int count);
