#include "engine/measurements/crosstalk/TestDataCT.h"

#include <cstdio>

#include "engine/views/GraphWindow.h"

const RatingBounds TestDataCT::kRatingBounds = {-40.0f, -55.0f, -65.0f, -75.0f, -85.0f};

TestDataCT::TestDataCT(const TestDataCT& from) : CurveFiguresResult()
{
    CopyBaseAndValues(&from);
    curves = from.curves != nullptr ? new FRData(*from.curves) : nullptr;
}

const CurveFiguresResult::Kind& TestDataCT::ResultKind()
{
    static const Kind kind{"Stereo crosstalk", GraphWindow::kShowNormal, kMaxStoredPoints,
                           StatisticsKind::kCrosstalk, "%1.1f",
                           {1, 0}};  // left to right is read on the right input
    return kind;
}

GraphWindow* TestDataCT::CreateGraphWindow(const FRData* data, CWnd* parent,
                                           TestData* const* results, int count, bool show)
{
    return CreateCurveGraph(ResultKind(), data, parent, results, count, show);
}

int TestDataCT::ComparisonCurve() const
{
    return crosstalkDb[2] < crosstalkDb[3] ? 1 : 0;
}

void TestDataCT::UpdateSummary()
{
    // Left to right is read on the right input, right to left on the left one.
    const float mean = MeanOverInputs(crosstalkDb[3], crosstalkDb[2]);
    char text[sizeof summary];
    std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(mean));
    SetSummary(text);
    rating = RateFigure(mean, kRatingBounds, true);
}
