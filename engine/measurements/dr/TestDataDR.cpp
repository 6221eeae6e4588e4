/*
 * Keeps one dynamic range result, shows it, compares it with others and converts it to and from a
 * stored block. Figures and spectrum come either from the analysis or from Deserialize; in both
 * cases UpdateSummary must follow, because the summary text and the rating derive from the
 * weighted ranges and are not handed to the block writer. Windows and PNG files take their data
 * from the same spectrum, and both kinds of comparison choose a row through ComparisonRow.
 */
#include "engine/measurements/dr/TestDataDR.h"

#include <cmath>
#include <cstdio>

#include "engine/results/SpectrumResultBlock.h"
#include "engine/measurements/SpectrumResultComparison.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/views/StatisticsWindows.h"

namespace {

constexpr const char* kGraphTitle = "Dynamic range test";
// The int32 zero between the values and the format words.
constexpr int kUnusedWords = 1;

}  // namespace

const RatingBounds TestDataDR::kRatingBounds = {45.0f, 65.0f, 80.0f, 90.0f, 95.0f};

// Until the last statement both objects hold the same pointer; left that way, two destructors
// would delete one SpectrumData.
TestDataDR::TestDataDR(const TestDataDR& from) : TestData()
{
    CopyBaseAndValues(&from);
    // The copied word is the source's pointer: replaced by a copy of its pointee.
    spectrum = from.spectrum != nullptr ? new SpectrumData(*from.spectrum) : nullptr;
}

TestDataDR::~TestDataDR()
{
    delete spectrum;
}

// Takes ownership; an empty pointer just clears the spectrum.
void TestDataDR::SetSpectrum(std::unique_ptr<SpectrumData> rows)
{
    delete spectrum;
    spectrum = rows.release();
}

GraphWindow* TestDataDR::CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                           TestData* const* results, int count, bool show)
{
    return CreateSpectrumResultGraph(kGraphTitle, data, parent, results, count, show);
}

void TestDataDR::Show(CWnd* parent, bool details, bool graph)
{
    if (graph)
        ShowResultSpectrum(kGraphTitle, spectrum, *this, parent);
    if (!details)
        return;
    StatisticsTexts texts;
    texts.kind = StatisticsKind::kDynamicRange;
    for (std::size_t c = 0; c < 2; ++c) {
        // Three fields per channel: left fills 0 to 2, right 3 to 5.
        texts.fields[3 * c + 0] = StatisticsText("%1.1f", drDb[c]);
        texts.fields[3 * c + 1] = StatisticsText("%1.1f", drWeightedDb[c]);
        texts.fields[3 * c + 2] = StatisticsText("%+1.2f", dcPercent[c]);
    }
    // Runs after the fields are filled; the arguments say that groups of three belong to inputs 0
    // and 1 in that order.
    LeaveOutInputsWithoutSignal(texts, *this, 3, {0, 1});
    OpenStatisticsWindow(parent, texts);
}

// Weighted ranges of 92 left and 88 right give row 1 when both inputs recorded the signal.
SpectrumRowRef TestDataDR::ComparisonRow(const TestDataDR& r)
{
    // The channel with the smaller A-weighted range; left on a tie; the one that recorded
    // the test signal when the other did not.
    return {r.spectrum, r.RecordedChannel(r.drWeightedDb[0] > r.drWeightedDb[1] ? 1 : 0)};
}

void TestDataDR::ShowComparison(CWnd* parent, int count, TestData** list)
{
    ShowSpectrumComparison<TestDataDR>(kGraphTitle, parent, count, list, ComparisonRow);
}

ImageSize TestDataDR::SaveGraphPng(const char* path)
{
    return SaveResultSpectrum(kGraphTitle, spectrum, *this, path);
}

ImageSize TestDataDR::SaveComparisonPng(const char* path, int count, TestData** list)
{
    return SaveSpectrumComparison<TestDataDR>(kGraphTitle, path, count, list, ComparisonRow);
}

ResultBlob TestDataDR::Serialize()
{
    // The order of the pairs is the block's layout; Deserialize picks them up by the same indices.
    const ValuePair pairs[] = {drDb, drWeightedDb, dcPercent};
    return WriteSpectrumResultBlock(pairs, kUnusedWords, inputsWithoutSignal, format, spectrum, size);
}

bool TestDataDR::Deserialize(const std::uint8_t* blob)
{
    // Pairs and rows are read into locals, so a refused block leaves the figures and the spectrum
    // as they were.
    std::array<ValuePair, 3> pairs{};
    std::unique_ptr<SpectrumData> rows;
    if (!ReadSpectrumResultBlock(blob, size, pairs, kUnusedWords, inputsWithoutSignal, format, rows))
        return false;
    // Blocks written with negative ranges read as positive.
    for (std::size_t c = 0; c < 2; ++c) {
        drDb[c] = std::fabs(pairs[0][c]);
        drWeightedDb[c] = std::fabs(pairs[1][c]);
    }
    // Unlike the ranges, the offset keeps its sign, which Show prints.
    dcPercent = pairs[2];
    SetSpectrum(std::move(rows));
    UpdateSummary();
    return true;
}

void TestDataDR::UpdateSummary()
{
    const float mean = MeanOverInputs(drWeightedDb[0], drWeightedDb[1]);
    char text[sizeof summary];
    std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(mean));
    SetSummary(text);
    // The flag goes with the direction of the bounds: false here, where they rise because larger
    // is better; the crosstalk and frequency response results pass true with falling bounds.
    rating = RateFigure(mean, kRatingBounds, false);
}
