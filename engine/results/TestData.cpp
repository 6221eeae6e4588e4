/*
 * Implements what all test results share: rating a figure, storing texts, copying the base part
 * and choosing between the two inputs. The mask inputsWithoutSignal steers that choice, so it must
 * be set before a mean or a channel is asked for.
 */
#include "engine/results/TestData.h"

#include <algorithm>
#include <cstring>

const char* const kRatingWords[kRatingCount] = {
    "Excellent", "Very good", "Good", "Average", "Poor", "Very poor",
};

const char* RatingWord(int rating) {
    return rating >= 0 && rating < kRatingCount ? kRatingWords[rating] : "";
}

// Walks from the worst bound to the best, one rating better per bound passed, so the bounds must
// be in that order. With bounds 5, 4, 3, 2, 1 and greater being worse, 3.5 passes 5 and 4 and
// stops at 3 with rating 3.
int RateFigure(float figure, const RatingBounds& bounds, bool greaterIsWorse) {
    int rating = kRatingVeryPoor;
    for (const float bound : bounds) {
        const bool worse = greaterIsWorse ? figure > bound : figure < bound;
        if (worse) return rating;
        --rating;
    }
    return 0;
}

namespace {

template <std::size_t N>
void CopyText(char (&to)[N], const char* text) {
    // The limit N - 1 leaves room for the terminator; a null text becomes an empty one.
    const std::size_t n = text ? strnlen(text, N - 1) : 0;
    std::memcpy(to, text ? text : "", n);
    to[n] = '\0';
}

}  // namespace

TestData::~TestData() = default;

void TestData::SetName(const char* text) { CopyText(name, text); }

void TestData::SetSummary(const char* text) { CopyText(summary, text); }

void TestData::CopyBase(const TestData* from) {
    size = from->size;
    format = from->format;
    std::memcpy(name, from->name, sizeof name);
    std::memcpy(summary, from->summary, sizeof summary);
    rating = from->rating;
    inputsWithoutSignal = from->inputsWithoutSignal;
}

// When neither input recorded the signal, neither test applies and the plain mean is returned.
float TestData::MeanOverInputs(float left, float right) const {
    if (!InputRecorded(0) && InputRecorded(1)) return right;
    if (!InputRecorded(1) && InputRecorded(0)) return left;
    return (right + left) * 0.5f;
}

// preferred must be 0 or 1, as 1 - preferred names the other channel. It also stands when neither
// input recorded the signal.
int TestData::RecordedChannel(int preferred) const {
    return InputRecorded(preferred) || !InputRecorded(1 - preferred) ? preferred : 1 - preferred;
}
