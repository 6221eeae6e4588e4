// The graph window shared by the swept-sine and impulse-response results, and the helpers of
// their comparisons and PNG files.
#include <algorithm>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/views/CurveGraph.h"
#include "engine/views/GraphWindow.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"

namespace {
constexpr float kNoValueDb = -400.0f;
}  // namespace

GraphWindow* TestData::CreateFrThdGraphWindow(const FRData* data, CWnd* parent,
                                              TestData* const* results, int count, bool show)
{
    if (data == nullptr || data->pointCount < 1 || data->curveCount < 1)
        return nullptr;
    // In a comparison (results not null) curve 1 is the second result's response rather than THD,
    // so it stays visible whatever FRS_PlotTHD says; only a single result obeys the option.
    const bool withThd = results != nullptr || g_options.FRS_PlotTHD;
    CurveGraphLook look;
    look.title = "Frequency response & THD";
    look.levelFit = GraphWindow::LevelFit::kWhileCurvesShow;
    CurveExtremes(*data, withThd ? 2 : 1, look.viewTop, look.viewBottom);
    look.limitBottom = -100.0f;
    look.limitTop = 100.0f;
    look.labels[0] = "Frequency response";
    look.labels[1] = g_options.FRS_PlotTHD ? "THD" : "";
    // The curve count check also guards the fill of curves[1] below, which a one-curve set does
    // not have.
    if (withThd || data->curveCount < 2)
        return OpenCurveGraph(data, parent, look, results, count, show);
    // The THD curve is not drawn: "no value" everywhere, which no view is widened to and the
    // cursor reads as such. The result keeps its own.
    FRData shown(*data);
    std::fill_n(shown.curves[1], shown.pointCount, kNoValueDb);
    return OpenCurveGraph(&shown, parent, look, results, count, show);
}

std::unique_ptr<FRData> FirstCurvesOf(const FRData* const* sources, int count)
{
    // A count of zero or less gives null without reading sources, which may then be the data of an
    // empty vector.
    const FRData* first = count > 0 ? sources[0] : nullptr;
    if (first == nullptr || first->curveCount < 1)
        return nullptr;
    auto merged = std::make_unique<FRData>(count, first->pointCount, first->sampleRate);
    std::copy_n(first->freq, first->pointCount, merged->freq);
    for (int i = 0; i < count; ++i) {
        const FRData* source = sources[i];
        // Points are matched by index. With 600 points in sources[0] and 500 in sources[1], curve
        // 1 gets -400 dB at points 500 to 599; a source of 700 points loses its last 100.
        const int points = source != nullptr && source->curveCount > 0 ? source->pointCount : 0;
        for (int j = 0; j < merged->pointCount; ++j) {
            if (j < points) {
                merged->freq[j] = source->freq[j];
                merged->curves[i][j] = source->curves[0][j];
            } else {
                merged->curves[i][j] = kNoValueDb;
            }
        }
    }
    return merged;
}

ImageSize RenderGraphToPng(GraphWindow* window, const char* path)
{
    if (window == nullptr)
        return {};
    // The size is kept before the window is destroyed; the caller hands its window over and must
    // not use it afterwards.
    const GraphImageSize size = window->SavePng(path, true, true);
    window->DestroyWindow();
    return {size.width, size.height};
}
