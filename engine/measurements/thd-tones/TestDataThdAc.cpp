/*
 * Holds the result of the tone-series distortion test as two curves plus their extremes, and turns
 * it into graphs, a statistics window, PNG images and a stored block of bytes. The single-result
 * views pass the object's own curves to CreateGraphWindow, while the comparison views first merge
 * several results through ComparisonCurves. The summary text and the rating are derived from
 * thdRanges alone, not from the curves, so UpdateSummary has to run again whenever the ranges
 * change, as Deserialize does at its end.
 */
#include "engine/measurements/thd-tones/TestDataThdAc.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "core/GlobalOptions.h"
#include "engine/results/CurvePairBlob.h"
#include "engine/views/CurveGraph.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/measurements/swept-sine/TestDataFRS.h"

namespace {

std::string ThresholdLabel(float db)
{
    char text[64];
    std::snprintf(text, sizeof text, "THD level at %1.0f dB", static_cast<double>(db));
    return text;
}

std::unique_ptr<FRData> ComparisonCurves(int count, TestData* const* list)
{
    // One slot per list entry. A result of another type, or one without curves, leaves a null in
    // its slot, so that the positions still match the list; a negative count gives no slots.
    std::vector<const FRData*> sources(static_cast<std::size_t>(std::max(count, 0)));
    for (int i = 0; i < count; ++i)
        if (const auto* result = dynamic_cast<const TestDataThdAc*>(list[i]))
            sources[static_cast<std::size_t>(i)] = result->curves.get();
    return FirstCurvesOf(sources.data(), count);
}

}  // namespace

const RatingBounds TestDataThdAc::kRatingBounds = {9.0f, 4.0f, 1.0f, 0.4f, 0.15f};

TestDataThdAc::TestDataThdAc(const TestDataThdAc& from) : TestData(), thdRanges(from.thdRanges)
{
    CopyBase(&from);
    if (from.curves)
        curves = std::make_unique<FRData>(*from.curves);
}

TestDataThdAc::~TestDataThdAc() = default;

GraphWindow* TestDataThdAc::CreateGraphWindow(const FRData* data, CWnd* parent,
                                              TestData* const* results, int count, bool show)
{
    // The look stores only the c_str() pointers of the two labels, so both strings must stay alive
    // as locals until OpenCurveGraph has returned.
    const std::string label0 = ThresholdLabel(g_options.ThdAmpThresh1);
    const std::string label1 = ThresholdLabel(g_options.ThdAmpThresh2);
    CurveGraphLook look;
    look.title = "THD levels";
    look.viewBottom = -65.0f;
    look.viewTop = 4.0f;
    look.limitBottom = -100.0f;
    look.limitTop = 10.0f;
    look.labels[0] = label0.c_str();
    look.labels[1] = label1.c_str();
    return OpenCurveGraph(data, parent, look, results, count, show);
}

void TestDataThdAc::Show(CWnd* parent, bool details, bool graph)
{
    if (graph)
        CreateGraphWindow(curves.get(), parent, nullptr, 1, true);
    if (details) {
        StatisticsTexts texts;
        texts.kind = StatisticsKind::kThdSetOfTones;
        // The ranges lie as smallest, largest for threshold 1 and then for threshold 2. The first
        // field therefore shows threshold 2 (indexes 3 and 2) and the second threshold 1.
        texts.fields[0] = LargestSmallestText(thdRanges[3], thdRanges[2]);
        texts.fields[1] = LargestSmallestText(thdRanges[1], thdRanges[0]);
        OpenStatisticsWindow(parent, texts);
    }
}

void TestDataThdAc::ShowComparison(CWnd* parent, int count, TestData** list)
{
    const std::unique_ptr<FRData> merged = ComparisonCurves(count, list);
    CreateGraphWindow(merged.get(), parent, list, count, true);
}

ImageSize TestDataThdAc::SaveGraphPng(const char* path)
{
    return RenderGraphToPng(CreateGraphWindow(curves.get(), nullptr, nullptr, 1, false), path);
}

ImageSize TestDataThdAc::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::unique_ptr<FRData> merged = ComparisonCurves(count, list);
    return RenderGraphToPng(CreateGraphWindow(merged.get(), nullptr, list, count, false), path);
}

ResultBlob TestDataThdAc::Serialize()
{
    return WriteCurvePairBlock(thdRanges, inputsWithoutSignal, format, curves.get(), size);
}

bool TestDataThdAc::Deserialize(const std::uint8_t* blob)
{
    CurvePairBlock block = ReadCurvePairBlock(blob, size, kMaxStoredPoints);
    if (!block.curves)
        return false;
    FRData& data = *block.curves;
    if (!block.secondCurveStored)
        std::copy_n(data.curves[0], data.pointCount, data.curves[1]);
    // The members change only from here on, so a refused block leaves the result as it was.
    thdRanges = block.values;
    format = block.format;
    inputsWithoutSignal = block.inputsWithoutSignal;
    curves = std::move(block.curves);
    UpdateSummary();
    return true;
}

void TestDataThdAc::UpdateSummary()
{
    SetSummary(LargestSmallestText(thdRanges[3], thdRanges[2]).c_str());
    // The rating judges how far the THD varies over the tones, not how high it is: extremes of
    // -77.5 and -80 dB give a spread of 2.5 dB, between the bounds 4 and 1.
    rating = RateFigure(thdRanges[3] - thdRanges[2], kRatingBounds, true);
}
