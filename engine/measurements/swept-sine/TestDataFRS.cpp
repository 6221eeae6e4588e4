/*
 * Keeps the curves of one sweep measurement and turns them into windows, PNG files, summary text
 * and a stored block. The deviations, summary and rating derive from curve 0, so UpdateSummary has
 * to run after the curves are replaced; loading a block does this itself. Comparisons gather the
 * response curves of several results, merge them into one set and draw that through the same graph
 * function as a single result.
 */
#include "engine/measurements/swept-sine/TestDataFRS.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "engine/results/CurvePairBlob.h"
#include "engine/views/GraphWindow.h"

namespace {

// The level a block without the THD curve gives that curve.
constexpr float kMissingThdDb = -120.0f;

// The curves of each entry of list that is a swept-sine result; null for the others.
std::vector<const FRData*> CurvesOfResults(int count, TestData* const* list)
{
    // Entries start as null and keep their index, so curve i of a comparison still belongs to
    // list[i]. The pointers are borrowed from the results.
    std::vector<const FRData*> sources(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (const auto* result = dynamic_cast<const TestDataFRS*>(list[i]))
            sources[static_cast<std::size_t>(i)] = result->curves.get();
    return sources;
}

}  // namespace

std::string LargestSmallestText(float largest, float smallest)
{
    char text[64];
    std::snprintf(text, sizeof text, "%+1.2f, %+1.2f", static_cast<double>(largest),
                  static_cast<double>(smallest));
    return text;
}

const RatingBounds TestDataFRS::kRatingBounds = {20.0f, 12.0f, 8.0f, 4.0f, 2.0f};

TestDataFRS::TestDataFRS(const TestDataFRS& from) : TestData(), deviations(from.deviations)
{
    // The base was default-constructed above, so its fields arrive only through this call.
    CopyBase(&from);
    if (from.curves)
        curves = std::make_unique<FRData>(*from.curves);
}

TestDataFRS::~TestDataFRS() = default;

StatisticsTexts TestDataFRS::DeviationTexts() const
{
    StatisticsTexts texts;
    texts.kind = StatisticsKind::kFrequencyResponse;
    texts.fields[0] = LargestSmallestText(deviations[3], deviations[2]);
    texts.fields[1] = LargestSmallestText(deviations[1], deviations[0]);
    return texts;
}

void TestDataFRS::Show(CWnd* parent, bool details, bool graph)
{
    if (graph)
        CreateFrThdGraphWindow(curves.get(), parent, nullptr, 1, true);
    if (details)
        OpenStatisticsWindow(parent, DeviationTexts());
}

void TestDataFRS::ShowComparison(CWnd* parent, int count, TestData** list)
{
    const std::vector<const FRData*> sources = CurvesOfResults(count, list);
    // Null when the first entry is no swept-sine result or has no curves; the graph function then
    // opens nothing.
    const std::unique_ptr<FRData> merged = FirstCurvesOf(sources.data(), count);
    CreateFrThdGraphWindow(merged.get(), parent, list, count, true);
}

ImageSize TestDataFRS::SaveGraphPng(const char* path)
{
    return RenderGraphToPng(CreateFrThdGraphWindow(curves.get(), nullptr, nullptr, 1, false), path);
}

ImageSize TestDataFRS::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::vector<const FRData*> sources = CurvesOfResults(count, list);
    const std::unique_ptr<FRData> merged = FirstCurvesOf(sources.data(), count);
    return RenderGraphToPng(CreateFrThdGraphWindow(merged.get(), nullptr, list, count, false), path);
}

ResultBlob TestDataFRS::Serialize()
{
    return WriteCurvePairBlock(deviations, inputsWithoutSignal, format, curves.get(), size);
}

bool TestDataFRS::Deserialize(const std::uint8_t* blob)
{
    CurvePairBlock block = ReadCurvePairBlock(blob, size, kMaxStoredPoints);
    // Leaves before the assignments below, so a refused block does not replace the deviations,
    // format or curves held so far.
    if (!block.curves)
        return false;
    if (!block.secondCurveStored)
        std::fill_n(block.curves->curves[1], block.curves->pointCount, kMissingThdDb);
    deviations = block.values;
    format = block.format;
    inputsWithoutSignal = block.inputsWithoutSignal;
    // Must precede UpdateSummary, which reads this member and, given a curve, overwrites the
    // stored deviations with fresh ones.
    curves = std::move(block.curves);
    UpdateSummary();
    return true;
}

void TestDataFRS::UpdateSummary()
{
    if (curves && curves->curveCount > 0) {
        float extremes[2];
        curves->MinMaxInRange(extremes, 40.0f, 15000.0f, 0);
        // The extremes come largest first while deviations holds the smallest first, hence the
        // crossed indices.
        deviations[0] = extremes[1];
        deviations[1] = extremes[0];
        curves->MinMaxInRange(extremes, 80.0f, 12000.0f, 0);
        deviations[2] = extremes[1];
        deviations[3] = extremes[0];
    }
    char text[sizeof summary];
    std::snprintf(text, sizeof text, "%+1.1f, %+1.1f", static_cast<double>(deviations[3]),
                  static_cast<double>(deviations[2]));
    SetSummary(text);
    // A largest value of +1.5 and a smallest of -2.0 give the summary "+1.5, -2.0" and a rated
    // spread of 3.5 dB. Without curves, the deviations already held are used.
    rating = RateFigure(deviations[3] - deviations[2], kRatingBounds, true);
}
