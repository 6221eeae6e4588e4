/*
 * Holds the result of a distortion test on two channels: three percentages per channel and the
 * spectrum pair they belong to. It shows them in a graph and a statistics window, saves the graph
 * as an image, and merges one channel of each of several results into a comparison. Serialize and
 * Deserialize are mirror images and must keep the same field order. After a successful read
 * UpdateSummary derives the summary text and the rating from the plain THD figures.
 */
#include "engine/measurements/thd/TestDataTHD.h"

#include <cstdio>
#include <vector>

#include "engine/results/FigureText.h"
#include "engine/results/SpectrumPairBlob.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/views/StatisticsWindows.h"

namespace {

constexpr const char* kGraphTitle = "THD test";
// Bytes before the spectrum part: six figures, two reserved words, the unused int32 and the
// five format words.
constexpr std::size_t kValueBytes = 56;

}  // namespace

const RatingBounds TestDataTHD::kRatingBounds = {2.0f, 0.2f, 0.05f, 0.01f, 0.003f};

TestDataTHD::TestDataTHD(const TestDataTHD& from)
    : TestData(),
      thdPercent(from.thdPercent),
      thdNoisePercent(from.thdNoisePercent),
      thdNoiseWeightedPercent(from.thdNoiseWeightedPercent),
      reserved(from.reserved)
{
    // The initialiser list copies only this class's own figures; the base fields come from
    // CopyBase, and the spectrum is duplicated so that the two results own separate data.
    CopyBase(&from);
    if (from.spectrum)
        spectrum = std::make_unique<SpectrumData>(*from.spectrum);
}

TestDataTHD::~TestDataTHD() = default;

GraphWindow* TestDataTHD::CreateGraphWindow(const SpectrumData* data, CWnd* parent,
                                            TestData* const* results, int count, bool show)
{
    return CreateSpectrumResultGraph(kGraphTitle, data, parent, results, count, show);
}

void TestDataTHD::Show(CWnd* parent, bool details, bool graph)
{
    if (graph)
        ShowResultSpectrum(kGraphTitle, spectrum.get(), *this, parent);
    if (details) {
        StatisticsTexts texts;
        texts.kind = StatisticsKind::kThd;
        for (int c = 0; c < 2; ++c) {
            // Each channel takes three consecutive fields: 0 to 2 for the left, 3 to 5 for the
            // right.
            texts.fields[3 * c + 0] = StatisticsText("%1.3f", thdPercent[c]);
            texts.fields[3 * c + 1] = StatisticsText("%1.3f", thdNoisePercent[c]);
            texts.fields[3 * c + 2] = StatisticsText("%1.3f", thdNoiseWeightedPercent[c]);
        }
        // Has to come after the fields are filled and before the window takes the texts.
        LeaveOutInputsWithoutSignal(texts, *this, 3, {0, 1});
        OpenStatisticsWindow(parent, texts);
    }
}

std::unique_ptr<SpectrumData> TestDataTHD::ComparisonSpectrum(int count, TestData* const* list)
{
    // Rows keep the positions of the list. An entry of another type or without a spectrum is
    // skipped and its row stays empty, so later results still line up with their names.
    std::vector<SpectrumRowRef> rows(static_cast<std::size_t>(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        const auto* result = dynamic_cast<const TestDataTHD*>(list[i]);
        if (result == nullptr || !result->spectrum)
            continue;
        // The channel with the lower THD; left on a tie; the one that recorded the test signal
        // when the other did not.
        rows[i] = {result->spectrum.get(),
                   result->RecordedChannel(result->thdPercent[0] > result->thdPercent[1] ? 1 : 0)};
    }
    return BuildComparisonSpectrum(rows.data(), count);
}

void TestDataTHD::ShowComparison(CWnd* parent, int count, TestData** list)
{
    const std::unique_ptr<SpectrumData> merged = ComparisonSpectrum(count, list);
    CreateGraphWindow(merged.get(), parent, list, count, true);
}

ImageSize TestDataTHD::SaveGraphPng(const char* path)
{
    return SaveResultSpectrum(kGraphTitle, spectrum.get(), *this, path);
}

ImageSize TestDataTHD::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::unique_ptr<SpectrumData> merged = ComparisonSpectrum(count, list);
    return SaveSpectrumResultGraph(kGraphTitle, merged.get(), path, list, count);
}

ResultBlob TestDataTHD::Serialize()
{
    // A result without a spectrum is written with a transform size of 0. The fixed part is 6 * 4 +
    // 2 * 4 + 4 + 5 * 4 = 56 bytes, so a new field here needs a larger kValueBytes and a matching
    // read in Deserialize.
    const int n = spectrum ? spectrum->fftSize : 0;
    BlobWriter writer(kValueBytes + SpectrumPairBytes(n));
    writer.PutFloats(thdPercent.data(), 2);
    writer.PutFloats(thdNoisePercent.data(), 2);
    writer.PutFloats(thdNoiseWeightedPercent.data(), 2);
    // The two reserved words are carried through reading and writing unchanged, so a stored result
    // keeps them when it is saved again.
    writer.PutUInt32(reserved[0]);
    writer.PutUInt32(reserved[1]);
    writer.PutInputsWithoutSignal(inputsWithoutSignal);
    writer.PutFormat(format);
    PutSpectrumPair(writer, spectrum.get());
    return writer.Finish(size);
}

bool TestDataTHD::Deserialize(const std::uint8_t* blob)
{
    // The reader is bounded by the member size, which must hold the block's length before the
    // call.
    BlobReader reader(blob, size);
    // Everything is read into locals first, so a block that is refused halfway leaves this result
    // untouched.
    std::array<float, 2> thd{};
    std::array<float, 2> thdNoise{};
    std::array<float, 2> thdNoiseWeighted{};
    std::array<std::uint32_t, 2> words{};
    AudioFormat stored{};
    std::uint8_t withoutSignal = 0;
    reader.GetFloats(thd.data(), 2);
    reader.GetFloats(thdNoise.data(), 2);
    reader.GetFloats(thdNoiseWeighted.data(), 2);
    reader.GetUInt32(words[0]);
    reader.GetUInt32(words[1]);
    reader.GetInputsWithoutSignal(withoutSignal);
    reader.GetFormat(stored);
    // One check after all the fixed fields is enough, since none of the values is used before it.
    if (!reader.ok())
        return false;
    // The spectrum part follows the format words because its rows need the sample rate just read
    // from them.
    std::unique_ptr<SpectrumData> rows = GetSpectrumPair(reader, static_cast<float>(stored.sampleRate));
    if (!rows)
        return false;
    thdPercent = thd;
    thdNoisePercent = thdNoise;
    thdNoiseWeightedPercent = thdNoiseWeighted;
    reserved = words;
    format = stored;
    inputsWithoutSignal = withoutSignal;
    spectrum = std::move(rows);
    // Must follow the assignments above, as it works from the members and not from the locals.
    UpdateSummary();
    return true;
}

void TestDataTHD::UpdateSummary()
{
    // The text and the rating both rest on this one mean of the plain THD; the two noise figures
    // do not enter. A mean of 0.03 percent falls between the bounds 0.05 and 0.01.
    const float mean = MeanOverInputs(thdPercent[0], thdPercent[1]);
    SetSummary(PercentText(mean).c_str());
    rating = RateFigure(mean, kRatingBounds, true);
}
