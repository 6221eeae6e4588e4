/*
 * Turns spectrum results into graph windows or PNG files and merges rows of several results for
 * comparison. Showing and saving share one construction path, so both get the same ranges and
 * labels; saving keeps the window hidden and destroys it after rendering.
 */
#include "engine/views/SpectrumResultGraph.h"

#include <algorithm>
#include <cassert>

#include "engine/results/RecordedInputs.h"

namespace {

constexpr float kNoValueDb = -400.0f;

}  // namespace

GraphWindow* CreateSpectrumResultGraph(const char* title, const SpectrumData* data, CWnd* parent,
                                       TestData* const* results, int count, bool show)
{
    if (data == nullptr)
        return nullptr;
    GraphWindow* window = CreateGraphWindow(parent);
    if (window == nullptr)
        return nullptr;
    window->SetSpectrumData(data);
    window->SetLevelRange(-150.0f, 0.0f, -200.0f, 20.0f);
    const float nyquist = data->sampleRate / 2.0f;
    // The lower limit is one bin width, so the axis starts above 0 Hz.
    window->SetOptionFreqRange(data->binWidth, nyquist);
    window->SetTitle(title);
    LabelCurvesWithResults(*window, results, count);
    window->PlaceDefault();
    if (show)
        window->Show(GraphWindow::kShowNormal);
    return window;
}

void LabelCurvesWithResults(GraphWindow& window, TestData* const* results, int count)
{
    if (results == nullptr)
        return;
    window.SetSlotCurves(true);
    const int labels = std::min(count, GraphWindow::kLabelCount);
    // A null entry gets an empty label, which replaces the window's initial text such as "Left
    // channel".
    for (int i = 0; i < labels; ++i)
        window.SetCurveLabel(i, results[i] != nullptr ? results[i]->name : "");
}

ImageSize SaveSpectrumResultGraph(const char* title, const SpectrumData* data, const char* path,
                                  TestData* const* results, int count)
{
    GraphWindow* window = CreateSpectrumResultGraph(title, data, nullptr, results, count, false);
    if (window == nullptr)
        return {};
    const GraphImageSize size = window->SavePng(path, true, true);
    // A window that was never shown has no user to close it, so it is destroyed here; the size was
    // taken beforehand.
    window->DestroyWindow();
    return {size.width, size.height};
}

GraphWindow* ShowResultSpectrum(const char* title, const SpectrumData* data, const TestData& result, CWnd* parent)
{
    // Must live until the call below returns: the rows drawn may be held here, and the window
    // takes its own deep copy meanwhile.
    std::unique_ptr<SpectrumData> copy;
    return CreateSpectrumResultGraph(title, RowsOfRecordedInputs(data, result, copy), parent, nullptr, 1, true);
}

ImageSize SaveResultSpectrum(const char* title, const SpectrumData* data, const TestData& result, const char* path)
{
    std::unique_ptr<SpectrumData> copy;
    return SaveSpectrumResultGraph(title, RowsOfRecordedInputs(data, result, copy), path, nullptr, 1);
}

std::unique_ptr<SpectrumData> BuildComparisonSpectrum(const SpectrumRowRef* rows, int count)
{
    // One pass finds both the entry that gives the sample rate and the largest transform size.
    const SpectrumData* first = nullptr;
    int m = 0;
    for (int i = 0; i < count; ++i) {
        const SpectrumData* d = rows[i].data;
        if (d == nullptr)
            continue;
        if (first == nullptr)
            first = d;
        m = std::max(m, d->fftSize);
    }
    if (first == nullptr || m <= 0)
        return nullptr;
    auto merged = std::make_unique<SpectrumData>(count, m, first->sampleRate);
    for (int i = 0; i < count; ++i) {
        float* out = merged->rows[i];
        const SpectrumData* d = rows[i].data;
        if (d == nullptr || d->fftSize <= 0) {
            // The row is filled rather than dropped, so that row i still belongs to entry i and
            // its label.
            std::fill_n(out, merged->binCount, kNoValueDb);
            continue;
        }
        // The caller must pass a valid row; the assertion checks this in debug builds only.
        assert(rows[i].row >= 0 && rows[i].row < d->rowCount);
        const float* in = d->rows[rows[i].row];
        // With m = 65536 and an own size of 16384 the step is 4, so output bins 0 to 3 read bin 0
        // and bins 4 to 7 read bin 1. The minimum below repeats the last bin once j / step runs
        // past the row's end.
        const int step = std::max(1, m / d->fftSize);
        for (int j = 0; j < merged->binCount; ++j)
            out[j] = in[std::min(j / step, d->binCount - 1)];
    }
    return merged;
}
