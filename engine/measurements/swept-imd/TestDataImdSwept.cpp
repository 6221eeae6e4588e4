/*
 * Supplies what is particular to a swept IMD result: its copying, its title and number format, the
 * channel it gives to comparisons, and its rating.
 */
#include "engine/measurements/swept-imd/TestDataImdSwept.h"

#include <cstdio>

#include "engine/results/FigureText.h"
#include "engine/views/GraphWindow.h"

const RatingBounds TestDataImdSwept::kRatingBounds = {4.0f, 0.4f, 0.1f, 0.02f, 0.008f};

TestDataImdSwept::TestDataImdSwept(const TestDataImdSwept& from) : CurveFiguresResult()
{
    // This copies the curves pointer too; the next line replaces it with a separate copy, or both
    // results would point to one FRData.
    CopyBaseAndValues(&from);
    curves = from.curves != nullptr ? new FRData(*from.curves) : nullptr;
}

const CurveFiguresResult::Kind& TestDataImdSwept::ResultKind()
{
    static const Kind kind{"IMD (swept frequency)", GraphWindow::kShow, kMaxStoredPoints,
                           StatisticsKind::kImdSwept, "%1.3f", {0, 1}};
    return kind;
}

GraphWindow* TestDataImdSwept::CreateGraphWindow(const FRData* data, CWnd* parent,
                                                 TestData* const* results, int count, bool show)
{
    return CreateCurveGraph(ResultKind(), data, parent, results, count, show);
}

int TestDataImdSwept::ComparisonCurve() const
{
    // Indices 2 and 3 are left and right at the second frequency: 0.05 against 0.03 gives curve 1.
    return imdPercent[2] > imdPercent[3] ? 1 : 0;
}

void TestDataImdSwept::UpdateSummary()
{
    // Odd indices are the right channel, even ones the left.
    const auto rightMean = static_cast<float>((imdPercent[1] + imdPercent[3] + imdPercent[5]) / 3);
    const auto leftMean = static_cast<float>((imdPercent[0] + imdPercent[2] + imdPercent[4]) / 3);
    const float mean = MeanOverInputs(leftMean, rightMean);
    SetSummary(PercentText(mean).c_str());
    rating = RateFigure(mean, kRatingBounds, true);
}
