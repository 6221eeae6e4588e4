#pragma once
// Comparisons of spectrum results of one class: each result gives the row of the channel its
// class's rule picks, merged into one spectrum (see BuildComparisonSpectrum) and shown in, or
// saved from, the spectrum result graph window.
#include <algorithm>
#include <memory>
#include <vector>

#include "engine/results/ResultContainers.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/results/TestData.h"

// One row per entry of list[0..count-1]: rowOf(result) names the result's spectrum (null: none)
// and its row; an entry of another class gives no data.
template <class Result, class RowOf>
std::unique_ptr<SpectrumData> ComparisonOfResults(int count, TestData* const* list, RowOf rowOf)
{
    std::vector<SpectrumRowRef> rows(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        if (const auto* result = dynamic_cast<const Result*>(list[i]))
            rows[static_cast<std::size_t>(i)] = rowOf(*result);
    }
    return BuildComparisonSpectrum(rows.data(), count);
}

// The comparison graph window of list, captioned title, curves labelled with the results' names,
// shown.
template <class Result, class RowOf>
void ShowSpectrumComparison(const char* title, CWnd* parent, int count, TestData* const* list, RowOf rowOf)
{
    const std::unique_ptr<SpectrumData> merged = ComparisonOfResults<Result>(count, list, rowOf);
    CreateSpectrumResultGraph(title, merged.get(), parent, list, count, true);
}

// The same graph written to a PNG file; its size in pixels.
template <class Result, class RowOf>
ImageSize SaveSpectrumComparison(const char* title, const char* path, int count, TestData* const* list,
                                 RowOf rowOf)
{
    const std::unique_ptr<SpectrumData> merged = ComparisonOfResults<Result>(count, list, rowOf);
    return SaveSpectrumResultGraph(title, merged.get(), path, list, count);
}
