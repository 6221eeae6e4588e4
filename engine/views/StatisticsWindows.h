#pragma once
// The statistics windows as the result classes see them. A statistics window shows the key
// numbers of one result as read-only texts; the result formats every value before the window
// exists, and the window keeps its own copy of the texts (it outlives the result). The engine
// has no windows: results/ installs the function that opens the real ones; tests install a fake.
// All calls run on the user-interface thread.
#include <array>
#include <functional>
#include <string>

#include "core/Window.h"
#include "engine/results/TestData.h"

// The window kinds; each has its template and its list of fields.
enum class StatisticsKind {
    kCrosstalk,          // 6 fields: 100 Hz, 1 kHz, 10 kHz of L -> R, then of R -> L
    kDynamicRange,       // 6 fields: range, range (A), DC offset of left, then of right
    kFrequencyResponse,  // 2 fields: the two deviation bands
    kThdSetOfTones,      // 2 fields: THD at the two levels
    kImd,                // 4 fields: IMD + noise, IMD + noise (A) of left, then of right
    kImdSwept,           // 6 fields: IMD at 5, 10, 15 kHz of left, then of right
    kNoise,              // 8 fields: RMS, RMS (A), peak, DC offset of left, then of right
    kThd,                // 6 fields: THD, THD + noise, THD + noise (A) of left, then of right
};

constexpr int kMaxStatisticsFields = 8;

// Number of fields of a window kind.
int StatisticsFieldCount(StatisticsKind kind);

// What one window shows: its fields in the order of its edit controls (the left column top to
// bottom, then the right column top to bottom); fields beyond the kind's count are unused.
struct StatisticsTexts {
    StatisticsKind kind = StatisticsKind::kThd;
    std::array<std::string, kMaxStatisticsFields> fields;
};

// Opens a new statistics window owned by parent (null: none) showing texts; the window owns
// itself from then on.
using StatisticsWindowOpener = std::function<void(CWnd* parent, const StatisticsTexts& texts)>;

// Installs the opener (the program at start-up, or a test); an empty one removes it.
void SetStatisticsWindowOpener(StatisticsWindowOpener opener);

// Opens the window through the installed opener; nothing happens when none is installed.
void OpenStatisticsWindow(CWnd* parent, const StatisticsTexts& texts);

// For tests: no opener installed, the state of a fresh process.
void ResetStatisticsWindowOpener();

// A value as a field text in a printf format with one floating conversion ("%1.3f"). The -400
// "no value" of a silent channel reads "N/A"; a percentage in "%1.3f" reads as the results table
// gives it (PercentText: a fourth decimal below 0.01, two significant digits below 0.001).
std::string StatisticsText(const char* format, double value);

// The fields of a two-column window are the left column's `perColumn` fields, then the right
// column's; column c holds values read on input inputOfColumn[c]. Every field of a column read
// on an input of result that recorded nothing of the test signal reads "N/A".
void LeaveOutInputsWithoutSignal(StatisticsTexts& texts, const TestData& result, int perColumn,
                                 const int (&inputOfColumn)[2]);
