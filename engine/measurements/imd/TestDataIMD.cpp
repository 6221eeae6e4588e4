/*
 * Shows, compares, saves, stores and rates one intermodulation result. The summary text and the
 * rating are not kept in the stored block: UpdateSummary derives them from the figures, so it has
 * to run after these are set, as Deserialize does itself. For a comparison, one row per result is
 * gathered into a temporary spectrum, which is then drawn or rendered.
 */
#include "engine/measurements/imd/TestDataIMD.h"

#include <cstdio>

#include "engine/results/FigureText.h"
#include "engine/results/SpectrumPairBlob.h"
#include "engine/measurements/SpectrumResultComparison.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/views/StatisticsWindows.h"

namespace {

constexpr const char* kGraphTitle = "Intermodulation distortion test";
// Bytes before the spectrum part: four figures, the unused int32 and the five format words.
constexpr std::size_t kValueBytes = 40;

}  // namespace

const RatingBounds TestDataIMD::kRatingBounds = {4.0f, 0.4f, 0.1f, 0.02f, 0.008f};

TestDataIMD::TestDataIMD(const TestDataIMD& from)
    : TestData(), imdPercent(from.imdPercent), imdWeightedPercent(from.imdWeightedPercent)
{
    CopyBase(&from);
    if (from.spectrum)
        spectrum = std::make_unique<SpectrumData>(*from.spectrum);
}

TestDataIMD::~TestDataIMD() = default;

GraphWindow* TestDataIMD::CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                            TestData* const* results, int count, bool show)
{
    return CreateSpectrumResultGraph(kGraphTitle, data, parent, results, count, show);
}

void TestDataIMD::Show(CWnd* parent, bool details, bool graph)
{
    if (graph)
        ShowResultSpectrum(kGraphTitle, spectrum.get(), *this, parent);
    if (details) {
        StatisticsTexts texts;
        texts.kind = StatisticsKind::kImd;
        // Channel c takes fields 2c and 2c + 1: left fills 0 and 1, right fills 2 and 3, the
        // unweighted figure first.
        for (int c = 0; c < 2; ++c) {
            texts.fields[2 * c + 0] = StatisticsText("%1.3f", imdPercent[c]);
            texts.fields[2 * c + 1] = StatisticsText("%1.3f", imdWeightedPercent[c]);
        }
        LeaveOutInputsWithoutSignal(texts, *this, 2, {0, 1});
        OpenStatisticsWindow(parent, texts);
    }
}

std::unique_ptr<SpectrumData> TestDataIMD::ComparisonSpectrum(int count, TestData* const* list)
{
    // The channel with the lower IMD plus noise; left on a tie; the one that recorded the test
    // signal when the other did not.
    return ComparisonOfResults<TestDataIMD>(count, list, [](const TestDataIMD& r) {
        // The unweighted figures alone make the proposal: 0.05 left against 0.02 right proposes
        // channel 1, while equal figures or a NaN make the comparison false and propose 0.
        return SpectrumRowRef{r.spectrum.get(), r.RecordedChannel(r.imdPercent[0] > r.imdPercent[1] ? 1 : 0)};
    });
}

void TestDataIMD::ShowComparison(CWnd* parent, int count, TestData** list)
{
    // The merged spectrum is freed when this method returns, so the graph function has to take
    // what it needs before then.
    const std::unique_ptr<SpectrumData> merged = ComparisonSpectrum(count, list);
    CreateGraphWindow(merged.get(), parent, list, count, true);
}

ImageSize TestDataIMD::SaveGraphPng(const char* path)
{
    return SaveResultSpectrum(kGraphTitle, spectrum.get(), *this, path);
}

ImageSize TestDataIMD::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::unique_ptr<SpectrumData> merged = ComparisonSpectrum(count, list);
    return SaveSpectrumResultGraph(kGraphTitle, merged.get(), path, list, count);
}

ResultBlob TestDataIMD::Serialize()
{
    const int n = spectrum ? spectrum->fftSize : 0;
    BlobWriter writer(kValueBytes + SpectrumPairBytes(n));
    // The order of these puts is the block's layout; Deserialize reads in the same order, so both
    // change together.
    writer.PutFloats(imdPercent.data(), 2);
    writer.PutFloats(imdWeightedPercent.data(), 2);
    writer.PutInputsWithoutSignal(inputsWithoutSignal);
    writer.PutFormat(format);
    PutSpectrumPair(writer, spectrum.get());
    return writer.Finish(size);
}

bool TestDataIMD::Deserialize(const std::uint8_t* blob)
{
    // The reader is bounded by the member size, which must hold the block's length before this
    // call.
    BlobReader reader(blob, size);
    // Everything is read into locals first, so a refused block leaves the figures, format and
    // spectrum of this object as they were.
    std::array<float, 2> imd{};
    std::array<float, 2> imdWeighted{};
    AudioFormat stored{};
    std::uint8_t withoutSignal = 0;
    reader.GetFloats(imd.data(), 2);
    reader.GetFloats(imdWeighted.data(), 2);
    reader.GetInputsWithoutSignal(withoutSignal);
    reader.GetFormat(stored);
    if (!reader.ok())
        return false;
    // The rate comes from the stored format, hence the check of the reader before it is used here.
    std::unique_ptr<SpectrumData> rows = GetSpectrumPair(reader, static_cast<float>(stored.sampleRate));
    if (!rows)
        return false;
    imdPercent = imd;
    imdWeightedPercent = imdWeighted;
    format = stored;
    inputsWithoutSignal = withoutSignal;
    spectrum = std::move(rows);
    UpdateSummary();
    return true;
}

void TestDataIMD::UpdateSummary()
{
    // Text and rating share this mean; the weighted figures influence neither.
    const float mean = MeanOverInputs(imdPercent[0], imdPercent[1]);
    SetSummary(PercentText(mean).c_str());
    rating = RateFigure(mean, kRatingBounds, true);
}
