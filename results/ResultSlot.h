#pragma once
// One column of the results window: the results of one or more runs, one per test row, with the
// slot's name, the sampling-mode text shown under it, its "Select" tick and the run record.
// Plain data and rules, no window: the results window and the reports read it.
#include <array>
#include <string>

#include "core/AudioFormat.h"
#include "core/TestIds.h"
#include "engine/slots/ResultsFile.h"
#include "engine/results/SlotParams.h"
#include "engine/results/TestData.h"

constexpr int kSlotCount = 8;
// Characters (not bytes) of a slot name in the name edits, and of a name offered for a new slot.
constexpr int kSlotNameMaxChars = 126;
constexpr int kNewSlotNameMaxChars = 60;
constexpr const char* kEmptySlotName = "[Empty]";
// The name of a slot that holds nothing in the language in use (kEmptySlotName before any
// language is loaded).
std::string EmptySlotName();

// Ten results in row order (TestId - 1), as the run control and the file reader hand them over;
// null where a test is absent. The caller keeps ownership.
using ResultPointers = std::array<TestData*, kResultCount>;

struct ResultSlot {
    ResultArray results;                // owned; row order; null where absent
    std::string name = kEmptySlotName;  // UTF-8, at most kSlotNameMaxChars characters
    std::string samplingMode;           // derived from the results (RefreshSamplingMode)
    int selected = 0;                   // the "Select" tick: 0 or 1
    SlotParams params{};

    bool HasResults() const;
    TestData* Result(int row) const { return results[static_cast<std::size_t>(row)].get(); }

    // Puts copies of the present results into the slot. Replace mode first empties every row;
    // add mode replaces only the rows a new result is given for and keeps the others. The run
    // record becomes params in both modes. A result whose class cannot be copied is left out.
    void Store(const ResultPointers& from, const SlotParams& runRecord, bool addMode);

    // Writes the slot's name into every result it holds (the curve label of comparisons).
    void NameResults();

    // samplingMode := the text of the first row, in row order, that holds a result; empty when
    // none does.
    void RefreshSamplingMode();
};

// "16-bit, 44.1 kHz" for integer PCM, "32-bit float, 96 kHz" for float (worded in the language
// in use), "44.1 kHz" for any other format code; whole kHz, else one decimal.
std::string SamplingModeText(const AudioFormat& format);

// The first maxChars characters of UTF-8 text (whole characters; bytes of a broken sequence count
// one each).
std::string FirstChars(const std::string& text, int maxChars);
// The number of characters of UTF-8 text, counted as FirstChars counts them.
int CharCount(const std::string& text);

// Writes text into a result's 128-byte name field, cut at a character boundary.
void NameResult(TestData& result, const std::string& text);
