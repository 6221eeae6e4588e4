/*
 * Draws, exports, stores and reloads results made of two curves and six figures, with titles,
 * formats and the place of the figures supplied by subclasses through KindOfResult and
 * FiguresOfResult. Windows and PNG files share CreateCurveGraph; a PNG is rendered from a window
 * that stays hidden and is then destroyed. Comparisons first merge one curve per result into a
 * temporary FRData. Serialize and Deserialize have to go through the block in the same field
 * order, and a successful load hands its curves to SetCurves before UpdateSummary runs.
 */
#include "engine/measurements/CurveFiguresResult.h"

#include <algorithm>
#include <typeinfo>

#include "engine/results/RecordedInputs.h"
#include "engine/views/GraphWindow.h"
#include "engine/views/SpectrumResultGraph.h"

namespace {

// Bytes before the codes: six figures, the unused int32, five format words and N.
constexpr std::size_t kHeadBytes = 52;
// Below the -200 dB floor that CreateCurveGraph sets, so points without data fall outside the
// graph's level range.
constexpr float kNoValueDb = -400.0f;
// The largest frequency the 16-bit field holds.
constexpr float kLargestStoredHz = 65535.0f;

}  // namespace

CurveFiguresResult::~CurveFiguresResult()
{
    delete curves;
}

// Takes over ownership; null data leaves the result without curves. The old curves are deleted
// first, so data must not hold the object that curves already points to.
void CurveFiguresResult::SetCurves(std::unique_ptr<FRData> data)
{
    delete curves;
    curves = data.release();
}

void CurveFiguresResult::Show(CWnd* parent, bool details, bool graph)
{
    const Kind& kind = KindOfResult();
    if (graph) {
        // Declared before the call so that curves placed in it live until the graph has been
        // built.
        std::unique_ptr<FRData> drawn;
        CreateCurveGraph(kind, CurvesOfRecordedInputs(curves, *this, kind.inputOfCurve, drawn), parent, nullptr, 1,
                         true);
    }
    if (details) {
        const Figures& figures = FiguresOfResult();
        StatisticsTexts texts;
        texts.kind = kind.statistics;
        // Figures come in pairs, while the text fields are filled column by column: row 1 puts
        // figure 2 into field 1 and figure 3 into field 4.
        for (std::size_t row = 0; row < 3; ++row) {
            texts.fields[row] = StatisticsText(kind.figureFormat, figures[2 * row]);
            texts.fields[3 + row] = StatisticsText(kind.figureFormat, figures[2 * row + 1]);
        }
        LeaveOutInputsWithoutSignal(texts, *this, 3, kind.inputOfCurve);
        OpenStatisticsWindow(parent, texts);
    }
}

void CurveFiguresResult::ShowComparison(CWnd* parent, int count, TestData** list)
{
    // Null when list[0] gives no curves; CreateCurveGraph then makes no window.
    const std::unique_ptr<FRData> merged = ComparisonCurves(count, list);
    CreateCurveGraph(KindOfResult(), merged.get(), parent, list, count, true);
}

ImageSize CurveFiguresResult::SaveGraphPng(const char* path)
{
    std::unique_ptr<FRData> drawn;
    return SaveCurveGraph(CurvesOfRecordedInputs(curves, *this, KindOfResult().inputOfCurve, drawn), path, nullptr, 1);
}

ImageSize CurveFiguresResult::SaveComparisonPng(const char* path, int count, TestData** list)
{
    const std::unique_ptr<FRData> merged = ComparisonCurves(count, list);
    return SaveCurveGraph(merged.get(), path, list, count);
}

ResultBlob CurveFiguresResult::Serialize()
{
    const Figures& figures = FiguresOfResult();
    const int n = curves != nullptr && curves->curveCount > 0 ? curves->pointCount : 0;
    const auto points = static_cast<std::size_t>(n);
    // Three 16-bit arrays of N values follow the head, hence 6 bytes a point: 100 points make 652
    // bytes.
    BlobWriter writer(kHeadBytes + 6 * points);
    writer.PutFloats(figures.data(), figures.size());
    writer.PutInputsWithoutSignal(inputsWithoutSignal);
    writer.PutFormat(format);
    writer.PutInt32(n);
    for (std::size_t j = 0; j < points; ++j)
        writer.PutUInt16(FrequencyCode(std::min(curves->freq[j], kLargestStoredHz)));
    if (n > 0) {
        writer.PutCurveLevels(curves->curves[0], points);
        writer.PutCurveLevels(curves->curves[std::min(1, curves->curveCount - 1)], points);
    }
    return writer.Finish(size);
}

// The reader is bounded by size, so size must already hold the length of blob. Everything is read
// into locals first, which keeps the result unchanged when the block is refused.
bool CurveFiguresResult::Deserialize(const std::uint8_t* blob)
{
    BlobReader reader(blob, size);
    Figures stored{};
    AudioFormat storedFormat{};
    std::int32_t n = 0;
    std::uint8_t withoutSignal = 0;
    reader.GetFloats(stored.data(), stored.size());
    reader.GetInputsWithoutSignal(withoutSignal);
    reader.GetFormat(storedFormat);
    reader.GetInt32(n);
    // The order matters: n is tested for being positive before the cast to size_t, where a
    // negative count would turn into a huge one, and the length is checked before FRData is
    // allocated for n points.
    if (!reader.ok() || n < 1 || n > KindOfResult().maxStoredPoints ||
        !reader.Has(6 * static_cast<std::size_t>(n)))
        return false;

    const auto points = static_cast<std::size_t>(n);
    auto data = std::make_unique<FRData>(2, n, static_cast<float>(storedFormat.sampleRate));
    reader.GetFrequencies(data->freq, points);
    reader.GetCurveLevels(data->curves[0], points);
    reader.GetCurveLevels(data->curves[1], points);
    FiguresOfResult() = stored;
    format = storedFormat;
    inputsWithoutSignal = withoutSignal;
    SetCurves(std::move(data));
    UpdateSummary();
    return true;
}

GraphWindow* CurveFiguresResult::CreateCurveGraph(const Kind& kind, const FRData* data,
                                                  CWnd* parent, TestData* const* results,
                                                  int count, bool show)
{
    // Also protects the reads of freq[0] and freq[pointCount - 1] below.
    if (data == nullptr || data->pointCount < 1)
        return nullptr;
    GraphWindow* window = ::CreateGraphWindow(parent);
    if (window == nullptr)
        return nullptr;
    window->SetFrData(data);
    window->SetLevelRange(-100.0f, 0.0f, -200.0f, 10.0f);
    const float first = data->freq[0];
    const float last = data->freq[data->pointCount - 1];
    window->SetOptionFreqRange(first, last);
    window->SetTitle(kind.title);
    LabelCurvesWithResults(*window, results, count);
    window->PlaceDefault();
    if (show)
        window->Show(kind.showCommand);
    return window;
}

ImageSize CurveFiguresResult::SaveCurveGraph(const FRData* data, const char* path,
                                             TestData* const* results, int count) const
{
    GraphWindow* window = CreateCurveGraph(KindOfResult(), data, nullptr, results, count, false);
    if (window == nullptr)
        return {};
    const GraphImageSize size = window->SavePng(path, true, true);
    window->DestroyWindow();
    return {size.width, size.height};
}

// Compares the exact dynamic types, so an object of a class derived further does not match. The
// null test has to come first because typeid of a dereferenced null pointer throws.
const CurveFiguresResult* CurveFiguresResult::SameClass(const TestData* r) const
{
    return r != nullptr && typeid(*r) == typeid(*this) ? static_cast<const CurveFiguresResult*>(r)
                                                       : nullptr;
}

std::unique_ptr<FRData> CurveFiguresResult::ComparisonCurves(int count, TestData* const* list) const
{
    // count is tested before list[0] is read, so an empty list gives null.
    const CurveFiguresResult* first = count > 0 ? SameClass(list[0]) : nullptr;
    if (first == nullptr || first->curves == nullptr)
        return nullptr;
    const FRData& axis = *first->curves;
    auto merged = std::make_unique<FRData>(count, axis.pointCount, axis.sampleRate);
    std::copy_n(axis.freq, axis.pointCount, merged->freq);
    for (int i = 0; i < count; ++i) {
        const CurveFiguresResult* r = SameClass(list[i]);
        const FRData* data = r != nullptr ? r->curves : nullptr;
        int curve = r != nullptr ? r->ComparisonCurve() : 0;
        const int* inputOfCurve = KindOfResult().inputOfCurve;
        // Switches only when the other curve's input did record something; if neither did, the
        // class's own choice stays. With inputs {0, 1} and curve 0 picked, a silent left input and
        // a recorded right one give curve 1.
        if (r != nullptr && !r->InputRecorded(inputOfCurve[curve]) && r->InputRecorded(inputOfCurve[1 - curve]))
            curve = 1 - curve;
        // Zero points for a missing result or curve, which fills its whole row with the no-value
        // level. A result of 300 points on a 500-point axis supplies points 0 to 299, and 300 to
        // 499 get -400 dB.
        const int points = data != nullptr && curve < data->curveCount
                               ? std::min(data->pointCount, merged->pointCount)
                               : 0;
        float* out = merged->curves[i];
        for (int j = 0; j < merged->pointCount; ++j) {
            if (j < points) {
                merged->freq[j] = data->freq[j];
                out[j] = data->curves[curve][j];
            } else {
                out[j] = kNoValueDb;
            }
        }
    }
    return merged;
}
