/*
 * Keeps one frequency response result: draws its curves, merges several results into one
 * comparison graph, and converts it to and from a stored block. Graphs on screen and in PNG files
 * go through the same CreateGraphWindow member, which gets either the result's own curves or the
 * merged set from ComparisonCurves. The four spreads are stored beside the curves and not
 * recomputed on loading, while the summary and rating are derived from the band spreads by
 * UpdateSummary, so that call must come after any change to them.
 */
#include "engine/measurements/fr/TestDataFR.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "engine/results/RecordedInputs.h"
#include "engine/views/GraphWindow.h"
#include "engine/views/SpectrumResultGraph.h"
#include "engine/views/StatisticsWindows.h"

namespace {

constexpr const char* kGraphTitle = "Frequency response";
// Bytes before the codes: eight range values, the unused int32, five format words and N.
constexpr std::size_t kHeadBytes = 60;
// Fills points a result does not have in a comparison. Zero would not do, since curves are
// normalised around 0 dB and it would look like a real flat response.
constexpr float kNoValueDb = -400.0f;
// A stored right curve starting within 1 dB of this level stands for a single-channel result.
constexpr float kSingleChannelMarkDb = 100.0f;
// Curve c is the response read on input c.
constexpr int kInputOfCurve[2] = {0, 1};

// "%+1.2f, %+1.2f" of the largest then the smallest value.
std::string SpreadText(const ValueSpread& spread)
{
    char text[64];
    // A spread holds the smallest value first but is printed largest first: {-1.25, 0.5} gives
    // "+0.50, -1.25".
    std::snprintf(text, sizeof text, "%+1.2f, %+1.2f", static_cast<double>(spread[1]),
                  static_cast<double>(spread[0]));
    return text;
}

}  // namespace

const RatingBounds TestDataFR::kRatingBounds = {9.0f, 4.0f, 1.0f, 0.4f, 0.15f};

ValueSpread SpreadOf(const FRData& data, int curve, float fLo, float fHi)
{
    float extremes[2];
    data.MinMaxInRange(extremes, fLo, fHi, curve);
    // The swap makes element 1 minus element 0 the width of the spread, which UpdateSummary relies
    // on.
    return {extremes[1], extremes[0]};
}

TestDataFR::TestDataFR(const TestDataFR& from) : TestData()
{
    // Copies only what ValueWords lists besides the base fields, so a new value field must be
    // added there or copies lose it. The curves stay null here when the source has none.
    CopyValues(&from);
    if (from.curves)
        curves = std::make_unique<FRData>(*from.curves);
}

TestDataFR::~TestDataFR() = default;

void TestDataFR::CopyValues(const TestDataFR* from)
{
    CopyBaseAndWords(from);
}

// Does nothing without curves, and leaves the right pair as it was when there is only one. The
// summary and rating are not refreshed here; that takes a call of UpdateSummary.
void TestDataFR::UpdateSpreadsFromCurves()
{
    if (!curves || curves->curveCount < 1)
        return;
    leftRange20k = SpreadOf(*curves, 0, 20.0f, 20000.0f);
    leftRangeBand = SpreadOf(*curves, 0, 40.0f, 15000.0f);
    if (curves->curveCount > 1) {
        rightRange20k = SpreadOf(*curves, 1, 20.0f, 20000.0f);
        rightRangeBand = SpreadOf(*curves, 1, 40.0f, 15000.0f);
    }
}

GraphWindow* TestDataFR::CreateGraphWindow(const FRData* data, CWnd* parent,
                                           TestData* const* results, int count, bool show)
{
    // At least one point is needed because the first and last frequencies are read below.
    if (data == nullptr || data->pointCount < 1)
        return nullptr;
    // The leading :: is required: inside this member the plain name finds the static member itself
    // and hides the free function.
    GraphWindow* window = ::CreateGraphWindow(parent);
    if (window == nullptr)
        return nullptr;
    window->SetLevelFit(GraphWindow::LevelFit::kWhileCurvesShow);
    window->SetFrData(data);
    window->SetLevelRange(-5.0f, 4.0f, -100.0f, 100.0f);
    // The graph's range is taken from the two ends of the axis, which presumes ascending
    // frequencies.
    const float first = data->freq[0];
    const float last = data->freq[data->pointCount - 1];
    window->SetOptionFreqRange(first, last);
    window->SetTitle(kGraphTitle);
    LabelCurvesWithResults(*window, results, count);
    window->PlaceDefault();
    if (show)
        window->Show(GraphWindow::kShowNormal);
    return window;
}

void TestDataFR::Show(CWnd* parent, bool details, bool graph)
{
    if (graph) {
        // Declared outside the call so that a curve set built for this drawing lives until the
        // window is set up.
        std::unique_ptr<FRData> drawn;
        CreateGraphWindow(CurvesOfRecordedInputs(curves.get(), *this, kInputOfCurve, drawn), parent, nullptr, 0, true);
    }
    if (details) {
        // Only the left channel is shown (the right one when the left recorded nothing).
        const bool left = RecordedChannel(0) == 0;
        StatisticsTexts texts;
        texts.kind = StatisticsKind::kFrequencyResponse;
        // Field 0 takes the test band and field 1 the 20 Hz to 20 kHz spread, the reverse of the
        // member order.
        texts.fields[0] = SpreadText(left ? leftRangeBand : rightRangeBand);
        texts.fields[1] = SpreadText(left ? leftRange20k : rightRange20k);
        OpenStatisticsWindow(parent, texts);  // owned by the results window, gone with it
    }
}

// The first result decides: if it is missing, of another type or without curves, there is no
// comparison, whatever the others hold. Its point count applies to every curve: with 136 points in
// the first, a result of 100 points gets the fill value at 100 to 135, and a longer one is cut.
std::unique_ptr<FRData> TestDataFR::ComparisonCurves(int count, TestData* const* list)
{
    const auto* first = count > 0 ? dynamic_cast<const TestDataFR*>(list[0]) : nullptr;
    if (first == nullptr || !first->curves)
        return nullptr;
    const FRData& axis = *first->curves;
    auto merged = std::make_unique<FRData>(count, axis.pointCount, axis.sampleRate);
    std::copy_n(axis.freq, axis.pointCount, merged->freq);
    for (int i = 0; i < count; ++i) {
        // A null or foreign entry still takes up curve i, filled throughout, so that curves and
        // list entries stay in step for the labels.
        const auto* result = dynamic_cast<const TestDataFR*>(list[i]);
        const FRData* data = result != nullptr ? result->curves.get() : nullptr;
        // The left curve, or the right one when the left input recorded nothing.
        const int curve = result != nullptr && data != nullptr ? std::min(result->RecordedChannel(0), data->curveCount - 1) : 0;
        // For data without curves the index above comes out as -1; points is then 0, so it is not
        // used.
        const int points = data != nullptr && data->curveCount > 0 ? data->pointCount : 0;
        for (int j = 0; j < merged->pointCount; ++j) {
            if (j < points) {
                merged->freq[j] = data->freq[j];
                merged->curves[i][j] = data->curves[curve][j];
            } else {
                merged->curves[i][j] = kNoValueDb;
            }
        }
    }
    return merged;
}

void TestDataFR::ShowComparison(CWnd* parent, int count, TestData** list)
{
    const std::unique_ptr<FRData> merged = ComparisonCurves(count, list);
    CreateGraphWindow(merged.get(), parent, list, count, true);
}

namespace {

// The window serves only to draw the picture and is destroyed here once saved. A null window, as
// when there is no data, gives an empty size.
ImageSize RenderToPng(GraphWindow* window, const char* path)
{
    if (window == nullptr)
        return {};
    const GraphImageSize size = window->SavePng(path, true, true);
    window->DestroyWindow();
    return {size.width, size.height};
}

}  // namespace

ImageSize TestDataFR::SaveGraphPng(const char* path)
{
    std::unique_ptr<FRData> drawn;
    return RenderToPng(CreateGraphWindow(CurvesOfRecordedInputs(curves.get(), *this, kInputOfCurve, drawn), nullptr,
                                         nullptr, 0, false),
                       path);
}

ImageSize TestDataFR::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::unique_ptr<FRData> merged = ComparisonCurves(count, list);
    return RenderToPng(CreateGraphWindow(merged.get(), nullptr, list, count, false), path);
}

ResultBlob TestDataFR::Serialize()
{
    // Without curves N is written as 0 and no point data follows; Deserialize refuses such a
    // block.
    const int n = curves && curves->curveCount > 0 ? curves->pointCount : 0;
    const auto points = static_cast<std::size_t>(n);
    // Each point takes 6 bytes, 2 for the frequency and 2 for each of two levels: 136 points make
    // 60 + 816 = 876 bytes.
    BlobWriter writer(kHeadBytes + 6 * points);
    // The order of the four spreads is the one Deserialize assigns by index.
    writer.PutFloats(leftRange20k.data(), 2);
    writer.PutFloats(leftRangeBand.data(), 2);
    writer.PutFloats(rightRange20k.data(), 2);
    writer.PutFloats(rightRangeBand.data(), 2);
    writer.PutInputsWithoutSignal(inputsWithoutSignal);
    writer.PutFormat(format);
    writer.PutInt32(n);
    if (n > 0) {
        writer.PutFrequencies(curves->freq, points);
        writer.PutCurveLevels(curves->curves[0], points);
        // A single curve is written twice, as min(1, 0) picks curve 0 again, so the block has the
        // same layout for one curve or two.
        writer.PutCurveLevels(curves->curves[std::min(1, curves->curveCount - 1)], points);
    }
    return writer.Finish(size);
}

bool TestDataFR::Deserialize(const std::uint8_t* blob)
{
    BlobReader reader(blob, size);
    // Everything is read into locals and moved to the members only after the checks, so a refused
    // block leaves the result unchanged.
    std::array<ValueSpread, 4> spreads{};
    AudioFormat stored{};
    std::int32_t n = 0;
    std::uint8_t withoutSignal = 0;
    for (ValueSpread& spread : spreads)
        reader.GetFloats(spread.data(), 2);
    reader.GetInputsWithoutSignal(withoutSignal);
    reader.GetFormat(stored);
    reader.GetInt32(n);
    // A negative N turns into a huge number here, but the check below tests n < 1 before it uses
    // points.
    const auto points = static_cast<std::size_t>(n);
    // The axis and the left curve must be present; nothing is allocated before this check.
    if (!reader.ok() || n < 1 || n > kMaxStoredPoints || !reader.Has(4 * points))
        return false;

    auto data = std::make_unique<FRData>(2, n, static_cast<float>(stored.sampleRate));
    reader.GetFrequencies(data->freq, points);
    // Works upwards, comparing with the neighbour already corrected: 65000, 67000, 70000 are
    // stored as 65000, 1464, 4464, and each smaller value gets its 65536 back.
    for (int i = 1; i < n; ++i)
        if (data->freq[i] < data->freq[i - 1])
            data->freq[i] += 65536.0f;  // one wrap of the 16-bit field
    reader.GetCurveLevels(data->curves[0], points);
    // The level is looked at only if the right curve was read in full; a first level of 100.6 dB
    // counts as the mark, 98.5 dB does not.
    const bool rightStored = reader.GetCurveLevels(data->curves[1], points) &&
                             std::fabs(data->curves[1][0] - kSingleChannelMarkDb) > 1.0f;
    if (!rightStored)
        std::copy_n(data->curves[0], points, data->curves[1]);

    leftRange20k = spreads[0];
    leftRangeBand = spreads[1];
    rightRange20k = spreads[2];
    rightRangeBand = spreads[3];
    format = stored;
    inputsWithoutSignal = withoutSignal;
    curves = std::move(data);
    // Needs the spreads and the inputs without signal, so it runs after both are set.
    UpdateSummary();
    return true;
}

void TestDataFR::UpdateSummary()
{
    const float dL = leftRangeBand[1] - leftRangeBand[0];
    const float dR = rightRangeBand[1] - rightRangeBand[0];
    // The design's pick between the channels; the one that recorded the test signal when the
    // other recorded nothing.
    const bool left = InputRecorded(0) == InputRecorded(1) ? dR < dL : InputRecorded(0);
    const ValueSpread& shown = left ? leftRangeBand : rightRangeBand;
    SetSummary(SpreadText(shown).c_str());
    // Rates the width, not the two extremes; a smaller one is better, hence the falling bounds.
    // The 0.8 dB above lies between the bounds 1.0 and 0.4.
    rating = RateFigure(shown[1] - shown[0], kRatingBounds, true);
}
