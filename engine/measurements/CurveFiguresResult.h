#pragma once
// The common part of the stereo crosstalk and swept IMD results: two curves over one frequency
// axis followed by six figures (pairs of left/right or left-to-right/right-to-left values at
// three measuring frequencies). Both store the same block (52 + 6N bytes, N the point count):
//
//   0   six float32 figures, in the subclass's order
//   24  int32 0, or the inputs that recorded nothing (BlobWriter::PutInputsWithoutSignal)
//   28  the five int32 words of the format
//   48  int32 N
//   52  N uint16 frequency codes, whole hertz; frequencies of 65535 Hz and more are stored as
//       65535, so a stored axis never decreases (the reader adds no wrap)
//   +2N N uint16 curve level codes of curve 0, then N of curve 1
//
// and both draw the same kind of graph: levels -100..0 dB within -200..+10 dB, frequencies
// 19 Hz .. (FullFreqs ? the last axis frequency : 21500 Hz) within the axis.
#include <array>
#include <cstdint>
#include <memory>

#include "engine/results/ResultContainers.h"
#include "engine/views/StatisticsWindows.h"
#include "engine/results/TestData.h"

class GraphWindow;

class CurveFiguresResult : public TestData {
public:
    using Figures = std::array<float, 6>;

    ~CurveFiguresResult() override;

    // The graph (curves, no labels), then the statistics window owned by parent: the left
    // column figures 0, 2, 4, the right column figures 1, 3, 5.
    void Show(CWnd* parent, bool details, bool graph) override;
    // One graph of one curve per result (the curve each result picks, see ComparisonCurve)
    // over the point count and rate of list[0]'s curves, labelled with the names.
    void ShowComparison(CWnd* parent, int count, TestData** list) override;
    // 0 by 0 and nothing written without curves.
    ImageSize SaveGraphPng(const char* path) override;
    ImageSize SaveComparisonPng(const char* path, int count, TestData** list) override;
    // The block of the figures, the format and the curves (none: N = 0 and nothing after it, a
    // single curve is stored twice); sets size.
    ResultBlob Serialize() override;
    // Refuses N outside 1..the class's limit and a block shorter than 52 + 6N bytes before
    // allocating anything, and then changes nothing; otherwise takes the figures, the format
    // and the curves (at the stored rate) and calls UpdateSummary.
    bool Deserialize(const std::uint8_t* blob) override;

    // Replaces the curves (the old ones are deleted).
    void SetCurves(std::unique_ptr<FRData> data);

    // Owned; may be null. A plain pointer because it is the first of the seven words that
    // TestData::CopyBaseAndValues copies; the subclasses' copy constructors replace it by a deep
    // copy, SetCurves and the destructor delete it.
    FRData* curves = nullptr;

protected:
    // What distinguishes the subclasses' windows and blocks.
    struct Kind {
        const char* title;           // of the graph window
        int showCommand;             // GraphWindow::kShow or kShowNormal
        int maxStoredPoints;         // the largest N Deserialize accepts
        StatisticsKind statistics;
        const char* figureFormat;    // printf format of the statistics texts
        int inputOfCurve[2];         // the input (0 left, 1 right) each curve was read on
    };

    CurveFiguresResult() = default;

    virtual const Kind& KindOfResult() const = 0;
    virtual Figures& FiguresOfResult() = 0;
    // The curve (0 or 1) this result contributes to a comparison; the base takes the other one
    // when this one was read on an input that recorded nothing of the test signal.
    virtual int ComparisonCurve() const = 0;

    // A new graph window of data (null, or no point: none made), curve i labelled with
    // results[i]->name when a result list is given, placed by the default rule and shown when
    // show.
    static GraphWindow* CreateCurveGraph(const Kind& kind, const FRData* data, CWnd* parent,
                                         TestData* const* results, int count, bool show);

private:
    // The same window without parent and hidden, rendered into a PNG file (anti-aliased,
    // optimised) and destroyed; 0 by 0 when there is nothing to draw.
    ImageSize SaveCurveGraph(const FRData* data, const char* path, TestData* const* results,
                             int count) const;
    // The curves of a comparison: curve i := the picked curve of list[i] over the point count
    // and rate of list[0]'s curves; the axis is copied from each result in turn (so the last
    // one with points there remains). A result of another class, without curves or with fewer
    // points gives -400 dB where it has none. Null when list[0] has no curves.
    std::unique_ptr<FRData> ComparisonCurves(int count, TestData* const* list) const;
    // r as a result of this result's own class, else null.
    const CurveFiguresResult* SameClass(const TestData* r) const;
};
