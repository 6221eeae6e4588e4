/*
 * Builds graph windows of curve data and finds the extremes of a set of curves. OpenCurveGraph
 * checks the data, then takes unit, level fit and level range from the look and the frequency
 * limits from the data's own axis, before it places and optionally shows the window.
 */
#include "engine/views/CurveGraph.h"

#include <algorithm>

#include "engine/views/SpectrumResultGraph.h"

GraphWindow* OpenCurveGraph(const FRData* data, CWnd* parent, const CurveGraphLook& look,
                            TestData* const* results, int count, bool show)
{
    if (data == nullptr || data->pointCount < 1 || data->curveCount < 1)
        return nullptr;
    GraphWindow* window = CreateGraphWindow(parent);
    if (window == nullptr)
        return nullptr;
    window->SetLevelFit(look.levelFit);
    window->SetFrData(data);
    if (look.yUnit >= 0)
        window->SetYUnit(look.yUnit);
    window->SetLevelRange(look.viewBottom, look.viewTop, look.limitBottom, look.limitTop);
    // The check above guarantees a point here; with a single point both limits are the same
    // frequency.
    const float first = data->freq[0];
    const float last = data->freq[data->pointCount - 1];
    window->SetOptionFreqRange(first, last);
    window->SetTitle(look.title);
    if (results != nullptr) {
        LabelCurvesWithResults(*window, results, count);
    } else {
        for (int i = 0; i < 2; ++i)
            if (look.labels[i] != nullptr)
                window->SetCurveLabel(i, look.labels[i]);
    }
    window->PlaceDefault();
    if (show)
        window->Show(GraphWindow::kShow);
    return window;
}

void CurveExtremes(const FRData& data, int curves, float& top, float& bottom)
{
    // The starting values bound the result: curves between -120 and -110 give top -100 and bottom
    // -120.
    top = -100.0f;
    bottom = 100.0f;
    for (int c = 0; c < std::min(curves, data.curveCount); ++c) {
        for (int j = 0; j < data.pointCount; ++j) {
            top = std::max(top, data.curves[c][j]);
            bottom = std::min(bottom, data.curves[c][j]);
        }
    }
}
