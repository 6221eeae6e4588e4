/*
 * Presents an impulse-response result whose curves live in three shared swept-sine sub-results.
 * The single-result windows go through SubResultWindow, which turns a missing sub-result into a
 * null window, so showing and saving work with whichever are present. Comparisons first gather the
 * left curves of the listed results into temporary sets, for the response and the phase but not
 * the phase delay. The summary and rating are taken over from the frequency response, and nothing
 * is written to or read from a block.
 */
#include "engine/measurements/impulse/TestDataMLS.h"

#include <algorithm>
#include <vector>

#include "engine/results/RecordedInputs.h"
#include "engine/views/CurveGraph.h"
#include "engine/views/StatisticsWindows.h"

namespace {

// These go into the graph's yUnit as plain ints, so their numbers must agree with what the curve
// graph expects there.
enum YUnit { kUnitDb = 0, kUnitDegrees = 1, kUnitSamples = 2 };

// One sub-result's graph window (see CreateFrGraphWindow); curve c, read on input c, is left out
// where that input of owner recorded nothing.
GraphWindow* SubResultWindow(const TestData& owner, const TestDataFRS* sub, const char* title, int unit,
                             TestData* const* results, int count, bool show)
{
    if (sub == nullptr)
        return nullptr;
    CurveGraphLook look;
    look.title = title;
    look.viewBottom = -70.0f;
    look.viewTop = 70.0f;
    look.limitBottom = -10000.0f;
    look.limitTop = 10000.0f;
    look.yUnit = unit;
    // The level fit is for the dB graph alone; phase and delay keep the plain -70..70 view.
    if (unit == kUnitDb)
        look.levelFit = GraphWindow::LevelFit::kWhileCurvesShow;
    look.labels[0] = title;
    constexpr int kInputOfCurve[2] = {0, 1};
    // Declared outside the call so that curves placed in it live until OpenCurveGraph has
    // returned.
    std::unique_ptr<FRData> drawn;
    // The owner is the impulse result, not the sub-result, so its own record of inputs without
    // signal decides which curves are drawn.
    return OpenCurveGraph(CurvesOfRecordedInputs(sub->curves.get(), owner, kInputOfCurve, drawn), nullptr, look,
                          results, count, show);
}

using SubResultOf = const TestDataFRS* (*)(const TestDataMLS&);

const TestDataFRS* ResponseOf(const TestDataMLS& r) { return r.frequencyResponse.get(); }
const TestDataFRS* PhaseOf(const TestDataMLS& r) { return r.phaseResponse.get(); }

// The left-channel curves of one kind of sub-result of each result (see FirstCurvesOf).
std::unique_ptr<FRData> ComparisonCurves(int count, TestData* const* list, SubResultOf kind)
{
    // The clamp matters because a negative count converted to size_t would ask for a huge vector;
    // -1 gives an empty one.
    std::vector<const FRData*> sources(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const auto* result = dynamic_cast<const TestDataMLS*>(list[i]);
        const TestDataFRS* sub = result != nullptr ? kind(*result) : nullptr;
        // A result of another class, or one lacking this sub-result, keeps its slot as null, so
        // that sources[i] still belongs to list[i].
        sources[static_cast<std::size_t>(i)] = sub != nullptr ? sub->curves.get() : nullptr;
    }
    return FirstCurvesOf(sources.data(), count);
}

}  // namespace

TestDataMLS::TestDataMLS(const TestDataMLS& from)
    : TestData(),
      frequencyResponse(from.frequencyResponse),
      phaseResponse(from.phaseResponse),
      phaseDelay(from.phaseDelay)
{
    CopyBase(&from);
}

TestDataMLS::~TestDataMLS() = default;

GraphWindow* TestDataMLS::CreateFrGraphWindow(CWnd*, TestData* const* results, int count, bool show) const
{
    return SubResultWindow(*this, frequencyResponse.get(), "Frequency response", kUnitDb, results, count, show);
}

GraphWindow* TestDataMLS::CreatePhaseGraphWindow(CWnd*, TestData* const* results, int count,
                                                 bool show) const
{
    return SubResultWindow(*this, phaseResponse.get(), "Phase response", kUnitDegrees, results, count, show);
}

GraphWindow* TestDataMLS::CreatePhaseDelayGraphWindow(CWnd*, TestData* const* results, int count,
                                                      bool show) const
{
    return SubResultWindow(*this, phaseDelay.get(), "Phase delay", kUnitSamples, results, count, show);
}

GraphWindow* TestDataMLS::CreatePhaseComparisonWindow(const FRData* data, CWnd* parent,
                                                      TestData* const* results, int count, bool show)
{
    // Must come before CurveExtremes, which is given the dereferenced data.
    if (data == nullptr)
        return nullptr;
    CurveGraphLook look;
    look.title = "Phase response";
    // The top is passed before the bottom, the reverse of the order used for the limits below.
    CurveExtremes(*data, 2, look.viewTop, look.viewBottom);
    look.limitBottom = -100.0f;
    look.limitTop = 100.0f;
    look.yUnit = kUnitDegrees;
    return OpenCurveGraph(data, parent, look, results, count, show);
}

void TestDataMLS::Show(CWnd* parent, bool details, bool graph)
{
    if (graph) {
        CreateFrGraphWindow(parent, nullptr, 1, true);
        CreatePhaseGraphWindow(parent, nullptr, 1, true);
        CreatePhaseDelayGraphWindow(parent, nullptr, 1, true);
    }
    // The statistics come from the frequency response alone; phase and phase delay contribute no
    // texts.
    if (details && frequencyResponse)
        OpenStatisticsWindow(parent, frequencyResponse->DeviationTexts());
}

void TestDataMLS::ShowComparison(CWnd* parent, int count, TestData** list)
{
    // Both curve sets are freed on return, so the windows must not hold on to these pointers.
    const std::unique_ptr<FRData> response = ComparisonCurves(count, list, ResponseOf);
    const std::unique_ptr<FRData> phase = ComparisonCurves(count, list, PhaseOf);
    CreateFrThdGraphWindow(response.get(), parent, list, count, true);
    CreatePhaseComparisonWindow(phase.get(), parent, list, count, true);
}

ImageSize TestDataMLS::SaveGraphPng(const char* path)
{
    // A missing sub-result is skipped, so the file and the size belong to the last graph present:
    // with response and phase only, that is the phase. Without any, the size stays
    // default-constructed and no graph is rendered.
    ImageSize size;
    if (GraphWindow* window = CreateFrGraphWindow(nullptr, nullptr, 1, false))
        size = RenderGraphToPng(window, path);
    if (GraphWindow* window = CreatePhaseGraphWindow(nullptr, nullptr, 1, false))
        size = RenderGraphToPng(window, path);
    if (GraphWindow* window = CreatePhaseDelayGraphWindow(nullptr, nullptr, 1, false))
        size = RenderGraphToPng(window, path);
    return size;
}

ImageSize TestDataMLS::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::unique_ptr<FRData> response = ComparisonCurves(count, list, ResponseOf);
    const std::unique_ptr<FRData> phase = ComparisonCurves(count, list, PhaseOf);
    ImageSize size;
    if (GraphWindow* window = CreateFrThdGraphWindow(response.get(), nullptr, list, count, false))
        size = RenderGraphToPng(window, path);
    if (GraphWindow* window = CreatePhaseComparisonWindow(phase.get(), nullptr, list, count, false))
        size = RenderGraphToPng(window, path);
    return size;
}

ResultBlob TestDataMLS::Serialize()
{
    // Cleared together with the null block, so that size never describes a block that does not
    // exist.
    size = 0;
    return nullptr;
}

bool TestDataMLS::Deserialize(const std::uint8_t*)
{
    return false;
}

void TestDataMLS::UpdateSummary()
{
    if (!frequencyResponse)
        return;
    // Has to run before the two copies below, which take its results. It writes to the shared
    // sub-result, so other results holding the same one see the change too, while their own
    // summary and rating stay as they were.
    frequencyResponse->UpdateSummary();
    rating = frequencyResponse->rating;
    SetSummary(frequencyResponse->summary);
}
