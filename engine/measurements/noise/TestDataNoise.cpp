/*
 * Copies, shows, exports and stores one noise result. The window and PNG paths hand the shared
 * title and the spectrum to common spectrum helpers, and both comparison paths choose each
 * result's row through ComparisonRow. Serialize and Deserialize use the same block layout, and a
 * successful load ends in UpdateSummary, which derives the summary text and the rating from the
 * weighted levels.
 */
#include "engine/measurements/noise/TestDataNoise.h"

#include <cstdio>

#include "engine/results/SpectrumResultBlock.h"
#include "engine/measurements/SpectrumResultComparison.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/views/StatisticsWindows.h"

namespace {

constexpr const char* kGraphTitle = "Noise level";
// The int32 zeros between the values and the format words.
constexpr int kUnusedWords = 2;

}  // namespace

const RatingBounds TestDataNoise::kRatingBounds = {-50.0f, -65.0f, -80.0f, -90.0f, -95.0f};

TestDataNoise::TestDataNoise(const TestDataNoise& from)
    : TestData(),
      noiseDb(from.noiseDb),
      noiseWeightedDb(from.noiseWeightedDb),
      peakDb(from.peakDb),
      dcPercent(from.dcPercent)
{
    // The base was default-constructed above, so its fields come over only through this call.
    CopyBase(&from);
    // Each result owns its spectrum, so the copy gets its own rows; a null spectrum stays null.
    if (from.spectrum)
        spectrum = std::make_unique<SpectrumData>(*from.spectrum);
}

TestDataNoise::~TestDataNoise() = default;

GraphWindow* TestDataNoise::CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                              TestData* const* results, int count, bool show)
{
    return CreateSpectrumResultGraph(kGraphTitle, data, parent, results, count, show);
}

void TestDataNoise::Show(CWnd* parent, bool details, bool graph)
{
    if (graph)
        ShowResultSpectrum(kGraphTitle, spectrum.get(), *this, parent);
    if (!details)
        return;
    StatisticsTexts texts;
    texts.kind = StatisticsKind::kNoise;
    // Each channel takes four consecutive fields: left fills 0 to 3, right 4 to 7.
    for (std::size_t c = 0; c < 2; ++c) {
        texts.fields[4 * c + 0] = StatisticsText("%1.1f", noiseDb[c]);
        texts.fields[4 * c + 1] = StatisticsText("%1.1f", noiseWeightedDb[c]);
        texts.fields[4 * c + 2] = StatisticsText("%1.1f", peakDb[c]);
        texts.fields[4 * c + 3] = StatisticsText("%+1.2f", dcPercent[c]);
    }
    LeaveOutInputsWithoutSignal(texts, *this, 4, {0, 1});
    OpenStatisticsWindow(parent, texts);
}

SpectrumRowRef TestDataNoise::ComparisonRow(const TestDataNoise& r)
{
    // The quieter channel by the A-weighted level; left on a tie; the one that recorded
    // the test signal when the other did not.
    return {r.spectrum.get(), r.RecordedChannel(r.noiseWeightedDb[0] > r.noiseWeightedDb[1] ? 1 : 0)};
}

void TestDataNoise::ShowComparison(CWnd* parent, int count, TestData** list)
{
    ShowSpectrumComparison<TestDataNoise>(kGraphTitle, parent, count, list, ComparisonRow);
}

ImageSize TestDataNoise::SaveGraphPng(const char* path)
{
    return SaveResultSpectrum(kGraphTitle, spectrum.get(), *this, path);
}

ImageSize TestDataNoise::SaveComparisonPng(const char* path, int count, TestData** list)
{
    return SaveSpectrumComparison<TestDataNoise>(kGraphTitle, path, count, list, ComparisonRow);
}

ResultBlob TestDataNoise::Serialize()
{
    // The order is the stored layout. Deserialize assigns the pairs by the same positions, so
    // reordering here alone would swap figures on loading.
    const ValuePair pairs[] = {noiseDb, noiseWeightedDb, peakDb, dcPercent};
    return WriteSpectrumResultBlock(pairs, kUnusedWords, inputsWithoutSignal, format, spectrum.get(), size);
}

bool TestDataNoise::Deserialize(const std::uint8_t* blob)
{
    // The pairs are read into a local first, so the four level members keep their values when the
    // block is refused.
    std::array<ValuePair, 4> pairs{};
    if (!ReadSpectrumResultBlock(blob, size, pairs, kUnusedWords, inputsWithoutSignal, format, spectrum))
        return false;
    noiseDb = pairs[0];
    noiseWeightedDb = pairs[1];
    peakDb = pairs[2];
    dcPercent = pairs[3];
    // Must follow the assignments, because it reads noiseWeightedDb.
    UpdateSummary();
    return true;
}

void TestDataNoise::UpdateSummary()
{
    const float mean = MeanOverInputs(noiseWeightedDb[0], noiseWeightedDb[1]);
    char text[sizeof summary];
    std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(mean));
    SetSummary(text);
    // The rating uses the unrounded mean: -83.04 dB is shown as -83.0 and lies between the bounds
    // -80 and -90.
    rating = RateFigure(mean, kRatingBounds, true);
}
