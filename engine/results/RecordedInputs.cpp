/*
 * Blanks the graph data of an input that recorded nothing, working on a copy so that the stored
 * result keeps its measured values.
 */
#include "engine/results/RecordedInputs.h"

#include <algorithm>

namespace {

constexpr float kNoValueDb = -400.0f;

}  // namespace

const SpectrumData* RowsOfRecordedInputs(const SpectrumData* data, const TestData& result,
                                         std::unique_ptr<SpectrumData>& copy)
{
    // In the usual case nothing is copied and `copy` stays as it was passed in.
    if (data == nullptr || result.inputsWithoutSignal == 0)
        return data;
    copy = std::make_unique<SpectrumData>(*data);
    for (int row = 0; row < std::min(copy->rowCount, 2); ++row)
        if (!result.InputRecorded(row))
            std::fill_n(copy->rows[row], copy->binCount, kNoValueDb);
    // The pointer belongs to `copy`, which has to outlive its use.
    return copy.get();
}

const FRData* CurvesOfRecordedInputs(const FRData* data, const TestData& result, const int (&inputOfCurve)[2],
                                     std::unique_ptr<FRData>& copy)
{
    if (data == nullptr || result.inputsWithoutSignal == 0)
        return data;
    copy = std::make_unique<FRData>(*data);
    // The limit of 2 matches the size of inputOfCurve.
    for (int c = 0; c < std::min(copy->curveCount, 2); ++c)
        if (!result.InputRecorded(inputOfCurve[c]))
            std::fill_n(copy->curves[c], copy->pointCount, kNoValueDb);
    return copy.get();
}
