#pragma once
// The abstract result of one test: its numbers and curves, a summary text and a rating; it shows
// itself in statistics and graph windows, renders its graphs to PNG files and packs itself into a
// ResultBlob for a results file. One subclass per measurement.
#include <array>
#include <cstdint>
#include <tuple>

#include "core/AudioFormat.h"
#include "core/Window.h"
#include "engine/results/ResultBlob.h"

class FRData;
class GraphWindow;

// Width and height of a rendered graph in pixels; 0 by 0 when nothing was drawn.
struct ImageSize {
    std::int32_t width = 0;
    std::int32_t height = 0;
};

constexpr int kRatingCount = 6;
constexpr int kRatingVeryPoor = 5;

// The words of the ratings 0 (best) .. 5 (worst).
extern const char* const kRatingWords[kRatingCount];
// The word of a rating, "" outside 0..5.
const char* RatingWord(int rating);

// Five bounds on one figure of merit, bounds[0] the worst (b1) .. bounds[4] the best (b5).
using RatingBounds = std::array<float, 5>;

// The rating of a figure: 5 when it is worse than b1, 4 when worse than b2, ... 1 when worse
// than b5, else 0. Worse is strict: greater when greaterIsWorse (distortion, noise, crosstalk,
// response spreads), smaller otherwise (dynamic range).
int RateFigure(float figure, const RatingBounds& bounds, bool greaterIsWorse);

class TestData {
public:
    virtual ~TestData();

    TestData(const TestData&) = delete;
    TestData& operator=(const TestData&) = delete;

    // The virtual operations in their fixed order.

    // details opens the statistics window owned by parent; graph opens the graph window.
    virtual void Show(CWnd* parent, bool details, bool graph) = 0;
    // One graph window comparing list[0..count-1] (results of the same test); called on list[0].
    virtual void ShowComparison(CWnd* parent, int count, TestData** list) = 0;
    // Renders the graph into a PNG file; 0 by 0 when there is nothing to draw.
    virtual ImageSize SaveGraphPng(const char* path) = 0;
    virtual ImageSize SaveComparisonPng(const char* path, int count, TestData** list) = 0;
    // A new block (null for a result that is never stored); sets size to its length.
    virtual ResultBlob Serialize() = 0;
    // Rebuilds the result from a block of `size` bytes; false when the block is refused (a count
    // above the class's limit, or a block shorter than its layout), and then nothing usable is
    // built.
    virtual bool Deserialize(const std::uint8_t* blob) = 0;
    // Recomputes summary and rating from the values.
    virtual void UpdateSummary() = 0;

    // The graph window of the swept-sine and impulse-response results: curves over one axis,
    // captioned "Frequency response & THD". With a result list (curve i labelled with
    // results[i]->name) or with FRS_PlotTHD both of the first two curves set the level view;
    // otherwise only curve 0 does, and curve 1 is shown at -200 dB, below the view. Null when
    // data is null or empty, or no graph window can be made; shown when show.
    static GraphWindow* CreateFrThdGraphWindow(const FRData* data, CWnd* parent,
                                               TestData* const* results, int count, bool show);

    // name := text, cut to fit and always terminated.
    void SetName(const char* text);
    void SetSummary(const char* text);

    std::int32_t size = 0;  // bytes of the last ResultBlob (set by Serialize or the file reader)
    AudioFormat format{};   // of the analysed stream
    char name[128]{};       // device or slot name: the curve label in comparisons
    char summary[32]{};
    std::int32_t rating = kRatingVeryPoor;  // index into kRatingWords
    // The inputs (bit 0 left, bit 1 right, see InputBit) that recorded nothing of the test signal
    // from the start of the run (nothing connected): the values read on such an input are its
    // own noise, not the device's, and the summary, the rating, the reports and the graphs leave
    // them out. 0 for a run on both inputs. Set by the run driver before the summary is made;
    // stored in the block's otherwise unused word (BlobWriter::PutInputsWithoutSignal).
    std::uint8_t inputsWithoutSignal = 0;

    static constexpr std::uint8_t InputBit(int channel) { return static_cast<std::uint8_t>(1u << channel); }
    // Whether input channel (0 left, 1 right) recorded the test signal.
    bool InputRecorded(int channel) const { return (inputsWithoutSignal & InputBit(channel)) == 0; }
    // The mean of a figure over the inputs: the plain mean of left and right when both recorded
    // the test signal, else the value of the one that did.
    float MeanOverInputs(float left, float right) const;
    // The channel (0 left, 1 right) whose curve or spectrum row stands for the result: preferred
    // when that input recorded the test signal, else the other one.
    int RecordedChannel(int preferred) const;

protected:
    TestData() = default;

    // For the copy constructors of the subclasses: copies size, format, name, summary and
    // rating.
    void CopyBase(const TestData* from);

    // CopyBase, then the value words that follow the base part of Result. Result names those
    // words, in their order, in a public static member
    //     template <class R> static auto ValueWords(R& r) { return std::tie(r.curves, ...); }
    // Pointers among them are copied as they are: the copy constructor then replaces each by a
    // deep copy of its pointee.
    template <class Result>
    void CopyBaseAndWords(const Result* from) {
        CopyBase(from);
        Result::ValueWords(static_cast<Result&>(*this)) = Result::ValueWords(*from);
    }

    // CopyBaseAndWords for the results whose base part is followed by exactly seven words (an
    // owned container pointer and six floats): crosstalk, dynamic range and swept IMD.
    template <class Result>
    void CopyBaseAndValues(const Result* from) {
        static_assert(std::tuple_size_v<decltype(Result::ValueWords(*from))> == 7,
                      "seven value words follow the base part");
        CopyBaseAndWords(from);
    }
};
