#pragma once
// The result of the stereo crosstalk test: the crosstalk in each direction over the 136 tone
// frequencies, in dB relative to the level sent, and its value at the three measuring
// frequencies. Block, graph and statistics as in CurveFiguresResult; the swept IMD result
// writes the same block.
#include <tuple>

#include "engine/measurements/CurveFiguresResult.h"

class TestDataCT : public CurveFiguresResult {
public:
    TestDataCT() = default;
    // A deep copy: the base fields and the seven value words, then a copy of the curves in
    // place of the copied pointer.
    TestDataCT(const TestDataCT& from);

    // Summary "%1.1f" of the mean of both directions at the second measuring frequency, rated
    // on it.
    void UpdateSummary() override;

    // The graph window "Stereo crosstalk" of data (null: none made), labelled from results when
    // given.
    static GraphWindow* CreateGraphWindow(const FRData* data, CWnd* parent,
                                          TestData* const* results, int count, bool show);

    // The value words that follow the base part, in their order (see TestData::CopyBaseAndValues).
    template <class R>
    static auto ValueWords(R& r)
    {
        return std::tie(r.curves, r.crosstalkDb[0], r.crosstalkDb[1], r.crosstalkDb[2],
                        r.crosstalkDb[3], r.crosstalkDb[4], r.crosstalkDb[5]);
    }

    static constexpr int kMaxStoredPoints = 300;
    // Rating bounds on the mean crosstalk in dB at the second measuring frequency, worst first.
    static const RatingBounds kRatingBounds;

    // dB: left-to-right at the first measuring frequency, right-to-left at the first, then the
    // same pair at the second and at the third. Curve 0 of `curves` is left-to-right (measured
    // in the right channel while the left one plays), curve 1 right-to-left.
    Figures crosstalkDb{};

protected:
    const Kind& KindOfResult() const override { return ResultKind(); }
    Figures& FiguresOfResult() override { return crosstalkDb; }
    // The direction with more crosstalk at the second measuring frequency; left-to-right on a
    // tie.
    int ComparisonCurve() const override;

private:
    static const Kind& ResultKind();
};
