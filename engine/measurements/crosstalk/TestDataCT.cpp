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
                           StatisticsKind::kCrosstalk, "%1.1f"};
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
    const float mean = (crosstalkDb[3] + crosstalkDb[2]) * 0.5f;
    char text[sizeof summary];
    std::snprintf(text, sizeof text, "%1.1f", static_cast<double>(mean));
    SetSummary(text);
    rating = RateFigure(mean, kRatingBounds, true);
}
