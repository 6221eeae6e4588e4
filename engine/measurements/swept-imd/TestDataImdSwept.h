#pragma once
// The result of the swept IMD test: IMD plus noise of each channel in dB relative to the two
// tones over the 600-point tone-centre axis, and its value at the three measuring frequencies
// in percent. Block, graph and statistics as in CurveFiguresResult (the block is the one the
// crosstalk result writes).
#include <tuple>

#include "engine/measurements/CurveFiguresResult.h"

class TestDataImdSwept : public CurveFiguresResult {
public:
    TestDataImdSwept() = default;
    // A deep copy: the base fields and the seven value words, then a copy of the curves in
    // place of the copied pointer.
    TestDataImdSwept(const TestDataImdSwept& from);

    // Summary of the mean over both channels and the three measuring frequencies, in percent,
    // rated on it.
    void UpdateSummary() override;

    // The graph window "IMD (swept frequency)" of data (null: none made), labelled from results
    // when given.
    static GraphWindow* CreateGraphWindow(const FRData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // The value words that follow the base part, in their order (see TestData::CopyBaseAndValues).
    template <class R>
    static auto ValueWords(R& r)
    {
        return std::tie(r.curves, r.imdPercent[0], r.imdPercent[1], r.imdPercent[2],
                        r.imdPercent[3], r.imdPercent[4], r.imdPercent[5]);
    }

    static constexpr int kMaxStoredPoints = 1500;
    // Rating bounds on the mean IMD plus noise in percent, worst first.
    static const RatingBounds kRatingBounds;

    // Percent: left at the first measuring frequency, right at the first, then the same pair at
    // the second and at the third. Curve 0 of `curves` is the left channel, curve 1 the right.
    Figures imdPercent{};

protected:
    const Kind& KindOfResult() const override { return ResultKind(); }
    Figures& FiguresOfResult() override { return imdPercent; }
    // The channel with the lower IMD at the second measuring frequency; left on a tie.
    int ComparisonCurve() const override;

private:
    static const Kind& ResultKind();
};
